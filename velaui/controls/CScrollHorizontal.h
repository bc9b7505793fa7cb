// CScrollHorizontal: the horizontal scroll bar (see MScroll). Its track is a thin line; its
// strip holds the looks as rows: the thumb normally (row 1), under the pointer (row 2) and
// while dragged (row 3).
#pragma once

#include "velaui/controls/MScroll.h"

namespace kl::vela {

class CScrollHorizontal : public MScroll {
 public:
  CScrollHorizontal(MObject* parent, UINT id, CRect rect, int visible, int enabled);
  void InitControl(PaintManager* manager) override;
  void DrawControl(Canvas& canvas, CRect clip) override;
};

}  // namespace kl::vela
