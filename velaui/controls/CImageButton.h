// CImageButton: a push button drawn from its strip at the strip's own size, with the first frame
// of its icon over every look and no title. With a balloon mode it shows its title in the
// window's balloon while hovered: mode 1 at its right edge, mode 2 at its left edge.
#pragma once

#include "velaui/controls/MButton.h"

namespace kl::vela {

enum BALLOON_MODE : int { BALLOON_NONE = 0, BALLOON_RIGHT = 1, BALLOON_LEFT = 2 };

class CImageButton : public MButton {
 public:
  using MButton::MButton;

  void DrawControl(Canvas& canvas, CRect clip) override;
  void SetBalloonMode(BALLOON_MODE mode) { m_balloonMode = mode; }

 protected:
  void OnStateChanged() override;

 private:
  BALLOON_MODE m_balloonMode = BALLOON_NONE;
};

}  // namespace kl::vela
