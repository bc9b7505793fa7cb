// Value controls: scroll bar geometry and dragging, the scrolling panel, the slider, the
// progress bar, the colour wheel and the spin box; and the divisions that must not happen.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/TestSupport.h"
#include "tests/velaui/ControlsFixture.h"
#include "tests/velaui/SkinFiles.h"
#include "velaui/controls/CColorPalette.h"
#include "velaui/controls/CColorSelect.h"
#include "velaui/controls/CScrollHorizontal.h"
#include "velaui/controls/CScrollVertical.h"
#include "velaui/controls/CirclePalette.h"
#include "velaui/controls/MPalette.h"
#include "velaui/controls/MPanel.h"
#include "velaui/controls/MProgress.h"
#include "velaui/controls/MSlider.h"
#include "velaui/controls/MSpinButton.h"
#include "velaui/core/ControlFactory.h"
#include "velaui/core/Notify.h"

namespace kl::test {
namespace {

using namespace vela;

// The suite adds nothing to ControlsTest; each test places controls on its dialog dlg with Add,
// drives the pointer and keys with its helpers, and reads the recorded notes with Take (a bare
// Take() discards them).
class SlidersTest : public ControlsTest {};

// The rows show a page of 0 becoming the larger of the track length and a tenth of the range, and
// a thumb of track * page / range grown to a minimum (100 px, less on a short track) but never
// longer than the track; a range that fits in one page hides the bar.
TEST_F(SlidersTest, ScrollThumbFollowsRangeAndPage) {
  struct Case {
    int height, range, page;
    int wantPage, wantThumb, shown;
  };
  const Case cases[] = {
      {300, 1000, 0, 300, 100, 1},    // 300 * 300 / 1000 = 90, grown to 100
      {300, 5000, 0, 500, 100, 1},    // long content: a tenth of the range
      {300, 600, 450, 450, 225, 1},   // long enough already
      {120, 1000, 0, 120, 70, 1},     // short track: track - 50
      {300, 1000, 1000, 1000, 300, 0},  // everything in view: hidden
      {8, 1000, 0, 100, 8, 1},        // a track no longer than its thumb
      {300, 0, 0, 300, 300, 0},       // no range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " px, range " << c.range << ", page " << c.page);
    // With no parent the bar is checked on geometry alone; the height of its 7 px wide rectangle
    // is the track it scrolls along.
    CScrollVertical bar(nullptr, 1, CRect(0, 0, 7, c.height), 1, 1);
    bar.SetScrollInfo(c.range, 0, c.page, 0);
    EXPECT_EQ(bar.GetPage(), c.wantPage);
    EXPECT_EQ(bar.GetThumbLength(), c.wantThumb);
    EXPECT_EQ(bar.IsShown(), c.shown != 0);
    // Moving to the final position must put the thumb flush with the track's end, whatever the
    // thumb's length.
    bar.SetScrollFinalPos();
    EXPECT_EQ(bar.GetThumbRect().bottom, c.height);
    // The free pixels are the distance the thumb can travel; in the first row that is 300 - 100 =
    // 200.
    const int free = bar.GetTrackLength() - bar.GetThumbLength();
    // A move of 1000 px up is cut to the free distance, so it reports -200 in the first row and 0
    // when the thumb fills the track.
    EXPECT_EQ(bar.MoveRange(-1000), -free);
    // When the thumb cannot move (hidden bar, no range) the position is not compared.
    if (free > 0) {
      EXPECT_EQ(bar.GetScrollCurrentPos(), 0);
    }
  }
}

TEST_F(SlidersTest, DraggingTheThumbReportsPositionsAndATrackPressJumpsAPage) {
  // The bar runs along x 100..107 and y 0..300; with range 1000 and page 0 it matches the first
  // row above: page 300, a 100 px thumb at 0..100 and 200 free pixels.
  auto* bar = Add(new CScrollVertical(&dlg, 5, CRect(100, 0, 107, 300), 1, 1));
  bar->SetScrollInfo(1000, 0, 0, 10);
  Press(103, 50);  // on the thumb (0 .. 100)
  EXPECT_EQ(bar->GetState(), SCROLL_DRAGGING);
  // Thumb travel is scaled to the range over the free pixels: 100 / 200 * 1000 = 500.
  Move(103, 150);  // 100 of the 200 free pixels
  Move(103, 500);  // past the end: stops there
  // The release adds no note of its own; each move sends one scroll note with the new position as
  // its first parameter.
  Release(103, 500);
  EXPECT_EQ(bar->GetState(), SCROLL_NORMAL);
  EXPECT_EQ(Take(), (std::vector<Note>{{5, NotifyScroll, 500, 0}, {5, NotifyScroll, 1000, 0}}));
  // After the drag the thumb sits at 200..300, so y 20 is above it; 90 of the 200 free pixels is
  // 450 of the range, leaving 1000 - 450 = 550 and the thumb top at 200 - 90 = 110.
  Click(103, 20);  // above the thumb: one page (300 * 300 / 1000 = 90 px) up
  EXPECT_EQ(bar->GetThumbRect().top, 110);
  EXPECT_EQ(Take(), (std::vector<Note>{{5, NotifyScroll, 550, 0}}));
}

TEST_F(SlidersTest, HiddenBarIgnoresTheMouse) {
  // A range of 200 under a page of 300 fits in view, so the bar is hidden, as in the fifth row of
  // the first test, and neither a click nor a move starts a drag or sends a note.
  auto* bar = Add(new CScrollHorizontal(&dlg, 6, CRect(0, 100, 300, 107), 1, 1));
  bar->SetScrollInfo(200, 0, 300, 10);
  Click(50, 103);
  Move(150, 103);
  EXPECT_EQ(bar->GetState(), SCROLL_NORMAL);
  EXPECT_TRUE(Take().empty());
}

TEST_F(SlidersTest, PanelShiftsItsChildrenByTheScrollOffset) {
  // The panel is 200 x 100; the child at y 150..180 makes the content 180 high, so only the
  // vertical bar is needed, since the child's right edge of 110 fits the 200 px width.
  auto* panel = Add(new MPanel(&dlg, 40, CRect(0, 0, 200, 100), 1));
  std::vector<std::string> log;
  auto* child = new RecordingControl(panel, 41, CRect(10, 150, 110, 180), &log);
  panel->AddControl(child);
  EXPECT_EQ(panel->GetVirtualHeight(), 180);
  EXPECT_EQ(panel->GetScrollVertical()->IsVisible(), 1);
  EXPECT_EQ(panel->GetScrollHorizontal()->IsVisible(), 0);
  // Each -120 wheel step scrolls down; fifty of them must stop at 180 - 100 = 80 rather than run
  // past the content.
  for (int i = 0; i < 50; ++i) m_ws.Wheel(Screen(50, 50), -120);  // all the way down
  EXPECT_EQ(panel->GetVOffset(), 80);
  // The child's content rows 150 .. 180 are on screen at 70 .. 100.
  auto canvas = dlg.GetPaintManager().RenderToCanvas();
  // The child's colour shows at screen row 80 (content row 160) but not at row 60, which is above
  // its on-screen top of 70.
  EXPECT_EQ(canvas->PixelAt(50, 80), 0xFF336699u);
  EXPECT_NE(canvas->PixelAt(50, 60), 0xFF336699u);
  // A press there reaches it with its content coordinates; its repaint lands on screen.
  Press(50, 80);
  // The press at screen y 80 must arrive at the child, which logs it as "41 down".
  Release(50, 80);
  EXPECT_NE(std::find(log.begin(), log.end(), "41 down"), log.end());
  // The child asks for its repaint in content coordinates; the area presented must be its
  // on-screen rows 70..100, that is 150..180 less the offset of 80.
  child->UpdateControl(0, 0);
  m_ws.PumpMessages();
  const CRect dirty = m_ws.LastPresentRect(dlg.GetSafeHwnd());
  EXPECT_EQ(dirty.top, 70);
  EXPECT_EQ(dirty.bottom, 100);
  // One large upward wheel event is clamped at the top, offset 0.
  m_ws.Wheel(Screen(50, 50), 120 * 50);
  EXPECT_EQ(panel->GetVOffset(), 0);
}

TEST_F(SlidersTest, SliderKeepsItsValueInRange) {
  // The 291 px slider with its 36 px thumb leaves 255 px of travel, one pixel per value for the
  // range 0..255.
  auto* slider = Add(new MSlider(&dlg, 7, CRect(0, 0, 291, 40), 1, 1));
  slider->SetMaxProgress(255);
  // SetProgress returns the value it kept: 300 is clamped to 255, and -1 also yields 255 rather
  // than 0.
  EXPECT_EQ(slider->SetProgress(300), 255);
  EXPECT_EQ(slider->SetProgress(-1), 255);
  EXPECT_EQ(slider->SetProgress(0), 0);
  // At 0 the thumb starts at the left edge; at 255 it ends at the right edge, 255 + 36 = 291.
  EXPECT_EQ(slider->GetThumbRect().left, 0);
  slider->SetProgress(255);
  EXPECT_EQ(slider->GetThumbRect().right, 291);
  EXPECT_TRUE(Take().empty()) << "setting the value is not the user moving it";
}

TEST_F(SlidersTest, PressOnTheTrackJumpsAndDrags) {
  auto* slider = Add(new MSlider(&dlg, 7, CRect(0, 0, 291, 40), 1, 1));  // 255 px of room for 0 .. 255
  slider->SetMaxProgress(255);
  // A press away from the thumb moves the value straight to the pointer's x, 128, since one pixel
  // is one value here, and the press then goes on as a drag.
  Press(128, 10);  // far from the thumb at 0 .. 36
  EXPECT_EQ(slider->GetProgress(), 128);
  EXPECT_EQ(slider->GetState(), 2) << "the thumb landed under the pointer";
  // The drag keeps the same mapping, so x 200 gives 200.
  Move(200, 10);
  Release(200, 10);
  EXPECT_EQ(slider->GetProgress(), 200);
  // The jump and the drag step each send a scroll note carrying the value; the release adds a
  // click note.
  EXPECT_EQ(Take(), (std::vector<Note>{{7, NotifyScroll, 128, 0}, {7, NotifyScroll, 200, 0}, {7, NotifyClick, 0, 0}}));
  m_ws.Wheel(Screen(100, 10), -120);
  EXPECT_EQ(slider->GetProgress(), 200) << "the wheel does nothing";
}

TEST_F(SlidersTest, SliderWithoutARangeStaysPut) {
  // With a maximum of 0 and a rectangle exactly as wide as the 36 px thumb, there is neither a
  // range to map to nor any travel to map from; clicks and drags must leave the value and the
  // thumb at 0.
  auto* slider = Add(new MSlider(&dlg, 7, CRect(0, 0, 36, 40), 1, 1));  // no room either
  slider->SetMaxProgress(0);
  Click(20, 10);
  Press(10, 10);
  Move(30, 10);
  Release(30, 10);
  EXPECT_EQ(slider->GetProgress(), 0);
  EXPECT_EQ(slider->GetThumbRect().left, 0);
  // Painting runs once in this state too; the test only requires it to finish.
  dlg.GetPaintManager().RenderToCanvas();
}

TEST_F(SlidersTest, ProgressClampsAndRunsRound) {
  // The bar's maximum is 100 unless set, so 150 is clamped to 100 and -5 leaves the value there.
  auto* bar = Add(new MProgress(&dlg, 8, CRect(0, 0, 200, 20), 1, 1));
  EXPECT_EQ(bar->SetProgress(150), 100);
  EXPECT_EQ(bar->SetProgress(-5), 100);
  // After SetRun(1, 98) the value advances on timer ticks; the expectations trace 98 to 99 after
  // three ticks and to 0 after three more, wrapping at the maximum.
  bar->SetRun(1, 98);
  for (int tick = 0; tick < 3; ++tick) bar->OnTimer();
  EXPECT_EQ(bar->GetProgress(), 99);
  for (int tick = 0; tick < 3; ++tick) bar->OnTimer();
  EXPECT_EQ(bar->GetProgress(), 0) << "wraps at the maximum";
  // With the maximum at 0 the timer keeps ticking and the text is drawn; the value must stay 0 and
  // the paint must finish.
  bar->SetMaxProgress(0);
  for (int tick = 0; tick < 6; ++tick) bar->OnTimer();
  bar->EnableShowText(1);
  auto canvas = dlg.GetPaintManager().RenderToCanvas();  // a maximum of 0 draws an empty bar
  EXPECT_EQ(bar->GetProgress(), 0);
}

TEST_F(SlidersTest, ColourWheelReadsTheWindowsOwnPicture) {
  // Under the wheel: a known colour, drawn by the window like the wheel picture would be.
  auto* under = new RecordingControl(&dlg, 9, CRect(0, 0, 200, 200), nullptr);
  dlg.GetPaintManager().AddControl(under, 0);
  under->fill = 0xFF336699;
  auto* wheel = Add(new CirclePalette(&dlg, 10, CRect(0, 0, 200, 200), 1, 1));
  // Pumping lets the window paint once before the click, so the picture the wheel samples already
  // holds the fill underneath.
  m_ws.PumpMessages();
  // The wheel's centre is (100, 100); a click 60 px to its right samples the fill and centres the
  // 10 x 10 thumb on the point, 155..165 by 95..105.
  Click(160, 100);  // 60 px from the centre
  EXPECT_EQ(wheel->GetSelectColor(), MakeColorRef(0x33, 0x66, 0x99));
  EXPECT_EQ(wheel->GetThumbRect(), CRect(155, 95, 165, 105));
  // The colour note carries the colour in its second parameter, cast to LPARAM.
  EXPECT_EQ(Take(), (std::vector<Note>{{10, NotifyColor, 0, static_cast<LPARAM>(MakeColorRef(0x33, 0x66, 0x99))}}));
  // At 70 px the point is beyond the wheel's reach: the thumb stays put and no note is sent.
  Click(170, 100);  // 70 px: out of reach
  EXPECT_EQ(wheel->GetThumbRect(), CRect(155, 95, 165, 105));
  EXPECT_TRUE(Take().empty());
}

TEST_F(SlidersTest, SpinBoxStepsWrapAndDigitsAppend) {
  // The spin box's up and down buttons load their pictures from the skin folder, so a scratch
  // folder holding two plain 72 x 14 strips is made current before the box is built.
  const auto skins = ScratchFolder();
  Manager::SetSkinFolder(Wide(skins));
  WriteStrip(skins / "img_spin_up.png", 72, 14, {0xFF808080});
  WriteStrip(skins / "img_spin_down.png", 72, 14, {0xFF808080});
  auto* spin = Add(new MSpinButton(&dlg, 12, CRect(0, 0, 100, 30), 1, 1));
  spin->SetRange(1, 100);
  // At the maximum 100, a click on the up button's centre wraps to the minimum 1 and reports it in
  // a spin note.
  spin->SetCurValue(100);
  Click(spin->GetControl(MSpinButton::kUpId)->GetRect().CenterPoint().x, spin->GetControl(MSpinButton::kUpId)->GetRect().CenterPoint().y);
  EXPECT_EQ(spin->GetCurValue(), 1);
  EXPECT_EQ(Take(), (std::vector<Note>{{12, NotifySpin, 1, 0}}));

  // Without focus the down key is ignored; once the box has focus, down from the minimum 1 wraps
  // to the maximum 100.
  dlg.SetFocusControl(nullptr);
  Tap(VK_DOWN);
  EXPECT_EQ(spin->GetCurValue(), 1) << "keys need the focus";
  dlg.SetFocusControl(spin);
  Tap(VK_DOWN);
  EXPECT_EQ(spin->GetCurValue(), 100);
  // The wrap's note is discarded so each case below counts only its own.
  Take();

  struct Case {
    int min, max, start;
    std::vector<UINT> keys;
    std::vector<int> values;
  };
  // In 1..100 the digits build 4 and 45, and 456, above the maximum, wraps to the minimum 1; in
  // 0..999 a fourth digit starts a new number, 7; backspace drops the last digit (45, 4, 0), and
  // the numeric-pad 3 (0x60 + 3) types a 3.
  const Case cases[] = {
      {1, 100, 0, {'4', '5', '6'}, {4, 45, 1}},
      {0, 999, 0, {'4', '5', '6', '7'}, {4, 45, 456, 7}},
      {0, 999, 45, {VK_BACK, VK_BACK, 0x60 + 3}, {4, 0, 3}},
  };
  for (const Case& c : cases) {
    spin->SetRange(c.min, c.max);
    spin->SetCurValue(c.start);
    for (size_t i = 0; i < c.keys.size(); ++i) {
      Tap(c.keys[i]);
      EXPECT_EQ(spin->GetCurValue(), c.values[i]) << "key " << i << " of range " << c.min << ".." << c.max;
    }
    // Each key, digit or backspace, sends exactly one note.
    EXPECT_EQ(Take().size(), c.keys.size());
  }
  // Ten typed digits do not fit an int: the number saturates, lies beyond the range and wraps.
  spin->SetRange(0, 999);
  // With the digit limit at 12 a tenth digit is taken; the int it saturates to, 2147483647, is
  // above the maximum 999, so the value wraps to the minimum 0.
  spin->SetDigitLimit(12);
  spin->SetCurValue(999999999);
  Tap('9');
  EXPECT_EQ(spin->GetCurValue(), 0);
}


TEST_F(SlidersTest, PanelMakesItsChildrenByName) {
  auto* panel = Add(new MPanel(&dlg, 40, CRect(0, 0, 200, 100), 1));
  // CreateControl builds a control from a class name, id, rectangle and text and puts it in the
  // panel, where GetControl finds it by id and it reports the dialog's paint manager as its own.
  MControl* button = panel->CreateControl(L"MButton", 41, CRect(10, 10, 90, 40), L"OK", 1, 1);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(panel->GetControl(41), button);
  EXPECT_EQ(button->GetManager(), &dlg.GetPaintManager());
  EXPECT_NE(panel->CreateControl(L"DListBox", 42, CRect(0, 120, 100, 300), nullptr, 1, 1), nullptr) << "a panel-only class";
  EXPECT_EQ(panel->GetVirtualHeight(), 300) << "the content grew with it";
  EXPECT_EQ(panel->CreateControl(L"CComboBoxList", 43, CRect(), nullptr, 1, 1), nullptr) << "not made in panels";
  EXPECT_EQ(panel->CreateControl(L"NoSuchControl", 44, CRect(), nullptr, 1, 1), nullptr);
  // The button spans 10..90 by 10..40 and the panel is not scrolled, so (50, 25) lands on it: a
  // press note and then a click note from id 41.
  Click(50, 25);
  EXPECT_EQ(Take(), (std::vector<Note>{{41, NotifyPress, 0, 0}, {41, NotifyClick, 0, 0}}));
}

// Hue is in degrees, saturation and value run from 0 to 1, as the rows give them.
TEST_F(SlidersTest, HsvConversionsRoundTrip) {
  struct Case {
    COLORREF color;
    double hue, saturation, value;
  };
  // White and black have no hue and come out at hue 0; for (128, 64, 0) the largest channel gives
  // value 128 / 255, the zero blue gives saturation 1, and green at half of red puts the hue at 30
  // degrees.
  const Case cases[] = {
      {MakeColorRef(255, 0, 0), 0, 1, 1},     {MakeColorRef(0, 255, 0), 120, 1, 1}, {MakeColorRef(0, 0, 255), 240, 1, 1},
      {MakeColorRef(255, 255, 255), 0, 0, 1}, {MakeColorRef(0, 0, 0), 0, 0, 0},     {MakeColorRef(128, 64, 0), 30, 1, 128 / 255.0},
  };
  for (const Case& c : cases) {
    // The outputs start at -1 so a conversion that left one unset would fail.
    double h = -1, s = -1, v = -1;
    ColorRefToHsv(c.color, h, s, v);
    EXPECT_NEAR(h, c.hue, 0.5);
    EXPECT_NEAR(s, c.saturation, 0.01);
    EXPECT_NEAR(v, c.value, 0.01);
    // Converting back must give exactly the starting colour, not a neighbour.
    EXPECT_EQ(HsvToColorRef(h, s, v), c.color);
  }
}

TEST_F(SlidersTest, PaletteFieldAndHueBarPickColours) {
  auto* palette = Add(new MPalette(&dlg, 50, CRect(0, 0, 101, 122), 1, 1));  // a 101 x 100 field, the bar at 108 .. 122
  // Setting the colour from code sends nothing; its hue of 240 stays in use for the field.
  palette->SetSelectColor(MakeColorRef(0, 0, 255));  // blue: hue 240
  EXPECT_TRUE(Take().empty());
  // Across the field x gives saturation and y brightness: (100, 0) is both at full under hue 240,
  // blue; (0, 99) is brightness 0, black, reported as colour 0.
  Click(100, 0);  // full saturation and brightness
  Click(0, 99);   // black
  const COLORREF blue = MakeColorRef(0, 0, 255);
  EXPECT_EQ(Take(), (std::vector<Note>{{50, NotifyColor, 0, static_cast<LPARAM>(blue)}, {50, NotifyColor, 0, 0}}));
  Click(100, 0);
  // y 115 falls on the hue bar at 108..122 and picks hue 0, applied to the full saturation and
  // brightness of the last field click.
  Click(0, 115);  // hue 0 on the bar: red at the picked saturation and brightness
  EXPECT_EQ(palette->GetSelectColor(), MakeColorRef(255, 0, 0));
}

TEST_F(SlidersTest, ColourPickerKeepsItsPartsTogether) {
  auto* picker = Add(new CColorPalette(&dlg, 60, CRect(0, 0, 500, 240), 1, 1));
  // The picker's palette and spin boxes are children fetched by their fixed ids.
  auto* palette = static_cast<MPalette*>(picker->GetControl(CColorPalette::kPaletteId));
  auto* red = static_cast<MSpinButton*>(picker->GetControl(CColorPalette::kRedId));
  auto* green = static_cast<MSpinButton*>(picker->GetControl(CColorPalette::kGreenId));
  ASSERT_NE(palette, nullptr);
  ASSERT_NE(red, nullptr);
  // Setting the colour from code pushes it into every part (red 10, green 20 and the palette)
  // without a note.
  picker->SetSelectColor(MakeColorRef(10, 20, 30));
  EXPECT_EQ(red->GetCurValue(), 10);
  EXPECT_EQ(green->GetCurValue(), 20);
  EXPECT_EQ(palette->GetSelectColor(), MakeColorRef(10, 20, 30));
  EXPECT_TRUE(Take().empty());
  // Typing into the green box recolours the palette and tells the parent.
  dlg.SetFocusControl(green);
  Tap('0');  // 20 -> 200
  EXPECT_EQ(palette->GetSelectColor(), MakeColorRef(10, 200, 30));
  // The change is reported by the picker itself, id 60, not by the green box.
  EXPECT_EQ(Take(), (std::vector<Note>{{60, NotifyColor, 0, static_cast<LPARAM>(MakeColorRef(10, 200, 30))}}));
  // A preset swatch does the same for every part.
  const CRect preset = picker->GetControl(CColorPalette::kFirstPresetId)->GetRect();
  // The first preset swatch is red: a click sets the red box to 255 and the palette to (255, 0,
  // 0).
  Click(preset.CenterPoint().x, preset.CenterPoint().y);
  EXPECT_EQ(red->GetCurValue(), 255);
  EXPECT_EQ(palette->GetSelectColor(), MakeColorRef(255, 0, 0));
}

TEST_F(SlidersTest, SwatchRowSelectsByClickAndByColour) {
  auto* row = Add(new CColorSelect(&dlg, 70, CRect(0, 0, 300, 30), 1, 1));
  // The swatches are children numbered from kFirstSwatchId, one per colour in order.
  row->SetColors({MakeColorRef(255, 0, 0), MakeColorRef(0, 255, 0), MakeColorRef(0, 0, 255)});
  // Clicking the second swatch selects index 1 and sends its green in a colour note.
  Click(row->GetControl(CColorSelect::kFirstSwatchId + 1)->GetRect().CenterPoint().x, 15);
  EXPECT_EQ(row->GetColorIndex(), 1);
  EXPECT_EQ(Take(), (std::vector<Note>{{70, NotifyColor, 0, static_cast<LPARAM>(MakeColorRef(0, 255, 0))}}));
  // Selecting by colour finds the matching swatch; a colour with no swatch leaves no index (-1)
  // but is still kept as the selected colour.
  row->SetSelectColor(MakeColorRef(0, 0, 255));
  EXPECT_EQ(row->GetColorIndex(), 2);
  row->SetSelectColor(MakeColorRef(1, 2, 3));
  EXPECT_EQ(row->GetColorIndex(), -1);
  EXPECT_EQ(row->GetSelectColor(), MakeColorRef(1, 2, 3));
  // Index 3 is past the three swatches, and SetColorIndex returns 0.
  EXPECT_EQ(row->SetColorIndex(3), 0);
}

}  // namespace
}  // namespace kl::test
