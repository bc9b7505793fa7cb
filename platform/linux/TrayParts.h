// What the tray thread's two host bindings (StatusNotifierItem, XEmbedTrayIcon) share: the
// icon's content and where their events go. Used on the tray thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Tray.h"

namespace kl::platform {

struct TrayContent {
  std::string appName;  // UTF-8
  std::wstring toolTip;
  std::vector<TrayMenuItem> menu;
  int iconWidth = 0;
  int iconHeight = 0;
  std::vector<uint32_t> icon;  // straight ARGB, row by row
};

class TrayEventSink {
 public:
  virtual ~TrayEventSink() = default;
  virtual void OnActivate() = 0;
  virtual void OnMenuItem(UINT id) = 0;
  virtual void OnContextMenu(CPoint screen) = 0;
};

}  // namespace kl::platform
