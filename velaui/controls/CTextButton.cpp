/*
 * Draws a button as its title alone, coloured by the state from a four-entry table that
 * SetTextButtonColor replaces. The text is measured and placed within the control by the
 * horizontal and vertical alignment. While pressed it shifts one pixel right and down.
 */
#include "velaui/controls/CTextButton.h"

#include <algorithm>

namespace kl::vela {

namespace {
// Room the measured text keeps from the right edge.
constexpr int kTextPad = 6;
}  // namespace

CTextButton::CTextButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MButton(parent, id, rect, title, visible, enabled) {
  m_handCursor = false;
  // The button starts with the table's default normal colour.
  m_textColor = m_colors[0];
}

void CTextButton::SetTextButtonColor(ARGB normal, ARGB hover, ARGB pressed, ARGB disabled) {
  m_colors[0] = m_textColor = normal;
  m_colors[1] = hover;
  m_colors[2] = pressed;
  m_colors[3] = disabled;
  UpdateControl(0, 0);
}

void CTextButton::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty() || m_title.empty()) return;
  const Font font = GetFont();
  const CSize size = Canvas::MeasureText(m_title, font);
  const int w = m_rect.Width(), h = m_rect.Height();
  // Centre and right alignment leave kTextPad spare; for example, width 100 and text 60 give x =
  // 17 centred and x = 34 right-aligned.
  const int x = m_hAlign == DT_CENTER ? (w - size.cx - kTextPad) / 2 : m_hAlign == DT_RIGHT ? w - size.cx - kTextPad : 0;
  const int y = m_vAlign == DT_VCENTER ? (h - size.cy) / 2 : m_vAlign == DT_BOTTOM ? h - size.cy : 0;
  CRect text(m_rect.left + x, m_rect.top + y + 2, m_rect.right, m_rect.top + y + 2 + size.cy);
  if (m_state == BUTTON_PRESSED) text.OffsetRect(1, 1);
  canvas.Save();
  canvas.ClipRect(part);
  // States above 3 use the disabled colour, and negative ones use the normal colour.
  canvas.DrawText(m_title, text, font, m_colors[std::clamp(m_state, 0, 3)], DT_LEFT | DT_SINGLELINE);
  canvas.Restore();
}

}  // namespace kl::vela
