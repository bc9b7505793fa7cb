// Plain-colour windows on the test X display, above everything (override-redirect), for the
// screen tests. X11 stays inside XPainter.cpp: its macros clash with ordinary names.
#pragma once

#include <memory>

namespace kl::test {

class XPainter {
 public:
  XPainter();
  ~XPainter();
  bool Ok() const;
  int Width() const;
  int Height() const;
  // A window from x to x + width, the screen's full height, of colour 0xRRGGBB.
  void Paint(int x, int width, unsigned long rgb);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace kl::test
