/*
 * Draws the horizontal scroll bar: a thin line across the middle of the track, and the thumb taken
 * from a strip of four stacked looks chosen by the scroll state. InitControl registers the strip
 * with the paint manager; until then, or while the strip has no image, only the line is drawn.
 * DrawPiecesAcross stretches only the middle of a look, so the rounded ends keep their size.
 */
#include "velaui/controls/CScrollHorizontal.h"

#include <algorithm>

#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
constexpr int kEnd = 6;
constexpr int kLooks = 4;
constexpr ARGB kTrackLine = 0xC8141414;

// Row `look` of a strip of stacked looks, as left end, stretched middle and right end.
void DrawPiecesAcross(Canvas& canvas, const Image& image, int look, const CRect& dest) {
  // Each look is a quarter of the strip's height; look n starts at n times that.
  const int rh = image.Height() / kLooks;
  const int w = image.Width();
  const int sy = look * rh;
  // The ends shrink to half the width for narrow thumbs; for example, an 8-pixel thumb gets
  // 4-pixel ends, and the middle piece becomes empty.
  const int end = std::min(kEnd, dest.Width() / 2);
  canvas.DrawImage(image, CRect(dest.left, dest.top, dest.left + end, dest.bottom), CRect(0, sy, kEnd, sy + rh));
  canvas.DrawImage(image, CRect(dest.left + end, dest.top, dest.right - end, dest.bottom), CRect(kEnd, sy, w - kEnd, sy + rh));
  canvas.DrawImage(image, CRect(dest.right - end, dest.top, dest.right, dest.bottom), CRect(w - kEnd, sy, w, sy + rh));
}
}  // namespace

CScrollHorizontal::CScrollHorizontal(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MScroll(parent, id, rect, visible, enabled, false) {}

void CScrollHorizontal::InitControl(PaintManager* manager) {
  if (manager) m_strip = manager->AddImgResInfo(L"img_scroll_h.png", 1);
}

void CScrollHorizontal::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (!m_shown || part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  const int middle = m_rect.top + m_rect.Height() / 2;
  canvas.DrawLine(m_rect.left, middle, m_rect.right, middle, kTrackLine);
  if (m_strip && m_strip->image) {
    // Dragging uses row 3, the pointer over the thumb uses row 2, and any other state uses row 1.
    const int row = m_state == SCROLL_DRAGGING ? 3 : m_state == SCROLL_OVER_THUMB ? 2 : 1;
    DrawPiecesAcross(canvas, *m_strip->image, row, GetThumbRect());
  }
  canvas.Restore();
}

}  // namespace kl::vela
