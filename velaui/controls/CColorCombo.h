// CColorCombo: a four-look button showing a colour area over its strip; the colour picker that
// opens from it is the parent's business. Press inside: NotifyPress; release inside after it:
// NotifyClick (both wParam 0).
#pragma once

#include "velaui/controls/MButton.h"

namespace kl::vela {

class CColorCombo : public MButton {
 public:
  CColorCombo(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  void DrawControl(Canvas& canvas, CRect clip) override;
  void SetAreaColor(ARGB color);
  ARGB GetAreaColor() const { return m_area; }

 private:
  ARGB m_area = 0xFEFFFF00;
};

}  // namespace kl::vela
