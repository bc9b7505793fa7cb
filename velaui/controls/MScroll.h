// MScroll: the scroll bar, the base of CScrollVertical and CScrollHorizontal (the two differ only
// in their axis and their drawing).
//
// Model: a range (the content amount), a page (the amount in view; 0 = automatic: the view
// length, or a tenth of the range for long content), a position 0 .. range and a step. The
// thumb's length is page / range of the track, at least 100 pixels while the track has room
// for that, and never longer than the track. The bar is shown, and answers the mouse, only
// while page < range.
//
// Input: dragging the thumb moves it with the pointer; a press on the track jumps one page
// towards the pointer. Every move of the thumb sends NotifyScroll with wParam = the position.
// A track no longer than the thumb, or an empty range, leaves the position at 0 (no division).
#pragma once

#include "velaui/core/MControlFont.h"

namespace kl::vela {

struct ImgResInfo;

enum ScrollState : int { SCROLL_NORMAL = 0, SCROLL_OVER_THUMB = 1, SCROLL_DRAGGING = 2 };

class MScroll : public MControlFont {
 public:
  MScroll(MObject* parent, UINT id, CRect rect, int visible, int enabled, bool vertical);

  void SetControlRect(CRect rect) override;
  int PtInRect(CPoint pt) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;

  // Recomputes the thumb from range, page and position.
  virtual void SetRange();
  // The same for a position counted in content pixels (0 .. range - view length).
  virtual void SetRangeEx();
  // Moves the thumb by `delta` pixels (kept on the track); returns the distance moved.
  virtual int MoveRange(int delta);

  void SetScrollMaxRange(int range) { m_range = range; }
  int GetScrollMaxRange() const { return m_range; }
  void SetScrollSize(int page, int step);
  void SetScrollInfo(int range, int pos, int page, int step);
  void SetScrollCurrentPos(int pos);
  void SetScrollCurrentPosEx(int pos);
  int GetScrollCurrentPos() const { return m_pos; }
  int GetPage() const { return m_page; }
  int GetStep() const { return m_step; }
  // Position += n steps, kept in 0 .. range; 1 when it moved.
  int ScrollRow(int n);
  // Moves to the end (the largest position).
  void SetScrollFinalPos();
  int IsChanging() const { return m_changing; }
  bool IsShown() const { return m_shown; }
  int GetState() const { return m_state; }
  CRect GetThumbRect() const;
  // Thumb length and the track length (view length less both arrows).
  int GetThumbLength() const { return m_thumbLen; }
  int GetTrackLength() const;

 protected:
  int Start() const { return m_vertical ? m_rect.top : m_rect.left; }
  int ViewLength() const { return m_vertical ? m_rect.Height() : m_rect.Width(); }
  int Along(CPoint pt) const { return m_vertical ? pt.y : pt.x; }
  void Layout(bool pixelPositions);
  // The position the thumb's place stands for.
  int PositionFromThumb() const;
  void SetState(int state);

  const ImgResInfo* m_strip = nullptr;
  bool m_vertical;
  int m_state = SCROLL_NORMAL;
  bool m_inside = false;
  bool m_shown = false;
  int m_arrow = 0;
  int m_range = 1000;
  int m_pos = 0;
  int m_page = 0;
  int m_step = 10;
  int m_thumbStart = 0;
  int m_thumbLen = 0;
  bool m_autoPage = false;
  bool m_pixelPositions = false;
  int m_changing = 0;
  int m_anchor = -1;
};

}  // namespace kl::vela
