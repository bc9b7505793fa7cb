/*
 * Implements a radio button on top of the check button: checking one clears the other members of
 * its group through ResetButtonGroup, and a user click only ever checks. The state value carries
 * both the look and, offset by kCheckedOffset, the checked flag. The box and the title are drawn
 * as one block placed by the horizontal alignment.
 */
#include "velaui/controls/CRadioButton.h"

#include "velaui/controls/ButtonGroup.h"
#include "velaui/controls/MButton.h"

namespace kl::vela {

namespace {
constexpr int kCheckedOffset = 4;
constexpr int kTitleGap = 8;
constexpr int kRightPad = 3;
}  // namespace

int CRadioButton::ResetGroupCheck() {
  // Each other member of the group is unchecked and returned to the normal look, or to the
  // disabled look when it is disabled.
  return ResetButtonGroup(*this, false, [](CRadioButton& other) {
    other.m_check = 0;
    other.m_state = other.m_enabled ? BUTTON_NORMAL : BUTTON_DISABLED;
  });
}

void CRadioButton::CheckByUser() {
  // A click on a checked radio does nothing, so the user cannot uncheck it.
  if (m_check) return;
  m_check = 1;
  ResetGroupCheck();
}

int CRadioButton::SetCheck(int check) {
  if (!m_enabled) return m_check;
  // The group is cleared only when this button goes from unchecked to checked.
  if (check && !m_check) ResetGroupCheck();
  return CCheckButton::SetCheck(check);
}

void CRadioButton::SetControlCheck(int check) {
  m_check = check ? 1 : 0;
  m_state = m_check ? kCheckedOffset : 0;
  UpdateControl(1, 0);
}

void CRadioButton::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  const Font font = GetFont();
  const CSize text = Canvas::MeasureText(m_title, font);
  const int room = m_rect.Width() - m_frameWidth - kTitleGap;
  // The room excludes the box and the gap. For example, width 100, box 16 and text 40 give room 76
  // and a centred offset of 18. Negative offsets are clamped to 0 below.
  const int offset = m_hAlign == DT_CENTER ? (room - text.cx) / 2 : m_hAlign == DT_RIGHT ? room - text.cx : 0;
  canvas.Save();
  canvas.ClipRect(part);
  DrawBox(canvas, m_rect.left + std::max(offset, 0));
  const int x = m_rect.left + std::max(offset, 0) + m_frameWidth + kTitleGap;
  const int y = m_rect.top + (m_rect.Height() - text.cy) / 2;
  // The remainder by kCheckedOffset strips the checked offset, so the disabled look gets grey text
  // whether or not the button is checked.
  const bool disabled = m_state % kCheckedOffset == BUTTON_DISABLED;
  canvas.DrawText(m_title, CRect(x, y, m_rect.right - kRightPad, y + text.cy + 2), font, disabled ? kDisabledTextColor : m_textColor,
                  DT_LEFT | DT_SINGLELINE);
  canvas.Restore();
}

}  // namespace kl::vela
