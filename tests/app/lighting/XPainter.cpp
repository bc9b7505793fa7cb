/*
 * Keeps one X display connection and the windows painted on it. Each Paint call makes a borderless
 * override-redirect window of one colour that covers the full screen height, and records it so the
 * destructor can destroy it before it closes the display. Width and Height read the default screen
 * of that connection and assume Ok() is true.
 */
#include "tests/app/lighting/XPainter.h"

#include <X11/Xlib.h>

#include <vector>

namespace kl::test {

struct XPainter::State {
  Display* display = nullptr;
  std::vector<Window> windows;
};

// XOpenDisplay(nullptr) takes the display from the DISPLAY environment variable; if it fails,
// display stays null and Ok() reports false.
XPainter::XPainter() : m_state(std::make_unique<State>()) { m_state->display = XOpenDisplay(nullptr); }

XPainter::~XPainter() {
  if (!m_state->display) return;
  for (Window w : m_state->windows) XDestroyWindow(m_state->display, w);
  XCloseDisplay(m_state->display);
}

bool XPainter::Ok() const { return m_state->display != nullptr; }
int XPainter::Width() const { return DisplayWidth(m_state->display, DefaultScreen(m_state->display)); }
int XPainter::Height() const { return DisplayHeight(m_state->display, DefaultScreen(m_state->display)); }

void XPainter::Paint(int x, int width, unsigned long rgb) {
  Display* display = m_state->display;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = rgb;
  const Window w = XCreateWindow(display, DefaultRootWindow(display), x, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(Height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, w);
  XClearWindow(display, w);
  XSync(display, False);
  m_state->windows.push_back(w);
}

}  // namespace kl::test
