// The real keyloft under X against its virtual keyboard, started with a scratch home and the
// virtual keyboard's control pipe, with the helpers the end-to-end tests drive it with.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "tests/TestSupport.h"
#include "tests/e2e/GalleryFixture.h"
#include "vkb/ReportLog.h"

namespace kl::test {

// Places in the 1280 x 720 window (client coordinates).
constexpr int kWidth = 1280;
const Rect kDeviceRow{454, 318, 372, 38};
const Rect kTabStrip{2, 112, 76, 76};
const Rect kPageTitle{160, 15, 110, 32};  // icon and name of the page shown, empty on the home page
const Rect kCloseButton{kWidth - 50, 20, 30, 30};

class KeyloftE2ETest : public GalleryE2ETest {
 protected:
  void SetUp() override {
    GalleryE2ETest::SetUp();
    if (IsSkipped()) return;
    m_folder = ScratchFolder();
    m_control = (m_folder / "vkb-control").string();
    ASSERT_EQ(mkfifo(m_control.c_str(), 0600), 0);
    std::filesystem::create_directories(m_folder / "run");
    std::filesystem::permissions(m_folder / "run", std::filesystem::perms::owner_all);
  }

  void SetExitMode(int mode) {
    WriteBytes(m_folder / "config" / "Keyloft" / "settings.ini",
               "[settings]\nLCID=1033\nexit_mode=" + std::to_string(mode) + "\n");
  }

  // Starts keyloft with the virtual keyboard; returns its process id. Without `bus` the
  // program finds no session bus, so no tray.
  pid_t Spawn(const std::string& bus = {}) {
    std::vector<std::string> env = {"DISPLAY=" + std::string(std::getenv("DISPLAY")),
                                    "XDG_CONFIG_HOME=" + (m_folder / "config").string(),
                                    "XDG_DATA_HOME=" + (m_folder / "data").string(),
                                    "XDG_RUNTIME_DIR=" + (m_folder / "run").string(),
                                    "KL_VKB_CONTROL=" + m_control,
                                    "DBUS_SESSION_BUS_ADDRESS=" +
                                        (bus.empty() ? "unix:path=" + (m_folder / "no-bus").string() : bus)};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
    // The test environment's sound server, for the music lighting.
    if (const char* sound = std::getenv("PULSE_SERVER")) env.push_back(std::string("PULSE_SERVER=") + sound);
    env.insert(env.end(), m_environment.begin(), m_environment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = KL_KEYLOFT, flag = "--virtual-keyboard";
    char* argv[] = {program.data(), flag.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, KL_KEYLOFT, nullptr, nullptr, argv, envp.data()), 0);
    return pid;
  }

  // Starts the first instance and waits for its window to show.
  void StartKeyloft(const std::string& bus = {}) {
    m_pid = Spawn(bus);
    ASSERT_TRUE(Eventually([&] { return (m_main = FindWindow("Keyloft")) != 0 && Shown(m_main); }))
        << "the main window did not show";
    m_origin = ScreenRect(m_main);
  }

  template <class F>
  bool Eventually(F condition, int seconds = 15) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
      if (Clock::now() > until) return false;
      usleep(50000);
    }
    return true;
  }

  bool Shown(::Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(m_dpy, w, &a) && a.map_state == IsViewable;
  }

  // Whether `upper` is stacked above `lower` (both children of the root).
  bool IsAbove(::Window upper, ::Window lower) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &root, &parent, &children, &count)) return false;
    int upperAt = -1, lowerAt = -1;
    for (unsigned i = 0; i < count; ++i) {  // bottom to top
      if (children[i] == upper) upperAt = static_cast<int>(i);
      if (children[i] == lower) lowerAt = static_cast<int>(i);
    }
    if (children) XFree(children);
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
  }

  // How many colours the window shows inside `r`: 1 or 2 for bare background, many for text,
  // pictures and frames.
  size_t Colours(const Rect& r) {
    XImage* image = XGetImage(m_dpy, m_main, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h),
                              AllPlanes, ZPixmap);
    if (!image) return 0;
    std::set<unsigned long> colours;
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) colours.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return colours.size();
  }
  bool Drawn(const Rect& r) { return Colours(r) > kBareColours; }

  void ClickIn(const Rect& r) { Click(m_origin.x + r.cx(), m_origin.y + r.cy()); }
  void RightClickIn(const Rect& r) { Click(m_origin.x + r.cx(), m_origin.y + r.cy(), kRightButton); }
  // Clicks until `result` shows: the window takes no input while the worker runs a device
  // task (the first scan's page reload is one), and a click then is lost, as for a user.
  template <class F>
  bool ClickUntil(const Rect& r, F result) {
    return Eventually([&] {
      ClickIn(r);
      return Eventually(result, 1);
    });
  }

  void Control(const std::string& line) {
    std::ofstream pipe(m_control);
    pipe << line << "\n";
  }

  int WaitExit(pid_t pid) {
    int status = 0;
    const bool ended = Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) return -1;
    if (pid == m_pid) m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static constexpr unsigned kRightButton = 3;
  // The background's radial shading gives a few neighbouring shades in a small area.
  static constexpr size_t kBareColours = 12;
  std::filesystem::path m_folder;
  std::string m_control;
  std::vector<std::string> m_environment;  // "NAME=value" lines the program gets besides its own
  ::Window m_main = 0;
  Rect m_origin;
};

// The side tabs of the keyboard's pages.
const Rect kKeysTab{2, 196, 72, 72};
const Rect kMacrosTab{2, 276, 72, 72};
const Rect kLightingTab{2, 357, 72, 72};
const Rect kSettingsTab{2, 606, 72, 72};  // apart, at the strip's foot
// On the keys page: a key of the keyboard picture and an item of the palette.
const Rect kKeyA{236, 310, 36, 34};
const Rect kPaletteB{615, 648, 28, 28};

// The drop-down of a combo box: rows of 30 pixels under a 6-pixel border.
constexpr int kDropBorder = 6;
constexpr int kDropRow = 30;
// The message box's first button (Yes / OK) sits left of the middle, 25 pixels above the bottom.
constexpr int kMessageFirstButtonLeftOfMiddle = 70;
constexpr int kMessageButtonAboveBottom = 25;

// A drop-down or message box may be destroyed between finding it and asking about it: such a
// request fails (the window counts as not shown) instead of ending the test.
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The pages of a started keyloft: what reaches the virtual keyboard (its report log, written out
// through the control pipe) and what lands in the store file (read with sqlite after the action).
class KeyloftPagesE2ETest : public KeyloftE2ETest {
 protected:
  void SetUp() override {
    KeyloftE2ETest::SetUp();
    XSetErrorHandler(IgnoreXError);
  }

  std::filesystem::path StorePath() const {
    return m_folder / "data" / "Keyloft Data" / "db" / "Orvik TR640_store_v1.db";
  }

  // The first column of the first row `sql` gives in the store file, read-only.
  std::optional<std::string> StoreText(const std::string& sql) {
    sqlite3* db = nullptr;
    std::optional<std::string> result;
    if (sqlite3_open_v2(StorePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        result = text ? reinterpret_cast<const char*>(text) : "";
      }
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
  }

  // What the virtual keyboard received so far, written out by its control line.
  std::vector<vkb::LogEntry> KeyboardLog() {
    const std::filesystem::path file = m_folder / ("log" + std::to_string(++m_logs));
    Control("write log " + file.string());
    std::optional<std::vector<vkb::LogEntry>> log;
    EXPECT_TRUE(Eventually([&] { return (log = vkb::ReadLogFile(file)).has_value(); })) << "no report log";
    return log.value_or(std::vector<vkb::LogEntry>{});
  }

  // The payloads of the 300-series commands with `code` the keyboard received, in order.
  std::vector<std::vector<uint8_t>> Payloads(int code) {
    std::vector<std::vector<uint8_t>> payloads;
    for (const vkb::LogEntry& entry : KeyboardLog()) {
      const vkb::DecodedReport report = vkb::DecodeReport(entry);
      if (entry.direction == vkb::Direction::Out && report.framing == vkb::Framing::Series300 && report.code == code)
        payloads.push_back(report.payload);
    }
    return payloads;
  }

  // Waits for the keyboard's pages and opens the keys page the way a user does, from the
  // keyboard on the home page (whichever page the window opened with); from there the page
  // under `tab`. The first clicks may fall while the first scan's reload holds the window.
  void OpenPage(const Rect& tab) {
    ASSERT_TRUE(Eventually([&] { return Drawn(kTabStrip); })) << "no keyboard pages";
    ASSERT_TRUE(ClickUntil(kTabStrip, [&] { return Drawn(kDeviceRow) && !Drawn(kPageTitle); })) << "no home page";
    ASSERT_TRUE(ClickUntil(kDeviceRow, [&] { return Drawn(kPageTitle); })) << "no keys page";
    if (tab.y == kKeysTab.y) return;
    const std::vector<unsigned long> keysTitle = Pixels(kPageTitle);
    ASSERT_TRUE(ClickUntil(tab, [&] { return Pixels(kPageTitle) != keysTitle; })) << "the page did not open";
  }

  std::vector<unsigned long> Pixels(const Rect& r) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(m_dpy, m_main, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h),
                              AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) pixels.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return pixels;
  }

  // Opens the combo box and clicks its row `row` in the drop-down.
  void Choose(const Rect& combo, int row) {
    ::Window drop = 0;
    ASSERT_TRUE(ClickUntil(combo, [&] { return (drop = FindWindow("ComboWnd")) != 0 && Shown(drop); }))
        << "the drop-down did not open";
    const Rect at = ScreenRect(drop);
    Click(at.cx(), at.y + kDropBorder + row * kDropRow + kDropRow / 2);
    ASSERT_TRUE(Eventually([&] { return !Shown(drop); })) << "the drop-down stayed open";
  }

  // Answers the message box the window shows with its first button.
  void ConfirmMessage() {
    ::Window box = 0;
    ASSERT_TRUE(Eventually([&] { return (box = FindWindow("MessageBox")) != 0 && Shown(box); })) << "no question";
    const Rect at = ScreenRect(box);
    Click(at.cx() - kMessageFirstButtonLeftOfMiddle, at.y + at.h - kMessageButtonAboveBottom);
    ASSERT_TRUE(Eventually([&] { return FindWindow("MessageBox") == 0 || !Shown(box); })) << "the question stayed";
  }

  // Presses the button at `from`, moves in steps to `to` and lets go (window coordinates).
  void Drag(int fromX, int fromY, int toX, int toY) {
    constexpr int kSteps = 8;
    MovePointer(m_origin.x + fromX, m_origin.y + fromY);
    XTestFakeButtonEvent(m_dpy, 1, True, 0);
    XSync(m_dpy, False);
    for (int i = 1; i <= kSteps; ++i)
      MovePointer(m_origin.x + fromX + (toX - fromX) * i / kSteps, m_origin.y + fromY + (toY - fromY) * i / kSteps);
    XTestFakeButtonEvent(m_dpy, 1, False, 0);
    XSync(m_dpy, False);
  }

  std::string SettingsFile() {
    std::ifstream in(m_folder / "config" / "Keyloft" / "settings.ini");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  int m_logs = 0;
};

}  // namespace kl::test
