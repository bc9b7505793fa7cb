// The overlay message with its progress bar, and the key tip window: what they draw and when the
// tip goes away.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/velaui/HeadlessFixture.h"
#include "velaui/core/CKeyboardTips.h"
#include "velaui/core/MDialog.h"

namespace kl::test {
namespace {

// Channels within 2 of each other (blending rounds).
::testing::AssertionResult Near(ARGB got, ARGB want) {
  // All four bytes are compared, alpha included. Any byte more than 2 away fails with both values
  // shown in hex.
  for (int shift : {0, 8, 16, 24})
    if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 2)
      return ::testing::AssertionFailure() << std::hex << "0x" << got << " is not near 0x" << want;
  return ::testing::AssertionSuccess();
}

class OverlayAndTipTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The dialog is created visible at 400 by 300. The pump handles the messages of its creation
    // before any test draws.
    ASSERT_NE(dlg.Create(0, L"Overlay", vela::WS_VISIBLE, 0, CRect(0, 0, 400, 300)), 0u);
    m_ws.PumpMessages();
  }
  void TearDown() override {
    // The dialog window is destroyed before the base fixture's TearDown runs.
    dlg.DestroyWindow();
    HeadlessTest::TearDown();
  }
  vela::MDialog dlg;
};

TEST_F(OverlayAndTipTest, OverlayIsALightBoxWithAYellowProgressBar) {
  vela::PaintManager& pm = dlg.GetPaintManager();
  const CRect box(50, 100, 350, 160);
  pm.SetMessage(L"Saved", box, vela::MSG_INFO);
  m_ws.PumpMessages();
  EXPECT_TRUE(Near(pm.GetPaintedPixel(CPoint(box.left, box.top)), 0xFFE6E6E6)) << "the two-pixel frame";
  EXPECT_TRUE(Near(pm.GetPaintedPixel(CPoint(box.right - 3, box.bottom - 3)), 0xFFFEFEFE)) << "the inside";

  pm.SetProgress(50, L"Uploading", box);
  m_ws.AdvanceTime(1000);  // the bar moves up in steps of 2
  // After 1000 ms the shown progress has caught up with the 50 asked for.
  EXPECT_EQ(pm.GetShownProgress(), 50);
  // In the 300-wide box, 50 + 10 + 50 * 280 / 100 = 200, the x where the bar stops at 50 percent.
  const int barEnd = box.left + 10 + 50 * (box.Width() - 20) / 100;
  EXPECT_TRUE(Near(pm.GetPaintedPixel(CPoint(box.left + 12, box.bottom - 15)), 0xFFFFE100)) << "the bar";
  // At x = 205 the row just above the track, bottom - 16, is inside colour. The same x one row
  // lower, bottom - 15, is the grey track.
  EXPECT_TRUE(Near(pm.GetPaintedPixel(CPoint(barEnd + 5, box.bottom - 16)), 0xFFFEFEFE)) << "beyond the bar";
  EXPECT_FALSE(Near(pm.GetPaintedPixel(CPoint(barEnd + 5, box.bottom - 15)), 0xFFFEFEFE)) << "the grey track goes on";
}

TEST_F(OverlayAndTipTest, KeyTipDrawsItsLinesOnlyWithATitleAndHidesOnTimerOrFocusLoss) {
  vela::CKeyboardTips tips;
  ASSERT_TRUE(tips.Create(dlg.GetSafeHwnd(), &dlg.GetPaintManager()));
  // Pixels in a band of rows that differ from the bare background.
  tips.SetBalloonMsg(L"", L"", L"", {200, 200});
  // This is the render with every text empty, which inked compares each pixel against.
  const auto bare = tips.Render();
  auto inked = [&](int top, int bottom) {
    auto canvas = tips.Render();
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < canvas->Width(); ++x)
        if (canvas->PixelAt(x, y) != bare->PixelAt(x, y)) ++count;
    return count;
  };
  tips.SetBalloonMsg(L"", L"Escape", L"Esc", {200, 200});
  EXPECT_EQ(inked(0, vela::CKeyboardTips::kHeight), 0) << "no title, no lines";
  tips.SetBalloonMsg(L"Esc", L"Escape", L"Fn + Esc", {200, 200});
  // Each of the three bands holds ink, one per line, and rows from 88 to kHeight stay bare.
  EXPECT_GT(inked(8, 28), 0);
  EXPECT_GT(inked(35, 55), 0);
  EXPECT_GT(inked(63, 83), 0);
  EXPECT_EQ(inked(88, vela::CKeyboardTips::kHeight), 0);

  for (UINT msg : {WM_TIMER, WM_KILLFOCUS}) {
    // The tip is shown again before each message, so each message is checked alone for hiding it.
    tips.ShowWindow(vela::SW_SHOWNOACTIVATE);
    ASSERT_TRUE(m_ws.IsWindowVisible(tips.GetSafeHwnd()));
    // WM_TIMER carries kHideTimer as its wParam. WM_KILLFOCUS carries 0.
    m_ws.Send(tips.GetSafeHwnd(), msg, msg == WM_TIMER ? vela::CKeyboardTips::kHideTimer : 0, 0);
    EXPECT_FALSE(m_ws.IsWindowVisible(tips.GetSafeHwnd())) << msg;
  }
}

}  // namespace
}  // namespace kl::test
