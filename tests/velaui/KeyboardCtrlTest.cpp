// The keyboard view: clicks and their notifications, user colours, drag selection, the light-mode
// animation on the shared tick, what each display mode draws and the key tips.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/velaui/HeadlessFixture.h"
#include "tests/velaui/NotedDialog.h"
#include "velaui/core/CKeyboardTips.h"
#include "velaui/core/MDialog.h"
#include "velaui/core/Notify.h"
#include "velaui/keyboard/KeyboardCtrl.h"

namespace kl::test {
namespace {

using vela::DWORD;
using vela::KeyboardCtrl;

// Four keys in picture coordinates: A, B and C in a row, a wide Space below. The control sits at
// (100, 100) with the picture 6 pixels in, so A covers (116, 116) - (156, 156) in the window.
struct KeyDef {
  // Passed to AddKeyItem as both the label and the name of the key.
  const wchar_t* label;
  // The value that GetKeyColor, SetKeyColor, SetKeyCheck and SetKeyDesc look keys up by, and that
  // a release on the key reports next to its index.
  DWORD value;
  // Picture coordinates. The window rectangle adds the control's origin (100, 100) and the picture
  // offset (6, 6): A's (10, 10) - (50, 50) becomes (116, 116) - (156, 156).
  CRect rect;
};
// The order here is the order of GetKeyItems, so Centre, Colors and Checks use these positions as
// indices: 0 A, 1 B, 2 C, 3 Space.
const KeyDef kKeys[] = {
    {L"A", 0x04, CRect(10, 10, 50, 50)},
    {L"B", 0x05, CRect(60, 10, 100, 50)},
    {L"C", 0x06, CRect(110, 10, 150, 50)},
    {L"Space", 0x2C, CRect(10, 60, 150, 100)},
};
// The index a notification carries when the release selected no key.
constexpr UINT kNone = 0xFFFFFFFF;

// Each test gets a visible 800 x 500 dialog at the screen origin, with the keyboard control at
// (100, 100) - (500, 300) holding the four keys above. Pixel checks compare against 0xFE000000
// wherever nothing was drawn.
class KeyboardCtrlTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Create answers 0 on failure.
    ASSERT_NE(dlg.Create(0, L"Keys", vela::WS_VISIBLE, 0, CRect(0, 0, 800, 500)), 0u);
    dlg.GetPaintManager().SetBackColor(0, 0);
    // The control is built by class name. If the factory makes something else, the dynamic_cast
    // yields null and the next assertion stops the test.
    kb = dynamic_cast<KeyboardCtrl*>(dlg.CreateControl(L"KeyboardCtrl", 40, CRect(100, 100, 500, 300), nullptr, 1, 0));
    ASSERT_NE(kb, nullptr);
    for (const KeyDef& k : kKeys) kb->AddKeyItem(k.label, k.label, k.value, k.rect, L"");
    // Lets the first paint run, so pixel reads and hit tests see the laid-out keys.
    m_ws.PumpMessages();
  }
  void TearDown() override {
    dlg.DestroyWindow();
    HeadlessTest::TearDown();
  }
  // Takes the key's window rectangle, finds its centre and turns that into the screen point the
  // headless window system expects. For A this is the window point (136, 136).
  CPoint Centre(int key) { return dlg.ClientToScreen(kb->GetKeyScreenRect(*kb->GetKeyItems()[static_cast<size_t>(key)]).CenterPoint()); }
  CPoint At(int x, int y) { return dlg.ClientToScreen(CPoint{x, y}); }
  // A press, a single move to the end point and a release there. The release is a WM_LBUTTONDOWN
  // sent with false.
  void Drag(CPoint from, CPoint to) {
    m_ws.MouseButton(WM_LBUTTONDOWN, from, true);
    m_ws.MouseMove(to);
    m_ws.MouseButton(WM_LBUTTONDOWN, to, false);
  }
  std::vector<COLORREF> Colors() {
    std::vector<COLORREF> colors;
    for (const vela::KEY_INFO* key : kb->GetKeyItems()) colors.push_back(key->color);
    return colors;
  }
  std::vector<bool> Checks() {
    std::vector<bool> checks;
    for (const vela::KEY_INFO* key : kb->GetKeyItems()) checks.push_back(key->checked);
    return checks;
  }
  // Reads the dialog's presented buffer in client coordinates, the same coordinates as the key
  // rectangles above.
  uint32_t Pixel(int x, int y) { return m_ws.PixelAt(dlg.GetSafeHwnd(), x, y); }

  NotedDialog dlg;
  KeyboardCtrl* kb = nullptr;
};

// Points are in window coordinates. The gap between A (ends at 156) and B (starts at 166) holds x
// 161, and x 600 lies outside the control. The press decides the key, so pressing B and releasing
// on C reports B. A release on no key leaves GetCurrentKeyValue at the last key that was hit
// (0x2C).
TEST_F(KeyboardCtrlTest, EveryReleaseNotifiesTheSelectedKeyOrNone) {
  struct Case {
    const char* what;
    UINT button;
    CPoint press, release;
    Note want;
    DWORD current;
  };
  const Case cases[] = {
      {"left click on A", WM_LBUTTONDOWN, {136, 136}, {136, 136}, {vela::NotifyClick, 0, 0x04}, 0x04},
      {"right click on Space", WM_RBUTTONDOWN, {150, 185}, {150, 185}, {vela::NotifyRightClick, 3, 0x2C}, 0x2C},
      {"left click between keys", WM_LBUTTONDOWN, {161, 136}, {161, 136}, {vela::NotifyClick, kNone, 0}, 0x2C},
      {"press on C, release outside", WM_LBUTTONDOWN, {236, 136}, {600, 136}, {vela::NotifyClick, kNone, 0}, 0x2C},
      {"press on B, release on C", WM_LBUTTONDOWN, {186, 136}, {236, 136}, {vela::NotifyClick, 1, 0x05}, 0x05},
  };
  // The cases run in order on one control with nothing reset, so each expected current value
  // depends on the cases before it.
  for (const Case& k : cases) {
    dlg.notes.clear();
    m_ws.MouseButton(k.button, At(k.press.x, k.press.y), true);
    m_ws.MouseButton(k.button, At(k.release.x, k.release.y), false);
    EXPECT_EQ(dlg.notes, std::vector<Note>{k.want}) << k.what;
    EXPECT_EQ(kb->GetCurrentKeyValue(), k.current) << k.what;
  }
}

// Only user light mode changes a key's colour on a click. There, each click on A flips it between
// the custom colour and 0.
TEST_F(KeyboardCtrlTest, UserLightClicksToggleTheCustomColour) {
  kb->SetCustomColor(0x00FF00);
  kb->SetKeyboardCtrlMode(KeyboardCtrl::ModeCustom);
  m_ws.Click(Centre(0));
  EXPECT_EQ(kb->GetKeyColor(0x04), KeyboardCtrl::kDefaultKeyColor) << "only user light mode colours keys";
  kb->SetKeyboardCtrlMode(KeyboardCtrl::ModeUserLight);
  // Three clicks on A in a row: on, off, on again.
  const COLORREF after[] = {0x00FF00, 0, 0x00FF00};
  for (COLORREF want : after) {
    m_ws.Click(Centre(0));
    EXPECT_EQ(kb->GetKeyColor(0x04), want);
  }
  EXPECT_EQ(kb->GetKeyColor(0x05), KeyboardCtrl::kDefaultKeyColor);
  // A value no key carries reads as 0, which is not the default colour.
  EXPECT_EQ(kb->GetKeyColor(0x99), 0u) << "no such key";
}

// Frame selection needs user light mode for its colouring and EnableFrameSelect for the band at
// all.
TEST_F(KeyboardCtrlTest, DragSelectsAndColoursTheKeysTheBandTouches) {
  kb->SetKeyboardCtrlMode(KeyboardCtrl::ModeUserLight);
  kb->SetCustomColor(0xFF0000);
  kb->EnableFrameSelect(true);
  // From the middle of A to the lower part of C: the band touches A, B and C but not Space.
  m_ws.MouseButton(WM_LBUTTONDOWN, Centre(0), true);
  // Centre(0) is (136, 136), so this move goes 14 pixels along each axis, still below the
  // threshold.
  m_ws.MouseMove(At(150, 150));
  EXPECT_FALSE(kb->IsFrameSelecting()) << "a move of 20 pixels or less does not count";
  // 100 pixels to the right, far enough to start the band.
  m_ws.MouseMove(At(236, 150));
  EXPECT_TRUE(kb->IsFrameSelecting());
  m_ws.MouseButton(WM_LBUTTONDOWN, At(236, 150), false);
  EXPECT_FALSE(kb->IsFrameSelecting());
  // The band runs from (136, 136) to (236, 150). It crosses A (116 - 156), B and C (216 - 256) in
  // x and stays inside their row (116 - 156) in y. Space starts at y 166, so it is missed.
  EXPECT_EQ(Checks(), (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(Colors(), (std::vector<COLORREF>{0xFF0000, 0xFF0000, 0xFF0000, KeyboardCtrl::kDefaultKeyColor}))
      << "the release that ends the drag keeps the first key's new colour";
  EXPECT_EQ(kb->GetCheckItemCount(), 3);

  // A band lower than 6 pixels selects nothing and unchecks everything.
  kb->ResetAllItemCheck(true);
  // This band is only 3 pixels high (130 to 133).
  Drag(At(130, 130), At(190, 133));
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false, false}));

  // Without frame selection a drag is a click on the pressed key.
  kb->EnableFrameSelect(false);
  dlg.notes.clear();
  // Pressing on Space and releasing over A reports Space (index 3), as in the click table above.
  Drag(Centre(3), Centre(0));
  EXPECT_FALSE(kb->IsFrameSelecting());
  EXPECT_EQ(dlg.notes, (std::vector<Note>{{vela::NotifyClick, 3, 0x2C}}));
}

// The timer fires every 10 ms, so AdvanceTime(100) gives ten ticks. Sixty-four bytes over four
// keys make 16 frames, more than any case reaches. Speed 7 advances one frame per tick, and so
// does the out-of-range -1; slower speeds need several ticks per frame.
TEST_F(KeyboardCtrlTest, LightSpeedSetsTheTicksPerFrame) {
  std::vector<uint8_t> frames(4 * 16);
  // The shared tick that drives the animation. Without it SetRunTimer alone advances nothing.
  const UINT tick = dlg.SetMTimer(10);
  ASSERT_NE(tick, 0u);
  struct Case {
    int speed;
    int frameAfterTenTicks;
  };
  for (const Case& k : {Case{0, 2}, Case{1, 2}, Case{2, 3}, Case{3, 5}, Case{7, 10}, Case{-1, 10}}) {
    // Mode and data are set again in each round, and every expectation counts from frame 0.
    kb->SetKeyboardCtrlMode(KeyboardCtrl::ModeLight);
    kb->SetLightModeData(frames.data(), static_cast<int>(frames.size()));
    kb->SetLightSpeed(k.speed);
    kb->SetRunTimer(1);
    m_ws.AdvanceTime(100);
    EXPECT_EQ(kb->GetFrameIndex(), k.frameAfterTenTicks) << "speed " << k.speed;
    kb->SetRunTimer(0);
  }
}

// The timer at speed 7 moves one frame per 10 ms, so key 1 reads 11, 21, 31 and then wraps to 11.
TEST_F(KeyboardCtrlTest, FramesPlayInTurnAndOnlyTheKeysRepaint) {
  // Three frames: key i of frame f has brightness 10 * (f + 1) + i.
  std::vector<uint8_t> data;
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(10 * (f + 1) + i));
  // Thirteen bytes over four keys is three whole frames plus one left-over byte.
  data.push_back(99);  // a partial fourth frame is ignored
  kb->SetKeyboardCtrlMode(KeyboardCtrl::ModeLight);
  kb->SetLightModeData(data.data(), static_cast<int>(data.size()));
  kb->SetLightSpeed(7);
  EXPECT_EQ(kb->GetFrameCount(), 3);
  kb->SetRunTimer(1);
  dlg.SetMTimer(10);
  m_ws.PumpMessages();
  const int seen[] = {11, 21, 31, 11, 21};
  for (int want : seen) {
    EXPECT_EQ(kb->GetKeyBrightness(1), want);
    m_ws.AdvanceTime(10);
  }
  // The present rectangle runs from A's top-left corner (116, 116) to C's right edge (256) and
  // Space's bottom edge (206).
  EXPECT_EQ(m_ws.LastPresentRect(dlg.GetSafeHwnd()), CRect(116, 116, 256, 206)) << "the keys' bounding box, not the window";

  // Clearing the data drops the frame count to 0, and every key falls back to brightness 255.
  kb->SetLightModeData(nullptr, 0);
  EXPECT_EQ(kb->GetFrameCount(), 0);
  EXPECT_EQ(kb->GetKeyBrightness(0), 255) << "no data: full brightness";
}

// Eight bytes of 40 over four keys make two frames. Each case rebuilds the keys and the data
// first, so each act starts from a valid two-frame animation.
TEST_F(KeyboardCtrlTest, AnimationDataNeverOutlivesItsKeysOrItsMode) {
  const std::vector<uint8_t> data(8, 40);
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"mode changed and back", [&] {
         kb->SetKeyboardCtrlMode(KeyboardCtrl::ModeUserLight);
         kb->SetKeyboardCtrlMode(KeyboardCtrl::ModeLight);
       }},
      {"a key added", [&] { kb->AddKeyItem(L"Fn", L"Fn", 0xF0, CRect(160, 10, 200, 50), L""); }},
      {"keys cleared and added again", [&] {
         kb->ClearItem();
         for (const KeyDef& k : kKeys) kb->AddKeyItem(k.label, k.label, k.value, k.rect, L"");
       }},
  };
  for (const Case& k : cases) {
    kb->ClearItem();
    for (const KeyDef& key : kKeys) kb->AddKeyItem(key.label, key.label, key.value, key.rect, L"");
    kb->SetKeyboardCtrlMode(KeyboardCtrl::ModeLight);
    kb->SetLightModeData(data.data(), static_cast<int>(data.size()));
    ASSERT_EQ(kb->GetFrameCount(), 2);
    k.act();
    EXPECT_EQ(kb->GetFrameCount(), 0) << k.what;
    EXPECT_EQ(kb->GetKeyBrightness(3), 255) << k.what;
  }

  // Data before any key has no frame layout: it is dropped, not divided by zero.
  kb->ClearItem();
  kb->SetLightModeData(data.data(), static_cast<int>(data.size()));
  EXPECT_EQ(kb->GetFrameCount(), 0);
  kb->SetRunTimer(1);
  dlg.SetMTimer(10);
  m_ws.AdvanceTime(50);
  EXPECT_EQ(kb->GetFrameIndex(), 0);
}

// A press lands on Space, then the keys vanish before the release.
TEST_F(KeyboardCtrlTest, ClearingTheKeysInTheMiddleOfAClickForgetsHoverAndSelection) {
  const CPoint space = Centre(3);
  m_ws.MouseMove(space);
  m_ws.MouseButton(WM_LBUTTONDOWN, space, true);
  EXPECT_EQ(kb->GetHoverItem(), 3);
  EXPECT_EQ(kb->GetSelectItem(), 3);
  kb->ClearItem();
  // Clearing resets hover and selection to -1 at once. Otherwise they would still point at an
  // index that no longer exists.
  EXPECT_EQ(kb->GetHoverItem(), -1);
  EXPECT_EQ(kb->GetSelectItem(), -1);
  dlg.notes.clear();
  // The release that follows finds no key and reports kNone with value 0.
  m_ws.MouseButton(WM_LBUTTONDOWN, space, false);
  EXPECT_EQ(dlg.notes, (std::vector<Note>{{vela::NotifyClick, kNone, 0}}));
  // (140, 140) lay over A before the keys were cleared; now nothing is hovered.
  m_ws.MouseMove(At(140, 140));
  EXPECT_EQ(kb->GetHoverItem(), -1);
}

// SetAllSelectColor colours the selected key (A) and the checked key (C). B keeps its own colour
// and Space, neither selected nor checked, keeps the default.
TEST_F(KeyboardCtrlTest, ColourSettersReachTheRightKeys) {
  kb->SetKeyColor(0x05, 0x123456);
  kb->SetKeyCheck(0x06, true);
  kb->SetSelectItem(0);
  kb->SetAllSelectColor(0x0000FF);
  EXPECT_EQ(Colors(), (std::vector<COLORREF>{0x0000FF, 0x123456, 0x0000FF, KeyboardCtrl::kDefaultKeyColor}));
  // Clears the checks and the selection together.
  kb->ResetAllItemCheck();
  EXPECT_EQ(kb->GetSelectItem(), -1);
  EXPECT_EQ(kb->GetCheckItemCount(), 0);
  // With true every key turns white whatever the colour passed; with false every key takes the
  // colour passed.
  kb->SetLightModeColor(true, 0x00FF00);
  EXPECT_EQ(Colors(), std::vector<COLORREF>(4, 0xFFFFFF));
  kb->SetLightModeColor(false, 0x00FF00);
  EXPECT_EQ(Colors(), std::vector<COLORREF>(4, 0x00FF00));
  // A brightness of 255 leaves the colours as they were. The next call, with 120, changes every
  // key's colour.
  kb->SetMusicBrightness(255);
  EXPECT_EQ(Colors(), std::vector<COLORREF>(4, 0x00FF00)) << "the stored brightness again changes nothing";
  kb->SetMusicBrightness(120);
  EXPECT_EQ(Colors(), std::vector<COLORREF>(4, 0xFFFF00));
  // SetKeyDesc replaces both the label and the name of the key with value 0x2C.
  kb->SetKeyDesc(0x2C, L"Leertaste");
  EXPECT_EQ(kb->GetKeyItems()[3]->label, L"Leertaste");
  EXPECT_EQ(kb->GetKeyItems()[3]->name, L"Leertaste");
}

// A carries the key colour 0x0000FF, which reads back as 0xFFFF0000 because a COLORREF keeps red
// in its low byte. B is checked. ModeNone paints faces and no outline. ModeCustom outlines only
// the checked key. User light and music outline both keys. Mode 7 draws none of these pixels.
TEST_F(KeyboardCtrlTest, EachModeDrawsItsKeys) {
  // A's left edge (x 116) at its vertical middle carries the outline (2 pixels wide); the inside
  // of A near its top-left corner shows the key face of mode 100 (the window background is 0xFE000000).
  kb->SetKeyColor(0x04, 0x0000FF);
  kb->SetKeyCheck(0x05, true);
  struct Case {
    int mode;
    uint32_t outlineA, outlineB, faceA;
  };
  const uint32_t bg = 0xFE000000, cyan = 0xFF00FFFF, blue = 0xFF007ACC;
  const Case cases[] = {
      {KeyboardCtrl::ModeNone, bg, bg, blue},
      {KeyboardCtrl::ModeCustom, bg, cyan, bg},
      {KeyboardCtrl::ModeUserLight, 0xFFFF0000, 0xFFFFE100, bg},
      {KeyboardCtrl::ModeMusic, 0xFFFF0000, 0xFFFFE100, bg},
      {7, bg, bg, bg},
  };
  // Each mode change is followed by a pump, so the repaint reaches the buffer before the pixels
  // are read.
  for (const Case& k : cases) {
    kb->SetKeyboardCtrlMode(k.mode);
    m_ws.PumpMessages();
    EXPECT_EQ(Pixel(116, 136), k.outlineA) << "mode " << k.mode;
    EXPECT_EQ(Pixel(166, 136), k.outlineB) << "mode " << k.mode;
    EXPECT_EQ(Pixel(122, 122), k.faceA) << "mode " << k.mode;
  }
}

// In custom mode the selected key gets a three-pixel accent frame and a filled plate. A checked
// key gets only its cyan frame.
TEST_F(KeyboardCtrlTest, TheSelectedKeyStandsApartFromKeysThatCarryAFunction) {
  // A (116 - 156) selected, B (166 - 206) carries a function, C (216 - 256) both. Left edges at
  // the keys' vertical middle, insides below the middle.
  kb->SetKeyboardCtrlMode(KeyboardCtrl::ModeCustom);
  kb->SetKeyCheck(0x05, true);
  kb->SetKeyCheck(0x06, true);
  kb->SetSelectItem(0);
  m_ws.PumpMessages();
  const uint32_t bg = 0xFE000000, cyan = 0xFF00FFFF, accent = 0xFF10A8FD;
  EXPECT_EQ(Pixel(116, 136), accent) << "the selected key's frame";
  EXPECT_EQ(Pixel(118, 136), accent) << "three pixels wide";
  const uint32_t plate = Pixel(136, 150);
  EXPECT_NE(plate, bg) << "the selected key sits on a plate";
  // The plate's blue byte is greater than its red byte.
  EXPECT_GT(plate & 0xFF, plate >> 16 & 0xFF) << "of the accent's blue";
  EXPECT_EQ(Pixel(166, 136), cyan);
  EXPECT_EQ(Pixel(186, 150), bg) << "a key with a function has only its frame";
  // Moving the selection to C repaints both A and C.
  kb->SetSelectItem(2);
  m_ws.PumpMessages();
  EXPECT_EQ(Pixel(216, 136), cyan) << "selected and carrying a function: its cyan frame stays";
  EXPECT_EQ(Pixel(236, 150), plate);
  EXPECT_EQ(Pixel(116, 136), bg) << "A is plain again";
}

// Three frames of brightness 200 run for 50 ms. Then the timer stops and the mode changes, so the
// hover outline has to be drawn over what the animation left.
TEST_F(KeyboardCtrlTest, HoverOutlineFollowsThePointerAlsoAfterAPreviewRan) {
  const std::vector<uint8_t> data(4 * 3, 200);
  kb->SetKeyboardCtrlMode(KeyboardCtrl::ModeLight);
  kb->SetLightModeData(data.data(), static_cast<int>(data.size()));
  kb->SetRunTimer(1);
  dlg.SetMTimer(10);
  m_ws.AdvanceTime(50);
  kb->SetRunTimer(0);
  kb->SetKeyboardCtrlMode(KeyboardCtrl::ModeCustom);
  m_ws.MouseMove(Centre(0));
  // A's left edge at its vertical middle now shows the cyan hover outline.
  EXPECT_EQ(Pixel(116, 136), 0xFF00FFFFu);
  m_ws.MouseMove(Centre(1));
  // Moving to B clears A's outline and draws B's.
  EXPECT_EQ(Pixel(116, 136), 0xFE000000u);
  EXPECT_EQ(Pixel(166, 136), 0xFF00FFFFu);
}

// An 8 x 8 red PNG is written into a scratch skin folder, and two keys point to it: one with a
// label and one with an empty label.
TEST_F(KeyboardCtrlTest, PlainKeysPlaceTheirIconBelowTheLabelOrInTheMiddle) {
  const std::filesystem::path skins = ScratchFolder();
  vela::Manager::SetSkinFolder(Wide(skins));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::filesystem::create_directories(skins / "icon");
  ASSERT_EQ(cairo_surface_write_to_png(s, (skins / "icon" / "red.png").c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
  // The four default keys are cleared, so only the two icon keys are laid out.
  kb->ClearItem();
  // In the window: the labelled key at (116, 116) - (166, 166), the icon-only one beside it.
  kb->AddKeyItem(L"Mute", L"Mute", 0xE2, CRect(10, 10, 60, 60), L"icon/red.png");
  kb->AddKeyItem(L"", L"Media", 0xE3, CRect(70, 10, 120, 60), L"icon/red.png");
  m_ws.PumpMessages();
  const uint32_t red = 0xFFFF0000;
  // The labelled key spans x 116 - 166, so its centre is x 141. The icon's top is at 166 - 20 =
  // 146, and y 150 lies 4 pixels into the icon.
  EXPECT_EQ(Pixel(141, 166 - 20 + 4), red) << "8 x 8, centred, its top 20 pixels above the bottom";
  // y 144 is 2 pixels above the icon's top.
  EXPECT_NE(Pixel(141, 166 - 20 - 2), red);
  // The icon-only key spans (176, 116) - (226, 166), with its centre at (201, 141). The centred 8
  // x 8 icon covers y 137 - 145, so y 146 is below it.
  EXPECT_EQ(Pixel(201, 141), red) << "alone, the icon sits in the middle";
  EXPECT_NE(Pixel(201, 146), red);
}

// Before a picture size is set, the picture sits 6 pixels in.
TEST_F(KeyboardCtrlTest, PictureIsCentredOnceItsSizeIsKnown) {
  EXPECT_EQ(kb->GetPictureOffset(), CPoint(6, 6));
  kb->SetWidthAndHeight(300, 150);
  // With a 300 x 150 picture in a 400 x 200 control, x is centred at (400 - 300) / 2 = 50, while y
  // becomes 0.
  EXPECT_EQ(kb->GetPictureOffset(), CPoint(50, 0));
  kb->SetRect(CRect(100, 100, 600, 300));
  // The control is now 500 wide, so (500 - 300) / 2 = 100.
  EXPECT_EQ(kb->GetPictureOffset(), CPoint(100, 0));
  // A's picture rectangle (10, 10) - (50, 50) plus the control's origin (100, 100) and the offset
  // (100, 0) gives (210, 110) - (250, 150).
  EXPECT_EQ(kb->GetKeyScreenRect(*kb->GetKeyItems()[0]), CRect(210, 110, 250, 150));
}

// Tips need a skin folder, so a scratch one is set.
TEST_F(KeyboardCtrlTest, TipFollowsTheHoveredKey) {
  const std::filesystem::path skins = ScratchFolder();
  vela::Manager::SetSkinFolder(Wide(skins));
  m_ws.MouseMove(Centre(0));
  EXPECT_EQ(kb->GetTipsWindow(), nullptr) << "tips are off by default";
  kb->EnableKBTips(true);
  kb->SetTipKey(0x05, L"Macro", L"Copy");
  // The tip's title is the hovered key's label B.
  m_ws.MouseMove(Centre(1));
  vela::CKeyboardTips* tips = kb->GetTipsWindow();
  ASSERT_NE(tips, nullptr);
  EXPECT_TRUE(tips->IsWindowVisible());
  EXPECT_EQ(tips->GetTitle(), L"B");
  // Bottom centre on the middle of B's top edge (166 + 20, 116).
  const CPoint anchor = dlg.ClientToScreen(CPoint{186, 116});
  // The tip window is 190 by 100 pixels, with its bottom centre on the anchor.
  EXPECT_EQ(tips->GetWindowRect(), CRect(anchor.x - 95, anchor.y - 100, anchor.x + 95, anchor.y));
  EXPECT_NE(m_ws.GetActiveWindow(), tips->GetSafeHwnd()) << "the tip never takes the activation";
  // The pointer goes through the tip to the keyboard beneath.
  m_ws.MouseMove(CPoint{anchor.x, anchor.y - 10});
  EXPECT_EQ(kb->GetHoverItem(), -1);
  EXPECT_FALSE(tips->IsWindowVisible());
  m_ws.MouseMove(At(600, 400));
  EXPECT_FALSE(tips->IsWindowVisible());
  kb->ResetTipKey();
  // ResetTipKey empties the tip title stored on B.
  EXPECT_TRUE(kb->GetKeyItems()[1]->tipTitle.empty());

  // The tip's own timer and a lost focus hide it too.
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  // Both ways of hiding the tip are tried after C is hovered. C has no tip set, but it still shows
  // the tip.
  const Case hides[] = {
      {"timer", [&] {
         tips->SetTimer(vela::CKeyboardTips::kHideTimer, 100);
         m_ws.AdvanceTime(100);
       }},
      {"focus lost", [&] { tips->SendMessageW(WM_KILLFOCUS, 0, 0); }},
  };
  for (const Case& k : hides) {
    m_ws.MouseMove(Centre(2));
    ASSERT_TRUE(tips->IsWindowVisible()) << k.what;
    k.act();
    EXPECT_FALSE(tips->IsWindowVisible()) << k.what;
    // Moving off the keys ends the hover, so the next case's move onto C shows the tip again.
    m_ws.MouseMove(At(600, 400));
  }
}

// The tip is made directly on the dialog's window and paint manager, without a keyboard control.
TEST_F(KeyboardCtrlTest, TipDrawsItsThreeLinesOnlyWithATitle) {
  const std::filesystem::path skins = ScratchFolder();
  vela::Manager::SetSkinFolder(Wide(skins));
  vela::CKeyboardTips tips;
  ASSERT_TRUE(tips.Create(dlg.GetSafeHwnd(), &dlg.GetPaintManager()));
  // White ink in a line's box: the title's box (y 8 - 28) is grey 0xC8C8C8, the others white.
  auto brightest = [](vela::Canvas& c, int top, int bottom) {
    uint32_t most = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 10; x < c.Width() - 10; ++x) most = std::max(most, c.PixelAt(x, y) & 0xFF);
    return most;
  };
  tips.SetBalloonMsg(L"Esc", L"Keyboard", L"Escape", {400, 300});
  auto shown = tips.Render();
  EXPECT_EQ(brightest(*shown, 8, 28), 0xC8u);
  EXPECT_EQ(brightest(*shown, 35, 55), 0xFFu);
  EXPECT_EQ(brightest(*shown, 63, 83), 0xFFu);
  tips.SetBalloonMsg(L"", L"Keyboard", L"Escape", {400, 300});
  auto empty = tips.Render();
  // With an empty title, the two rows that held the other lines stay free of ink.
  EXPECT_EQ(brightest(*empty, 35, 83), 0u) << "no title: no text at all";
}

}  // namespace
}  // namespace kl::test
