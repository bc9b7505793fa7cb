// CRecordList: the steps of one macro as a vertically scrolling list of rows (key name,
// direction, delay in milliseconds), the delay editable in place.
//
// Columns, each centred in its box, relative to the list's left edge:
//   key name 0-160, direction 180-280 (type 2 and type 3 rows: the program's words, "Key Down" and
//   "Key Up" until it gives its own), delay 300-420.
//
// Notifications to the parent:
//   NotifyPress (1)       left press inside         wParam = selected row (-1 over no row), lParam 0
//   NotifyRightClick (5)  right release over a row  wParam = that row, lParam 0
//   NotifyEditEnd (29)    an in-place edit changed a delay    wParam 0, lParam = the edited row
//
// A press in the delay column of a row opens the delay field over it (CDelayEdit). The edit ends
// -- and a changed delay is stored -- on Enter, on Escape (unchanged), when the field loses the
// focus, when the list scrolls and when another row is pressed. An empty field stores 10.
//
// The list scrolls by whole pixels: the wheel moves it one row per notch while the rows are
// higher than the view, and a new row scrolls the end into view. A thin bar at the right shows
// where the view is; its thumb can be dragged, and a press on the bar beside the thumb brings the
// thumb's middle there. Everything runs on the UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class CDelayEdit;

// One row. The program reads the rows through GetRecordItems; they stay owned by the list.
struct RecordItem {
  std::wstring text;
  int type = 0;  // 2 key down, 3 key up; anything else shows no direction
  int extra = 0;
  int delay = 0;  // milliseconds
  CRect rect;     // the row's rectangle in the window, set while drawing
};

class CRecordList : public MControlFont {
 public:
  static constexpr int kKeyDown = 2;
  static constexpr int kKeyUp = 3;
  static constexpr int kDefaultRowHeight = 41;
  static constexpr int kEmptyDelay = 10;
  static constexpr int kDelayLeft = 300;
  static constexpr int kDelayRight = 420;
  static constexpr int kBarWidth = 8;
  static constexpr UINT kEditId = 3;

  CRecordList(MObject* parent, UINT id, CRect rect, int visible, int enabled);
  ~CRecordList() override;

  const wchar_t* GetClassNameW() const override { return L"CRecordList"; }
  void SetControlRect(CRect rect) override;
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;
  int OnControlRButtonUp(UINT flags, CPoint pt) override;
  int OnControlScroll(int bar, UINT down, CPoint pt) override;
  LRESULT OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) override;
  LRESULT OnControlUpdate(CRect dirty, int erase, MControl* from) override;

  // Appends a row, scrolls to the end and returns the row's index.
  int AddString(const std::wstring& text, int type, int extra, int delay);
  // The delay of the last row; false on an empty list.
  bool UpdateDelayTime(int delay);
  // Removes a row (1), or does nothing for an index outside the list (0). Hover and selection
  // clear; an edit of that row is dropped, an edit of a later row follows it up.
  int DeleteItem(int index);
  int DeleteAllItems();
  // Exchanges two rows when both exist and differ (no repaint); an edit follows its row.
  void SwapItem(int a, int b);
  // -1 .. count - 1 is accepted (1); anything else is refused (0) and changes nothing.
  int SetCurSel(int index);
  int GetCurSel() const { return m_selected; }
  int GetHoverItem() const { return m_hover; }
  int GetItemCount() const { return static_cast<int>(m_rows.size()); }
  void SetItemHeight(int height);
  int GetItemHeight() const { return m_rowHeight; }
  std::vector<RecordItem*> GetRecordItems() const;
  void EnableEdit(bool enable) { m_editEnabled = enable; }
  // The words of the direction column for key-down and key-up rows (the caller repaints).
  void SetDirectionTexts(std::wstring down, std::wstring up);
  // What the direction column shows for a row of `type`; empty for types other than 2 and 3.
  const std::wstring& DirectionText(int type) const;

  // Opens the delay field over the selected row (it must also be the hovered one).
  void ShowEdit();
  // Ends the edit, storing a changed delay; without `force` an edit of the selected row stays.
  void HideEdit(bool force);
  int GetEditItem() const { return m_editRow; }
  CDelayEdit* GetEdit() const { return m_edit; }
  // The delay column of the edited row, in window coordinates.
  void GetTextRect(CRect& rect) const;

  int GetScrollOffset() const { return m_offset; }
  int GetMaxScrollOffset() const;
  // The scroll bar's thumb in window coordinates; empty while the rows fit the view.
  CRect GetThumbRect() const;

 private:
  int RowAt(CPoint pt) const;
  int ViewHeight() const { return m_rect.Height(); }
  int ListWidth() const { return m_rect.Width() - kBarWidth; }
  void ScrollTo(int offset);
  void DropEdit();
  // Scrolls so that the thumb's top lies at window y `thumbTop`.
  void DragThumbTo(int thumbTop);

  std::vector<std::unique_ptr<RecordItem>> m_rows;
  int m_hover = -1;
  int m_selected = -1;
  int m_editRow = -1;
  int m_offset = 0;
  int m_rowHeight = kDefaultRowHeight;
  bool m_editEnabled = true;
  // While the thumb is dragged: where in the thumb it was grabbed (-1 when not dragged).
  int m_thumbGrab = -1;
  CDelayEdit* m_edit = nullptr;  // a sub-control, owned through the control list
  std::wstring m_downText = L"Key Down";
  std::wstring m_upText = L"Key Up";
};

}  // namespace kl::vela
