// Another X client with the keyboard focus: a plain window of its own connection that counts the
// key events it receives. Tests of the recording grab type through XTest while this client has
// the focus and check that it saw nothing.
#pragma once

#include <chrono>
#include <thread>

// Xlib's macros clash with GoogleTest's names: X comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kl::test {

class OtherClient {
 public:
  // Opens its own connection to DISPLAY; Connected() tells whether that worked.
  OtherClient() {
    m_dpy = XOpenDisplay(nullptr);
    if (!m_dpy) return;
    m_window = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 10, 10, 100, 100, 0, 0, 0);
    XSelectInput(m_dpy, m_window, KeyPressMask | KeyReleaseMask);
    XMapRaised(m_dpy, m_window);
    XSync(m_dpy, False);
    // The focus can only go to a window the server has mapped.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Focus();
  }
  ~OtherClient() {
    if (m_dpy) XCloseDisplay(m_dpy);
  }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  bool Connected() const { return m_dpy != nullptr; }
  Display* Connection() const { return m_dpy; }

  void Focus() {
    XSetInputFocus(m_dpy, m_window, RevertToParent, CurrentTime);
    XSync(m_dpy, False);
  }

  // Presses and releases the key of `sym` through XTest, inside Shift when `shift`.
  void Type(KeySym sym, bool shift = false) {
    const KeyCode code = XKeysymToKeycode(m_dpy, sym);
    const KeyCode shiftCode = XKeysymToKeycode(m_dpy, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(m_dpy, shiftCode, True, 0);
    XTestFakeKeyEvent(m_dpy, code, True, 0);
    XTestFakeKeyEvent(m_dpy, code, False, 0);
    if (shift) XTestFakeKeyEvent(m_dpy, shiftCode, False, 0);
    XSync(m_dpy, False);
  }

  // Key presses and releases the window received since the last call.
  int TakeKeys() {
    XSync(m_dpy, False);
    int keys = 0;
    XEvent event;
    while (XCheckWindowEvent(m_dpy, m_window, KeyPressMask | KeyReleaseMask, &event)) ++keys;
    return keys;
  }

 private:
  Display* m_dpy = nullptr;
  ::Window m_window = 0;
};

}  // namespace kl::test
