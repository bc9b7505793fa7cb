// MSlider: a value between a minimum and a maximum, set by dragging a thumb along a track.
//
// The track image holds two rows: the filled track above, the empty track below. The thumb
// strip has looks 0 (resting) and 1 (hovered or dragged). A press on the track jumps the thumb
// to the pointer (and starts a drag when the thumb lands under it). While the value changes the
// parent receives NotifyScroll with wParam = the value; every left release sends NotifyClick.
// A slider whose maximum equals its minimum keeps the thumb at the left (no division by zero).
#pragma once

#include "velaui/core/MControlFont.h"

namespace kl::vela {

struct ImgResInfo;

class MSlider : public MControlFont {
 public:
  MSlider(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  void SetControlRect(CRect rect) override;
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;
  int OnControlScroll(int bar, UINT down, CPoint pt) override { return 1; }
  using MControlFont::SetImage;
  int SetImage(const wchar_t* file, int frames) override;

  int SetThumbImage(const wchar_t* file);
  void SetMinProgress(int v);
  int GetMinProgress() const { return m_min; }
  void SetMaxProgress(int v);
  int GetMaxProgress() const { return m_max; }
  // Above the maximum counts as the maximum; negative values are ignored. Returns the value.
  int SetProgress(int v);
  int GetProgress() const { return m_value; }
  void SetShowText(int show) { m_showText = show; }
  // Kept for callers that set it; the value maps to the track one to one.
  void SetScale(int scale) { m_scale = scale; }
  // Sets the value from a window point (the thumb follows); 1 when the value changed.
  int MoveThumbPos(CPoint pt);
  CRect GetThumbRect() const { return m_thumb; }
  int GetState() const { return m_state; }

 private:
  int ThumbOffset() const;
  void PlaceThumb();

  const ImgResInfo* m_thumbStrip = nullptr;
  int m_state = 0;
  int m_min = 0;
  int m_max = 10;
  int m_value = 0;
  int m_showText = 1;
  int m_scale = 1;
  CSize m_thumbSize{36, 36};
  CRect m_thumb;
};

}  // namespace kl::vela
