// The real keyloft under X against its virtual keyboard, driven with XTest only: what a user
// sees (read back as pixels of the window) and what the process does (its exit code, a second
// start). The virtual cable is pulled through the virtual keyboard's control pipe.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/TestSupport.h"
#include "tests/e2e/GalleryFixture.h"
#include "tests/platform/FakeTrayHosts.h"

namespace kl::test {
namespace {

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

  // The background's radial shading gives a few neighbouring shades in a small area.
  static constexpr size_t kBareColours = 12;
  std::filesystem::path m_folder;
  std::string m_control;
  ::Window m_main = 0;
  Rect m_origin;
};

TEST_F(KeyloftE2ETest, HomePageListsTheKeyboardAndAClickOpensTheKeysPage) {
  StartKeyloft();
  // The first scan finds the cable keyboard and opens its pages: the tab strip shows.
  ASSERT_TRUE(Eventually([&] { return Drawn(kTabStrip); }));
  // The strip's first item is the home page.
  ASSERT_TRUE(ClickUntil(kTabStrip, [&] { return Drawn(kDeviceRow) && !Drawn(kTabStrip) && !Drawn(kPageTitle); }))
      << "home page with its keyboard";
  EXPECT_TRUE(ClickUntil(kDeviceRow, [&] { return Drawn(kTabStrip) && Drawn(kPageTitle); })) << "the keys page";
}

TEST_F(KeyloftE2ETest, UnpluggingHidesThePagesAndPluggingBackRestoresThem) {
  StartKeyloft();
  ASSERT_TRUE(Eventually([&] { return Drawn(kTabStrip); }));
  Control("unplug cable");
  ASSERT_TRUE(Eventually([&] { return !Drawn(kTabStrip) && !Drawn(kDeviceRow); })) << "no keyboard, no pages";
  EXPECT_EQ(FindWindow("WaitDlg"), 0u);
  Control("plug cable");
  EXPECT_TRUE(Eventually([&] { return Drawn(kTabStrip); })) << "the pages are back";
}

TEST_F(KeyloftE2ETest, CloseButtonEndsTheProgramWhenExitIsStored) {
  SetExitMode(2);
  StartKeyloft();
  const pid_t pid = m_pid;
  int status = 0;
  ASSERT_TRUE(ClickUntil(kCloseButton, [&] { return waitpid(pid, &status, WNOHANG) == pid; }));
  m_pid = -1;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(KeyloftE2ETest, CloseButtonAsksWhenNothingIsStored) {
  SetExitMode(0);
  StartKeyloft();
  EXPECT_TRUE(ClickUntil(kCloseButton, [&] {
    const ::Window w = FindWindow("ExitChoiceDlg");
    return w != 0 && Shown(w);
  }));
  EXPECT_TRUE(Shown(m_main));
}

TEST_F(KeyloftE2ETest, SecondStartRaisesTheFirstWindowAndEnds) {
  StartKeyloft();
  // Another program's window on top of ours (a bare X server has no window manager to
  // minimise to, so covering the window is how it gets out of sight).
  const ::Window cover = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), m_origin.x, m_origin.y,
                                             static_cast<unsigned>(m_origin.w), static_cast<unsigned>(m_origin.h), 0, 0, 0);
  XMapRaised(m_dpy, cover);
  XSync(m_dpy, False);
  ASSERT_TRUE(Eventually([&] { return IsAbove(cover, m_main); }));
  const pid_t second = Spawn();
  EXPECT_EQ(WaitExit(second), 0);
  EXPECT_TRUE(Eventually([&] { return IsAbove(m_main, cover); })) << "the first window was not raised";
  XDestroyWindow(m_dpy, cover);
  XSync(m_dpy, False);
}

TEST_F(KeyloftE2ETest, TrayHostSeesTheItemAndItsMenuAndExitEndsTheProgram) {
  SystemTrayLock systemTray;  // no XEmbed tray of another test on the display meanwhile
  PrivateBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon is needed";
  FakeWatcher watcher(bus.Address(), true);
  ASSERT_TRUE(watcher.Running());
  StartKeyloft(bus.Address());
  ASSERT_TRUE(watcher.WaitFor([&] { return watcher.ItemsLocked().size() == 1; }));
  EXPECT_EQ(watcher.StringProperty("Title"), "Keyloft");
  GVariant* pixmaps = nullptr;
  EXPECT_TRUE(Eventually([&] {
    if (pixmaps) g_variant_unref(pixmaps);
    pixmaps = watcher.ItemProperty("IconPixmap");
    return pixmaps && g_variant_n_children(pixmaps) > 0;
  })) << "the item has no picture";
  if (pixmaps) g_variant_unref(pixmaps);

  std::vector<gint32> ids;
  ASSERT_TRUE(Eventually([&] {
    ids.clear();
    GVariant* layout = watcher.Call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                    g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!layout) return false;
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* child = g_variant_get_child_value(children, i);
      GVariant* node = g_variant_get_variant(child);
      gint32 id = 0;
      g_variant_get(node, "(i@a{sv}av)", &id, nullptr, nullptr);
      ids.push_back(id);
      g_variant_unref(node);
      g_variant_unref(child);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
    return !ids.empty();
  }));
  EXPECT_EQ(ids, (std::vector<gint32>{200, 100}));

  GVariant* reply = watcher.Call("/MenuBar", "com.canonical.dbusmenu", "Event",
                                 g_variant_new("(isvu)", 100, "clicked", g_variant_new_int32(0), 0u));
  if (reply) g_variant_unref(reply);
  EXPECT_EQ(WaitExit(m_pid), 0);
}

}  // namespace
}  // namespace kl::test
