// Capture of the whole keyboard while a macro is recorded: every key press and release of the
// desktop comes to the program, and no other program sees it (as a low-level keyboard hook
// that consumes the keys does). X11: an active keyboard grab on the root window, held by a
// connection of the capture's own; the mouse stays free, so the recording can be stopped with
// a click.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Messages.h"

namespace kl::platform {

struct CapturedKeyEvent {
  UINT virtualKey = 0;    // Windows virtual-key code; 0 for a key that has none
  int scanCode = 0;       // PC scan code (set 1) without the 0xE0 prefix, 0 when unknown
  bool extended = false;  // the scan code has the 0xE0 prefix (right Ctrl and Alt, arrows, ...)
  bool up = false;
  int64_t timeMs = 0;     // the display's clock: only differences mean something
};

enum class KeyCaptureStart {
  Started,
  KeyboardHeld,    // another program holds the keyboard; nothing was started
  NoDisplay,       // the display cannot be reached
  AlreadyRunning,
};

class KeyCapture {
 public:
  // Called on the capture's own thread, once per event in the order typed; the receiver posts
  // to the window thread. Auto-repeat arrives as further presses without releases.
  using Callback = std::function<void(const CapturedKeyEvent& event)>;

  virtual ~KeyCapture() = default;  // stops a running capture
  // [ui] Takes the keyboard and starts delivering.
  virtual KeyCaptureStart Start(Callback callback) = 0;
  // [ui] Gives the keyboard back. When it returns, the callback is not running and will not be
  // called again. Nothing happens when no capture runs.
  virtual void Stop() = 0;
};

}  // namespace kl::platform
