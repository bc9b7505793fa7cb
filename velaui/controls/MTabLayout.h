// MTabLayout: a tab page (a panel) of MTabCtrl. It draws nothing itself, passes the window's
// ticks on to its children, and takes the pointer only over one of its children, so clicks on
// empty page area reach the controls underneath.
#pragma once

#include "velaui/controls/MPanel.h"

namespace kl::vela {

class MTabLayout : public MPanel {
 public:
  MTabLayout(MObject* parent, UINT id, CRect rect, int visible, int enabled = 1);
  int OnCheckMouseResponse(UINT flags, CPoint pt) override;
};

}  // namespace kl::vela
