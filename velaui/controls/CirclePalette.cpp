/*
 * Implements the colour wheel's thumb and picking. The wheel itself is the state frame drawn by
 * DrawControl, with the thumb drawn over it as two rings. A press moves the thumb to the pointer
 * and starts a drag (state 2) when it lands on the thumb; while dragging, moves beyond the jitter
 * bounds move the thumb again. MoveThumbPos reads the painted pixel at the point and sends
 * NotifyColor. Otherwise, state 1 means hovering over the thumb and 0 means neither.
 */
#include "velaui/controls/CirclePalette.h"

#include <cmath>
#include <cstdlib>

#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
constexpr int kThumbSize = 10;
constexpr int kRingSize = 8;
// Where the thumb starts, from the control's top-left corner.
constexpr CPoint kThumbHome{100, 30};
// A drag closer than this to the last picked point is ignored (pointer jitter).
constexpr int kJitterX = 5;
constexpr int kJitterY = 6;
constexpr ARGB kRingLight = 0xFEFFFFFF;
constexpr ARGB kRingShade = 0xFE808080;
}  // namespace

CirclePalette::CirclePalette(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {
  m_frameCount = 1;
  // The thumb is placed from the rect, so the constructor goes through SetControlRect.
  SetControlRect(rect);
}

void CirclePalette::SetControlRect(CRect rect) {
  m_rect = rect;
  // Moving or resizing puts the thumb back at its home offset; for example, a rect at (20, 40)
  // puts the thumb at (120, 70) to (130, 80).
  const int x = rect.left + kThumbHome.x, y = rect.top + kThumbHome.y;
  m_thumb = CRect(x, y, x + kThumbSize, y + kThumbSize);
}

int CirclePalette::GetDistance(CPoint pt) const {
  const CPoint c = m_rect.CenterPoint();
  return static_cast<int>(std::hypot(pt.x - c.x, pt.y - c.y));
}

int CirclePalette::MoveThumbPos(CPoint pt) {
  // Points farther than kPickRadius from the centre change nothing; for example, a point 70 pixels
  // away returns 0.
  if (GetDistance(pt) > kPickRadius) return 0;
  const CRect thumb(pt.x - kThumbSize / 2, pt.y - kThumbSize / 2, pt.x + kThumbSize / 2, pt.y + kThumbSize / 2);
  // When the thumb rect is unchanged there is no pixel read, no repaint and no notification.
  if (thumb == m_thumb) return 0;
  m_thumb = thumb;
  // The point is kept as the reference for the drag's jitter test.
  m_last = pt;
  // Read before the thumb is drawn there: the buffer still shows the wheel at this point.
  if (m_manager) m_color = ArgbToColorRef(m_manager->GetPaintedPixel(pt));
  UpdateControl(0, 0);
  SendMessageW(NotifyColor, 0, static_cast<LPARAM>(m_color));
  return 1;
}

int CirclePalette::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  if (m_thumb.PtInRect(pt)) m_state = 2;
  MoveThumbPos(pt);
  return 0;
}

int CirclePalette::OnControlMouseMove(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  if (m_state == 2) {
    // Moves within 5 pixels horizontally and under 6 vertically of the last pick are swallowed;
    // for example, a move of (5, 5) is ignored but (5, 6) is not.
    if (std::abs(pt.x - m_last.x) <= kJitterX && std::abs(pt.y - m_last.y) < kJitterY) return 1;
    MoveThumbPos(pt);
    return 1;
  }
  // When not dragging, only the hover look follows the pointer, and the handler returns 0 here (1
  // while dragging).
  const int state = m_thumb.PtInRect(pt) ? 1 : 0;
  if (state != m_state) {
    m_state = state;
    UpdateControl(0, 0);
  }
  return 0;
}

int CirclePalette::OnControlLButtonUp(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  // Release ends a drag, and the look falls back to hover or normal by where it ends; nothing is
  // repainted here.
  m_state = m_thumb.PtInRect(pt) ? 1 : 0;
  return 0;
}

void CirclePalette::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  DrawStateFrame(canvas, m_rect, 0);
  cairo_t* cr = canvas.Cr();
  cairo_set_line_width(cr, 1);
  // Both rings have the same size; the shade ring is offset one pixel down-right and drawn after
  // the light one.
  const double r = kRingSize / 2.0;
  SetSourceArgb(cr, kRingLight);
  cairo_new_sub_path(cr);
  // A radius half a pixel short keeps the one-pixel stroke inside the thumb's box.
  cairo_arc(cr, m_thumb.left + r, m_thumb.top + r, r - 0.5, 0, 2 * M_PI);
  cairo_stroke(cr);
  SetSourceArgb(cr, kRingShade);
  cairo_new_sub_path(cr);
  cairo_arc(cr, m_thumb.left + 1 + r, m_thumb.top + 1 + r, r - 0.5, 0, 2 * M_PI);
  cairo_stroke(cr);
  canvas.Restore();
}

}  // namespace kl::vela
