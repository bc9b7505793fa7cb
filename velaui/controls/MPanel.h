// MPanel: a container of controls with two scroll bars (child 1 vertical, child 2 horizontal,
// 7 pixels thick along the right and bottom edges).
//
// Children keep their rects in window coordinates as if the content were not scrolled; the
// panel turns the pointer into content coordinates (the bars see it untranslated), draws the
// children shifted by the scroll offset and clipped to itself, and turns a child's repaint
// request back into window coordinates. The content extent (virtual width and height) grows to
// hold every child; a bar shows while its side of the content is larger than the view.
// Notifications of children pass on to the panel's parent unchanged, except the bars' own.
#pragma once

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class CScrollVertical;
class CScrollHorizontal;

class MPanel : public MControlFont {
 public:
  static constexpr UINT kVBarId = 1;
  static constexpr UINT kHBarId = 2;
  static constexpr int kBarThickness = 7;

  MPanel(MObject* parent, UINT id, CRect rect, int visible);

  void InitControl(PaintManager* manager) override;
  void SetControlRect(CRect rect) override;
  void SetControlEnabled(int enabled) override;
  void DrawControl(Canvas& canvas, CRect clip) override {}
  int DrawSubControls(Canvas& canvas, CRect clip) override;
  int OnMousePointChange(CPoint& pt) override;
  int OnControlScroll(int bar, UINT down, CPoint pt) override;
  LRESULT OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) override;
  LRESULT OnControlUpdate(CRect dirty, int erase, MControl* from) override;
  virtual int OnControlKeyUp(UINT vk, UINT repeat, UINT modifier) { return 0; }

  // Children made by class name (the panel's rows of the control factory); null when the name
  // cannot be made in a panel.
  virtual MControl* CreateArea(const wchar_t* className, UINT id, CRect rect, const wchar_t* title, int a, int b);
  virtual MControl* CreateControl(const wchar_t* className, UINT id, CRect rect, const wchar_t* title, int a, int b);
  // Adds a child made elsewhere (kind 0 area, 1 sub-control), gives it the window and takes it.
  void AddControl(MControl* child, int kind = 1);

  void SetVirtualHeight(int height);
  void SetVirtualWidth(int width);
  int GetVirtualHeight() const { return m_virtualHeight; }
  int GetVirtualWidth() const { return m_virtualWidth; }
  void SetEnableScroll(int enable) { m_scrollEnabled = enable; }
  int GetEnableScroll() const { return m_scrollEnabled; }
  CScrollVertical* GetScrollVertical() const { return m_vbar; }
  CScrollHorizontal* GetScrollHorizontal() const { return m_hbar; }
  // How far the content is scrolled (pixels), 0 without a range.
  int GetVOffset() const;
  int GetHOffset() const;
  // Whether the content is larger than the view on either side.
  bool IsOverflowing() const;

 protected:
  // Shows or hides the bars for the content extent and gives them the extent as their range.
  void UpdateBars();
  bool IsBar(const MControl* c) const;
  int ViewHeight() const { return m_rect.Height(); }
  int ViewWidth() const { return m_rect.Width(); }

  bool m_initialized = false;
  int m_virtualHeight = 0;
  int m_virtualWidth = 0;
  CScrollVertical* m_vbar = nullptr;
  CScrollHorizontal* m_hbar = nullptr;
  int m_scrollEnabled = 1;
};

}  // namespace kl::vela
