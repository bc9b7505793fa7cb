#include "platform/x11/X11KeyCapture.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

#include "platform/x11/X11WindowSystem.h"

namespace kl::platform {

namespace {

// X keycodes are the kernel's key codes plus 8.
constexpr int kKeycodeOffset = 8;
// Below this kernel key code, the code is the key's PC scan code (set 1).
constexpr int kFirstCodeWithoutScanCode = 89;

// Kernel key codes of the keys whose PC scan code carries the 0xE0 prefix, with that code.
struct ExtendedKey {
  int kernelCode;
  int scanCode;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {96, 0x1C},   // keypad Enter
    {97, 0x1D},   // right Ctrl
    {98, 0x35},   // keypad /
    {99, 0x37},   // Print Screen
    {100, 0x38},  // right Alt
    {102, 0x47},  // Home
    {103, 0x48},  // Up
    {104, 0x49},  // Page Up
    {105, 0x4B},  // Left
    {106, 0x4D},  // Right
    {107, 0x4F},  // End
    {108, 0x50},  // Down
    {109, 0x51},  // Page Down
    {110, 0x52},  // Insert
    {111, 0x53},  // Delete
    {125, 0x5B},  // left Windows
    {126, 0x5C},  // right Windows
    {127, 0x5D},  // Menu
};

CapturedKeyEvent Translate(Display* dpy, const XKeyEvent& key) {
  CapturedKeyEvent event;
  event.up = key.type == KeyRelease;
  event.timeMs = static_cast<int64_t>(key.time);
  // The key's own symbol, whatever the modifiers; a keypad key follows Num Lock.
  KeySym sym = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(key.keycode), 0, 0);
  const KeySym shifted = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(key.keycode), 0, 1);
  if (IsKeypadKey(shifted) && (key.state & Mod2Mask)) sym = shifted;
  event.virtualKey = KeysymToVirtualKey(sym);
  const int kernelCode = static_cast<int>(key.keycode) - kKeycodeOffset;
  for (const ExtendedKey& e : kExtendedKeys)
    if (e.kernelCode == kernelCode) {
      event.scanCode = e.scanCode;
      event.extended = true;
      return event;
    }
  if (kernelCode > 0 && kernelCode < kFirstCodeWithoutScanCode) event.scanCode = kernelCode;
  return event;
}

class X11KeyCapture : public KeyCapture {
 public:
  ~X11KeyCapture() override { Stop(); }

  KeyCaptureStart Start(Callback callback) override {
    if (m_thread.joinable()) return KeyCaptureStart::AlreadyRunning;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return KeyCaptureStart::NoDisplay;
    const int grabbed = XGrabKeyboard(dpy, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    int pipeFds[2];
    if (grabbed != GrabSuccess || pipe(pipeFds) != 0) {
      XCloseDisplay(dpy);
      return grabbed != GrabSuccess ? KeyCaptureStart::KeyboardHeld : KeyCaptureStart::NoDisplay;
    }
    // A held key then repeats as presses alone, instead of release-press pairs.
    XkbSetDetectableAutoRepeat(dpy, True, nullptr);
    XFlush(dpy);
    m_display = dpy;
    m_wake[0] = pipeFds[0];
    m_wake[1] = pipeFds[1];
    // From here on only the capture thread uses the connection, until it is joined.
    m_thread = std::thread([this, callback = std::move(callback)] { Loop(callback); });
    return KeyCaptureStart::Started;
  }

  void Stop() override {
    if (!m_thread.joinable()) return;
    const char stop = 1;
    // One byte into the empty pipe neither blocks nor fails while both ends are open.
    const ssize_t woken = write(m_wake[1], &stop, 1);
    static_cast<void>(woken);
    m_thread.join();
    XCloseDisplay(m_display);  // also ends the grab, should the thread not have
    close(m_wake[0]);
    close(m_wake[1]);
    m_display = nullptr;
  }

 private:
  void Loop(const Callback& callback) {
    pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    for (;;) {
      while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == KeyPress || event.type == KeyRelease) callback(Translate(m_display, event.xkey));
      }
      if (poll(fds, 2, -1) < 0) continue;  // interrupted
      if (fds[1].revents) break;
      if (fds[0].revents & (POLLERR | POLLHUP)) break;  // the display went away
    }
    XUngrabKeyboard(m_display, CurrentTime);
    XFlush(m_display);
  }

  Display* m_display = nullptr;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
};

}  // namespace

std::unique_ptr<KeyCapture> CreateX11KeyCapture() { return std::make_unique<X11KeyCapture>(); }

}  // namespace kl::platform
