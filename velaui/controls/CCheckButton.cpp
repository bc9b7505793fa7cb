/*
 * A check box that keeps one state index combining its interaction state and its check (checked
 * adds kCheckedOffset), uses that index to pick a frame from a horizontal image strip, and draws
 * its title beside the box. A press and release inside toggles it through CheckByUser and sends
 * NotifyClick; a hotkey, or space while focused, toggles it and sends NotifyCheck with the new
 * check.
 */
#include "velaui/controls/CCheckButton.h"

#include <algorithm>

#include "velaui/controls/MButton.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {
constexpr UINT kSpace = 32;
// Checked states sit this far past the unchecked ones, so the eight frames set in the constructor
// form two rows of four.
constexpr int kCheckedOffset = 4;
// Gap between the box and the title.
constexpr int kTitleGap = 8;
}  // namespace

CCheckButton::CCheckButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MControlFont(parent, id, rect, title, visible, enabled, 1) {
  m_frameCount = 8;
  m_tabStop = 1;
  if (!enabled) m_state = BUTTON_DISABLED;
}

void CCheckButton::SetState(int state) {
  if (state == m_state) return;
  m_state = state;
  UpdateControl(0, 0);
}

// Any nonzero check becomes 1, and a repaint happens only when checked-ness changes, so
// SetCheck(2) on a checked box draws nothing.
int CCheckButton::SetCheck(int check) {
  if (!m_enabled) return m_check;
  const bool changed = (check != 0) != (m_check != 0);
  m_check = check ? 1 : 0;
  m_state = m_check ? kCheckedOffset : 0;
  if (changed) UpdateControl(1, 0);
  return m_check;
}

void CCheckButton::SetControlEnabled(int enabled) {
  m_enabled = enabled;
  m_state = (enabled ? BUTTON_NORMAL : BUTTON_DISABLED) + (m_check ? kCheckedOffset : 0);
}

int CCheckButton::SetControlFocus(int focus) {
  MControlFont::SetControlFocus(focus);
  if (!m_visible || !m_enabled) return 0;
  m_hasFocus = focus != 0;
  UpdateControl(1, 0);
  return 1;
}

int CCheckButton::OnControlMouseMove(UINT, CPoint pt) {
  // While pressed, hover tracking stops so the pressed frame stays until release; returns 1 only
  // if the frame changed.
  if (!m_enabled || m_pressing) return 0;
  const int before = m_state;
  SetState(RestingState(m_rect.PtInRect(pt)));
  return before != m_state ? 1 : 0;
}

int CCheckButton::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  m_pressing = true;
  SetState(BUTTON_PRESSED + (m_check ? kCheckedOffset : 0));
  return 1;
}

int CCheckButton::OnControlLButtonUp(UINT, CPoint pt) {
  // Cleared before the enabled test so a disabled release cannot leave the press pending.
  const bool pressed = m_pressing;
  m_pressing = false;
  if (!m_enabled) return 0;
  const bool inside = m_rect.PtInRect(pt);
  // A press that ends outside only restores the resting frame without toggling.
  if (inside && pressed) {
    CheckByUser();
    m_state = RestingState(true);
    UpdateControl(0, 0);
    SendMessageW(NotifyClick, 0, 0);
    return 1;
  }
  SetState(RestingState(inside));
  return 1;
}

int CCheckButton::OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) {
  const bool hotkey = MControlFont::OnControlKeyDown(vk, repeat, modifier) != 0;
  if (!hotkey && !(vk == kSpace && modifier == 0 && m_hasFocus)) return 0;
  if (!m_enabled) return 0;
  CheckByUser();
  // Keeps hover if it was hovering before, compared modulo the offset so the checked row does not
  // matter.
  m_state = RestingState(m_state % kCheckedOffset == BUTTON_HOVER);
  UpdateControl(1, 0);
  SendMessageW(NotifyCheck, 0, m_check);
  return 1;
}

void CCheckButton::DrawBox(Canvas& canvas, int x) const {
  if (!m_image || m_frameWidth <= 0) return;
  // Example: state 5 with 16-pixel frames copies source x 80 to 96.
  const int f = std::clamp(m_state, 0, m_frameCount - 1);
  const int y = m_rect.top + (m_rect.Height() - m_imageHeight) / 2;
  canvas.DrawImage(*m_image, CRect(x, y, x + m_frameWidth, y + m_imageHeight),
                   CRect(f * m_frameWidth, 0, (f + 1) * m_frameWidth, m_imageHeight));
}

void CCheckButton::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  DrawBox(canvas, m_rect.left);
  const int boxHeight = m_image ? m_imageHeight : m_rect.Height();
  const int y = m_rect.top + (m_rect.Height() - boxHeight) / 2;
  const bool disabled = m_state == BUTTON_DISABLED || m_state == BUTTON_DISABLED + kCheckedOffset;
  canvas.DrawText(m_title, CRect(m_rect.left + m_frameWidth + kTitleGap, y, m_rect.right, y + boxHeight), GetFont(),
                  disabled ? kDisabledTextColor : m_textColor, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  canvas.Restore();
}

}  // namespace kl::vela
