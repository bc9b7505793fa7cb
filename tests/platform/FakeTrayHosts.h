// Desktop hosts for tray tests, played by the test: a private session bus (a dbus-daemon of
// the test's own), a StatusNotifierWatcher with a host on it, and an XEmbed system tray on the
// test's X server. Usable from any test program that links GIO and Xlib.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Passing `environ` to posix_spawnp gives the daemon this process's own environment.
extern char** environ;

namespace kl::test {

// Upper bound for WaitFor and WaitForDockRequest, so a host that never answers fails the test
// after 5 seconds instead of hanging it.
constexpr int kHostWaitMs = 5000;
// Timeout for each synchronous D-Bus call the fakes make.
constexpr int kCallTimeoutMs = 2000;
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
// org.freedesktop.DBus.RequestName: the flag "do not queue" and the answer "primary owner".
constexpr guint32 kNameFlagDoNotQueue = 4;
constexpr guint32 kNamePrimaryOwner = 1;

// A dbus-daemon of the test's own; DBUS_SESSION_BUS_ADDRESS points at it while it lives.
class PrivateBus {
 public:
  // Spawns dbus-daemon with its stdout on a pipe, reads the first line it prints (the bus
  // address), and points DBUS_SESSION_BUS_ADDRESS at it. On any failure, Address() stays empty,
  // which callers assert on.
  PrivateBus() {
    int out[2];
    // Without a pipe nothing is spawned and the address stays empty.
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The daemon's stdout becomes the pipe's write end, so `--print-address` lands in the pipe.
    // The child drops the read end.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The daemon complains on stderr about limits it may not raise as a test; keep it quiet.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // `--nofork` keeps the daemon in the spawned process, so `m_pid` is the process the destructor
    // kills and reaps.
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"), const_cast<char*>("--nofork"),
                    const_cast<char*>("--print-address"), nullptr};
    const bool spawned = posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // A zero pid tells the destructor there is nothing to kill.
    if (!spawned) m_pid = 0;
    char c = 0;
    while (spawned && ::read(out[0], &c, 1) == 1 && c != '\n') m_address += c;
    ::close(out[0]);
    // The previous value is saved so the destructor can put it back. Leaving `m_old` empty means
    // it was unset.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) m_old = old;
    if (!m_address.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
  }
  // The daemon is terminated and reaped before the variable is restored.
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

// Introspection data for the watcher. Run registers interfaces[0] at /StatusNotifierWatcher, and
// OnCall and OnProperty answer it.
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
  // Blocks until Run leaves Starting, so after construction `Running()` is settled and `m_bus` and
  // `m_loop` are set.
  FakeWatcher(const std::string& address, bool hostRegistered) : m_hostRegistered(hostRegistered) {
    m_thread = std::thread([this, address] { Run(address); });
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return m_state != State::Starting; });
  }
  ~FakeWatcher() {
    // Run cleans up on its own thread once its loop returns, and join waits for that.
    if (m_loop) g_main_loop_quit(m_loop);
    m_thread.join();
  }
  // True only when the watcher name was obtained as primary owner and the object was registered.
  bool Running() {
    std::lock_guard lock(m_lock);
    return m_state == State::Running;
  }

  // Waits until `done` holds for the recorded state.
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock lock(m_lock);
    // The predicate is evaluated with `m_lock` held, so it may read ItemsLocked() and
    // SignalsLocked() directly. The result is the predicate's value when the wait ends, false
    // after kHostWaitMs.
    return m_changed.wait_for(lock, std::chrono::milliseconds(kHostWaitMs), done);
  }
  std::vector<std::string> Items() {
    std::lock_guard lock(m_lock);
    return m_items;
  }
  // Counts every recorded signal with this member name, from any sender or path on the bus.
  int SignalCount(const std::string& member) {
    std::lock_guard lock(m_lock);
    int n = 0;
    for (const std::string& s : m_signals) n += s == member;
    return n;
  }
  // These accessors take no lock. They are for WaitFor predicates, which run with `m_lock` held.
  std::vector<std::string>& ItemsLocked() { return m_items; }
  std::vector<std::string>& SignalsLocked() { return m_signals; }

  // A call to the registered item; null (and `error` set) when it failed.
  GVariant* Call(const char* path, const char* interface, const char* method, GVariant* args, std::string* error = nullptr) {
    GError* e = nullptr;
    // The destination is the service of the most recent registration (Service()). The caller owns
    // the reply.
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
    // Properties.Get answers `(v)`. The variant inside is unpacked below.
    GVariant* reply = Call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    // `(v)` yields a new reference to the inner value. The reply is released and the caller owns
    // the value.
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }
  std::string StringProperty(const char* name) {
    GVariant* value = ItemProperty(name);
    // Placeholder strings instead of a null make failed assertions print readable values.
    if (!value) return "<missing>";
    // Object paths are accepted too, since g_variant_get_string reads both types.
    std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                           ? g_variant_get_string(value, nullptr)
                           : "<not a string>";
    g_variant_unref(value);
    return text;
  }

 private:
  enum class State { Starting, Running, Failed };

  // Uses the newest registration. An empty string means nothing has registered yet.
  std::string Service() {
    std::lock_guard lock(m_lock);
    return m_items.empty() ? std::string() : m_items.back();
  }

  // Runs on the watcher's thread with a context of its own pushed as thread default, so callbacks
  // of the connection made here are dispatched by this thread's loop and not the test's thread.
  void Run(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    m_bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    // Method calls and property reads are handled. There is no setter.
    static const GDBusInterfaceVTable table = {OnCall, OnProperty, nullptr, {}};
    guint registration = 0, subscription = 0;
    bool owned = false;
    if (m_bus && info) {
      registration = g_dbus_connection_register_object(m_bus, "/StatusNotifierWatcher", info->interfaces[0], &table, this, nullptr, nullptr);
      // All filters are null, so every signal broadcast on the bus reaches OnSignal and is
      // recorded.
      subscription = g_dbus_connection_signal_subscribe(m_bus, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSignal,
                                                        this, nullptr);
      // With "do not queue", a name already owned by someone else gives an answer other than
      // primary owner, and the watcher reports Failed instead of waiting in line.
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
    // The loop is created before the state is published, so the destructor always has a loop to
    // quit.
    m_loop = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(m_lock);
      m_state = owned && registration ? State::Running : State::Failed;
    }
    m_changed.notify_all();
    // The loop runs only on success. On failure, Run tears down at once.
    if (owned && registration) g_main_loop_run(m_loop);
    if (subscription) g_dbus_connection_signal_unsubscribe(m_bus, subscription);
    if (registration) g_dbus_connection_unregister_object(m_bus, registration);
    if (m_bus) {
      g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
      g_object_unref(m_bus);
    }
    // Dispatches what is still pending in the context, such as work left by closing the
    // connection, before the context is released.
    while (g_main_context_iteration(context, FALSE)) {
    }
    if (info) g_dbus_node_info_unref(info);
    g_main_loop_unref(m_loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Records the service and sender of RegisterStatusNotifierItem. Every method call, including
  // RegisterStatusNotifierHost, gets an empty reply.
  static void OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer self) {
    auto* w = static_cast<FakeWatcher*>(self);
    if (std::string(method) == "RegisterStatusNotifierItem") {
      const gchar* service = nullptr;
      // `&s` borrows the string from `parameters`. It is copied into `m_items` while the
      // parameters are still alive.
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
    // The constructor's flag decides whether the item sees a desktop with a host or without one.
    if (std::string(name) == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(w->m_hostRegistered);
    if (std::string(name) == "ProtocolVersion") return g_variant_new_int32(0);
    // Any other property, including RegisteredStatusNotifierItems, is answered with an empty list
    // whatever has registered.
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
  // Guards `m_state`, `m_items`, `m_senders` and `m_signals`. `m_changed` is notified after each
  // change to them.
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
  // The lock file is named after DISPLAY, so only tests on the same X server wait for each other.
  // flock blocks until the holder closes its descriptor.
  SystemTrayLock() {
    const char* display = std::getenv("DISPLAY");
    const std::string path = "/tmp/kl-systray-" + std::string(display ? display : "none") + ".lock";
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // If the file cannot be opened, no lock is taken and the test runs unserialized.
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
  }
  ~SystemTrayLock() {
    // Closing the descriptor releases the flock.
    if (m_fd >= 0) ::close(m_fd);
  }

 private:
  int m_fd = -1;
};

// A system tray played by the test: owns the selection and records dock requests.
class FakeSystemTray {
 public:
  // `visual`: the visual the tray asks icons to use (_NET_SYSTEM_TRAY_VISUAL); 0 for none.
  explicit FakeSystemTray(VisualID visual = 0) : m_dpy(XOpenDisplay(nullptr)) {
    // Without a display nothing is created and Running() is false.
    if (!m_dpy) return;
    const int screen = DefaultScreen(m_dpy);
    // This small window owns the selection and later becomes the parent of embedded icons.
    m_window = XCreateSimpleWindow(m_dpy, RootWindow(m_dpy, screen), 0, 0, 100, 30, 0, 0, 0);
    if (visual) {
      // Xlib takes format-32 property data as longs, hence the copy into an unsigned long.
      const unsigned long id = visual;
      XChangeProperty(m_dpy, m_window, XInternAtom(m_dpy, "_NET_SYSTEM_TRAY_VISUAL", False), XA_VISUALID, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&id), 1);
    }
    // One selection per screen, for example `_NET_SYSTEM_TRAY_S0` on screen 0, which is what icons
    // look for to find the tray.
    m_selection = XInternAtom(m_dpy, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    XSetSelectionOwner(m_dpy, m_selection, m_window, CurrentTime);
    // Syncing makes the ownership real on the server before the constructor returns.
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
    // Polls the tray window every 10 ms for ClientMessages. An opcode message with l[1] of 0 is a
    // dock request whose l[2] is the icon. Any other client message is dropped.
    const Atom opcode = XInternAtom(m_dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHostWaitMs);
    while (std::chrono::steady_clock::now() < end) {
      XEvent e;
      while (XCheckTypedWindowEvent(m_dpy, m_window, ClientMessage, &e))
        if (e.xclient.message_type == opcode && e.xclient.data.l[1] == 0) return static_cast<::Window>(e.xclient.data.l[2]);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  // Sends a synthetic button event at fixed root coordinates (640, 700). ButtonPress selects the
  // press mask, and any other type selects the release mask.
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
    // Reparents the icon into the tray window, then maps both and syncs so the icon is shown
    // before this returns.
    XReparentWindow(m_dpy, icon, m_window, 0, 0);
    XMapWindow(m_dpy, m_window);
    XMapWindow(m_dpy, icon);
    XSync(m_dpy, False);
  }
  Display* Connection() const { return m_dpy; }
  // Destroying the window ends its selection ownership, so clients see the tray vanish. `m_window`
  // is reset so that a second call only syncs.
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

}  // namespace kl::test
