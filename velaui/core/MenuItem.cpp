/*
 * Draws and drives one row of a popup menu, either a separator line or an item with an optional
 * icon, a title and a check mark. The integer m_state selects the look: 0 at rest, 1 hovered, 2
 * pressed and 6 hovered while checked. Every change of state repaints through UpdateControl. The
 * mouse handlers move between these states. A press on a checkable item sends NotifyCheck, and a
 * release inside either sets the check or, for plain items, sends NotifyClick, which MenuWnd uses
 * to close the menu.
 */
#include "velaui/core/MenuItem.h"

#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {
constexpr int kIconGap = 8;     // around the icon
constexpr int kCheckRoom = 30;  // the check mark at the right end
}  // namespace

MenuItem::MenuItem(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MControlFont(parent, id, rect, title, visible, enabled, 1) {
  // Three frames in the icon strip: DrawControl uses frame 0 when enabled and the last one when
  // disabled.
  m_frameCount = 3;
}

// The image is borrowed, not owned; frameWidth is one frame of a horizontal strip whose frame 1 is
// hover and frame 2 pressed.
void MenuItem::SetHoverImage(const Image* image, int frameWidth, int height) {
  m_hoverImage = image;
  m_hoverFrameWidth = frameWidth;
  m_hoverHeight = height;
}

void MenuItem::SetState(int state) {
  // An unchanged state causes no repaint.
  if (state == m_state) return;
  m_state = state;
  UpdateControl(1, 0);
}

void MenuItem::SetCheck(int check) {
  // Compared as booleans, so 1 and 2 count as the same check.
  if ((check != 0) == (m_check != 0)) return;
  m_check = check != 0;
  UpdateControl(1, 0);
}

int MenuItem::OnControlMouseMove(UINT flags, CPoint pt) {
  if (m_separator || !m_enabled) return 0;
  const bool inside = m_rect.PtInRect(pt);
  // Pressed wins (2), then checked (6), then plain hover (1); outside the item the state is 0.
  SetState(inside ? (m_pressed ? 2 : (m_check ? 6 : 1)) : 0);
  return inside ? 1 : 0;
}

int MenuItem::OnControlLButtonDown(UINT, CPoint pt) {
  if (m_separator || !m_enabled || !m_rect.PtInRect(pt)) return 0;
  m_pressed = 1;
  SetState(2);
  // Sends the check value as it stands before the release changes it.
  if (m_checkable) SendMessageW(NotifyCheck, static_cast<UINT>(m_check), 1);
  return 1;
}

int MenuItem::OnControlLButtonUp(UINT, CPoint pt) {
  if (!m_pressed) return 0;
  m_pressed = 0;
  const bool inside = m_rect.PtInRect(pt);
  SetState(inside ? 1 : 0);
  // A release outside cancels: the state goes back to rest and nothing is sent, but the release
  // still counts as handled.
  if (!inside) return 1;
  if (m_checkable) {
    // A grouped item is a radio choice: it becomes checked rather than toggling.
    SetCheck(m_group.empty() ? !m_check : 1);
    return 1;
  }
  SendMessageW(NotifyClick, 0, 0);
  return 1;
}

void MenuItem::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  if (m_separator) {
    // The separator is a single line across the middle of its rect.
    const int y = (m_rect.top + m_rect.bottom) / 2;
    canvas.DrawLine(m_rect.left, y, m_rect.right, y, 0xFF2E343E);
    canvas.Restore();
    return;
  }
  if (m_state != 0 && m_enabled) {
    if (m_hoverImage && m_hoverFrameWidth > 0) {
      // States 1 and 6 both use frame 1; only the pressed state uses frame 2.
      const int frame = m_state == 2 ? 2 : 1;
      canvas.DrawImage(*m_hoverImage, m_rect, CRect(frame * m_hoverFrameWidth, 0, (frame + 1) * m_hoverFrameWidth, m_hoverHeight));
    } else {
      // Without a hover strip, the hover colour's RGB is used with alpha 0xCC when hovered and
      // fully opaque when pressed.
      canvas.FillRect(m_rect, (m_hoverColor & 0x00FFFFFF) | (m_state == 2 ? 0xFF000000 : 0xCC000000));
    }
  }
  // The icon is square, its side the row height less 8 px top and bottom: a 36-px row gives a
  // 20-px icon, and rows of 16 px or less have none.
  const int iconSize = m_rect.Height() - 2 * kIconGap;
  if (m_image && iconSize > 0) {
    const int left = m_rect.left + m_indent;
    const CRect icon(left, m_rect.top + kIconGap, left + iconSize, m_rect.top + kIconGap + iconSize);
    DrawStateFrame(canvas, icon, m_enabled ? 0 : m_frameCount - 1);
  }
  if (m_checkable && m_check) {
    // A check mark drawn as two strokes at the right end.
    cairo_t* cr = canvas.Cr();
    // The mark is centred 22 px in from the right edge, inside the 30 px kept by kCheckRoom.
    const double cx = m_rect.right - 22;
    const double cy = (m_rect.top + m_rect.bottom) / 2.0;
    SetSourceArgb(cr, m_state ? 0xFFFFFFFF : 0xFF10A8FD);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, cx - 6, cy);
    cairo_line_to(cr, cx - 2, cy + 4);
    cairo_line_to(cr, cx + 6, cy - 5);
    cairo_stroke(cr);
  }
  // The text starts at the indent, after the icon when there is one; a checkable item keeps the
  // right end for its check mark.
  CRect text = m_rect;
  // With a 36-px row and an indent of 30, the text starts 30+20+8=58 px from the item's left edge.
  text.left += m_indent + (m_image && iconSize > 0 ? iconSize + kIconGap : 0);
  if (m_checkable) text.right -= kCheckRoom;
  // Disabled text wins over the hover white; items at rest use their own text colour.
  const ARGB color = !m_enabled ? 0xFF6A717C : m_state ? 0xFFFFFFFF : m_textColor;
  canvas.DrawText(m_title, text, GetFont(), color, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  canvas.Restore();
}

}  // namespace kl::vela
