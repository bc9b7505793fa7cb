/*
 * Draws the vertical scroll bar from a strip of four side-by-side looks. Look 0 is stretched over
 * the whole control as the track. The thumb is then drawn in look 2 when the scroll state is
 * normal and in look 1 otherwise. Nothing is drawn while the bar is hidden or before InitControl
 * has registered a strip with a loaded image.
 */
#include "velaui/controls/CScrollVertical.h"

#include <algorithm>

#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
// The rounded ends of each look, drawn unscaled.
constexpr int kEnd = 6;
constexpr int kLooks = 4;

// Look `look` of a strip of side-by-side looks, as top end, stretched middle and bottom end.
void DrawPiecesDown(Canvas& canvas, const Image& image, int look, const CRect& dest) {
  // Each look is a quarter of the strip's width. The source ends are always kEnd tall, while the
  // destination ends shrink to half the height for short thumbs; only the middle is stretched.
  const int fw = image.Width() / kLooks;
  const int h = image.Height();
  const int sx = look * fw;
  const int end = std::min(kEnd, dest.Height() / 2);
  canvas.DrawImage(image, CRect(dest.left, dest.top, dest.right, dest.top + end), CRect(sx, 0, sx + fw, kEnd));
  canvas.DrawImage(image, CRect(dest.left, dest.top + end, dest.right, dest.bottom - end), CRect(sx, kEnd, sx + fw, h - kEnd));
  canvas.DrawImage(image, CRect(dest.left, dest.bottom - end, dest.right, dest.bottom), CRect(sx, h - kEnd, sx + fw, h));
}
}  // namespace

CScrollVertical::CScrollVertical(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MScroll(parent, id, rect, visible, enabled, true) {}

void CScrollVertical::InitControl(PaintManager* manager) {
  if (manager) m_strip = manager->AddImgResInfo(L"img_scroll_v.png", 1);
}

void CScrollVertical::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (!m_shown || part.IsRectEmpty() || !m_strip || !m_strip->image) return;
  canvas.Save();
  canvas.ClipRect(part);
  // The track is drawn first so the thumb lands over it.
  DrawPiecesDown(canvas, *m_strip->image, 0, m_rect);
  DrawPiecesDown(canvas, *m_strip->image, m_state == SCROLL_NORMAL ? 2 : 1, GetThumbRect());
  canvas.Restore();
}

}  // namespace kl::vela
