// CSpinButton: the spin box of MSpinButton as a plain number field: range 0 .. 100, the value
// typed and shown as a decimal number, stepped by its buttons and the arrow keys.
#pragma once

#include "velaui/controls/MSpinButton.h"

namespace kl::vela {

class CSpinButton : public MSpinButton {
 public:
  static constexpr int kMax = 100;

  CSpinButton(MObject* parent, UINT id, CRect rect, int visible, int enabled) : MSpinButton(parent, id, rect, visible, enabled) {
    SetRange(0, kMax);
  }
};

}  // namespace kl::vela
