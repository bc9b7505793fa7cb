/*
 * Draws a box filled with the fill colour, an optional outline, and the title wrapped inside a
 * kInset-pixel inset and aligned by the horizontal alignment. Each setter stores its value and
 * repaints; SetTransparent keeps only the fill colour.
 */
#include "velaui/controls/CTextArea.h"

namespace kl::vela {

void CTextArea::SetTransparent(int, int, COLORREF fill) {
  m_fill = fill;
  UpdateControl(1, 0);
}

void CTextArea::SetFrame(bool show, ARGB color) {
  m_frame = show;
  m_frameColor = color;
  UpdateControl(1, 0);
}

void CTextArea::DrawControl(Canvas& canvas, CRect clip) {
  if (CRect::Intersect(m_rect, clip).IsRectEmpty()) return;
  canvas.FillSolidRect(m_rect, m_fill);
  if (m_frame) canvas.DrawRectOutline(m_rect, m_frameColor);
  CRect inner = m_rect;
  inner.DeflateRect(kInset, kInset);
  canvas.DrawText(m_title, inner, GetFont(), m_textColor, static_cast<unsigned>(m_hAlign) | DT_WORDBREAK);
}

}  // namespace kl::vela
