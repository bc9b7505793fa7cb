// CirclePalette: the colour wheel. A small round thumb marks the picked point; pressing or
// dragging within 65 pixels of the centre moves it there, and the colour under the point is
// read from the window's own paint buffer (the wheel as drawn, never the screen) and sent as
// NotifyColor with lParam = the colour (COLORREF). Farther points change nothing.
#pragma once

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class CirclePalette : public MControlFont {
 public:
  static constexpr int kPickRadius = 65;

  CirclePalette(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  void SetControlRect(CRect rect) override;
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;

  COLORREF GetSelectColor() const { return m_color; }
  // Distance of a window point from the wheel's centre, truncated.
  int GetDistance(CPoint pt) const;
  // Moves the thumb to `pt` (when within reach) and picks the colour there; 1 when it moved.
  int MoveThumbPos(CPoint pt);
  CRect GetThumbRect() const { return m_thumb; }
  int GetState() const { return m_state; }

 private:
  int m_state = 0;
  CRect m_thumb;
  COLORREF m_color = 0x0000FF;
  CPoint m_last{-1, -1};
};

}  // namespace kl::vela
