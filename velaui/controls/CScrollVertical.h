// CScrollVertical: the vertical scroll bar (see MScroll). Its strip holds four looks side by
// side: the track, the thumb under the pointer, the thumb otherwise, and a spare.
#pragma once

#include "velaui/controls/MScroll.h"

namespace kl::vela {

class CScrollVertical : public MScroll {
 public:
  CScrollVertical(MObject* parent, UINT id, CRect rect, int visible, int enabled);
  void InitControl(PaintManager* manager) override;
  void DrawControl(Canvas& canvas, CRect clip) override;
};

}  // namespace kl::vela
