/*
 * Implements an on/off switch as a font control with its own mouse handling. SetImage loads the on
 * and off strips, and DrawControl picks the strip by the check and the frame by the state,
 * left-aligned and vertically centred. A press inside starts a press; a release inside after that
 * press flips the check, repaints and sends NotifyClick with the new check. Moves in between
 * change only the hover look, and only while no press is held.
 */
#include "velaui/controls/CSwitchButton.h"

#include <algorithm>

#include "velaui/controls/MButton.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

CSwitchButton::CSwitchButton(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {
  // A control created disabled starts with the disabled look.
  if (!enabled) m_state = BUTTON_DISABLED;
}

int CSwitchButton::SetImage(const wchar_t* onFile, const wchar_t* offFile, int frames) {
  m_on = LoadSkinImage(onFile);
  m_off = LoadSkinImage(offFile);
  // At least one frame is kept, so the frame-width division in DrawControl has a non-zero divisor.
  m_frames = std::max(frames, 1);
  UpdateControl(1, 0);
  return m_on && m_off ? 1 : 0;
}

int CSwitchButton::SetCheck(int check) {
  check = check ? 1 : 0;
  // Setting the current value again returns without a repaint; a real change also resets the look
  // to normal.
  if (check == m_check) return m_check;
  m_check = check;
  m_state = BUTTON_NORMAL;
  UpdateControl(1, 0);
  return m_check;
}

void CSwitchButton::SetControlEnabled(int enabled) {
  m_enabled = enabled;
  // Only the flag and the look change here; nothing is repainted.
  m_state = enabled ? BUTTON_NORMAL : BUTTON_DISABLED;
}

int CSwitchButton::OnControlMouseMove(UINT, CPoint pt) {
  // While pressed, hover tracking is frozen, so the look set by the press stays until release.
  if (!m_enabled || m_pressing) return 0;
  const int state = m_rect.PtInRect(pt) ? BUTTON_HOVER : BUTTON_NORMAL;
  if (state == m_state) return 0;
  m_state = state;
  UpdateControl(0, 0);
  return 1;
}

int CSwitchButton::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  m_pressing = true;
  m_state = BUTTON_HOVER;
  UpdateControl(1, 0);
  return 1;
}

int CSwitchButton::OnControlLButtonUp(UINT, CPoint pt) {
  // The press flag is read and cleared before the enabled test, so it is reset even when the
  // control was disabled mid-press.
  const bool pressed = m_pressing;
  m_pressing = false;
  if (!m_enabled) return 0;
  const bool inside = m_rect.PtInRect(pt);
  const int before = m_state;
  if (inside && pressed) {
    m_check = m_check ? 0 : 1;
    UpdateControl(1, 0);
    SendMessageW(NotifyClick, 0, m_check);
    return 1;
  }
  // With no click, only a release outside changes the look, back to normal.
  if (!inside) m_state = BUTTON_NORMAL;
  if (m_state != before) UpdateControl(0, 0);
  return 0;
}

void CSwitchButton::DrawControl(Canvas& canvas, CRect clip) {
  const Image* strip = (m_check ? m_on : m_off).get();
  const CRect part = CRect::Intersect(m_rect, clip);
  if (!strip || part.IsRectEmpty()) return;
  const int fw = strip->Width() / m_frames;
  const int h = strip->Height();
  // The state chooses the frame, clamped to the strip's frame count.
  const int f = std::clamp(m_state, 0, m_frames - 1);
  const int y = m_rect.top + (m_rect.Height() - h) / 2;
  canvas.Save();
  canvas.ClipRect(part);
  canvas.DrawImage(*strip, CRect(m_rect.left, y, m_rect.left + fw, y + h), CRect(f * fw, 0, (f + 1) * fw, h));
  canvas.Restore();
}

}  // namespace kl::vela
