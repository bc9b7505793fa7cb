// MComboBox: a drop-down list. The box shows the chosen item's text; a click opens the
// drop-down window (CComboBoxWnd) under it (above it near the bottom of the work area).
// Choosing a row there selects it and sends NotifyClick with wParam = the row to the parent.
// With the focus, Up and Down choose the previous or next item the same way, and Space, Enter
// or F4 open the drop-down.
//
// Looks: 0 normal, 1 hover, 2 pressed or open, 3 disabled. The drop-down belongs to the combo:
// deleting the combo closes it without a word back (no dangling pointer either way).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "velaui/core/CComboBoxList.h"
#include "velaui/core/MControlFont.h"

namespace kl::vela {

class CComboBoxWnd;

class MComboBox : public MControlFont {
 public:
  MComboBox(MObject* parent, UINT id, CRect rect, int visible, int enabled);
  ~MComboBox() override;

  void SetControlRect(CRect rect) override;
  void SetControlEnabled(int enabled) override;
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;
  int OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) override;
  LRESULT OnMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) override;

  int AddItem(const wchar_t* text, long data = 0, const wchar_t* text2 = nullptr, ARGB color = 0xFF000000);
  // -1 appends; an index outside -1 .. count - 1 gives -1. No repaint.
  int InsertItem(int index, const wchar_t* text, long data = 0, const wchar_t* text2 = nullptr, ARGB color = 0xFF000000);
  int SetItemData(int index, long data);
  long GetItemData(int index) const;
  int SetItemText(int index, const wchar_t* text);
  // -1 clears the selection and the text; an index beyond the items is refused (0).
  int SetCurSel(int index);
  int GetCurSel() const { return m_selected; }
  int DeleteItem(int index);
  void DelAllItems();
  long GetCurData() const { return GetItemData(m_selected); }
  int FindData(long data) const;
  int SelectData(long data);
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  void SetBackImage(const wchar_t* file) { m_backImage = file ? file : L""; }
  // Kept for callers that set them; the drop-down draws its own thin bar.
  void SetScrollResID(UINT v, UINT h) {
    m_scrollV = v;
    m_scrollH = h;
  }
  // Kept (and repainted) for callers that set them; the box keeps its fixed picture borders.
  void SetShowModeMID(int l, int t, int r, int b);
  // Opens the drop-down; false when it cannot be made (no window, no window system).
  bool OpenDropDown();
  bool IsDropped() const { return m_dropped; }
  CComboBoxWnd* GetDropDown() const { return m_drop.get(); }
  int GetState() const { return m_state; }

 private:
  void SetState(int state);
  // Selects a row because the user chose it, and tells the parent.
  void Choose(int index);

  std::vector<ComboItem> m_items;
  int m_selected = -1;
  int m_state = 0;
  bool m_dropped = false;
  std::unique_ptr<CComboBoxWnd> m_drop;
  std::wstring m_backImage;
  UINT m_scrollV = 0;
  UINT m_scrollH = 0;
  CRect m_borders;
  CRect m_textRect;
};

}  // namespace kl::vela
