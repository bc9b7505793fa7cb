/*
 * Draws the strip frame for the current look with a rounded colour area on top; all input
 * behaviour comes from MButton.
 */
#include "velaui/controls/CColorCombo.h"

namespace kl::vela {

namespace {
// The colour area sits inside the box, clear of the drop arrow on the right.
constexpr int kAreaInset = 9;
constexpr double kAreaRadius = 3;
constexpr int kArrowRoom = 30;
constexpr int kFrameBorder = 8;
}  // namespace

CColorCombo::CColorCombo(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MButton(parent, id, rect, L"", visible, enabled) {
  m_frameBorder = kFrameBorder;
}

void CColorCombo::SetAreaColor(ARGB color) {
  // Repaints only when the colour actually changes.
  if (color == m_area) return;
  m_area = color;
  UpdateControl(0, 0);
}

void CColorCombo::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  DrawStripFrame(canvas, m_rect, m_state);
  // For a 200x40 rect at the origin, the area is (9, 9, 161, 31), which leaves 30 pixels on the
  // right for the arrow.
  canvas.FillRoundRect(CRect(m_rect.left + kAreaInset, m_rect.top + kAreaInset, m_rect.right - kArrowRoom - kAreaInset, m_rect.bottom - kAreaInset),
                       kAreaRadius, m_area);
  canvas.Restore();
}

}  // namespace kl::vela
