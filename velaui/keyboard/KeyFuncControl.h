// KeyFuncControl: the palette the user picks a key's new function from -- a row of media and web
// function icons above a complete 104-key keyboard of labelled buttons (122 items in all).
//
// An item is drawn with frame 0 (normal), 1 (hovered) or 2 (pressed or checked) of the control's
// state image: stretched for items up to 60 pixels wide, as a frame picture (border 8) for wider
// ones; an icon item shows its 20 x 20 icon, the others their name. Icon items (item data above
// 231) that were given a name show it as a tooltip.
//
// Notification: a left release inside sends NotifyPress (1) with wParam = the item released over
// (-1 over the gap between items) and lParam 0. The wheel is swallowed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class Image;

struct KeyFuncItem {
  std::wstring name;
  int itemData = 0;  // the function code (icons) or the key's USB HID usage ID
  int a = 0;         // two further values; the built palette leaves them 0 and only
  int b = 0;         // SetItemCheckByItemData compares them
  std::shared_ptr<Image> icon;
  CRect rect;  // relative to the control's top-left corner
};

class KeyFuncControl : public MControlFont {
 public:
  static constexpr int kItemCount = 122;

  KeyFuncControl(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  const wchar_t* GetClassNameW() const override { return L"KeyFuncControl"; }
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;
  int OnControlScroll(int bar, UINT down, CPoint pt) override { return 1; }

  // Clears the items and builds the palette.
  void InitItemInfo();
  void ClearItems();
  const std::vector<KeyFuncItem>& GetItems() const { return m_items; }
  // The first item with that data gets the name.
  void SetItemDesc(int itemData, const std::wstring& name);
  // Clears the pressed and checked items; a non-zero itemData checks the first item whose data
  // and two further values equal the arguments.
  void SetItemCheckByItemData(int itemData, int a, int b);
  // The item last released over; false when there is none.
  bool GetCurItemData(int& itemData, int& a, int& b, std::wstring& name) const;
  int GetHoverIndex() const { return m_hover; }
  int GetPressedIndex() const { return m_pressed; }
  int GetCheckedIndex() const { return m_checked; }
  // 0 normal, 1 hovered, 2 pressed or checked.
  int GetItemState(int index) const;

 private:
  int ItemAt(CPoint pt) const;
  CRect ScreenRect(const KeyFuncItem& item) const;

  std::vector<KeyFuncItem> m_items;
  int m_hover = -1;
  int m_pressed = -1;
  int m_checked = -1;
};

}  // namespace kl::vela
