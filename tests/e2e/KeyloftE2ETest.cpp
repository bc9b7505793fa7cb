// The real keyloft under X against its virtual keyboard, driven with XTest only: what a user
// sees (read back as pixels of the window) and what the process does (its exit code, a second
// start). The virtual cable is pulled through the virtual keyboard's control pipe.
#include "tests/e2e/KeyloftFixture.h"
#include "tests/platform/FakeTrayHosts.h"

#include <cstring>

namespace kl::test {
namespace {

TEST_F(KeyloftE2ETest, HomePageListsTheKeyboardAndAClickOpensTheKeysPage) {
  StartKeyloft();
  // The first scan finds the cable keyboard and opens its pages: the tab strip shows.
  ASSERT_TRUE(Eventually([&] { return Drawn(kTabStrip); }));
  // The strip's first item is the home page.
  ASSERT_TRUE(ClickUntil(kTabStrip, [&] { return Drawn(kDeviceRow) && !Drawn(kTabStrip) && !Drawn(kPageTitle); }))
      << "home page with its keyboard";
  EXPECT_TRUE(ClickUntil(kDeviceRow, [&] { return Drawn(kTabStrip) && Drawn(kPageTitle); })) << "the keys page";
}

// The desktop ties the window to its launcher by WM_CLASS: the entry's StartupWMClass must
// name the class the window carries.
TEST_F(KeyloftE2ETest, MainWindowCarriesTheClassTheDesktopEntryNames) {
  StartKeyloft();
  std::string wanted;
  std::istringstream entry(ReadBytes(KL_DESKTOP_ENTRY));
  for (std::string line; std::getline(entry, line);)
    if (line.rfind("StartupWMClass=", 0) == 0) wanted = line.substr(std::strlen("StartupWMClass="));
  ASSERT_FALSE(wanted.empty()) << "the desktop entry names no class";
  XClassHint hint{};
  ASSERT_NE(XGetClassHint(m_dpy, m_main, &hint), 0);
  const std::string instance = hint.res_name ? hint.res_name : "", windowClass = hint.res_class ? hint.res_class : "";
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_EQ(windowClass, wanted);
  EXPECT_EQ(instance, "keyloft") << "the program's own name, as the launcher starts it";
}

// The home page's status line, above the keyboard list.
const Rect kStatusLine{320, 280, 640, 38};

// The keyboard goes while the worker is in the middle of a key upload: the virtual keyboard
// makes each write take a while, so the wait dialog is up when the cable is pulled. The window
// then shows what a plain unplug shows ("No keyboard connected", no pages), closes the wait
// dialog, and takes the keyboard back when it returns.
TEST_F(KeyloftPagesE2ETest, UnpluggingInTheMiddleOfAKeyUploadLeavesNoWaitDialogAndPluggingBackRestoresThePages) {
  auto waitDialogShown = [&] {
    const ::Window w = FindWindow("WaitDlg");
    return w != 0 && Shown(w);
  };
  // The status line's picture once it has settled (two looks a moment apart agree).
  auto settledStatus = [&] {
    const std::vector<unsigned long> first = Pixels(kStatusLine);
    usleep(200000);
    return Pixels(kStatusLine) == first ? first : std::vector<unsigned long>{};
  };
  StartKeyloft();
  ASSERT_TRUE(Eventually([&] { return Drawn(kTabStrip); })) << "no keyboard pages";
  // What the status line reads with the keyboard there, and after a plain unplug.
  ASSERT_TRUE(ClickUntil(kTabStrip, [&] { return Drawn(kDeviceRow) && !Drawn(kPageTitle); })) << "no home page";
  std::vector<unsigned long> connected, noKeyboard;
  ASSERT_TRUE(Eventually([&] { return Drawn(kStatusLine) && !(connected = settledStatus()).empty(); }));
  Control("unplug cable");
  ASSERT_TRUE(Eventually([&] {
    return !Drawn(kTabStrip) && !(noKeyboard = settledStatus()).empty() && noKeyboard != connected && Drawn(kStatusLine);
  })) << "the status line did not change when the keyboard went";
  Control("plug cable");

  OpenPage(kKeysTab);
  constexpr int kSlowWriteMs = 1500;
  Control("slow " + std::to_string(kSlowWriteMs));
  ASSERT_TRUE(Eventually([&] {
    ClickIn(kKeyA);
    ClickIn(kPaletteB);
    return Eventually(waitDialogShown, 2);
  })) << "no key upload with its wait dialog";
  Control("unplug cable");
  EXPECT_TRUE(Eventually([&] { return !Drawn(kTabStrip) && settledStatus() == noKeyboard; }))
      << "the window does not show that no keyboard is connected";
  EXPECT_TRUE(Eventually([&] { return !waitDialogShown(); })) << "the wait dialog was left up";

  Control("slow 0");
  Control("plug cable");
  EXPECT_TRUE(Eventually([&] { return Drawn(kTabStrip); })) << "the pages did not come back";
  EXPECT_FALSE(waitDialogShown());
  EXPECT_TRUE(Shown(m_main));
}

// A keyboard the system lists but will not let this user open: the window tells the fix in
// a message box instead of showing "no keyboard", and connects once access is allowed.
TEST_F(KeyloftE2ETest, RefusedKeyboardIsToldWithItsFixAndConnectsOnceAllowed) {
  StartKeyloft();
  ASSERT_TRUE(Eventually([&] { return Drawn(kTabStrip); }));
  Control("deny cable");
  Control("unplug cable");
  Control("plug cable");
  ::Window box = 0;
  ASSERT_TRUE(Eventually([&] { return (box = FindWindow("NoticeBox")) != 0 && Shown(box); })) << "the fix is told";
  // The box is modal, and the hiding of the pages posted after it runs inside its loop.
  EXPECT_TRUE(Eventually([&] { return !Drawn(kTabStrip); })) << "no pages for a keyboard that cannot be opened";
  const Rect boxRect = ScreenRect(box);
  constexpr int kOkX = 280, kOkY = 255;  // the single button of the 560 x 280 notice
  ASSERT_TRUE(Eventually([&] {
    Click(boxRect.x + kOkX, boxRect.y + kOkY);
    return Eventually([&] { return FindWindow("NoticeBox") == 0; }, 1);
  }));
  Control("unplug cable");
  Control("plug cable");
  EXPECT_FALSE(Eventually([&] { return FindWindow("NoticeBox") != 0; }, 2)) << "told once, not at every scan";
  Control("allow cable");
  Control("unplug cable");
  Control("plug cable");
  EXPECT_TRUE(Eventually([&] { return Drawn(kTabStrip); })) << "the pages are back";
  EXPECT_EQ(FindWindow("NoticeBox"), 0u);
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
