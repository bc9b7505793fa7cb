// The main window's tab strip down the left column: each item an 80 x 80 cell with its icon
// (drawn at the picture's own size, never stretched) above its name, on a tinted plate while
// the pointer is over it and on an accent-edged plate while it is selected.
#pragma once

#include "velaui/controls/MTabCtrl.h"

namespace kl {

class SideTabStrip : public vela::MTabCtrl {
 public:
  using MTabCtrl::MTabCtrl;
  void DrawControl(vela::Canvas& canvas, CRect clip) override;
};

}  // namespace kl
