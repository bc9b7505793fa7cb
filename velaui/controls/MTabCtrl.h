// MTabCtrl: a bar of tabs, each with a picture strip (normal, hover, selected), a title (the
// tooltip; vertical bars also draw it) and a page control shown while the tab is selected.
//
// Horizontal bars (the default) lay the tabs out left to right in a band of the item height
// along the control's top; vertical bars stack them down a band of the bar width along its
// left edge. A release over a tab selects it and sends NotifyClick with wParam = the tab index.
// The wheel over the selected tab and every key go to the selected tab's page. With
// EnableAnimateChangeTab(1) the new page slides in over ten ticks of 30 ms.
// Optional pictures: a separator drawn between neighbouring tabs, and a badge (looks normal,
// hover, pressed) at each tab's top-right corner; a press on a badge sends NotifyItemPress with
// wParam = the tab index and selects nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "velaui/core/Image.h"
#include "velaui/core/MControlFont.h"

namespace kl::vela {

enum TAB_TYPE : int { TAB_HORIZONTAL = 0, TAB_VERTICAL = 1 };

struct TabItemInfo {
  int visible = 1;
  std::unique_ptr<Image> image;
  int frameWidth = 0;
  int imageHeight = 0;
  int frames = 3;
  CRect rect;
  std::wstring title;
  UINT id = 0;
  int width = 0;
  CRect badgeRect;     // window coordinates; empty without a badge picture
  int badgeState = 0;  // 0 normal, 1 pointer over the badge, 2 pressed
  MControl* page = nullptr;
};

class MTabCtrl : public MControlFont {
 public:
  static constexpr UINT kSlideTimer = 100;

  MTabCtrl(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  void SetControlRect(CRect rect) override;
  void DrawControl(Canvas& canvas, CRect clip) override;
  int DrawSubControls(Canvas& canvas, CRect clip) override;
  int OnCheckMouseResponse(UINT flags, CPoint pt) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;
  int OnControlScroll(int bar, UINT down, CPoint pt) override;
  int OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) override;
  int OnControlTimer() override;
  LRESULT OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) override;
  LRESULT OnControlUpdate(CRect dirty, int erase, MControl* from) override;

  // frames -1 means 3; width 0 takes the picture's frame width, else the default item width.
  int InsertItem(UINT id, const wchar_t* title, const wchar_t* imageFile, MControl* page, int frames = -1, int width = 0);
  // Removes the tab and deletes its page.
  int DeleteItem(int index);
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  TabItemInfo* GetItemInfo(int index);
  // Returns the previously selected index; nothing happens for the current or an invalid index.
  int SetSelectItem(int index);
  int GetSelectItem() const { return m_selected; }
  int GetHoverItem() const { return m_hover; }
  int SetItemText(int index, const wchar_t* text);
  int SetItemVisible(int index, int visible);
  int GetItemVisible(int index) const;
  UINT GetItemID(int index) const;
  void SetTabCtrlWidth(int width) { m_barWidth = width; }
  void SetTabCtrlHeight(int height) { m_itemHeight = height; }
  int GetCtrlWidth() const { return m_barWidth; }
  int GetCtrlHeight() const { return m_itemHeight; }
  void SetItemWidth(int width, int minWidth, int refresh);
  void SetItemHeight(int height, int minHeight, int refresh);
  void SetLeftRightPadding(int padding) { m_hPadding = padding; }
  void SetTopBottomPadding(int padding) { m_vPadding = padding; }
  void SetTabType(TAB_TYPE type) { m_type = type; }
  // The last tab leaves the row and sits at the far end of the bar (the bottom of a vertical
  // bar, the right of a horizontal one), `gap` pixels inside it; -1 puts it back in the row.
  void PinLastItemToEnd(int gap) {
    m_pinnedEndGap = gap;
    RefreshItems();
  }
  void EnableAnimateChangeTab(int enable) { m_animate = enable; }
  bool IsAnimating() const { return m_sliding; }
  void RefreshItems();
  // Only "MTabLayout": a new page inside the tab control; null for any other name.
  MControl* CreatePanel(const wchar_t* className, UINT id, CRect rect);
  void SetTabTooltip(int index, const wchar_t* text);
  // Skin pictures; false when the file does not load (the picture is then dropped).
  bool SetSeparatorImage(const wchar_t* file);
  bool SetBadgeImage(const wchar_t* file, int frames);
  // Whether the point lies on the tab's badge.
  bool PtInTabButton(CPoint pt, const TabItemInfo& tab) const { return tab.badgeRect.PtInRect(pt); }
  int OnControlLButtonDown(UINT flags, CPoint pt) override;

 private:
  // The visible tab under a point, -1 over none.
  int TabAt(CPoint pt) const;
  // The tab band: the top rows of a horizontal bar, the left columns of a vertical one.
  CRect Band() const;
  void ShowPages();
  bool IsPinned(const TabItemInfo& tab) const;
  // Moves the pinned tab, laid out in the row, to the bar's far end.
  void PinToEnd(TabItemInfo& tab) const;
  // The width (or height) a tab gets when `count` share the bar.
  static int FitItem(int wanted, int minimum, int available);

  // Badge looks follow the pointer (pressed stays while the button is down); true when one changed.
  bool TrackBadges(CPoint pt, bool pressed);

  std::vector<TabItemInfo> m_items;
  std::vector<CRect> m_separators;
  std::unique_ptr<Image> m_separator;
  std::unique_ptr<Image> m_badge;
  int m_badgeFrames = 3;
  TAB_TYPE m_type = TAB_HORIZONTAL;
  int m_itemWidth = 100;
  int m_minItemWidth = 0;
  int m_itemHeight = 60;
  int m_vItemHeight = 40;
  int m_minVItemHeight = 0;
  int m_barWidth = 160;
  int m_hPadding = 0;
  int m_vPadding = 0;
  int m_pinnedEndGap = -1;  // >= 0: the last tab sits at the bar's end
  int m_hover = -1;
  int m_selected = -1;
  int m_previous = -1;
  int m_animate = 0;
  bool m_sliding = false;
  int m_slideOffset = 0;
  int m_tooltips = 1;
  int m_lastTooltip = -1;
};

}  // namespace kl::vela
