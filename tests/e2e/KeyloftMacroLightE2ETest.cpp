// The real keyloft's macro and light pages driven with XTest only: a macro recorded while
// another program has the keyboard focus, edited, bound to a key and carried through a file; the
// custom colours painted on the keyboard view; the music and screen modes' live frames. What
// counts is what reaches the virtual keyboard and what lands in the store.
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>

// Before the X headers the fixture brings: Xlib's None would break it.
#include "vkb/VirtualKeyboard.h"

#include "tests/e2e/KeyloftFixture.h"
#include "tests/platform/OtherClient.h"

#include <X11/XKBlib.h>

namespace kl::test {
namespace {

// Places in the window (client coordinates). The macro page:
const Rect kNewMacro{112, 584, 80, 36};
const Rect kImportMacro{200, 632, 80, 36};
const Rect kExportMacro{288, 632, 80, 36};
const Rect kRecordButton{912, 548, 332, 40};  // "Start recording", then "Stop recording"
constexpr int kEventListTop = 194;
constexpr int kEventRowHeight = 41;
const Rect kDelayColumn{706, kEventListTop, 120, kEventRowHeight};  // of the first row
// The keys page:
// The light page: the mode list, scrolled to its end, shows the live and custom modes last.
const Rect kModeList{94, 496, 200, 208};
const Rect kCustomRow{100, 610, 180, 28};
const Rect kMusicRow{100, 642, 180, 28};
const Rect kScreenRow{100, 674, 180, 28};
const Rect kRedPreset{984, 662, 26, 26};
const Rect kGreenPreset{1018, 662, 26, 26};
const Rect kBluePreset{1052, 662, 26, 26};
const Rect kSwatch{966, 511, 1, 1};  // the paint colour shown
const Rect kLightQ{225, 266, 36, 36};  // keys on the light page's keyboard view
const Rect kLightE{317, 266, 36, 36};
const Rect kLightR{363, 266, 36, 36};

// Menus: rows of 35 pixels under a 6-pixel top.
constexpr int kMenuTop = 6;
constexpr int kMenuRow = 35;
constexpr int kKeyMenuMacroRow = 1;  // default, macro, shortcut, disable
// The custom-key dialog's apply button, from its top left corner.
constexpr int kApplyFromLeft = 550, kApplyFromTop = 329;
// The file dialog's name field and accept button, from its top left corner.
constexpr int kNameFieldFromLeft = 370, kNameFieldFromTop = 378;
constexpr int kAcceptFromLeft = 445, kAcceptFromTop = 431;

// Virtual-key codes the store keeps for the recorded keys, and their usages on the keyboard.
constexpr int kVkLeftShift = 0xA0, kVkH = 'H', kVkI = 'I';
constexpr uint8_t kUsageLeftShift = 0xE1, kUsageH = 0x0B, kUsageI = 0x0C;
constexpr uint8_t kKeyUpBit = 0x80;
constexpr int kKeyCodeA = 4;
constexpr int kModeMusic = 25;  // the layout's music mode
// Light indexes of keys in the frames.
constexpr int kIndexEsc = 0, kIndexQ = 38, kIndexW = 39, kIndexE = 40, kIndexR = 41, kIndexA = 59, kIndexRight = 101;

constexpr int kSliceBytes = 54;  // a key block and a colour frame travel in pieces of 54 bytes
constexpr int kFrameSlices = vkb::kFrameBytes / kSliceBytes;
constexpr int kLiveFirst = 0xF0, kCustomFirst = 0xF6;

using Frame = std::array<uint8_t, vkb::kFrameBytes>;
using KeyBlock = std::array<uint8_t, vkb::kBlockBytes>;

class KeyloftMacroLightE2ETest : public KeyloftPagesE2ETest {
 protected:
  void TearDown() override {
    if (m_player > 0) {
      kill(m_player, SIGTERM);
      waitpid(m_player, nullptr, 0);
    }
    if (m_cover) XDestroyWindow(m_dpy, m_cover);
    KeyloftPagesE2ETest::TearDown();
  }


  // The window takes no input while the worker runs a device task (the keyboard's status is
  // asked for every few seconds), so a click may be lost: it is repeated until the control
  // under `r` looks different from how it looked with the pointer resting on it.
  bool ClickUntilChanged(const Rect& r) {
    MovePointer(m_origin.x + r.cx(), m_origin.y + r.cy());
    usleep(200000);  // the hover look settles
    const std::vector<unsigned long> hovered = Pixels(r);
    return ClickUntil(r, [&] { return Pixels(r) != hovered; });
  }
  // Repeats a click until the top-level window titled `title` shows.
  ::Window ClickUntilShown(const Rect& r, const std::string& title, bool right = false) {
    ::Window w = 0;
    EXPECT_TRUE(Eventually([&] {
      if (right) RightClickIn(r);
      else ClickIn(r);
      return Eventually([&] { return (w = FindWindow(title)) != 0 && Shown(w); }, 1);
    })) << "no " << title;
    return w;
  }

  void Key(KeySym sym, KeySym modifier = NoSymbol) {
    const KeyCode code = XKeysymToKeycode(m_dpy, sym);
    // A symbol on the key's second level (capitals, '_') needs Shift.
    const bool shift = XkbKeycodeToKeysym(m_dpy, code, 0, 0) != sym;
    const KeyCode held = modifier != NoSymbol ? XKeysymToKeycode(m_dpy, modifier) : shift ? XKeysymToKeycode(m_dpy, XK_Shift_L) : 0;
    if (held) XTestFakeKeyEvent(m_dpy, held, True, 0);
    XTestFakeKeyEvent(m_dpy, code, True, 0);
    XTestFakeKeyEvent(m_dpy, code, False, 0);
    if (held) XTestFakeKeyEvent(m_dpy, held, False, 0);
    XSync(m_dpy, False);
    usleep(20000);
  }

  void TypeText(const std::string& text) {
    static const std::map<char, KeySym> kPunctuation = {
        {'/', XK_slash}, {'.', XK_period}, {'-', XK_minus}, {'_', XK_underscore}, {' ', XK_space}};
    for (char c : text) {
      const auto found = kPunctuation.find(c);
      const char name[2] = {c, 0};
      Key(found != kPunctuation.end() ? found->second : XStringToKeysym(name));
    }
  }

  // Our shown top-level window titled `title`, waited for.
  ::Window WaitShown(const std::string& title) {
    ::Window w = 0;
    EXPECT_TRUE(Eventually([&] { return (w = FindWindow(title)) != 0 && Shown(w); })) << "no " << title;
    return w;
  }
  void WaitGone(const std::string& title) {
    EXPECT_TRUE(Eventually([&] {
      const ::Window w = FindWindow(title);
      return w == 0 || !Shown(w);
    })) << title << " stayed";
  }

  // The events of macro `id` in the store, in order: "type value delay" each, ", " between.
  std::string MacroRows(int id) {
    return StoreText("SELECT coalesce(group_concat(type || ' ' || value || ' ' || delay_time, ', '), '') FROM "
                     "(SELECT * FROM t_macrorecord WHERE macro_id = " + std::to_string(id) + " ORDER BY record_index)")
        .value_or("unreadable");
  }
  // Type and key of each event, without the measured delays.
  std::string MacroKeys(int id) {
    return StoreText("SELECT coalesce(group_concat(type || ' ' || value, ', '), '') FROM "
                     "(SELECT * FROM t_macrorecord WHERE macro_id = " + std::to_string(id) + " ORDER BY record_index)")
        .value_or("unreadable");
  }
  int MacroCount() { return std::stoi(StoreText("SELECT count(*) FROM t_macro_data").value_or("-1")); }

  // Creates a macro on the macro page and records Shift+H, I into it, typed while another
  // program has the keyboard focus; that program must receive none of the keys.
  void RecordHi() {
    ASSERT_TRUE(ClickUntil(kNewMacro, [&] { return MacroCount() == 1; })) << "no new macro";
    OtherClient other;
    ASSERT_TRUE(other.Connected());
    ASSERT_TRUE(ClickUntilChanged(kRecordButton)) << "recording did not start";
    other.Focus();  // the click gave the focus to keyloft's window
    other.Type(XK_h, true);
    other.Type(XK_i);
    const Rect sixthRow{406, kEventListTop + 5 * kEventRowHeight, 440, kEventRowHeight};
    EXPECT_TRUE(Eventually([&] { return Drawn(sixthRow); })) << "the keys did not reach the record list";
    EXPECT_TRUE(ClickUntilChanged(kRecordButton)) << "recording did not stop";
    EXPECT_EQ(other.TakeKeys(), 0) << "the focused program saw the recorded keys";
    // Down (2) and up (3) with the virtual-key code: Shift's press around H, then I.
    const std::string shift = std::to_string(kVkLeftShift), h = std::to_string(kVkH), i = std::to_string(kVkI);
    const std::string keys = "2 " + shift + ", 2 " + h + ", 3 " + h + ", 3 " + shift + ", 2 " + i + ", 3 " + i;
    ASSERT_TRUE(Eventually([&] { return MacroKeys(1) == keys; })) << MacroKeys(1);
  }

  // Runs the program's own file dialog: the path typed into its name field, then accepted.
  void ChooseFileInDialog(const std::filesystem::path& path) {
    const ::Window dialog = WaitShown("FileDialog");
    ASSERT_NE(dialog, 0u);
    const Rect at = ScreenRect(dialog);
    Click(at.x + kNameFieldFromLeft, at.y + kNameFieldFromTop);
    Key(XK_a, XK_Control_L);  // a save proposes a name: replaced
    TypeText(path.string());
    Click(at.x + kAcceptFromLeft, at.y + kAcceptFromTop);
    WaitGone("FileDialog");
  }

  // The 300-series commands with codes first..first + count - 1, grouped into the complete
  // runs of pieces 0..count - 1 (54 bytes each) they carry, in order.
  std::vector<std::vector<uint8_t>> Pieced(int first, int count) {
    std::vector<std::vector<uint8_t>> done;
    std::vector<uint8_t> pending;
    int next = -1;
    for (const vkb::LogEntry& entry : KeyboardLog()) {
      const vkb::DecodedReport report = vkb::DecodeReport(entry);
      if (entry.direction != vkb::Direction::Out || report.framing != vkb::Framing::Series300) continue;
      const int piece = report.code - first;
      if (piece < 0 || piece >= count || report.payload.size() < kSliceBytes) continue;
      if (piece == 0) {
        pending.clear();
        next = 0;
      }
      if (piece != next) {
        next = -1;
        continue;
      }
      pending.insert(pending.end(), report.payload.begin(), report.payload.begin() + kSliceBytes);
      if (++next == count) {
        done.push_back(pending);
        next = -1;
      }
    }
    return done;
  }

  std::vector<Frame> Frames(int firstCode) {
    std::vector<Frame> frames;
    for (const std::vector<uint8_t>& bytes : Pieced(firstCode, kFrameSlices)) {
      Frame f{};
      std::copy(bytes.begin(), bytes.end(), f.begin());
      frames.push_back(f);
    }
    return frames;
  }

  // The last key block the keyboard took for `keyCode` on the base layer.
  std::optional<KeyBlock> LastKeyBlock(int keyCode) {
    std::optional<KeyBlock> found;
    for (const std::vector<uint8_t>& bytes : Pieced(0x00, vkb::kBlockBytes / kSliceBytes)) {
      if (bytes[0] != 1 || bytes[1] != keyCode) continue;
      KeyBlock b{};
      std::copy(bytes.begin(), bytes.end(), b.begin());
      found = b;
    }
    return found;
  }

  // Scrolls the mode list to its end and picks the mode in `row`.
  void ChooseMode(const Rect& row) {
    for (int notch = 0; notch < 20; ++notch) {
      MovePointer(m_origin.x + kModeList.cx(), m_origin.y + kModeList.cy());
      XTestFakeButtonEvent(m_dpy, 5, True, 0);
      XTestFakeButtonEvent(m_dpy, 5, False, 0);
      XSync(m_dpy, False);
    }
    usleep(100000);
    ClickIn(row);
  }

  // Whether a live frame the keyboard received lit any key.
  bool AnyLiveKeyLit() {
    for (const Frame& f : Frames(kLiveFirst))
      for (uint8_t byte : f)
        if (byte != 0) return true;
    return false;
  }

  // A sine tone played into the sound server's default output until the test ends.
  void PlayTone() {
    constexpr int kRate = 48000, kSeconds = 120;
    constexpr double kHertz = 440, kPeak = 0.5 * 32767;
    const std::filesystem::path wav = m_folder / "tone.wav";
    std::string data;
    for (int i = 0; i < kRate * kSeconds; ++i) {
      const auto sample = static_cast<int16_t>(kPeak * std::sin(2 * std::numbers::pi * kHertz * i / kRate));
      data.push_back(static_cast<char>(sample & 0xFF));
      data.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }
    auto le = [](uint32_t v, int bytes) {
      std::string s;
      for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
      return s;
    };
    const std::string header = "RIFF" + le(36 + static_cast<uint32_t>(data.size()), 4) + "WAVEfmt " + le(16, 4) +
                               le(1, 2) + le(1, 2) + le(kRate, 4) + le(kRate * 2, 4) + le(2, 2) + le(16, 2) + "data" +
                               le(static_cast<uint32_t>(data.size()), 4);
    WriteBytes(wav, header + data);
    std::string program = "paplay", file = wav.string();
    char* argv[] = {program.data(), file.data(), nullptr};
    ASSERT_EQ(posix_spawnp(&m_player, "paplay", nullptr, nullptr, argv, environ), 0);
  }

  pid_t m_player = -1;
  ::Window m_cover = 0;
};

TEST_F(KeyloftMacroLightE2ETest, RecordedMacroWithAnEditedDelayIsBoundToAKey) {
  StartKeyloft();
  OpenPage(kMacrosTab);
  RecordHi();

  // The delay after H's press, edited in place: typed over the shown one.
  ASSERT_TRUE(ClickUntilChanged(Rect{kDelayColumn.x, kDelayColumn.y + kEventRowHeight, kDelayColumn.w, kDelayColumn.h}))
      << "no delay field";
  Key(XK_2);
  Key(XK_5);
  Key(XK_0);
  Key(XK_Return);
  ASSERT_TRUE(Eventually([&] {
    return StoreText("SELECT delay_time FROM t_macrorecord WHERE macro_id = 1 AND record_index = 1") == "250";
  })) << MacroRows(1);

  // Bound to A through the key menu's custom-key dialog, which offers the macro first.
  const std::vector<unsigned long> macrosTitle = Pixels(kPageTitle);
  ASSERT_TRUE(ClickUntil(kKeysTab, [&] { return Pixels(kPageTitle) != macrosTitle; })) << "no keys page";
  const ::Window menu = ClickUntilShown(kKeyA, "Menu Window", true);
  ASSERT_NE(menu, 0u);
  const Rect menuAt = ScreenRect(menu);
  Click(menuAt.cx(), menuAt.y + kMenuTop + kKeyMenuMacroRow * kMenuRow + kMenuRow / 2);
  const ::Window dialog = WaitShown("CustomKeyDlg");
  ASSERT_NE(dialog, 0u);
  const Rect dialogAt = ScreenRect(dialog);
  Click(dialogAt.x + kApplyFromLeft, dialogAt.y + kApplyFromTop);
  WaitGone("CustomKeyDlg");

  const std::string row = "SELECT macro_type || ' ' || macro_value FROM t_key_macro_data WHERE profile = 1 AND "
                          "fn_layer = 0 AND key_code = " + std::to_string(kKeyCodeA);
  EXPECT_TRUE(Eventually([&] { return StoreText(row) == "3 1"; })) << StoreText(row).value_or("no row");

  std::optional<KeyBlock> block;
  ASSERT_TRUE(Eventually([&] { return (block = LastKeyBlock(kKeyCodeA)).has_value(); })) << "no key block for A";
  EXPECT_EQ((*block)[2], 1) << "play count";
  ASSERT_EQ((*block)[3], 6) << "event count";
  struct Event {
    uint8_t usage;
    bool up;
  };
  const Event expected[] = {{kUsageLeftShift, false}, {kUsageH, false}, {kUsageH, true},
                            {kUsageLeftShift, true},  {kUsageI, false}, {kUsageI, true}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    const uint8_t usage = (*block)[4 + 2 * i], delay = (*block)[5 + 2 * i];
    EXPECT_EQ(usage, expected[i].usage) << "event " << i;
    EXPECT_EQ((delay & kKeyUpBit) != 0, expected[i].up) << "event " << i;
  }
  EXPECT_EQ((*block)[7], 25) << "250 ms after H's press, in units of 10 ms";
  EXPECT_EQ((*block)[15], kKeyUpBit | 0x01) << "nothing after the last release: the shortest pause";
}

TEST_F(KeyloftMacroLightE2ETest, MacroExportedToAFileComesBackAsANewMacro) {
  StartKeyloft();
  OpenPage(kMacrosTab);
  RecordHi();
  const std::filesystem::path file = m_folder / "exported-macro.xml";
  ClickUntilShown(kExportMacro, "FileDialog");
  ChooseFileInDialog(file);
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(file); })) << "nothing written";

  ClickUntilShown(kImportMacro, "FileDialog");
  ChooseFileInDialog(file);
  ASSERT_TRUE(Eventually([&] { return MacroCount() == 2; })) << "no macro imported";
  EXPECT_EQ(MacroRows(2), MacroRows(1)) << "the events, with their delays, came back changed";
  EXPECT_EQ(StoreText("SELECT play_times || ' ' || delay_type FROM t_macro_data WHERE macro_id = 2"),
            StoreText("SELECT play_times || ' ' || delay_type FROM t_macro_data WHERE macro_id = 1"));
}

// The keyboard pulled out while the second macro records: the window goes to its home page,
// which ends the recording. The key typed so far lands in the second macro, the first keeps its
// events, another program gets the keyboard back at once, and with the keyboard plugged in again
// the side tabs work.
TEST_F(KeyloftMacroLightE2ETest, UnpluggingWhileRecordingSavesIntoTheRecordedMacroAndFreesTheKeyboard) {
  StartKeyloft();
  OpenPage(kMacrosTab);
  RecordHi();
  const std::string firstKeys = MacroKeys(1);
  ASSERT_TRUE(ClickUntil(kNewMacro, [&] { return MacroCount() == 2; })) << "no second macro";
  OtherClient other;
  ASSERT_TRUE(other.Connected());
  ASSERT_TRUE(ClickUntilChanged(kRecordButton)) << "recording did not start";
  other.Focus();
  other.Type(XK_j);
  const Rect secondRow{406, kEventListTop + kEventRowHeight, 440, kEventRowHeight};
  ASSERT_TRUE(Eventually([&] { return Drawn(secondRow); })) << "the key did not reach the record list";

  Control("unplug cable");
  ASSERT_TRUE(Eventually([&] { return !Drawn(kTabStrip); })) << "the window did not show that the keyboard went";
  other.Focus();
  int received = 0;
  EXPECT_TRUE(Eventually([&] {
    other.Type(XK_k);
    return (received += other.TakeKeys()) > 0;
  })) << "the keyboard stayed grabbed";
  const std::string j = std::to_string('J');
  EXPECT_TRUE(Eventually([&] { return MacroKeys(2) == "2 " + j + ", 3 " + j; })) << MacroKeys(2);

  Control("plug cable");
  OpenPage(kMacrosTab);  // through the side tabs: home, then the keys page, then the macros page
  EXPECT_EQ(MacroKeys(1), firstKeys) << "the recording went into the first macro";
  EXPECT_EQ(MacroKeys(2), "2 " + j + ", 3 " + j);
}

TEST_F(KeyloftMacroLightE2ETest, CustomFrameHoldsExactlyThePaintedColours) {
  StartKeyloft();
  OpenPage(kLightingTab);
  std::vector<Frame> frames;
  ASSERT_TRUE(Eventually([&] {
    ChooseMode(kCustomRow);
    return Eventually([&] { return !(frames = Frames(kCustomFirst)).empty(); }, 2);
  })) << "the custom mode sent no frame";
  const Frame before = frames.back();
  ASSERT_EQ(vkb::FrameColour(before, kIndexW), 0xFFFFFF) << "not the default custom colours";

  struct Paint {
    Rect preset, key;
    unsigned long pixel;  // on the screen
    int index;
    int64_t colour;  // in the frame: R | G << 8 | B << 16
  };
  const Paint paints[] = {{kRedPreset, kLightQ, 0xFF0000, kIndexQ, 0x0000FF},
                          {kGreenPreset, kLightE, 0x00FF00, kIndexE, 0x00FF00},
                          {kBluePreset, kLightR, 0x0000FF, kIndexR, 0xFF0000}};
  // The window takes no input while an upload runs: each click is repeated until it shows.
  // A key click toggles the colour, so it is repeated only after a wait longer than an upload.
  constexpr int kUploadSeconds = 3;
  Frame after{};
  for (const Paint& p : paints) {
    ASSERT_TRUE(ClickUntil(p.preset, [&] { return Pixels(kSwatch) == std::vector<unsigned long>(1, p.pixel); }))
        << "the swatch did not take the preset";
    ASSERT_TRUE(Eventually([&] {
      ClickIn(p.key);
      return Eventually([&] { return vkb::FrameColour(after = Frames(kCustomFirst).back(), p.index) == p.colour; },
                        kUploadSeconds);
    })) << "light index " << p.index << " never took its colour";
  }
  for (int index = 0; index * 3 < vkb::kFrameBytes; ++index) {
    int64_t expected = vkb::FrameColour(before, index);
    for (const Paint& p : paints)
      if (p.index == index) expected = p.colour;
    EXPECT_EQ(vkb::FrameColour(after, index), expected) << "light index " << index;
  }
}

TEST_F(KeyloftMacroLightE2ETest, MusicModeStreamsLiveFramesWhileATonePlays) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no PULSE_SERVER: the music mode needs the test environment";
  PlayTone();
  StartKeyloft();
  OpenPage(kLightingTab);
  size_t first = 0;
  ASSERT_TRUE(Eventually([&] {
    ChooseMode(kMusicRow);
    return Eventually([&] { return (first = Frames(kLiveFirst).size()) > 0; }, 2);
  })) << "the music mode sent no live frame";
  std::vector<Frame> frames;
  EXPECT_TRUE(Eventually([&] { return (frames = Frames(kLiveFirst)).size() >= first + 20; }))
      << "live frames stopped after " << frames.size();
  // The sound server is shared with other tests, one of which moves the default output for a
  // moment: wait for the tone to be heard rather than judging the first frames only.
  EXPECT_TRUE(Eventually([&] { return AnyLiveKeyLit(); })) << "the tone lit no key";
}

// A music mode stored by an earlier run drives the keys from the start, while the keys page
// shows: the light page need not be opened.
TEST_F(KeyloftMacroLightE2ETest, StoredMusicModeStreamsFromTheStartOnTheKeysPage) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no PULSE_SERVER: the music mode needs the test environment";
  SetExitMode(2);  // the close button ends the first run
  StartKeyloft();
  OpenPage(kLightingTab);
  const std::string currentMode = "SELECT mode FROM t_light_data WHERE profile=1 AND status=1";
  ASSERT_TRUE(Eventually([&] {
    ChooseMode(kMusicRow);
    return Eventually([&] { return StoreText(currentMode) == std::to_string(kModeMusic); }, 2);
  })) << "the music mode was not stored";
  const pid_t first = m_pid;
  int status = 0;
  ASSERT_TRUE(ClickUntil(kCloseButton, [&] { return waitpid(first, &status, WNOHANG) == first; }));
  m_pid = -1;

  PlayTone();
  StartKeyloft();
  OpenPage(kKeysTab);
  // The sound server is shared with other tests: wait for the tone to be heard.
  EXPECT_TRUE(Eventually([&] { return AnyLiveKeyLit(); })) << "no live frame with a lit key reached the keyboard";
  EXPECT_EQ(StoreText(currentMode), std::to_string(kModeMusic));
}

TEST_F(KeyloftMacroLightE2ETest, ScreenModeStreamsTheScreensColour) {
  StartKeyloft();
  OpenPage(kLightingTab);
  ASSERT_TRUE(Eventually([&] {
    ChooseMode(kScreenRow);
    return Eventually([&] { return !Frames(kLiveFirst).empty(); }, 2);
  })) << "the screen mode sent no live frame";

  // One solid colour over the whole screen, keyloft's window included.
  constexpr unsigned long kCoverPixel = 0x3366CC;  // R 33, G 66, B CC on the 24-bit screen
  constexpr int64_t kCoverInFrame = 0xCC6633;      // R | G << 8 | B << 16
  const int screen = DefaultScreen(m_dpy);
  m_cover = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, static_cast<unsigned>(DisplayWidth(m_dpy, screen)),
                                static_cast<unsigned>(DisplayHeight(m_dpy, screen)), 0, 0, kCoverPixel);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  XChangeWindowAttributes(m_dpy, m_cover, CWOverrideRedirect, &attributes);
  XMapRaised(m_dpy, m_cover);
  XSync(m_dpy, False);

  Frame last{};
  EXPECT_TRUE(Eventually([&] {
    const std::vector<Frame> frames = Frames(kLiveFirst);
    last = frames.back();
    for (int index : {kIndexEsc, kIndexQ, kIndexA, kIndexRight})
      if (vkb::FrameColour(last, index) != kCoverInFrame) return false;
    return true;
  })) << "Esc " << std::hex << vkb::FrameColour(last, kIndexEsc) << ", Right " << vkb::FrameColour(last, kIndexRight);
}

}  // namespace
}  // namespace kl::test
