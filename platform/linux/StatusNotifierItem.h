// The tray icon as a StatusNotifierItem with a com.canonical.dbusmenu menu, exported on a
// D-Bus connection. Tray thread only: method calls and property reads are dispatched in the
// GLib main context that was the thread's default when Export ran.
#pragma once

#include <gio/gio.h>

#include "TrayParts.h"

namespace kl::platform {

class StatusNotifierItem {
 public:
  static constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
  static constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
  static constexpr const char* kItemPath = "/StatusNotifierItem";
  static constexpr const char* kMenuPath = "/MenuBar";

  // `content` and `sink` outlive the item.
  StatusNotifierItem(GDBusConnection* bus, const TrayContent& content, TrayEventSink& sink);
  ~StatusNotifierItem();  // withdraws both objects
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // True when a watcher runs on `bus` and reports a host that shows items.
  static bool WatcherHasHost(GDBusConnection* bus);

  // Exports the item and the menu and registers the item with the watcher under the
  // connection's unique name. False when either step failed (nothing stays exported).
  bool Register();

  // Tell the host what changed.
  void ToolTipChanged();
  void IconChanged();
  void MenuChanged();

 private:
  static void OnItemCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* OnItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                  GError** error, gpointer self);
  static void OnMenuCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* OnMenuProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                  GError** error, gpointer self);
  void Emit(const char* path, const char* interface, const char* signal, GVariant* parameters);
  void Withdraw();
  const TrayMenuItem* FindItem(gint32 id) const;
  GVariant* ItemProperties(gint32 id, const char* const* names) const;  // null for an unknown id
  GVariant* Layout(gint32 id, gint32 depth, const char* const* names) const;
  bool HandleEvent(gint32 id, const char* eventId);

  GDBusConnection* m_bus;
  const TrayContent& m_content;
  TrayEventSink& m_sink;
  guint m_itemRegistration = 0;
  guint m_menuRegistration = 0;
  guint32 m_revision = 1;
};

}  // namespace kl::platform
