// The gallery under a real X server, driven with XTest: clicks in a frameless window, a modal
// child, a menu, the combo drop-down and a screenshot compared with the off-screen render; and
// the X11 window system's click-through windows and restacking. Skipped without DISPLAY.
#include "tests/e2e/GalleryDriver.h"

namespace kl::test {
namespace {

// Start spawns the gallery and waits for its "ready" line, and ButtonRect waits for the "button
// 101 x y w h" report, so the click lands at the centre of the rectangle the gallery itself
// reported.
TEST_F(GalleryE2ETest, ClickOnAButtonInTheFramelessWindow) {
  Start();
  const Rect button = ButtonRect(101);
  Click(button.cx(), button.cy());
  WaitFor("click 101");
  // The window has no frame: its client area is where the program put it.
  const ::Window w = FindWindow("VelaUI Gallery");
  ASSERT_NE(w, 0u);
  // ScreenRect translates the window's (0,0) into root coordinates, so this compares where the
  // client area really is with the rectangle from the "ready" line.
  const Rect onScreen = ScreenRect(w);
  EXPECT_EQ(onScreen.x, m_window.x);
  EXPECT_EQ(onScreen.y, m_window.y);
}

TEST_F(GalleryE2ETest, MinimiseButtonTakesTheWindowOffTheScreen) {
  Start();
  const ::Window w = FindWindow("VelaUI Gallery");
  ASSERT_NE(w, 0u);
  const Rect button = ButtonRect(42);
  Click(button.cx(), button.cy());
  WaitFor("click 42");
  // Iconified by a window manager, or unmapped without one: either way not viewable.
  XWindowAttributes a{};
  // The map state changes asynchronously, so it is polled every 50 ms for up to 5 s, stopping as
  // soon as the window is no longer viewable.
  const auto until = Clock::now() + std::chrono::seconds(5);
  do {
    usleep(50000);
    XGetWindowAttributes(m_dpy, w, &a);
  } while (a.map_state == IsViewable && Clock::now() < until);
  EXPECT_NE(a.map_state, IsViewable);
}

TEST_F(GalleryE2ETest, DraggingAnEmptyPartMovesTheWindowWithoutAWindowManager) {
  Start();
  // 400 pixels right of and 30 below the window's top-left corner.
  const int x = m_window.x + 400, y = m_window.y + 30;  // the caption, no control there
  MovePointer(x, y);
  XTestFakeButtonEvent(m_dpy, 1, True, 0);
  XSync(m_dpy, False);
  // The pause after the press lets the gallery see the press before any motion arrives.
  usleep(50000);
  // Five steps of (20, 10) end at (x + 100, y + 50), which is why the window must have moved by
  // exactly 100 and 50.
  for (int step = 1; step <= 5; ++step) MovePointer(x + step * 20, y + step * 10);
  XTestFakeButtonEvent(m_dpy, 1, False, 0);
  XSync(m_dpy, False);
  usleep(100000);
  const ::Window w = FindWindow("VelaUI Gallery");
  ASSERT_NE(w, 0u);
  const Rect moved = ScreenRect(w);
  EXPECT_EQ(moved.x, m_window.x + 100);
  EXPECT_EQ(moved.y, m_window.y + 50);
}

TEST_F(GalleryE2ETest, ModalChildReturnsTheButtonsResult) {
  Start();
  const Rect open = ButtonRect(102);
  // The child is opened twice and closed once with button 1 and once with button 2, and its "modal
  // N" report must name the button that closed it.
  for (int result : {1, 2}) {
    Click(open.cx(), open.cy());
    WaitFor("modal-open");
    // WaitFor removes each line it returns, so the child's buttons are read again on every
    // opening.
    const Rect ok = ButtonRect(1);
    const Rect cancel = ButtonRect(2);
    // The owner is disabled while the child is up: a click on it does nothing.
    Click(open.cx(), open.cy() + 100);
    const Rect& target = result == 1 ? ok : cancel;
    Click(target.cx(), target.cy());
    // The trailing space keeps "modal-open" from matching.
    EXPECT_EQ(WaitFor("modal "), "modal " + std::to_string(result));
  }
}

TEST_F(GalleryE2ETest, MenuOpensUnderItsButtonAndClosesOnAClickOutside) {
  Start();
  const Rect button = ButtonRect(103);
  Click(button.cx(), button.cy());
  // Skipping one word reads "menu-open x y w h" as the menu's screen rectangle.
  const Rect menu = ParseRect(WaitFor("menu-open"), 1);
  EXPECT_EQ(menu.x, button.x);
  // The menu starts 2 pixels below the button's bottom edge: a button at y 50 with h 30 gives 82.
  EXPECT_EQ(menu.y, button.y + button.h + 2);
  const ::Window w = FindWindow("Menu Window");
  ASSERT_NE(w, 0u);
  const Rect onScreen = ScreenRect(w);
  EXPECT_EQ(onScreen.x, menu.x) << "the popup is where the program put it";
  EXPECT_EQ(onScreen.y, menu.y);
  EXPECT_EQ(onScreen.w, menu.w);
  Click(m_window.x + 30, m_window.y + 100);  // on the keyboard picture, outside the menu
  WaitFor("menu-closed");
  EXPECT_EQ(FindWindow("Menu Window"), 0u);
}

TEST_F(GalleryE2ETest, ChoosingAMenuItemReportsItAndClosesTheMenu) {
  Start();
  const Rect button = ButtonRect(103);
  Click(button.cx(), button.cy());
  const Rect menu = ParseRect(WaitFor("menu-open"), 1);
  // The y offset adds 58 to the menu's top, so a menu at y 82 is clicked at y 140.
  Click(menu.x + 40, menu.y + 6 + 35 + 17);  // the second item
  EXPECT_EQ(WaitFor("menu "), "menu 502");
  WaitFor("menu-closed");
}

TEST_F(GalleryE2ETest, ComboDropDownChoosesARowAndClosesOnAClickOutside) {
  Start();
  const Rect combo = ButtonRect(107);
  Click(combo.cx(), combo.cy());
  const Rect drop = ParseRect(WaitFor("combo-open"), 1);
  // The drop-down is 4 pixels right of the combo and 2 below its bottom edge.
  EXPECT_EQ(drop.x, combo.x + 4);
  EXPECT_EQ(drop.y, combo.y + combo.h + 2);
  const ::Window w = FindWindow("ComboWnd");
  ASSERT_NE(w, 0u);
  const Rect onScreen = ScreenRect(w);
  EXPECT_EQ(onScreen.x, drop.x) << "the drop-down is where the program put it";
  EXPECT_EQ(onScreen.y, drop.y);
  Click(drop.x + 40, drop.y + 6 + 30 + 15);  // the second row
  // The second row reports as index 1.
  EXPECT_EQ(WaitFor("combo "), "combo 1");
  WaitFor("combo-closed");
  EXPECT_EQ(FindWindow("ComboWnd"), 0u);

  // The second opening is closed by a click outside; since WaitFor already removed "combo 1", any
  // "combo " line still kept would mean a row was chosen.
  Click(combo.cx(), combo.cy());
  WaitFor("combo-open");
  Click(m_window.x + 30, m_window.y + 100);  // on the keyboard picture, outside the drop-down
  WaitFor("combo-closed");
  EXPECT_EQ(FindWindow("ComboWnd"), 0u);
  // rfind(prefix, 0) == 0 tests for the prefix at the start; "combo-open" and "combo-closed" do
  // not match because of the space.
  for (const std::string& line : m_lines) EXPECT_NE(line.rfind("combo ", 0), 0u) << "nothing was chosen: " << line;
}

TEST_F(GalleryE2ETest, ClickThroughWindowPassesPressesBeneathAndPlaceBehindRestacks) {
  // No gallery is started: the X11 window system runs in this process on the same server that
  // XTest drives.
  auto ws = platform::X11WindowSystem::Open();
  ASSERT_NE(ws, nullptr);
  platform::SetWindowSystem(ws.get());
  // Each listener counts only the left-button presses it receives.
  struct Presses : platform::WindowListener {
    int count = 0;
    LRESULT OnPlatformMessage(platform::WindowId, UINT msg, WPARAM, LPARAM) override {
      if (msg == WM_LBUTTONDOWN) ++count;
      return 0;
    }
  } below, over;
  platform::WindowParams p;
  // The over window (150..350) lies inside the below window (100..400), so (250, 250) is inside
  // both.
  p.bounds = CRect(100, 100, 400, 400);
  const platform::WindowId wb = ws->CreateWindow(p, &below);
  p.bounds = CRect(150, 150, 350, 350);
  p.clickThrough = true;
  p.noActivate = true;
  const platform::WindowId wo = ws->CreateWindow(p, &over);
  ASSERT_NE(wb, 0u);
  ASSERT_NE(wo, 0u);
  ws->ShowWindow(wb, true);
  ws->ShowWindow(wo, true);
  // Where each of the two stands among the root's children, bottom first.
  const auto stackIndex = [&](platform::WindowId id) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    int index = -1;
    // XSync first, so the tree reflects requests already sent.
    XSync(m_dpy, False);
    if (XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &root, &parent, &children, &count))
      for (unsigned i = 0; i < count; ++i)
        if (children[i] == ws->NativeWindow(id)) index = static_cast<int>(i);
    if (children) XFree(children);
    return index;
  };
  // The loop runs while done() is false and the deadline has not passed; the 20 ms tick exists
  // only during the pump.
  const auto pump = [&](int ms, const std::function<bool()>& done) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    const platform::TickId tick = ws->StartTick(20, [](platform::TickId) {});
    ws->RunMessageLoop([&] { return !done() && Clock::now() < until; });
    ws->StopTick(tick);
  };
  // 200 ms of pumping lets both windows map before their stacking is compared.
  pump(200, [] { return false; });
  ASSERT_GT(stackIndex(wo), stackIndex(wb)) << "the click-through window is on top";
  Click(250, 250);
  pump(2000, [&] { return below.count > 0; });
  EXPECT_EQ(below.count, 1) << "the press went through";
  EXPECT_EQ(over.count, 0);
  EXPECT_TRUE(ws->PlaceBehind(wo, wb));
  // After PlaceBehind, wo must sit exactly one place below wb.
  EXPECT_EQ(stackIndex(wo) + 1, stackIndex(wb)) << "directly beneath";
  ws->DestroyWindow(wo);
  ws->DestroyWindow(wb);
  platform::SetWindowSystem(nullptr);
}

TEST_F(GalleryE2ETest, ScreenshotOfTheWindowMatchesTheOffscreenRender) {
  const auto render = ScratchFolder() / "render.png";
  // --render makes the gallery write its off-screen render to this file, which is loaded as soon
  // as Start has seen "ready".
  Start({"--render", render.string()});
  auto expected = vela::Image::LoadFromFile(Wide(render));
  ASSERT_NE(expected, nullptr);
  const ::Window w = FindWindow("VelaUI Gallery");
  ASSERT_NE(w, 0u);
  XImage* shot = XGetImage(m_dpy, w, 0, 0, static_cast<unsigned>(m_window.w), static_cast<unsigned>(m_window.h), AllPlanes, ZPixmap);
  ASSERT_NE(shot, nullptr);
  ASSERT_EQ(expected->Width(), m_window.w);
  ASSERT_EQ(expected->Height(), m_window.h);
  cairo_surface_t* s = expected->Frame(0);
  cairo_surface_flush(s);
  const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
  // The stride is in bytes, so dividing by 4 gives uint32 pixels per row.
  const int stride = cairo_image_surface_get_stride(s) / 4;
  int differing = 0;
  for (int y = 0; y < m_window.h; ++y)
    for (int x = 0; x < m_window.w; ++x) {
      const unsigned long screen = XGetPixel(shot, x, y);
      const uint32_t want = px[y * stride + x];
      // Only the three low bytes are compared, with the top byte ignored; a pixel counts once, at
      // its first byte that differs by more than 2. For example, 0x102030 against 0x102033 counts,
      // and 0x102032 does not.
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((screen >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 2) {
          ++differing;
          break;
        }
    }
  XDestroyImage(shot);
  EXPECT_EQ(differing, 0) << "pixels that differ between the screen and the render";
}

}  // namespace
}  // namespace kl::test
