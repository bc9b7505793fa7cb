/*
 * Draws a colour swatch with its title in a strip beneath it. While checked, a ring in the
 * selection colour surrounds the swatch. A press and release inside checks it and notifies the
 * parent.
 */
#include "velaui/keyboard/DPIControl.h"

#include "velaui/core/Manager.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {
constexpr int kTitleHeight = 20;
constexpr int kSwatchInset = 4;
constexpr double kRadius = 4;
}  // namespace

DPIControl::DPIControl(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MControlFont(parent, id, rect, title, visible, enabled, 1) {}

void DPIControl::SetColor(COLORREF color) {
  m_color = color;
  UpdateControl(1, 0);
}

void DPIControl::SetCheck(bool check) {
  if (check == m_check) return;
  m_check = check;
  UpdateControl(1, 0);
}

// Only a press that starts inside an enabled control arms the click; m_pressed lets the release
// tell a click from a drag that began elsewhere.
int DPIControl::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  m_pressed = true;
  return 1;
}

// m_pressed is cleared on every release, so a second release without a new press never counts as a
// click.
int DPIControl::OnControlLButtonUp(UINT, CPoint pt) {
  const bool clicked = m_pressed && m_rect.PtInRect(pt);
  m_pressed = false;
  if (!clicked) return 0;
  // SetCheck repaints only on a change, but NotifyClick is sent even when the swatch was already
  // checked.
  SetCheck(true);
  SendMessageW(NotifyClick, 0, 0);
  return 1;
}

void DPIControl::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  // The swatch box is the control minus the bottom 20-pixel title strip; on a 60 x 80 control it
  // is 60 x 60.
  const CRect swatchBox(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom - kTitleHeight);
  // The ring comes from layering: this radius-6 fill covers the whole box, and the swatch drawn
  // over it is inset by 4, leaving a 4-pixel border (a 52 x 52 swatch in the example).
  if (m_check) canvas.FillRoundRect(swatchBox, kRadius + 2, Manager::GetSelectColor());
  CRect swatch = swatchBox;
  swatch.DeflateRect(kSwatchInset, kSwatchInset);
  canvas.FillRoundRect(swatch, kRadius, ColorRefToArgb(m_color));
  canvas.DrawText(m_title, CRect(m_rect.left, m_rect.bottom - kTitleHeight, m_rect.right, m_rect.bottom), GetFont(),
                  m_enabled ? m_textColor : 0xFF808080, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  canvas.Restore();
}

}  // namespace kl::vela
