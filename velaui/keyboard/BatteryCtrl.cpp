/*
 * Draws a battery gauge from up to three images: an outline, a level image cut into bars, and a
 * charging symbol. SetBatteryIcon loads the level and charging images, and SetBatteryInfo stores
 * the level and charging flag. Each of these setters asks for a repaint. DrawControl then reads
 * the stored level through GetBarCount to choose between bars and the low block. The outline image
 * and its frame size come from the MControlFont base, not from this class.
 */
#include "velaui/keyboard/BatteryCtrl.h"

#include "velaui/core/Image.h"
#include "velaui/core/Manager.h"

namespace kl::vela {

namespace {
// Also the divisor for the bar width: the level image minus both insets, split four ways, so a
// 30-pixel image gives (30 - 6) / 4 = 6-pixel bars.
constexpr int kBars = 4;
constexpr int kBarInset = 3;  // the first bar's x; the image's last 3 pixels stay unused too
constexpr int kLowBlockAt = 4;
constexpr int kChargingGap = 5;
constexpr ARGB kLowColor = 0xFFFF0000;
}  // namespace

BatteryCtrl::BatteryCtrl(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {
  // Only one frame of the outline image is ever drawn, so DrawControl can use m_frameWidth as the
  // outline width.
  m_fontSize = kFontSize;
  m_frameCount = 1;
}

int BatteryCtrl::SetBatteryIcon(const wchar_t* levelFile, const wchar_t* chargingFile) {
  // A null file name clears that image instead of keeping the old one, and DrawControl then skips
  // that part.
  m_levelImage = levelFile ? Image::LoadFromFile(Manager::SkinPath(levelFile)) : nullptr;
  m_chargingImage = chargingFile ? Image::LoadFromFile(Manager::SkinPath(chargingFile)) : nullptr;
  UpdateControl(1, 0);
  // The repaint happens even when a load failed, so whatever did load shows at once.
  return m_levelImage && m_chargingImage ? 1 : 0;
}

void BatteryCtrl::SetBatteryInfo(int level, bool charging) {
  // Equal values return early, so polling callers cost no repaint.
  if (level == m_level && charging == m_charging) return;
  m_level = level;
  m_charging = charging;
  UpdateControl(1, 0);
}

int BatteryCtrl::GetBarCount() const {
  // A level of 60 falls through to 50 and gives three bars; anything under 25, including negative
  // levels, gives 0.
  if (m_level >= 75) return 4;
  if (m_level >= 50) return 3;
  if (m_level >= 25) return 2;
  return 0;
}

void BatteryCtrl::DrawControl(Canvas& canvas, CRect clip) {
  // Only the part of the control inside the dirty rectangle is painted; Save and Restore keep this
  // clip from leaking to later controls.
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  const int x0 = m_rect.left, y0 = m_rect.top;
  // Without an outline image both sizes are 0, which moves the charging symbol to the control's
  // left edge.
  const int outlineW = m_image ? m_frameWidth : 0, outlineH = m_image ? m_imageHeight : 0;
  if (m_image) canvas.DrawImage(*m_image, CRect(x0, y0, x0 + outlineW, y0 + outlineH), CRect(0, 0, outlineW, outlineH));
  if (m_levelImage) {
    const int lw = m_levelImage->Width(), lh = m_levelImage->Height();
    const int bar = (lw - 2 * kBarInset) / kBars;
    // Bars are centred vertically on the outline's height, not on the control's.
    const int top = y0 + (outlineH - lh) / 2;
    const int bars = GetBarCount();
    // The low block is one bar wide and as high as the level image, drawn at a fixed offset rather
    // than at a bar position.
    if (bars == 0) canvas.FillRect(CRect(x0 + kLowBlockAt, y0 + kLowBlockAt, x0 + kLowBlockAt + bar, y0 + kLowBlockAt + lh), kLowColor);
    for (int i = 0; i < bars; ++i) {
      // Bar i takes the same x in the image and on screen, so each bar shows its own slice of the
      // level image; with 6-pixel bars the second one starts at 3 + 7 = 10.
      const int x = kBarInset + i * (bar + 1);
      canvas.DrawImage(*m_levelImage, CRect(x0 + x, top, x0 + x + bar, top + lh), CRect(x, 0, x + bar, lh));
    }
  }
  if (m_charging && m_chargingImage) {
    const int cw = m_chargingImage->Width(), ch = m_chargingImage->Height();
    // The symbol is centred on the control's full height, so it can sit at a different height from
    // the bars.
    const int x = x0 + outlineW + kChargingGap, y = y0 + (m_rect.Height() - ch) / 2;
    canvas.DrawImage(*m_chargingImage, CRect(x, y, x + cw, y + ch), CRect(0, 0, cw, ch));
  }
  canvas.Restore();
}

}  // namespace kl::vela
