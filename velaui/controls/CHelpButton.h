// CHelpButton: a small picture that shows its title in the window's balloon while hovered.
// It has no looks and sends nothing.
#pragma once

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class CHelpButton : public MControlFont {
 public:
  CHelpButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
};

}  // namespace kl::vela
