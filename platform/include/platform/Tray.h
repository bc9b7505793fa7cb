// The program's icon in the desktop's notification area ("tray").
//
// Hosts, in the order they are tried:
//   StatusNotifier  a StatusNotifierItem (org.kde.StatusNotifierItem at /StatusNotifierItem)
//                   with a com.canonical.dbusmenu menu (at /MenuBar) on the session bus,
//                   registered with org.kde.StatusNotifierWatcher; used when a watcher runs and
//                   reports a host that shows items. The host draws the menu and the tooltip.
//   XEmbed          an icon window docked into the system tray that owns _NET_SYSTEM_TRAY_S<n>
//                   on the X display. That tray draws no menu: a right click asks the program
//                   to show its own (contextMenu), and the tooltip text becomes the icon
//                   window's name, which trays show where they show anything.
//   NoTray          no tray: IsAvailable() is false and the program must not hide its window
//                   to a tray nobody can see.
// The host is chosen again when a watcher or a system tray appears or goes away.
//
// Threads: every Tray operation belongs to the UI thread (the thread that installed the window
// system). The tray runs its own thread with a private GLib main context, which owns the
// D-Bus connection (a private one to the session bus) and, for XEmbed, a private X connection.
// Operations hand their data to that thread through a mutex-guarded queue; events come back
// through WindowSystem::PostTask and reach the handlers on the UI thread, never after the Tray
// is destroyed. No GLib main loop runs on the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "platform/Messages.h"

namespace kl::platform {

struct TrayMenuItem {
  UINT id = 0;  // above 0: 0 is the menu's root in the dbusmenu protocol
  std::wstring text;
};

struct TrayHandlers {
  std::function<void()> activate;                  // left click: restore the window
  std::function<void(UINT id)> menuItem;           // an item of the host's menu was chosen
  std::function<void(CPoint screen)> contextMenu;  // the host shows no menu: show it at `screen`
};

enum class TrayHost { NoTray, StatusNotifier, XEmbed };

class Tray {
 public:
  // How long Create waits for the tray thread to find a host.
  static constexpr int kStartTimeoutMs = 3000;

  // [ui] Starts the tray thread and shows the icon where a host runs; returns once the first
  // host was looked for, so IsAvailable() is right at once. Null when no window system is
  // installed or called off the UI thread. `appName` is the item's id and title.
  static std::unique_ptr<Tray> Create(const std::wstring& appName, TrayHandlers handlers);
  // [ui] Removes the icon and stops the thread; no handler runs afterwards. Destroy the tray
  // before the window system it posts to.
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // [any] Whether some host shows the icon right now.
  bool IsAvailable() const;
  TrayHost Host() const;  // [any]

  // [ui] The tooltip: its first line is the title, further lines the description.
  void SetToolTip(const std::wstring& text);
  // [ui] The menu items, in order; items with id 0 are dropped.
  void SetMenu(const std::vector<TrayMenuItem>& items);
  // [ui] The icon: straight (not premultiplied) ARGB pixels, row by row; an empty image leaves
  // the icon blank. Ignored when the pixel count does not match the size.
  void SetIcon(int width, int height, const std::vector<uint32_t>& argb);

  struct Impl;

 private:
  explicit Tray(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m;
};

}  // namespace kl::platform
