// DListBox: a list of rows (icon and text) with a vertical scroll bar and in-place renaming;
// the base of MListBox.
//
// Rows are drawn by the list itself, 32 pixels high: the icon centred in a 50-pixel column (see
// SetIconColumn),
// the text after it. The row under the pointer is highlighted, else the selected row.
// Notifications to the parent:
//   | code             | when                                  | wParam         | lParam     |
//   |------------------|---------------------------------------|----------------|------------|
//   | NotifyPress      | left press over a row                 | row            | 0          |
//   | NotifyClick      | left release over a row               | row            | 0          |
//   | NotifyRightClick | right release inside                  | row or -1      | 0          |
//   | NotifyEditEnd    | a rename changed the row's text       | 0              | edited row |
// Renaming: with EnableShowEdit(1), ShowEdit lays an editor (the "MEdit" control of the control
// factory) over the selected row's text and gives it the focus. The edit ends when the editor
// reports NotifyEditEnd (Enter or losing the focus), when another row is pressed, when the list
// loses the focus, or without renaming on Escape or when the edited row is deleted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "velaui/controls/MPanel.h"
#include "velaui/core/Image.h"

namespace kl::vela {

class MImageList;

struct ListRow {
  std::wstring text;
  int image = -1;
  long data = 0;
};

class DListBox : public MPanel {
 public:
  static constexpr UINT kEditorId = 20;

  DListBox(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  void SetControlRect(CRect rect) override;
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;
  int OnControlRButtonUp(UINT flags, CPoint pt) override;
  int OnControlScroll(int bar, UINT down, CPoint pt) override;
  int OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) override;
  int SetControlFocus(int focus) override;
  LRESULT OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) override;

  int AddString(const wchar_t* text, int image);
  int AddString(const wchar_t* text, long data, int image);
  // -1 appends; an index outside -1 .. count - 1 gives -1. Returns count - 1.
  int InsertString(int index, const wchar_t* text, int image, long data);
  int AddItem(const wchar_t* text, long data);
  int SetItemData(int index, long data);
  long GetItemData(int index) const;
  // Changes a row's text without repainting; 0 outside the rows.
  int ModifyItemString(int index, const wchar_t* text);
  // First row with exactly this text (case-sensitive), -1 when none.
  int FindString(const wchar_t* text) const;
  int FindItemData(long data) const;
  int GetItemCount() const { return static_cast<int>(m_rows.size()); }
  // Selects the first row with `data`; its index, or -1 (selection kept) when none.
  int SetCurData(long data);
  long GetCurData() const;
  // -1 .. count - 1; 0 (nothing changes) outside.
  int SetCurSel(int index);
  int GetCurSel() const { return m_selected; }
  int GetHoverIndex() const { return m_hover; }
  int GetEditIndex() const { return m_edited; }
  void SetItemHeight(int height);
  int GetItemHeight() const { return m_rowHeight; }
  int DeleteItem(int index);
  void DeleteAllItems();
  std::wstring GetItemText(int index) const;
  CRect GetItemRect(int index) const { return CRect(); }
  int SwapItem(int i, int j);
  void SetImageList(MImageList* list) { m_imageList = list; }
  // The width of the icon column before each row's text (50 unless set); a list without icons
  // keeps a small margin instead.
  void SetIconColumn(int width) { m_iconColumn = width; }
  using MControlFont::SetImage;
  int SetImage(const wchar_t* file, int frames) override;
  int SetEditImage(const wchar_t* file, int frames);
  void EnableShowEdit(int enable) { m_showEdit = enable; }
  // Opens the editor over the selected row; 0 when renaming is off, disabled or nothing selected.
  int ShowEdit();
  // Ends the edit (a forced end also when the edited row is still the selected one).
  void HideEdit(int force);
  MControl* GetEditor() const { return m_editor; }

 protected:
  // Whether a content point (the panel has added the scroll offset) lies in the list's view.
  bool InView(CPoint pt) const;
  // The row at a content point, -1 over none.
  int RowAt(CPoint pt) const;
  // The row's rect in content coordinates.
  CRect RowRect(int index) const;
  // Where the rename editor of a row starts: its text lines up with the row's text.
  int EditorLeft(const CRect& row) const;
  void UpdateRows();
  void SetHover(int index);

  std::vector<ListRow> m_rows;
  int m_hover = -1;
  int m_selected = -1;
  int m_edited = -1;
  int m_rowHeight = 32;
  int m_iconColumn = 50;
  ARGB m_hoverColor;
  ARGB m_selectColor;
  std::unique_ptr<Image> m_rowIcons;
  int m_rowIconFrames = 2;
  std::unique_ptr<Image> m_editFrame;
  int m_showEdit = 0;
  MControl* m_editor = nullptr;
  MImageList* m_imageList = nullptr;
};

}  // namespace kl::vela
