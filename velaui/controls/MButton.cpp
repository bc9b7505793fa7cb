/*
 * Runs the push button's state machine and drawing. The mouse and key handlers pick the next look,
 * ChangeState stores it, runs the OnStateChanged hook and repaints, and DrawControl picks the
 * state strip's frame by that look before drawing the title. Press and click reach the parent
 * through SendMessageW as NotifyPress and NotifyClick.
 */
#include "velaui/controls/MButton.h"

#include <algorithm>

#include "velaui/core/MRender.h"
#include "velaui/core/Manager.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

std::unique_ptr<Image> LoadSkinImage(const wchar_t* file) {
  // A null or empty name gives null before any skin path is built.
  if (!file || !*file) return nullptr;
  return Image::LoadFromFile(Manager::SkinPath(file));
}

MButton::MButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MControlFont(parent, id, rect, title, visible, enabled, 1) {
  m_hAlign = 1;
  if (!enabled) m_state = BUTTON_DISABLED;
}

int MButton::SetIconImage(const wchar_t* file, int frames) {
  m_icon = LoadSkinImage(file);
  if (!m_icon) return 0;
  // A frame count below 1 counts as 1, so the width division never divides by zero; a 128-pixel
  // strip of 4 frames gives 32-pixel icons.
  m_iconFrames = frames < 1 ? 1 : frames;
  m_iconWidth = m_icon->Width() / m_iconFrames;
  m_iconHeight = m_icon->Height();
  return 1;
}

void MButton::ChangeState(int state) {
  m_state = state;
  OnStateChanged();
  UpdateControl(0, 0);
}

void MButton::SetControlEnabled(int enabled) {
  // Only on/off is compared, so passing 2 to an enabled button changes nothing.
  if ((enabled != 0) == (m_enabled != 0)) return;
  m_enabled = enabled;
  ChangeState(enabled ? BUTTON_NORMAL : BUTTON_DISABLED);
}

int MButton::OnControlMouseMove(UINT, CPoint pt) {
  // A pressed button ignores moves until the release decides its next look.
  if (!m_enabled || m_state == BUTTON_PRESSED) return 0;
  const bool inside = m_rect.PtInRect(pt);
  if (m_handCursor) SetCursorEx(inside ? CURSOR_HAND : CURSOR_ARROW);
  const int state = inside ? BUTTON_HOVER : BUTTON_NORMAL;
  if (state == m_state) return 0;
  ChangeState(state);
  return 1;
}

int MButton::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  if (m_handCursor) SetCursorEx(CURSOR_HAND);
  ChangeState(BUTTON_PRESSED);
  SendMessageW(NotifyPress, 0, 0);
  return 1;
}

int MButton::OnControlLButtonUp(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  const bool inside = m_rect.PtInRect(pt);
  // A click needs the press to have started inside (state pressed) as well as the release to land
  // inside.
  const bool click = inside && m_state == BUTTON_PRESSED;
  const int state = inside ? BUTTON_HOVER : BUTTON_NORMAL;
  if (state == m_state) return 0;
  ChangeState(state);
  if (click) SendMessageW(NotifyClick, 0, 0);
  return 1;
}

int MButton::OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) {
  // The base class sees the key first; Enter reaches the button only when the base does not take
  // it.
  if (MControlFont::OnControlKeyDown(vk, repeat, modifier)) return 1;
  if (vk != VK_RETURN || modifier != 0 || !m_focused || !m_enabled) return 0;
  SendMessageW(NotifyPress, 0, 0);
  SendMessageW(NotifyClick, 0, 0);
  return 1;
}

CRect MButton::TitleRect(int state) const {
  CRect r = m_rect;
  if (!m_textRect.IsRectEmpty()) {
    r = m_textRect;
    r.OffsetRect(m_rect.left, m_rect.top);
  }
  // The pressed look shifts the title one pixel right and down.
  if (state == BUTTON_PRESSED) r.OffsetRect(1, 1);
  return r;
}

void MButton::DrawStripFrame(Canvas& canvas, const CRect& dest, int frame) const {
  if (!m_image || m_frameWidth <= 0) return;
  // A frame index past the strip falls back to its last frame, a negative one to frame 0.
  const int f = std::clamp(frame, 0, m_frameCount - 1);
  MRender::DrawImageFrame(canvas, *m_image, dest, f * m_frameWidth, 0, m_frameWidth, m_imageHeight, m_frameBorder);
}

void MButton::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  DrawStripFrame(canvas, m_rect, m_state);
  if (!m_title.empty())
    canvas.DrawText(m_title, TitleRect(m_state), GetFont(), m_state == BUTTON_DISABLED ? kDisabledTextColor : m_textColor,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  canvas.Restore();
}

}  // namespace kl::vela
