// CTextButton: a push button that is only its title, in a colour per look.
#pragma once

#include "velaui/controls/MButton.h"

namespace kl::vela {

class CTextButton : public MButton {
 public:
  CTextButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);

  void DrawControl(Canvas& canvas, CRect clip) override;
  void SetTextButtonColor(ARGB normal, ARGB hover, ARGB pressed, ARGB disabled);

 private:
  ARGB m_colors[4] = {0xFECCCCCC, 0xFEFEDB00, 0xFEA0A0A0, 0xFE808080};
};

}  // namespace kl::vela
