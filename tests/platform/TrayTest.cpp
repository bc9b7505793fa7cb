// The tray icon against hosts played by the test: a StatusNotifierWatcher and host on a private
// session bus (a dbus-daemon of the test's own), and a system tray that owns
// _NET_SYSTEM_TRAY_S<n> on the test's X server. Events reach the program's handlers on the UI
// thread of a headless window system.
#include "platform/Tray.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gio/gio.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/HeadlessWindowSystem.h"

extern char** environ;

namespace kl::platform {
namespace {

constexpr int kWaitMs = 5000;
constexpr int kCallTimeoutMs = 2000;
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
// org.freedesktop.DBus.RequestName: the flag "do not queue" and the answer "primary owner".
constexpr guint32 kNameFlagDoNotQueue = 4;
constexpr guint32 kNamePrimaryOwner = 1;

// A dbus-daemon of the test's own; DBUS_SESSION_BUS_ADDRESS points at it while it lives.
class PrivateBus {
 public:
  PrivateBus() {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The daemon complains on stderr about limits it may not raise as a test; keep it quiet.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"), const_cast<char*>("--nofork"),
                    const_cast<char*>("--print-address"), nullptr};
    const bool spawned = posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (!spawned) m_pid = 0;
    char c = 0;
    while (spawned && ::read(out[0], &c, 1) == 1 && c != '\n') m_address += c;
    ::close(out[0]);
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) m_old = old;
    if (!m_address.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
  }
  ~PrivateBus() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_old) ::setenv("DBUS_SESSION_BUS_ADDRESS", m_old->c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  const std::string& Address() const { return m_address; }

 private:
  pid_t m_pid = 0;
  std::string m_address;
  std::optional<std::string> m_old;
};

constexpr char kWatcherXml[] = R"xml(<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
 </interface>
</node>)xml";

// The desktop's side of the protocol: a watcher that records registrations and a host that
// reads the item and talks to its menu. Its D-Bus callbacks run on a thread of its own.
class FakeWatcher {
 public:
  FakeWatcher(const std::string& address, bool hostRegistered) : m_hostRegistered(hostRegistered) {
    m_thread = std::thread([this, address] { Run(address); });
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return m_state != State::Starting; });
  }
  ~FakeWatcher() {
    if (m_loop) g_main_loop_quit(m_loop);
    m_thread.join();
  }
  bool Running() {
    std::lock_guard lock(m_lock);
    return m_state == State::Running;
  }

  // Waits until `done` holds for the recorded state.
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), done);
  }
  std::vector<std::string> Items() {
    std::lock_guard lock(m_lock);
    return m_items;
  }
  int SignalCount(const std::string& member) {
    std::lock_guard lock(m_lock);
    int n = 0;
    for (const std::string& s : m_signals) n += s == member;
    return n;
  }
  std::vector<std::string>& ItemsLocked() { return m_items; }
  std::vector<std::string>& SignalsLocked() { return m_signals; }

  // A call to the registered item; null (and `error` set) when it failed.
  GVariant* Call(const char* path, const char* interface, const char* method, GVariant* args, std::string* error = nullptr) {
    GError* e = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(m_bus, Service().c_str(), path, interface, method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &e);
    if (e) {
      if (error) *error = e->message;
      g_error_free(e);
    }
    return reply;
  }
  // A property of the item, or null.
  GVariant* ItemProperty(const char* name) {
    GVariant* reply = Call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }
  std::string StringProperty(const char* name) {
    GVariant* value = ItemProperty(name);
    if (!value) return "<missing>";
    std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                           ? g_variant_get_string(value, nullptr)
                           : "<not a string>";
    g_variant_unref(value);
    return text;
  }

 private:
  enum class State { Starting, Running, Failed };

  std::string Service() {
    std::lock_guard lock(m_lock);
    return m_items.empty() ? std::string() : m_items.back();
  }

  void Run(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    m_bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable table = {OnCall, OnProperty, nullptr, {}};
    guint registration = 0, subscription = 0;
    bool owned = false;
    if (m_bus && info) {
      registration = g_dbus_connection_register_object(m_bus, "/StatusNotifierWatcher", info->interfaces[0], &table, this, nullptr, nullptr);
      subscription = g_dbus_connection_signal_subscribe(m_bus, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSignal,
                                                        this, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                    "RequestName", g_variant_new("(su)", kWatcherName, kNameFlagDoNotQueue),
                                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
      if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        owned = result == kNamePrimaryOwner;
        g_variant_unref(reply);
      }
    }
    m_loop = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(m_lock);
      m_state = owned && registration ? State::Running : State::Failed;
    }
    m_changed.notify_all();
    if (owned && registration) g_main_loop_run(m_loop);
    if (subscription) g_dbus_connection_signal_unsubscribe(m_bus, subscription);
    if (registration) g_dbus_connection_unregister_object(m_bus, registration);
    if (m_bus) {
      g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
      g_object_unref(m_bus);
    }
    while (g_main_context_iteration(context, FALSE)) {
    }
    if (info) g_dbus_node_info_unref(info);
    g_main_loop_unref(m_loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  static void OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer self) {
    auto* w = static_cast<FakeWatcher*>(self);
    if (std::string(method) == "RegisterStatusNotifierItem") {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      {
        std::lock_guard lock(w->m_lock);
        w->m_items.push_back(service);
        w->m_senders.push_back(sender);
      }
      w->m_changed.notify_all();
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**, gpointer self) {
    auto* w = static_cast<FakeWatcher*>(self);
    if (std::string(name) == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(w->m_hostRegistered);
    if (std::string(name) == "ProtocolVersion") return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
  }
  static void OnSignal(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* member, GVariant*, gpointer self) {
    auto* w = static_cast<FakeWatcher*>(self);
    {
      std::lock_guard lock(w->m_lock);
      w->m_signals.push_back(member);
    }
    w->m_changed.notify_all();
  }

  const bool m_hostRegistered;
  std::thread m_thread;
  GDBusConnection* m_bus = nullptr;  // set before m_state leaves Starting
  GMainLoop* m_loop = nullptr;       // likewise
  std::mutex m_lock;
  std::condition_variable m_changed;
  State m_state = State::Starting;
  std::vector<std::string> m_items;
  std::vector<std::string> m_senders;
  std::vector<std::string> m_signals;
};

// Tests that make or look for a system tray on the shared X server take this lock, so that
// one test's tray is never another's.
class SystemTrayLock {
 public:
  SystemTrayLock() {
    const char* display = std::getenv("DISPLAY");
    const std::string path = "/tmp/kl-systray-" + std::string(display ? display : "none") + ".lock";
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
  }
  ~SystemTrayLock() {
    if (m_fd >= 0) ::close(m_fd);
  }

 private:
  int m_fd = -1;
};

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

// A system tray played by the test: owns the selection and records dock requests.
class FakeSystemTray {
 public:
  // `visual`: the visual the tray asks icons to use (_NET_SYSTEM_TRAY_VISUAL); 0 for none.
  explicit FakeSystemTray(VisualID visual = 0) : m_dpy(XOpenDisplay(nullptr)) {
    if (!m_dpy) return;
    const int screen = DefaultScreen(m_dpy);
    m_window = XCreateSimpleWindow(m_dpy, RootWindow(m_dpy, screen), 0, 0, 100, 30, 0, 0, 0);
    if (visual) {
      const unsigned long id = visual;
      XChangeProperty(m_dpy, m_window, XInternAtom(m_dpy, "_NET_SYSTEM_TRAY_VISUAL", False), XA_VISUALID, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&id), 1);
    }
    m_selection = XInternAtom(m_dpy, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    XSetSelectionOwner(m_dpy, m_selection, m_window, CurrentTime);
    XSync(m_dpy, False);
  }
  ~FakeSystemTray() {
    if (!m_dpy) return;
    Quit();
    XCloseDisplay(m_dpy);
  }
  bool Running() const { return m_dpy && XGetSelectionOwner(m_dpy, m_selection) == m_window; }
  // The window of the first dock request, 0 when none came.
  ::Window WaitForDockRequest() {
    const Atom opcode = XInternAtom(m_dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < end) {
      XEvent e;
      while (XCheckTypedWindowEvent(m_dpy, m_window, ClientMessage, &e))
        if (e.xclient.message_type == opcode && e.xclient.data.l[1] == 0) return static_cast<::Window>(e.xclient.data.l[2]);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  void Click(::Window icon, int type, unsigned button) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.window = icon;
    e.xbutton.button = button;
    e.xbutton.x_root = 640;
    e.xbutton.y_root = 700;
    XSendEvent(m_dpy, icon, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    XFlush(m_dpy);
  }
  // Does what a tray does with a docked icon: takes it in and shows it.
  void Embed(::Window icon) {
    XReparentWindow(m_dpy, icon, m_window, 0, 0);
    XMapWindow(m_dpy, m_window);
    XMapWindow(m_dpy, icon);
    XSync(m_dpy, False);
  }
  Display* Connection() const { return m_dpy; }
  void Quit() {
    if (m_window) XDestroyWindow(m_dpy, m_window);
    m_window = 0;
    XSync(m_dpy, False);
  }

 private:
  Display* m_dpy;
  ::Window m_window = 0;
  Atom m_selection = 0;
};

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
