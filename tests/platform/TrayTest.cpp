// The tray icon against hosts played by the test (tests/platform/FakeTrayHosts.h): a
// StatusNotifierWatcher and host on a private session bus, and a system tray that owns
// _NET_SYSTEM_TRAY_S<n> on the test's X server. Events reach the program's handlers on the UI
// thread of a headless window system.
#include "platform/Tray.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/HeadlessWindowSystem.h"
#include "tests/platform/FakeTrayHosts.h"

namespace kl::platform {
namespace {

using test::FakeSystemTray;
using test::FakeWatcher;
using test::PrivateBus;
using test::SystemTrayLock;

constexpr int kWaitMs = 5000;

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWindowSystem(&m_ws);
    if (m_bus.Address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
  }
  void TearDown() override { SetWindowSystem(nullptr); }

  TrayHandlers Handlers() {
    TrayHandlers h;
    h.activate = [this] { ++m_activations; };
    h.menuItem = [this](UINT id) { m_chosen.push_back(id); };
    h.contextMenu = [this](CPoint p) { m_menuPoints.push_back(p); };
    return h;
  }
  // Runs the UI loop until `done` or the wait is over.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!done() && std::chrono::steady_clock::now() < end) m_ws.RunMessageLoop([&] { return !done(); });
    return done();
  }
  // Waits (without UI events) until the tray reports `host`.
  static bool WaitForHost(const Tray& tray, TrayHost host) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (tray.Host() != host && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return tray.Host() == host;
  }

  SystemTrayLock m_systemTray;
  HeadlessWindowSystem m_ws;
  PrivateBus m_bus;
  int m_activations = 0;
  std::vector<UINT> m_chosen;
  std::vector<CPoint> m_menuPoints;
};

TEST_F(TrayTest, AStatusNotifierHostSeesTheItemReadsItAndUsesItsMenu) {
  FakeWatcher watcher(m_bus.Address(), true);
  ASSERT_TRUE(watcher.Running());
  auto tray = Tray::Create(L"Keyloft", Handlers());
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->IsAvailable());
  EXPECT_EQ(tray->Host(), TrayHost::StatusNotifier);
  ASSERT_EQ(watcher.Items().size(), 1u);
  EXPECT_EQ(watcher.Items()[0][0], ':');  // the item's own connection

  tray->SetMenu({{200, L"Exit options"}, {0, L"dropped"}, {100, L"Exit"}, {300, L"Save_as"}});
  tray->SetToolTip(L"Keyloft\nBattery: 80%");
  tray->SetIcon(2, 1, {0x80FF0000u, 0xFF0000FFu});
  ASSERT_TRUE(watcher.WaitFor([&] {
    int seen = 0;
    for (const std::string& s : watcher.SignalsLocked()) seen |= (s == "LayoutUpdated") | (s == "NewToolTip") << 1 | (s == "NewIcon") << 2;
    return seen == 7;
  }));

  EXPECT_EQ(watcher.StringProperty("Title"), "Keyloft");
  EXPECT_EQ(watcher.StringProperty("Id"), "Keyloft");
  EXPECT_EQ(watcher.StringProperty("Status"), "Active");
  EXPECT_EQ(watcher.StringProperty("Menu"), "/MenuBar");
  GVariant* tip = watcher.ItemProperty("ToolTip");
  ASSERT_NE(tip, nullptr);
  const gchar *iconName = nullptr, *title = nullptr, *description = nullptr;
  g_variant_get(tip, "(&sa(iiay)&s&s)", &iconName, nullptr, &title, &description);
  EXPECT_STREQ(title, "Keyloft");
  EXPECT_STREQ(description, "Battery: 80%");
  g_variant_unref(tip);
  // The icon travels as ARGB bytes, most significant first.
  GVariant* pixmaps = watcher.ItemProperty("IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 width = 0, height = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  gsize size = 0;
  const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(std::vector<uint8_t>(data, data + size), (std::vector<uint8_t>{0x80, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF}));
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);

  // The whole menu: the root's children with their ids and labels, in order.
  GVariant* layout = watcher.Call("/MenuBar", "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(layout, nullptr);
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  std::vector<std::pair<gint32, std::string>> items;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* child = g_variant_get_child_value(children, i);
    GVariant* node = g_variant_get_variant(child);
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get(node, "(i@a{sv}av)", &id, &props, nullptr);
    const gchar* label = "";
    g_variant_lookup(props, "label", "&s", &label);
    items.emplace_back(id, label);
    g_variant_unref(props);
    g_variant_unref(node);
    g_variant_unref(child);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(layout);
  EXPECT_EQ(items, (std::vector<std::pair<gint32, std::string>>{{200, "Exit options"}, {100, "Exit"}, {300, "Save__as"}}));

  // A click on item 100 and an activation reach the program on the UI thread.
  GVariant* reply = watcher.Call("/MenuBar", "com.canonical.dbusmenu", "Event", g_variant_new("(isvu)", 100, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  reply = watcher.Call("/MenuBar", "com.canonical.dbusmenu", "Event", g_variant_new("(isvu)", 200, "hovered", g_variant_new_int32(0), 0u));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  reply = watcher.Call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 10, 20));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  // A host that draws no menu of its own asks the program for one.
  reply = watcher.Call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu", g_variant_new("(ii)", 30, 40));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  ASSERT_TRUE(PumpUntil([&] { return m_activations == 1 && !m_chosen.empty() && !m_menuPoints.empty(); }));
  EXPECT_EQ(m_chosen, std::vector<UINT>{100});
  EXPECT_EQ(m_menuPoints, std::vector<CPoint>{CPoint(30, 40)});

  EXPECT_EQ(watcher.Items().size(), 1u) << testing::PrintToString(watcher.Items());  // registered once, not again for every signal

  std::string error;
  EXPECT_EQ(watcher.Call("/MenuBar", "com.canonical.dbusmenu", "Event", g_variant_new("(isvu)", 7, "clicked", g_variant_new_int32(0), 0u), &error), nullptr);
  EXPECT_NE(error.find("7"), std::string::npos) << error;
}

TEST_F(TrayTest, NoHandlerRunsAfterTheTrayIsGone) {
  FakeWatcher watcher(m_bus.Address(), true);
  ASSERT_TRUE(watcher.Running());
  auto tray = Tray::Create(L"Keyloft", Handlers());
  ASSERT_EQ(tray->Host(), TrayHost::StatusNotifier);
  GVariant* reply = watcher.Call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 0, 0));
  ASSERT_NE(reply, nullptr);  // answered: the activation is posted to the UI thread by now
  g_variant_unref(reply);
  tray.reset();
  m_ws.RunMessageLoop([] { return true; });  // runs what is queued, ends when idle
  EXPECT_EQ(m_activations, 0);
}

TEST_F(TrayTest, TheItemFollowsTheWatcherComingAndGoing) {
  auto tray = Tray::Create(L"Keyloft", Handlers());
  ASSERT_NE(tray, nullptr);
  if (tray->Host() == TrayHost::XEmbed) GTEST_SKIP() << "a system tray runs on this display";
  EXPECT_FALSE(tray->IsAvailable());
  {
    FakeWatcher watcher(m_bus.Address(), true);
    ASSERT_TRUE(watcher.Running());
    EXPECT_TRUE(WaitForHost(*tray, TrayHost::StatusNotifier));
    EXPECT_TRUE(watcher.WaitFor([&] { return !watcher.ItemsLocked().empty(); }));
  }
  EXPECT_TRUE(WaitForHost(*tray, TrayHost::NoTray));
  EXPECT_FALSE(tray->IsAvailable());
}

TEST_F(TrayTest, NoTrayWithoutAHostOrWithoutAnyBusOrDisplay) {
  {
    // A watcher that knows no host shows nothing: no tray.
    FakeWatcher watcher(m_bus.Address(), false);
    ASSERT_TRUE(watcher.Running());
    auto tray = Tray::Create(L"Keyloft", Handlers());
    ASSERT_NE(tray, nullptr);
    if (tray->Host() == TrayHost::XEmbed) GTEST_SKIP() << "a system tray runs on this display";
    EXPECT_FALSE(tray->IsAvailable());
    EXPECT_TRUE(watcher.Items().empty());
  }
  // Neither a session bus nor an X server.
  const std::string address = m_bus.Address();
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  const char* display = std::getenv("DISPLAY");
  const std::string oldDisplay = display ? display : "";
  ::setenv("DISPLAY", ":4000", 1);
  auto tray = Tray::Create(L"Keyloft", Handlers());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  if (display) ::setenv("DISPLAY", oldDisplay.c_str(), 1);
  else ::unsetenv("DISPLAY");
  ASSERT_NE(tray, nullptr);
  EXPECT_FALSE(tray->IsAvailable());
  EXPECT_EQ(tray->Host(), TrayHost::NoTray);
}

TEST_F(TrayTest, TheSystemTrayDocksTheIconWhenNoWatcherRuns) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: the system tray test needs an X server";
  FakeSystemTray systemTray;
  ASSERT_TRUE(systemTray.Running());
  auto tray = Tray::Create(L"Keyloft", Handlers());
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->Host(), TrayHost::XEmbed);
  const ::Window icon = systemTray.WaitForDockRequest();
  ASSERT_NE(icon, 0u);

  // The icon asks to be mapped by its embedder.
  Display* dpy = systemTray.Connection();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom info = XInternAtom(dpy, "_XEMBED_INFO", False);
  ASSERT_EQ(XGetWindowProperty(dpy, icon, info, 0, 2, False, info, &type, &format, &count, &after, &data), Success);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(reinterpret_cast<unsigned long*>(data)[1] & 1, 1u);
  XFree(data);

  tray->SetToolTip(L"Keyloft 80%\nBattery");
  systemTray.Click(icon, ButtonPress, Button1);
  systemTray.Click(icon, ButtonRelease, Button3);
  ASSERT_TRUE(PumpUntil([&] { return m_activations == 1 && !m_menuPoints.empty(); }));
  EXPECT_EQ(m_menuPoints, std::vector<CPoint>{CPoint(640, 700)});
  // The window's name carries the tooltip's first line.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  std::string name;
  while (name != "Keyloft 80%" && std::chrono::steady_clock::now() < end) {
    char* fetched = nullptr;
    if (XFetchName(dpy, icon, &fetched) && fetched) {
      name = fetched;
      XFree(fetched);
    }
  }
  EXPECT_EQ(name, "Keyloft 80%");

  systemTray.Quit();
  EXPECT_TRUE(WaitForHost(*tray, TrayHost::NoTray));
}

// The icon as the tray shows it: 2 x 2 pixels (opaque red, opaque blue / clear, half-covering
// white) scaled to the icon window, in the tray's 32-bit visual or the default one.
TEST_F(TrayTest, TheIconIsDrawnInTheVisualTheSystemTrayAsksFor) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: the system tray test needs an X server";
  for (const bool argb : {false, true}) {
    SCOPED_TRACE(argb ? "32-bit visual" : "default visual");
    VisualID visual = 0;
    if (argb) {
      Display* probe = XOpenDisplay(nullptr);
      ASSERT_NE(probe, nullptr);
      XVisualInfo info{};
      if (XMatchVisualInfo(probe, DefaultScreen(probe), 32, TrueColor, &info)) visual = info.visualid;
      XCloseDisplay(probe);
      if (!visual) GTEST_SKIP() << "the X server offers no 32-bit visual";
    }
    FakeSystemTray systemTray(visual);
    ASSERT_TRUE(systemTray.Running());
    auto tray = Tray::Create(L"Keyloft", Handlers());
    ASSERT_EQ(tray->Host(), TrayHost::XEmbed);
    tray->SetIcon(2, 2, {0xFFFF0000u, 0xFF0000FFu, 0x00000000u, 0x80FFFFFFu});
    const ::Window icon = systemTray.WaitForDockRequest();
    ASSERT_NE(icon, 0u);
    systemTray.Embed(icon);
    Display* dpy = systemTray.Connection();
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(dpy, icon, &attributes));
    EXPECT_EQ(attributes.depth, argb ? 32 : DefaultDepth(dpy, DefaultScreen(dpy)));

    const unsigned long colorMask = argb ? 0xFFFFFFFFul : 0xFFFFFFul;
    // Corners of the 22 x 22 window: red, blue, clear (the tray's black shows), white that is
    // premultiplied at half cover, or drawn opaque where only a clip mask is available.
    const unsigned long expected[4] = {0xFFFF0000ul & colorMask, 0xFF0000FFul & colorMask, 0,
                                       argb ? 0x80808080ul : 0xFFFFFFul};
    unsigned long seen[4] = {};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    bool match = false;
    while (!match && std::chrono::steady_clock::now() < end) {
      if (XImage* image = XGetImage(dpy, icon, 0, 0, 22, 22, AllPlanes, ZPixmap)) {
        const int corners[4][2] = {{0, 0}, {21, 0}, {0, 21}, {21, 21}};
        match = true;
        for (int i = 0; i < 4; ++i) {
          seen[i] = XGetPixel(image, corners[i][0], corners[i][1]) & colorMask;
          match = match && seen[i] == expected[i];
        }
        XDestroyImage(image);
      }
      if (!match) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(seen[i], expected[i]) << "corner " << i;
  }
}

}  // namespace
}  // namespace kl::platform
