// The command line: what it understands, and each command against the virtual keyboard and a
// store in a scratch folder (bytes at the keyboard, rows in the store).
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "app/keys/KeyCatalog.h"
#include "app/keys/LoadKeyboardModel.h"
#include "app/keys/Profiles.h"
#include "app/lighting/LightModel.h"
#include "platform/Paths.h"
#include "tests/TestSupport.h"
#include "tests/app/device/DeviceTestSupport.h"

namespace kl {
namespace {

using Action = CommandLine::Action;
using vkb::Port;

// Each case gives the arguments, the action and virtual-keyboard flag expected, and whether an
// error is expected. The table shows the rules: --sleep-time accepts 4 but refuses 0, 5, "2x" and
// an overflowing number, --virtual-keyboard may stand anywhere, and --brightness, --speed and
// --colour count only after --set-light, each at most once.
TEST(CommandLineParse, ReadsEveryOptionAndRefusesWhatItDoesNotKnow) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    bool virtualKeyboard;
    bool error;
  };
  const Case cases[] = {
      {{}, Action::Window, false, false},
      {{"--virtual-keyboard"}, Action::Window, true, false},
      {{"--help"}, Action::Help, false, false},
      {{"--list", "--virtual-keyboard"}, Action::List, true, false},
      {{"--virtual-keyboard", "--doctor"}, Action::Doctor, true, false},
      {{"--export-profile", "Profile 1", "/tmp/p.xml"}, Action::ExportProfile, false, false},
      {{"--import-profile", "p.xml"}, Action::ImportProfile, false, false},
      {{"--sleep-time", "4"}, Action::SleepTime, false, false},
      {{"--sleep-time", "0"}, Action::Window, false, true},
      {{"--sleep-time", "5"}, Action::Window, false, true},
      {{"--sleep-time", "2x"}, Action::Window, false, true},
      {{"--sleep-time", "99999999999999999999"}, Action::Window, false, true},
      {{"--export-profile", "only a name"}, Action::Window, false, true},
      {{"--list", "extra"}, Action::Window, false, true},
      {{"--colour"}, Action::Window, false, true},
      {{"list"}, Action::Window, false, true},
      {{"--virtual-keyboard", "--screenshot", "home.png"}, Action::Window, true, false},
      {{"--screenshot"}, Action::Window, false, true},
      {{"--screenshot", "home.png", "--list"}, Action::Window, false, true},
      {{"--set-light", "Wave"}, Action::SetLight, false, false},
      {{"--set-light", "spectrum cycle", "--speed", "3", "--brightness", "0", "--virtual-keyboard"}, Action::SetLight, true, false},
      {{"--set-light", "Static", "--colour", "#00ff00"}, Action::SetLight, false, false},
      {{"--set-light"}, Action::Window, false, true},
      {{"--set-light", "--brightness", "2"}, Action::Window, false, true},
      {{"--set-light", "Wave", "--brightness"}, Action::Window, false, true},
      {{"--set-light", "Wave", "--brightness", "2", "--brightness", "3"}, Action::Window, false, true},
      {{"--set-light", "Wave", "--brightness", "-1"}, Action::Window, false, true},
      {{"--set-light", "Wave", "--brightness", "1000"}, Action::Window, false, true},
      {{"--set-light", "Wave", "--speed", "fast"}, Action::Window, false, true},
      {{"--set-light", "Wave", "--colour", "00ff0"}, Action::Window, false, true},
      {{"--set-light", "Wave", "--colour", "00ff00ff"}, Action::Window, false, true},
      {{"--set-light", "Wave", "--colour", "00gg00"}, Action::Window, false, true},
      {{"--set-light", "Wave", "--color", "00ff00"}, Action::Window, false, true},
      {{"--set-light", "Wave", "Static"}, Action::Window, false, true},
      {{"--brightness", "2"}, Action::Window, false, true},
  };
  for (const Case& c : cases) {
    const CommandLine command = ParseCommandLine(c.args);
    const std::string shown = testing::PrintToString(c.args);
    // An accepted line must leave the error empty and a refused one must fill it; the error text
    // is printed so a failure shows why the parser refused.
    EXPECT_EQ(command.error.empty(), !c.error) << shown << ": " << command.error;
    // On refused lines the table's Window action is only a filler, so the action is checked only
    // when the line parses.
    if (!c.error) {
      EXPECT_EQ(command.action, c.action) << shown;
    }
    // Checked even for refused lines: none of them passes --virtual-keyboard, so the flag must
    // stay false there.
    EXPECT_EQ(command.virtualKeyboard, c.virtualKeyboard) << shown;
  }
  // A non-ASCII path must come through the narrow-to-wide conversion unchanged.
  EXPECT_EQ(ParseCommandLine({"--screenshot", "/tmp/主窗口.png"}).screenshot, L"/tmp/主窗口.png");
  const CommandLine sleep = ParseCommandLine({"--sleep-time", "3"});
  EXPECT_EQ(sleep.number, 3);
  const CommandLine exported = ParseCommandLine({"--export-profile", "配置方案1", "/tmp/方案.xml"});
  EXPECT_EQ(exported.profileName, L"配置方案1");
  EXPECT_EQ(exported.file, L"/tmp/方案.xml");
  // The colour is read as hex whatever the letter case and with a leading '#', so "#1a2B3c" gives
  // 0x1A2B3C; an option that is not given keeps the kNotGiven marker.
  const CommandLine light = ParseCommandLine({"--set-light", "Spectrum cycle", "--colour", "#1a2B3c", "--speed", "4"});
  EXPECT_EQ(light.lightMode, L"Spectrum cycle");
  EXPECT_EQ(light.colour, 0x1A2B3C);
  EXPECT_EQ(light.speed, 4);
  EXPECT_EQ(light.brightness, CommandLine::kNotGiven);
}

// What the command line hands to the window is read back there as the same command.
TEST(CommandLineParse, HandedOverArgumentsReadBackAsTheSameCommand) {
  // CommandArguments turns a parsed command back into an argument list; names and paths with
  // spaces and Chinese characters show that nothing is split or lost on the way.
  const std::vector<std::string> cases[] = {
      {"--list"},
      {"--doctor", "--virtual-keyboard"},
      {"--export-profile", "配置方案 1", "/tmp/a b.xml"},
      {"--import-profile", "/tmp/p.xml"},
      {"--sleep-time", "2"},
      {"--set-light", "Wave"},
      {"--set-light", "Static", "--colour", "ff0000", "--brightness", "0", "--speed", "4", "--virtual-keyboard"},
  };
  for (const std::vector<std::string>& args : cases) {
    const CommandLine command = ParseCommandLine(args);
    // The first parse must succeed, so that any mismatch below is laid on the round trip and not
    // on the input.
    ASSERT_TRUE(command.error.empty()) << command.error;
    const CommandLine again = ParseCommandLine(CommandArguments(command));
    const std::string shown = testing::PrintToString(args);
    EXPECT_TRUE(again.error.empty()) << shown << ": " << again.error;
    EXPECT_EQ(again.action, command.action) << shown;
    EXPECT_EQ(again.virtualKeyboard, command.virtualKeyboard) << shown;
    EXPECT_EQ(again.profileName, command.profileName) << shown;
    EXPECT_EQ(again.file, command.file) << shown;
    EXPECT_EQ(again.number, command.number) << shown;
    EXPECT_EQ(again.lightMode, command.lightMode) << shown;
    EXPECT_EQ(again.brightness, command.brightness) << shown;
    EXPECT_EQ(again.speed, command.speed) << shown;
    EXPECT_EQ(again.colour, command.colour) << shown;
  }
}

TEST(CommandHandOverMessages, ReadBackWhatWasWritten) {
  // The explicit length keeps the zero byte inside the third argument, and the last argument is
  // empty, so the encoding must carry lengths rather than rely on terminators; read starts with a
  // stale entry to show that decoding replaces the list.
  const std::vector<std::string> args = {"--export-profile", "配置方案1", std::string("nul\0inside", 10), ""};
  std::vector<std::string> read = {"stale"};
  ASSERT_TRUE(DecodeCommandRequest(EncodeCommandRequest(args), read));
  EXPECT_EQ(read, args);
  // An empty list round-trips as well and clears what read held before.
  ASSERT_TRUE(DecodeCommandRequest(EncodeCommandRequest({}), read));
  EXPECT_TRUE(read.empty());

  CommandAnswer answer;
  // The exit code and both texts, including a newline and Chinese characters, must survive the
  // encoding.
  ASSERT_TRUE(DecodeCommandAnswer(EncodeCommandAnswer({kExitNoKeyboard, L"out 输出\n", L"err\n"}), answer));
  EXPECT_EQ(answer.code, kExitNoKeyboard);
  EXPECT_EQ(answer.out, L"out 输出\n");
  EXPECT_EQ(answer.err, L"err\n");
  // A text beyond the limit is cut to it, so that the other side takes the answer.
  ASSERT_TRUE(DecodeCommandAnswer(EncodeCommandAnswer({kExitOk, std::wstring(kMaxCommandText + 10, L'x'), L""}), answer));
  // The cut keeps exactly kMaxCommandText characters of the oversized output.
  EXPECT_EQ(answer.out.size(), kMaxCommandText);
}

// A garbled or hostile peer's message is refused whole.
TEST(CommandHandOverMessages, RefuseWhatIsNotExactlyOneMessage) {
  const std::string request = EncodeCommandRequest({"--list"});
  const std::string answer = EncodeCommandAnswer({kExitOk, L"fine", L""});
  // Writes a 32-bit value as four bytes, low byte first, matching how the hand-made messages below
  // lay out their counts and lengths.
  const auto number = [](uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The hand-built requests follow the encoder's layout: a four-byte tag, an argument count, then
  // each text as a length and its bytes; "cut in the count" keeps the tag and only two bytes of
  // the count.
  const Case requests[] = {
      {"empty", ""},
      {"the answer's tag", answer},
      {"cut in the count", request.substr(0, 6)},
      {"cut in the text", request.substr(0, request.size() - 1)},
      {"a byte too many", request + "x"},
      {"more arguments than allowed", "KLRQ" + number(kMaxCommandArguments + 1) + [&] {
         // kMaxCommandArguments + 1 one-byte texts, each with its length, so that the bytes are
         // complete and only the argument count breaks the limit.
         std::string texts;
         for (size_t i = 0; i <= kMaxCommandArguments; ++i) texts += number(1) + "a";
         return texts;
       }()},
      {"a count far beyond the bytes", "KLRQ" + number(0xFFFFFFFF)},
      {"a text length far beyond the bytes", "KLRQ" + number(1) + number(0xFFFFFFF0) + "abc"},
      {"a text longer than allowed", "KLRQ" + number(1) + number(kMaxCommandText + 1) + std::string(kMaxCommandText + 1, 'a')},
  };
  // Every bad request must be refused, and the stale entry must be gone afterwards, so a refused
  // message leaves no partial list behind.
  for (const Case& c : requests) {
    std::vector<std::string> args = {"stale"};
    EXPECT_FALSE(DecodeCommandRequest(c.bytes, args)) << c.what;
    EXPECT_TRUE(args.empty()) << c.what;
  }
  // An answer is a tag, the exit code, then the lengths and texts of output and error; 256 is one
  // past the largest exit status a process can report.
  const Case answers[] = {
      {"empty", ""},
      {"the request's tag", request},
      {"cut", answer.substr(0, answer.size() - 2)},
      {"a byte too many", answer + "x"},
      {"an exit code no process has", "KLAN" + number(256) + number(0) + number(0)},
      {"a text length far beyond the bytes", "KLAN" + number(0) + number(0xFFFFFFF0) + number(0)},
  };
  for (const Case& c : answers) {
    CommandAnswer read;
    EXPECT_FALSE(DecodeCommandAnswer(c.bytes, read)) << c.what;
  }
}

class CommandLineTest : public testing::Test {
 protected:
  void SetUp() override {
    // Commands find the layout and language texts in the shipped data folder rather than next to
    // the test binary.
    platform::OverrideModuleFolder(KL_DATA_DIR_W);
    std::filesystem::create_directories(m_folder / "db");
  }
  void TearDown() override {
    // An empty path drops the override; the language is reset so that a test that changed it
    // cannot leave the next test's messages in another language.
    platform::OverrideModuleFolder({});
    SetCurrentLanguage(kLanguageEnglish);
  }
  // Output and error are cleared first, so each check sees only the text of this one run; a parse
  // error fails the test before the command runs with the rig's keyboard, clock, config and store.
  int Run(std::vector<std::string> args) {
    out.clear();
    err.clear();
    const CommandLine command = ParseCommandLine(args);
    EXPECT_TRUE(command.error.empty()) << command.error;
    return RunCommand(command, rig.keyboard, rig.clock, rig.config, store, test::Wide(m_folder), out, err);
  }
  // Initialised before rig and store; ScratchFolder names the folder after the running test, so
  // each test starts with an empty store folder of its own.
  std::filesystem::path m_folder = test::ScratchFolder();
  test::VirtualRig rig;
  DataStore store;
  std::wstring out, err;
};

// The list line depends on the port: the receiver line also reports the battery level set on the
// virtual keyboard.
TEST_F(CommandLineTest, ListTellsHowEachKeyboardIsConnected) {
  EXPECT_EQ(Run({"--list"}), kExitOk);
  EXPECT_EQ(out, L"Orvik TR640: not connected\n");
  rig.keyboard.Plug(Port::Receiver);
  rig.keyboard.SetBattery(57);
  EXPECT_EQ(Run({"--list"}), kExitOk);
  EXPECT_EQ(out, L"Orvik TR640: connected by 2.4 GHz receiver, battery 57 %\n");
  rig.keyboard.Plug(Port::Cable);
  EXPECT_EQ(Run({"--list"}), kExitOk);
  EXPECT_EQ(out, L"Orvik TR640: connected by USB cable\n") << "the cable comes first; a wired keyboard has no battery";
}

TEST_F(CommandLineTest, SleepTimeReachesTheKeyboardAndTheStore) {
  // With nothing plugged in, the command reports that no keyboard is connected, yet the store
  // already holds sleeptime "1" from the defaults this run created.
  EXPECT_EQ(Run({"--sleep-time", "2"}), kExitNoKeyboard);
  EXPECT_EQ(err, L"keyloft: no keyboard is connected\n");
  std::wstring stored;
  ASSERT_TRUE(store.ReadSetting(L"sleeptime", stored));
  EXPECT_EQ(stored, L"1") << "the default stays when nothing could be sent";

  rig.keyboard.Plug(Port::Cable);
  EXPECT_EQ(Run({"--sleep-time", "3"}), kExitOk);
  EXPECT_EQ(rig.keyboard.State().sleepTime, 3);
  ASSERT_TRUE(store.ReadSetting(L"sleeptime", stored));
  EXPECT_EQ(stored, L"3");

  // A keyboard that does not take the report (the write and its retry fail) keeps the store.
  // The device set is open already, as the running window's is when the command is handed to
  // it, so that the faults meet the sleep-time report and not the probe of the open.
  rig.devices.OpenAll();
  // RunKeyboardCommand talks to the selected device type, so the served type is chosen as the
  // window would have done.
  rig.devices.SelectDeviceType(kServedDeviceType);
  rig.keyboard.InjectFault(Port::Cable, vkb::Fault::FailWrite);
  rig.keyboard.InjectFault(Port::Cable, vkb::Fault::FailWrite);
  const KeyboardLayout layout;
  err.clear();
  // Runs on the target directly, as the window's worker does; both faults are used up by the write
  // and its retry, so the command fails and the keyboard and store keep 3.
  EXPECT_EQ(RunKeyboardCommand(ParseCommandLine({"--sleep-time", "4"}), CommandTarget{rig.devices, store, rig.config, layout}, out, err),
            kExitFailed);
  EXPECT_EQ(err, L"keyloft: the keyboard did not take the sleep time\n");
  EXPECT_EQ(rig.keyboard.State().sleepTime, 3);
  ASSERT_TRUE(store.ReadSetting(L"sleeptime", stored));
  EXPECT_EQ(stored, L"3");
}

TEST_F(CommandLineTest, ExportedProfileImportsAsTheCurrentProfileAndReachesTheKeyboard) {
  rig.keyboard.Plug(Port::Cable);
  // The first run makes the default profiles; give the first one a key.
  EXPECT_EQ(Run({"--export-profile", "Profile 1", (m_folder / "empty.xml").string()}), kExitOk);
  std::vector<ProfileRecord> profiles;
  ASSERT_EQ(store.ListProfiles(profiles), 3);
  KeyAssignmentRecord key;
  key.profile = profiles[0].profile;
  key.keyCode = 0x04;  // A
  key.macroType = kAssignKey;
  key.macroValue = 0x3A;  // F1
  key.macroDesc = L"F1";
  // A positive return is taken as success; the F1 assignment is what the export and import below
  // must carry across.
  ASSERT_GT(store.SetKeyAssignment(key), 0);

  const std::filesystem::path file = m_folder / "first.xml";
  EXPECT_EQ(Run({"--export-profile", "Profile 1", file.string()}), kExitOk);
  EXPECT_EQ(out, L"Profile \"Profile 1\" written to " + test::Wide(file) + L"\n");
  // The import adds a fourth profile, makes it the current one, copies the A-to-F1 assignment and
  // sends it to the keyboard.
  EXPECT_EQ(Run({"--import-profile", file.string()}), kExitOk) << err;
  ASSERT_EQ(store.ListProfiles(profiles), 4);
  EXPECT_EQ(store.CurrentProfile(), profiles[3].profile);
  KeyAssignmentRecord imported;
  ASSERT_TRUE(store.ReadKeyAssignment(profiles[3].profile, 0, 0x04, imported));
  EXPECT_EQ(imported.macroValue, 0x3A);
  EXPECT_EQ(rig.keyboard.State().keyFunctions[0][0x04], 0x3A) << "sent to the keyboard";

  EXPECT_EQ(Run({"--export-profile", "No such profile", file.string()}), kExitFailed);
  EXPECT_EQ(err, L"keyloft: there is no profile named \"No such profile\"\n");
  // A file that is not a profile export is refused with its own text number, and the profile count
  // stays at 4.
  test::WriteBytes(m_folder / "bad.xml", "<macro/>");
  EXPECT_EQ(Run({"--import-profile", (m_folder / "bad.xml").string()}), kExitFailed);
  EXPECT_EQ(store.ListProfiles(profiles), 4) << "a refused file adds nothing";
  // Refusals are told in the keys page's words, each cause its own.
  const auto refusal = [&](const std::filesystem::path& refused, int text) {
    return L"keyloft: " + test::Wide(refused) + L": " + GetTextIn(kTextSection, text, kLanguageEnglish) + L"\n";
  };
  EXPECT_EQ(err, refusal(m_folder / "bad.xml", 1473));
  // Adds profiles p4 up to p(kMaxProfiles-1) to the four already there, so the store ends at
  // exactly kMaxProfiles; a failed add returns false and fails the assert.
  ASSERT_TRUE(store.RunInTransaction([&] {
    ProfileRecord more;
    for (int n = 4; n < kMaxProfiles; ++n) {
      more.name = L"p" + std::to_wstring(n);
      if (store.AddProfile(more) <= 0) return false;
    }
    return true;
  }));
  // Importing into a full store is refused with a different text, and the count stays at the
  // maximum.
  EXPECT_EQ(Run({"--import-profile", file.string()}), kExitFailed);
  EXPECT_EQ(err, refusal(file, 1493));
  EXPECT_EQ(store.ListProfiles(profiles), kMaxProfiles);
}

// --set-light against the virtual keyboard: the mode's apply (0x07: mode - 1, brightness - 1,
// speed - 1, direction, palette index) and the store's light records, as the light page gives
// them; refused values change nothing.
TEST_F(CommandLineTest, SetLightStoresAndSendsTheModeTheLightPageWould) {
  // The cases run in order on one fixture, so each refused case expects what the last accepted
  // case left behind: mode 9 in the store and 8 on the keyboard, from Rainbow wheel.
  rig.keyboard.Plug(Port::Cable);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::wstring message;  // standard output when the code is 0, else standard error
    int mode;              // the store's current mode afterwards
    // The store's mode minus one, for example Wave 3 gives 2 and Lights off 16 gives 15.
    int keyboardMode;      // 0x07 byte 6 afterwards
    std::array<uint8_t, 4> params;
  };
  // The catalogue: Static 1 (brightness, palette), Wave 3 (brightness, speed, direction,
  // scheme palette), Lights off 16 (nothing), Music 25; brightness and speed 0..4, the store's
  // defaults 4 and 2, direction 0, palette index 7 (multicoloured).
  const Case cases[] = {
      {{"--set-light", "wave"}, kExitOk, L"Light mode set to Wave\n", 3, 2, {3, 1, 0, 7}},
      {{"--set-light", "STATIC", "--brightness", "2", "--colour", "00FF00"}, kExitOk, L"Light mode set to Static\n", 1, 0,
       {1, 1, 0, 1}},
      {{"--set-light", "Wave", "--speed", "4", "--brightness", "0"}, kExitOk, L"Light mode set to Wave\n", 3, 2, {0, 3, 0, 7}},
      {{"--set-light", "lights-off"}, kExitOk, L"Light mode set to Lights off\n", 16, 15, {3, 1, 0, 7}},
      {{"--set-light", "Rainbow_Wheel", "--brightness", "4"}, kExitOk, L"Light mode set to Rainbow wheel\n", 9, 8, {3, 1, 0, 7}},
      // Refused: the store and the keyboard keep the last mode.
      {{"--set-light", "Disco"}, kExitUsage,
       L"keyloft: there is no light mode \"Disco\"; the modes are: Static, Breathing, Wave, Spectrum cycle, Reactive, "
       L"Ripple, Starlight, Raindrops, Rainbow wheel, Snake, Waterfall, Aurora, Fireworks, Crosshair, Heartbeat, Lights off, "
       L"Custom, Music, Screen color\n",
       9, 8, {3, 1, 0, 7}},
      {{"--set-light", "Wave", "--brightness", "5"}, kExitUsage, L"keyloft: --brightness takes 0 to 4 on this keyboard\n", 9, 8,
       {3, 1, 0, 7}},
      {{"--set-light", "Wave", "--speed", "5"}, kExitUsage, L"keyloft: --speed takes 0 to 4 on this keyboard\n", 9, 8, {3, 1, 0, 7}},
      {{"--set-light", "Static", "--speed", "1"}, kExitUsage, L"keyloft: the light mode \"Static\" has no speed\n", 9, 8,
       {3, 1, 0, 7}},
      {{"--set-light", "Lights off", "--brightness", "1"}, kExitUsage,
       L"keyloft: the light mode \"Lights off\" has no brightness\n", 9, 8, {3, 1, 0, 7}},
      {{"--set-light", "Static", "--colour", "123456"}, kExitUsage,
       L"keyloft: the light mode \"Static\" takes one of the colours FF0000, 00FF00, 0000FF, FFFF00, FF00FF, 00FFFF, FFFFFF\n",
       9, 8, {3, 1, 0, 7}},
      {{"--set-light", "Wave", "--colour", "FF0000"}, kExitUsage, L"keyloft: the light mode \"Wave\" takes no colour\n", 9, 8,
       {3, 1, 0, 7}},
      {{"--set-light", ""}, kExitUsage, L"keyloft: there is no light mode \"\"; the modes are: Static, Breathing, Wave, "
       L"Spectrum cycle, Reactive, Ripple, Starlight, Raindrops, Rainbow wheel, Snake, Waterfall, Aurora, Fireworks, "
       L"Crosshair, Heartbeat, Lights off, Custom, Music, Screen color\n", 9, 8, {3, 1, 0, 7}},
  };
  // On success the message is the standard output, otherwise the standard error; store and
  // keyboard are checked after every case, refused ones included.
  for (const Case& c : cases) {
    const std::string shown = testing::PrintToString(c.args);
    EXPECT_EQ(Run(c.args), c.code) << shown << ": " << WideToUtf8(err);
    EXPECT_EQ(c.code == kExitOk ? out : err, c.message) << shown;
    EXPECT_EQ(store.CurrentLightMode(kLightProfile), c.mode) << shown;
    const vkb::FirmwareState state = rig.keyboard.State();
    EXPECT_EQ(state.lightMode, c.keyboardMode) << shown;
    EXPECT_EQ(state.lightParams, c.params) << shown;
  }
  // Wave keeps brightness 0 and speed 4 from the third case, even though other modes were set
  // after it.
  LightModeRecord wave;
  ASSERT_TRUE(store.ReadLightMode(kLightProfile, 3, wave));
  EXPECT_EQ(wave.brightness, 0) << "the values stay with their mode";
  EXPECT_EQ(wave.speed, 4);
  LightModeRecord staticMode;
  ASSERT_TRUE(store.ReadLightMode(kLightProfile, 1, staticMode));
  EXPECT_EQ(staticMode.colorIndex, 1) << "green is the first palette's second button";
}

TEST_F(CommandLineTest, SetLightNeedsAKeyboardThatTakesIt) {
  // Without a keyboard nothing is stored, and the current light mode stays 0.
  EXPECT_EQ(Run({"--set-light", "Static"}), kExitNoKeyboard);
  EXPECT_EQ(err, L"keyloft: no keyboard is connected\n");
  EXPECT_EQ(store.CurrentLightMode(kLightProfile), 0) << "nothing stored without a keyboard";

  // On keyboards already open, as the window's worker runs a command handed to it.
  rig.keyboard.Plug(Port::Cable);
  KeyboardLayout layout;
  // Loads the layout and opens the store the way the window does at start, so that
  // RunKeyboardCommand has a filled layout.
  ASSERT_TRUE(LoadKeyboardModel(rig.config, kServedDeviceType, store, test::Wide(m_folder), KL_DATA_DIR_W, layout).storeOpen);
  rig.devices.OpenAll();
  rig.devices.SelectDeviceType(kServedDeviceType);
  const CommandTarget target{rig.devices, store, rig.config, layout};
  // A successful Wave run first gives a known state (store 3, keyboard 2) for the failed run to be
  // compared with.
  ASSERT_EQ(RunKeyboardCommand(ParseCommandLine({"--set-light", "Wave", "--brightness", "2"}), target, out, err), kExitOk);
  out.clear();
  err.clear();
  // The write and its one retry.
  rig.keyboard.InjectFault(Port::Cable, vkb::Fault::FailWrite);
  rig.keyboard.InjectFault(Port::Cable, vkb::Fault::FailWrite);
  // Both injected faults hit the Static apply and its retry, so the command fails without changing
  // the store's mode, Static's stored values or the keyboard.
  EXPECT_EQ(RunKeyboardCommand(ParseCommandLine({"--set-light", "Static", "--brightness", "1"}), target, out, err), kExitFailed);
  EXPECT_EQ(err, L"keyloft: the keyboard did not take the light mode; nothing was changed\n");
  EXPECT_EQ(store.CurrentLightMode(kLightProfile), 3) << "the store keeps what the keyboard shows";
  LightModeRecord staticMode;
  ASSERT_TRUE(store.ReadLightMode(kLightProfile, 1, staticMode));
  EXPECT_EQ(staticMode.brightness, 4) << "the refused brightness is not kept";
  EXPECT_EQ(rig.keyboard.State().lightMode, 2) << "still Wave";
}

// Music and screen colours are streamed by the window's light page: the mode is stored,
// nothing is sent.
TEST_F(CommandLineTest, SetLightToMusicStoresTheModeForTheWindow) {
  rig.keyboard.Plug(Port::Cable);
  // Static first puts a known mode, 0, on the keyboard, so the check below shows that selecting
  // Music sent nothing.
  ASSERT_EQ(Run({"--set-light", "Static"}), kExitOk);
  EXPECT_EQ(Run({"--set-light", "music"}), kExitOk);
  EXPECT_EQ(out, L"Light mode set to Music\nKeyloft drives the keys in this mode while it runs.\n");
  EXPECT_EQ(store.CurrentLightMode(kLightProfile), 25);
  EXPECT_EQ(rig.keyboard.State().lightMode, 0) << "still Static on the keyboard";
}

}  // namespace
}  // namespace kl
