#include "platform/Tray.h"

#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "StatusNotifierItem.h"
#include "base/Encoding.h"
#include "platform/WindowSystem.h"
#include "../x11/X11TrayIcon.h"

namespace kl::platform {
namespace {
constexpr int kBusCallTimeoutMs = 1000;
}  // namespace

// The handlers, kept by the UI thread. Events posted from the tray thread look at `alive`
// when they run (on the UI thread), so none runs after the Tray is gone.
struct HandlerBox {
  TrayHandlers handlers;
  bool alive = true;
};

// Everything below the "tray thread" line is touched only by the tray thread, once it runs.
struct Tray::Impl : TrayEventSink {
  WindowSystem* ui = nullptr;
  std::shared_ptr<HandlerBox> box;
  std::atomic<TrayHost> host{TrayHost::NoTray};
  int wakeFd = -1;
  std::thread thread;

  std::mutex lock;  // guards the fields up to the next blank line
  std::deque<std::function<void()>> commands;
  bool stopping = false;
  bool ready = false;
  std::condition_variable readyChanged;

  // ---- tray thread ----
  TrayContent content;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* bus = nullptr;
  guint watcherWatch = 0;
  guint hostRegistered = 0;
  guint hostUnregistered = 0;
  std::string watcherOwner;    // as last heard from the bus
  std::string registeredWith;  // the watcher the item is registered with; empty when not
  std::unique_ptr<StatusNotifierItem> item;
  std::unique_ptr<X11TrayIcon> icon;

  // [ui] Queues `command` for the tray thread.
  void Send(std::function<void()> command) {
    {
      std::lock_guard guard(lock);
      commands.push_back(std::move(command));
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
  }

  void Post(std::function<void(TrayHandlers&)> call) {
    ui->PostTask([box = box, call = std::move(call)] {
      if (box->alive) call(box->handlers);
    });
  }
  void OnActivate() override {
    Post([](TrayHandlers& h) {
      if (h.activate) h.activate();
    });
  }
  void OnMenuItem(UINT id) override {
    Post([id](TrayHandlers& h) {
      if (h.menuItem) h.menuItem(id);
    });
  }
  void OnContextMenu(CPoint screen) override {
    Post([screen](TrayHandlers& h) {
      if (h.contextMenu) h.contextMenu(screen);
    });
  }

  // Chooses the host: a StatusNotifier host when the watcher reports one, else the system
  // tray, else none.
  void Choose() {
    if (bus && StatusNotifierItem::WatcherHasHost(bus)) {
      if (!item) item = std::make_unique<StatusNotifierItem>(bus, content, *this);
      // A watcher keeps what was registered with it; a new one (a restart) must be told.
      if (host == TrayHost::StatusNotifier && registeredWith == watcherOwner) return;
      if (item->Register()) {
        registeredWith = watcherOwner;
        if (icon) icon->Undock();
        host = TrayHost::StatusNotifier;
        return;
      }
    }
    registeredWith.clear();
    item.reset();
    if (icon && icon->Dock()) {
      host = TrayHost::XEmbed;
      return;
    }
    host = TrayHost::NoTray;
  }

  // Handles what the X connection read, choosing again while the tray situation changes.
  void PumpX() {
    while (icon && icon->Dispatch()) Choose();
  }

  void RunCommands() {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
    std::deque<std::function<void()>> batch;
    bool stop = false;
    {
      std::lock_guard guard(lock);
      batch.swap(commands);
      stop = stopping;
    }
    for (auto& command : batch) command();
    PumpX();
    if (stop) g_main_loop_quit(loop);
  }

  static void OnBusChange(gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    impl->Choose();
    impl->PumpX();  // docking may have read X events ahead
  }
  static void OnWatcherOwner(gpointer self, const char* owner) {
    static_cast<Impl*>(self)->watcherOwner = owner ? owner : "";
    OnBusChange(self);
  }

  // The unique name of the watcher's connection; empty when none runs.
  std::string WatcherOwner() {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                  "GetNameOwner", g_variant_new("(s)", StatusNotifierItem::kWatcherName),
                                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, nullptr);
    if (!reply) return {};
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string result = owner;
    g_variant_unref(reply);
    return result;
  }

  void Connect() {
    // Without a session bus GLib would try to start one ("autolaunch"); a bus nobody else
    // uses has no watcher, so the tray does without.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && !(runtime && ::access((std::string(runtime) + "/bus").c_str(), F_OK) == 0)) return;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return;
    // A private connection: closing it at the end withdraws the item from every host.
    bus = g_dbus_connection_new_for_address_sync(
        address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (!bus) return;
    watcherOwner = WatcherOwner();
    watcherWatch = g_bus_watch_name_on_connection(
        bus, StatusNotifierItem::kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar* owner, gpointer self) { OnWatcherOwner(self, owner); },
        [](GDBusConnection*, const gchar*, gpointer self) { OnWatcherOwner(self, nullptr); }, this, nullptr);
    const auto subscribe = [&](const char* signal) {
      return g_dbus_connection_signal_subscribe(
          bus, nullptr, StatusNotifierItem::kWatcherName, signal, StatusNotifierItem::kWatcherPath, nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer self) { OnBusChange(self); },
          this, nullptr);
    };
    hostRegistered = subscribe("StatusNotifierHostRegistered");
    hostUnregistered = subscribe("StatusNotifierHostUnregistered");
  }

  void Disconnect() {
    item.reset();
    icon.reset();
    if (!bus) return;
    g_dbus_connection_signal_unsubscribe(bus, hostRegistered);
    g_dbus_connection_signal_unsubscribe(bus, hostUnregistered);
    g_bus_unwatch_name(watcherWatch);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    bus = nullptr;
  }

  void Run() {
    context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop = g_main_loop_new(context, FALSE);
    GSource* wake = g_unix_fd_source_new(wakeFd, G_IO_IN);
    g_source_set_callback(wake, G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer self) -> gboolean {
                            static_cast<Impl*>(self)->RunCommands();
                            return G_SOURCE_CONTINUE;
                          }),
                          this, nullptr);
    g_source_attach(wake, context);
    Connect();
    icon = X11TrayIcon::Open(content, *this);
    GSource* x = nullptr;
    if (icon) {
      x = g_unix_fd_source_new(icon->ConnectionFd(), G_IO_IN);
      g_source_set_callback(x, G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer self) -> gboolean {
                              static_cast<Impl*>(self)->PumpX();
                              return G_SOURCE_CONTINUE;
                            }),
                            this, nullptr);
      g_source_attach(x, context);
    }
    Choose();
    PumpX();
    {
      std::lock_guard guard(lock);
      ready = true;
    }
    readyChanged.notify_all();
    g_main_loop_run(loop);

    if (x) g_source_destroy(x);
    Disconnect();
    g_source_destroy(wake);
    // Let GLib finish what it queued for this context (unwatch and close notifications).
    while (g_main_context_iteration(context, FALSE)) {
    }
    if (x) g_source_unref(x);
    g_source_unref(wake);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
};

std::unique_ptr<Tray> Tray::Create(const std::wstring& appName, TrayHandlers handlers) {
  WindowSystem* ui = GetWindowSystem();
  if (!ui || !IsUiThread()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->ui = ui;
  impl->box = std::make_shared<HandlerBox>();
  impl->box->handlers = std::move(handlers);
  impl->content.appName = WideToUtf8(appName);
  impl->content.toolTip = appName;
  impl->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wakeFd < 0) return nullptr;
  impl->thread = std::thread([p = impl.get()] { p->Run(); });
  {
    std::unique_lock guard(impl->lock);
    impl->readyChanged.wait_for(guard, std::chrono::milliseconds(kStartTimeoutMs), [&] { return impl->ready; });
  }
  return std::unique_ptr<Tray>(new Tray(std::move(impl)));
}

Tray::Tray(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

Tray::~Tray() {
  m->box->alive = false;
  {
    std::lock_guard guard(m->lock);
    m->stopping = true;
  }
  m->Send([] {});
  m->thread.join();
  ::close(m->wakeFd);
}

bool Tray::IsAvailable() const { return m->host != TrayHost::NoTray; }

TrayHost Tray::Host() const { return m->host; }

void Tray::SetToolTip(const std::wstring& text) {
  if (!IsUiThread()) return;
  Impl* impl = m.get();
  impl->Send([impl, text] {
    impl->content.toolTip = text;
    if (impl->item) impl->item->ToolTipChanged();
    if (impl->icon) impl->icon->ContentChanged();
  });
}

void Tray::SetMenu(const std::vector<TrayMenuItem>& items) {
  if (!IsUiThread()) return;
  std::vector<TrayMenuItem> menu;
  for (const TrayMenuItem& i : items)
    if (i.id != 0) menu.push_back(i);
  Impl* impl = m.get();
  impl->Send([impl, menu = std::move(menu)] {
    impl->content.menu = menu;
    if (impl->item) impl->item->MenuChanged();
  });
}

void Tray::SetIcon(int width, int height, const std::vector<uint32_t>& argb) {
  if (!IsUiThread()) return;
  if (width < 0 || height < 0 || argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return;
  Impl* impl = m.get();
  impl->Send([impl, width, height, argb] {
    impl->content.iconWidth = width;
    impl->content.iconHeight = height;
    impl->content.icon = argb;
    if (impl->item) impl->item->IconChanged();
    if (impl->icon) impl->icon->ContentChanged();
  });
}

}  // namespace kl::platform
