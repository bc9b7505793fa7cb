/*
 * Paints the side tab strip. Each visible item with a non-empty rectangle gets, in order: a
 * rounded plate when hovered or selected, an accent bar on the selected item's left edge, one
 * frame of its icon centred across the cell, and its title near the bottom. All drawing is clipped
 * to the part of the strip inside the area being repainted.
 */
#include "app/window/SideTabStrip.h"

#include <algorithm>

#include "velaui/core/Canvas.h"

namespace kl {

using namespace vela;

namespace {
constexpr ARGB kHoverPlate = 0xFF232A35;
constexpr ARGB kSelectedPlate = 0xFF1A2A38;
constexpr ARGB kAccent = 0xFF10A8FD;
constexpr ARGB kText = 0xFFC8CDD4;
constexpr int kPlateInset = 4;
constexpr double kPlateRadius = 6;
constexpr int kAccentWidth = 3;
constexpr int kIconTop = 12;
constexpr int kLabelHeight = 24;
constexpr int kLabelBottomGap = 8;
constexpr int kLabelSize = 12;
}  // namespace

void SideTabStrip::DrawControl(Canvas& canvas, CRect clip) {
  // Save and Restore keep the clip to this control, so the canvas is left as it was for whatever
  // is drawn next.
  canvas.Save();
  canvas.ClipRect(CRect::Intersect(m_rect, clip));
  for (int i = 0; i < GetItemCount(); ++i) {
    const TabItemInfo* tab = GetItemInfo(i);
    if (!tab || !tab->visible || tab->rect.IsRectEmpty()) continue;
    const bool selected = i == GetSelectItem();
    // look is 0 for normal, 1 for hover and 2 for selected, with selection winning over hover; it
    // also picks the icon frame.
    const int look = selected ? 2 : i == GetHoverItem() ? 1 : 0;
    const CRect plate(tab->rect.left + kPlateInset, tab->rect.top + kPlateInset, tab->rect.right - kPlateInset,
                      tab->rect.bottom - kPlateInset);
    if (look > 0) canvas.FillRoundRect(plate, kPlateRadius, selected ? kSelectedPlate : kHoverPlate);
    if (selected) canvas.FillRect(CRect(tab->rect.left, plate.top, tab->rect.left + kAccentWidth, plate.bottom), kAccent);
    if (tab->image) {
      // An icon with fewer frames falls back to its last frame: a 2-frame image shows frame 1 both
      // when hovered and when selected.
      const int frame = std::min(look, tab->frames - 1);
      // Frames sit side by side in the picture, frameWidth apart, and are copied at that size
      // without scaling.
      const int x = tab->rect.left + (tab->rect.Width() - tab->frameWidth) / 2, y = tab->rect.top + kIconTop;
      canvas.DrawImage(*tab->image, CRect(x, y, x + tab->frameWidth, y + tab->imageHeight),
                       CRect(frame * tab->frameWidth, 0, (frame + 1) * tab->frameWidth, tab->imageHeight));
    }
    // The label is 24 pixels tall and ends 8 pixels above the cell's bottom; for an 80-high cell
    // at top 0 that is rows 48..72.
    const CRect label(tab->rect.left, tab->rect.bottom - kLabelBottomGap - kLabelHeight, tab->rect.right,
                      tab->rect.bottom - kLabelBottomGap);
    Font font = GetFont();
    font.pixelSize = kLabelSize;
    canvas.DrawText(tab->title, label, font, selected ? kAccent : kText, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
  canvas.Restore();
}

}  // namespace kl
