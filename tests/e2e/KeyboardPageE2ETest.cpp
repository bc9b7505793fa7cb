// The keyboard family's gallery page under a real X server, driven with XTest: clicking keys of
// the keyboard view (the colour on the screen follows), drag-selecting a row of keys, and editing
// a macro step's delay in place with the keyboard. Skipped without DISPLAY.
#include <sstream>
#include <string>
#include <vector>

// Xlib comes last (its macros clash with other names).
#include "tests/e2e/GalleryFixture.h"

#include <X11/keysym.h>

namespace kl::test {
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

class KeyboardPageE2ETest : public GalleryE2ETest {
 protected:
  void SetUp() override {
    GalleryE2ETest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Start({"--page", "keyboard"});
  }

  // "<what> <index> <x> <y> <w> <h>" as reported after "ready".
  Rect Reported(const std::string& what, int index) {
    const std::vector<std::string> w = Words(WaitFor(what + " " + std::to_string(index) + " "));
    if (w.size() != 6) return {};
    return {std::stoi(w[2]), std::stoi(w[3]), std::stoi(w[4]), std::stoi(w[5])};
  }

  void Button(bool down) {
    XTestFakeButtonEvent(m_dpy, 1, down ? True : False, 0);
    XSync(m_dpy, False);
    usleep(30000);
  }
  void Type(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(m_dpy, sym);
    ASSERT_NE(code, 0) << "no key for keysym " << sym;
    XTestFakeKeyEvent(m_dpy, code, True, 0);
    XTestFakeKeyEvent(m_dpy, code, False, 0);
    XSync(m_dpy, False);
    usleep(30000);
  }
  // The screen's colour at a point as 0xRRGGBB, once the page had time to paint.
  unsigned ScreenColor(int x, int y) {
    usleep(150000);
    XImage* shot = XGetImage(m_dpy, DefaultRootWindow(m_dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!shot) return 0;
    const unsigned color = static_cast<unsigned>(XGetPixel(shot, 0, 0)) & 0xFFFFFF;
    XDestroyImage(shot);
    return color;
  }
};

// The page's custom colour, the one clicks give in user light mode.
constexpr unsigned kAccent = 0x10A8FD;

TEST_F(KeyboardPageE2ETest, ClickingAKeyReportsItAndTogglesItsColourOnTheScreen) {
  const Rect esc = Reported("key", 0);
  const Rect a = Reported("key", 59);
  ASSERT_GT(esc.w, 0);
  // The outline runs along the key's left edge, 2 pixels wide.
  EXPECT_NE(ScreenColor(esc.x + 1, esc.cy()), kAccent);
  Click(esc.cx(), esc.cy());
  EXPECT_EQ(WaitFor("key-click"), "key-click 0 41 0");  // Esc: key code 0x29
  EXPECT_EQ(ScreenColor(esc.x + 1, esc.cy()), kAccent);
  Click(a.cx(), a.cy());
  EXPECT_EQ(WaitFor("key-click"), "key-click 59 4 0");
  Click(esc.cx(), esc.cy());
  EXPECT_EQ(WaitFor("key-click"), "key-click 0 41 0");
  EXPECT_EQ(ScreenColor(esc.x + 1, esc.cy()), 0u) << "a second click takes the colour away";
  Click(esc.x + esc.w + 20, esc.cy());  // between Esc and F1
  EXPECT_EQ(WaitFor("key-click"), "key-click -1 0 0");
}

TEST_F(KeyboardPageE2ETest, DraggingAcrossARowSelectsAndColoursTheKeysItTouches) {
  const Rect a = Reported("key", 59);
  const Rect s = Reported("key", 60);
  const Rect f = Reported("key", 62);
  ASSERT_GT(a.w, 0);
  MovePointer(a.cx(), a.cy());
  Button(true);
  // Steps larger than the 20 pixels a drag must move before the band is recalculated.
  for (int x = a.cx() + 30; x <= f.cx(); x += 30) MovePointer(x, a.cy() + 12);
  MovePointer(f.cx(), a.cy() + 12);
  Button(false);
  // A, S, D and F are checked; the release over F reports the key the press was on.
  EXPECT_EQ(WaitFor("key-click"), "key-click 59 4 4");
  for (const Rect& key : {a, s, f}) EXPECT_EQ(ScreenColor(key.x + 1, key.cy()), kAccent);
}

TEST_F(KeyboardPageE2ETest, TypingADelayIntoAMacroStepStoresIt) {
  const Rect cell = Reported("delay", 3);
  ASSERT_GT(cell.w, 0);
  Click(cell.cx(), cell.cy());
  for (KeySym sym : {XK_2, XK_5, XK_0, XK_Return}) Type(sym);
  EXPECT_EQ(WaitFor("record-delay"), "record-delay 3 250");
  // The field opens with its text selected: typing replaces it; an emptied field stores 10.
  Click(cell.cx(), cell.cy());
  for (KeySym sym : {XK_BackSpace, XK_Return}) Type(sym);
  EXPECT_EQ(WaitFor("record-delay"), "record-delay 3 10");
}

}  // namespace
}  // namespace kl::test
