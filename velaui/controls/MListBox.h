// MListBox: DListBox with 30-pixel rows where a double click on a row selects it, opens the
// editor and sends NotifyDblClick with wParam = the selected row.
#pragma once

#include "velaui/controls/DListBox.h"

namespace kl::vela {

class MListBox : public DListBox {
 public:
  MListBox(MObject* parent, UINT id, CRect rect, int visible, int enabled);
  int OnControlLButtonDblClk(UINT flags, CPoint pt) override;
};

}  // namespace kl::vela
