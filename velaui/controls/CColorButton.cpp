/*
 * Implements a colour swatch whose check, look and colour live in m_check, m_state and m_color.
 * The mouse handlers move between looks: a press inside sets the check, clears the rest of the
 * group through ResetButtonGroup and sends NotifyPress, and a release inside while pressed sends
 * NotifyClick. SetCheck is the guarded path (enabled test, group reset and repaint only on a
 * change), while SetControlCheck sets the check directly. DrawControl paints either the framed
 * swatch or the image or fill, with an outline chosen by the look.
 */
#include "velaui/controls/CColorButton.h"

#include "velaui/controls/ButtonGroup.h"
#include "velaui/controls/MButton.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {
constexpr ARGB kOutlineLight = 0xFFF5F5F5;
constexpr ARGB kOutlineGrey = 0xFF808080;
constexpr COLORREF kFrameLight = 0xEBEBEB;
constexpr COLORREF kFrameDark = 0x050505;
}  // namespace

CColorButton::CColorButton(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {
  // A button created disabled starts in the disabled look, so its first paint already has the grey
  // outline.
  if (!enabled) m_state = BUTTON_DISABLED;
}

void CColorButton::SetState(int state) {
  if (state == m_state) return;
  m_state = state;
  UpdateControl(0, 0);
}

void CColorButton::SetColor(COLORREF color) {
  if (color == m_color) return;
  m_color = color;
  UpdateControl(1, 0);
}

int CColorButton::ResetGroupCheck() {
  // The lambda writes the other members' fields directly rather than calling their SetCheck, so
  // their enabled test is skipped.
  return ResetButtonGroup(*this, true, [](CColorButton& other) {
    other.m_check = 0;
    other.m_state = BUTTON_NORMAL;
  });
}

int CColorButton::SetCheck(int check) {
  if (!m_enabled) return m_check;
  // The comparison uses truthiness, so for a checked button SetCheck(2) counts as no change:
  // m_check stays 1 and there is no group reset and no repaint.
  const bool changed = (check != 0) != (m_check != 0);
  m_check = check ? 1 : 0;
  // The look is reset even when nothing changed, so a hovered button shows the normal look from
  // its next paint.
  m_state = m_check ? BUTTON_PRESSED : BUTTON_NORMAL;
  if (changed) {
    // Only checking clears the group; unchecking leaves the others as they are, so a group can end
    // up with none checked.
    if (m_check) ResetGroupCheck();
    UpdateControl(1, 0);
  }
  return m_check;
}

void CColorButton::SetControlCheck(int check) {
  m_check = check ? 1 : 0;
  m_state = m_check ? BUTTON_PRESSED : BUTTON_NORMAL;
  UpdateControl(1, 0);
}

void CColorButton::SetControlEnabled(int enabled) {
  m_enabled = enabled;
  // A checked button also lands on the normal look here, but DrawControl still draws it as pressed
  // because it tests m_check first.
  m_state = enabled ? BUTTON_NORMAL : BUTTON_DISABLED;
}

int CColorButton::OnControlMouseMove(UINT, CPoint pt) {
  // While the look is pressed, hover tracking is frozen, so the pressed look holds until the
  // release.
  if (!m_enabled || m_state == BUTTON_PRESSED) return 0;
  const bool inside = m_rect.PtInRect(pt);
  SetCursorEx(inside ? CURSOR_HAND : CURSOR_ARROW);
  const int before = m_state;
  SetState(inside ? BUTTON_HOVER : BUTTON_NORMAL);
  // Returns 1 only on a change of look: the first move into the rect returns 1, and later moves
  // inside return 0.
  return before != m_state ? 1 : 0;
}

int CColorButton::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  SetCursorEx(CURSOR_HAND);
  // The check and the group reset come before NotifyPress, so the parent already sees the group
  // updated.
  m_check = 1;
  SetState(BUTTON_PRESSED);
  ResetGroupCheck();
  SendMessageW(NotifyPress, 0, 0);
  return 1;
}

int CColorButton::OnControlLButtonUp(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  const bool inside = m_rect.PtInRect(pt);
  // A release outside falls back to the normal look without NotifyClick, but m_check stays 1.
  const bool click = inside && m_state == BUTTON_PRESSED;
  const int before = m_state;
  SetState(inside ? BUTTON_HOVER : BUTTON_NORMAL);
  if (click) SendMessageW(NotifyClick, 0, 0);
  return before != m_state ? 1 : 0;
}

void CColorButton::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  // The check overrides the state: with m_check 1 and m_state 3 the cell is 2, the pressed look.
  const int cell = m_check ? BUTTON_PRESSED : m_state;
  canvas.Save();
  canvas.ClipRect(part);
  CRect r = m_rect;
  // The border path draws a 1-pixel light ring, a 2-pixel dark ring, then the colour; a 20x20 rect
  // leaves 14x14 of colour. It draws no outline and no image.
  if (m_border) {
    canvas.FillSolidRect(r, kFrameLight);
    r.DeflateRect(1, 1);
    canvas.FillSolidRect(r, kFrameDark);
    r.DeflateRect(2, 2);
    canvas.FillSolidRect(r, m_color);
  } else {
    if (m_image) {
      DrawStateFrame(canvas, r, cell);
    } else {
      CRect fill = r;
      fill.DeflateRect(2, 2);
      canvas.FillSolidRect(fill, m_color);
    }
    const ARGB outline = cell == BUTTON_HOVER || cell == BUTTON_PRESSED ? kOutlineLight : cell == BUTTON_DISABLED ? kOutlineGrey : 0;
    if (outline) {
      // A 2-pixel pen centred on the rectangle one pixel inside the edge.
      cairo_t* cr = canvas.Cr();
      SetSourceArgb(cr, outline);
      cairo_set_line_width(cr, 2);
      // The stroke covers r's two outermost pixels, which is the band the 2-pixel deflated fill
      // leaves around the colour.
      cairo_rectangle(cr, r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2);
      cairo_stroke(cr);
    }
  }
  canvas.Restore();
}

}  // namespace kl::vela
