// What a mouse button press or release does, decided once for every backend that gets raw
// button events (X11, headless); the backend carries the answer out.
//
//   press outside the active, visible popup (the capture is not the popup's)
//         -> the popup loses its activation (it closes itself); the press goes no further
//   target = the capture window, else the window under the pointer; none or disabled -> dropped
//   a press completing a double click (ClickTracker) -> the DBLCLK message
//   a press on a window that is not a popup, not "no activate" and not active -> activate it first
//   the message goes to the target with the point in its client coordinates
#pragma once

#include <functional>

#include "base/Geometry.h"
#include "platform/ClickTracker.h"
#include "platform/Messages.h"
#include "platform/WindowSystem.h"

namespace kl::platform {

struct ButtonWindow {
  bool exists = false;
  bool visible = false;
  bool enabled = false;
  bool popup = false;
  bool noActivate = false;
  CRect bounds;
};

struct ButtonOutcome {
  enum class Action { Drop, DeactivatePopup, Deliver };
  Action action = Action::Drop;
  WindowId window = 0;  // the popup to deactivate, or the target
  UINT msg = 0;         // WM_xBUTTONDOWN / UP / DBLCLK
  bool activate = false;
  CPoint client;
};

class ButtonRouter {
 public:
  using Describe = std::function<ButtonWindow(WindowId)>;

  // button: 0 left, 1 right, 2 middle.
  ButtonOutcome Route(int button, bool down, CPoint screen, WindowId under, WindowId capture, WindowId active, uint64_t nowMs,
                      const Describe& describe) {
    ButtonOutcome out;
    if (down && active && capture != active) {
      const ButtonWindow a = describe(active);
      if (a.exists && a.visible && a.popup && !a.bounds.PtInRect(screen) && under != active) {
        m_clicks.Reset();
        out.action = ButtonOutcome::Action::DeactivatePopup;
        out.window = active;
        return out;
      }
    }
    const WindowId target = capture ? capture : under;
    const ButtonWindow t = describe(target);
    if (!target || !t.exists || !t.enabled) return out;
    constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    const UINT base = kDown[button < 0 || button > 2 ? 0 : button];
    out.action = ButtonOutcome::Action::Deliver;
    out.window = target;
    out.msg = down ? base : base + 1;
    if (down) {
      if (m_clicks.OnPress(target, button, screen, nowMs)) out.msg = base + 2;
      out.activate = !t.popup && !t.noActivate && active != target;
    }
    out.client = CPoint(screen.x - t.bounds.left, screen.y - t.bounds.top);
    return out;
  }

 private:
  ClickTracker m_clicks;
};

}  // namespace kl::platform
