// The standard controls under a real X server, driven with XTest on the gallery's pages:
// choosing a combo item with the keyboard and with the mouse, dragging a slider's thumb and a
// panel's scroll thumb, and switching tabs. Skipped without DISPLAY.
#include "tests/e2e/GalleryFixture.h"

#include <X11/keysym.h>

namespace kl::test {
namespace {

class ControlsE2ETest : public GalleryE2ETest {
 protected:
  Rect ControlRect(int id) { return ParseRect(WaitFor("control " + std::to_string(id) + " "), 2); }

  void Key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(m_dpy, sym);
    XTestFakeKeyEvent(m_dpy, code, True, 0);
    XTestFakeKeyEvent(m_dpy, code, False, 0);
    XSync(m_dpy, False);
    usleep(50000);
  }

  // Presses at `from`, moves to `to` in steps and releases there.
  void Drag(int fromX, int fromY, int toX, int toY) {
    MovePointer(fromX, fromY);
    XTestFakeButtonEvent(m_dpy, 1, True, 0);
    XSync(m_dpy, False);
    usleep(50000);
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step)
      MovePointer(fromX + (toX - fromX) * step / kSteps, fromY + (toY - fromY) * step / kSteps);
    XTestFakeButtonEvent(m_dpy, 1, False, 0);
    XSync(m_dpy, False);
    usleep(50000);
  }
};

// Notification codes as the gallery prints them.
constexpr int kClick = 2;
constexpr int kScroll = 8;

std::string Notify(int id, int code, int wParam) {
  return "notify " + std::to_string(id) + " " + std::to_string(code) + " " + std::to_string(wParam) + " ";
}

TEST_F(ControlsE2ETest, ComboItemChosenWithTheKeyboardAndWithTheMouse) {
  Start({"--page", "lists"});
  const Rect combo = ControlRect(203);
  // Keys go to the window under the pointer; Tab gives the combo (the page's only tab stop) the focus.
  MovePointer(m_window.x + 450, m_window.y + 250);
  Key(XK_Tab);
  Key(XK_Down);
  WaitFor(Notify(203, kClick, 1));
  Key(XK_Down);
  WaitFor(Notify(203, kClick, 2));

  Click(combo.cx(), combo.cy());
  // The drop-down opens under the combo: 4 pixels in, 2 below, its rows of 30 pixels 6 pixels down.
  const int rowY = combo.y + combo.h + 2 + 6 + 4 * 30 + 15;
  usleep(200000);
  Click(combo.x + 60, rowY);
  WaitFor(Notify(203, kClick, 4));
}

TEST_F(ControlsE2ETest, DraggingASliderThumbReportsTheValues) {
  Start({"--page", "sliders"});
  const Rect slider = ControlRect(301);  // 0 .. 255 over 255 pixels; the value 16 puts the thumb at 16
  Drag(slider.x + 16 + 18, slider.y + 18, slider.x + 200, slider.y + 18);
  WaitFor(Notify(301, kScroll, 200));
  WaitFor(Notify(301, kClick, 0));
}

TEST_F(ControlsE2ETest, DraggingAPanelsScrollThumbScrollsItsButtons) {
  Start({"--page", "sliders"});
  const Rect panel = ControlRect(330);
  // Twelve 38-pixel buttons every 46 pixels from 2 pixels below the panel's top: 546 pixels of
  // content in a 210-pixel view; the bar's 100-pixel thumb has 110 pixels to travel.
  ASSERT_EQ(panel.h, 210);
  Drag(panel.x + panel.w - 3, panel.y + 50, panel.x + panel.w - 3, panel.y + 110);
  // 60 pixels down: position 60 * 546 / 110 = 297, so the content moved up (546 - 210) * 297 / 546 = 182.
  const int contentY = 20 + 182;            // what lies 20 pixels below the panel's top now
  const int button = (contentY - 2) / 46;   // the button there
  Click(panel.x + 100, panel.y + 20);
  WaitFor(Notify(331 + button, kClick, 0));
}

TEST_F(ControlsE2ETest, ClickingATabSwitchesToIt) {
  Start({"--page", "lists"});
  const Rect tabs = ControlRect(210);  // 110-pixel tabs with 1-pixel separators along a 56-pixel band
  Click(tabs.x + 111 * 2 + 55, tabs.y + 28);
  WaitFor(Notify(210, kClick, 2));
  Click(tabs.x + 55, tabs.y + 28);
  WaitFor(Notify(210, kClick, 0));
}

}  // namespace
}  // namespace kl::test
