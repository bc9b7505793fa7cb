/*
 * Implements a scrolling list of text rows, each with an optional icon and a long data value, with
 * hover and selection highlights and in-place renaming. Rows live in m_rows, and the hovered,
 * selected and edited indexes are kept in step with inserts and deletes. RowAt and DrawControl
 * both derive row geometry from RowRect and the panel's vertical offset. Renaming uses an MEdit
 * child made on the first ShowEdit. HideEdit copies the editor's text back and sends NotifyEditEnd
 * when it changed; Escape restores the row's text first, so nothing is renamed.
 */
#include "velaui/controls/DListBox.h"

#include <algorithm>

#include "velaui/controls/CScrollHorizontal.h"
#include "velaui/controls/CScrollVertical.h"
#include "velaui/controls/MButton.h"
#include "velaui/controls/MEdit.h"
#include "velaui/core/ControlFactory.h"
#include "velaui/core/MImageList.h"
#include "velaui/core/MRender.h"
#include "velaui/core/Manager.h"
#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
constexpr UINT kVkReturn = 13;
constexpr UINT kVkEscape = 27;
constexpr int kWheelRows = 10;
constexpr int kEditFrameLooks = 4;
constexpr int kEditFrameBorder = 6;
// The rename editor's text starts where the row's text does; its frame picture starts a little
// left of the editor and stops short of the right edge.
constexpr int kEditFrameOutset = 3;
constexpr int kEditFrameRightPad = 6;
constexpr int kEditorRightPad = 10;
// A disabled list keeps showing its selection, faintly: its grey text stays readable on it.
constexpr ARGB kDisabledSelectAlpha = 0x50000000;
constexpr ARGB kColourBits = 0x00FFFFFF;
}  // namespace

DListBox::DListBox(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MPanel(parent, id, rect, visible), m_hoverColor(Manager::GetSelectColor()), m_selectColor(Manager::GetSelectColor()) {
  m_enabled = enabled;
}

void DListBox::SetControlRect(CRect rect) {
  MPanel::SetControlRect(rect);
  UpdateRows();
}

void DListBox::UpdateRows() {
  // The content height is rows times row height; for example, 12 rows of 24 pixels give 288.
  SetVirtualHeight(GetItemCount() * m_rowHeight);
  // The horizontal bar is hidden on every row update.
  m_hbar->SetControlVisible(0);
}

CRect DListBox::RowRect(int index) const {
  const int top = m_rect.top + index * m_rowHeight;
  // Rows stop short of the vertical bar while it is shown.
  const int right = m_vbar->IsVisible() ? m_rect.right - kBarThickness : m_rect.right;
  return CRect(m_rect.left, top, right, top + m_rowHeight);
}

// The editor starts left of the row text by the edit's own inset, so its text lines up with the
// row's text.
int DListBox::EditorLeft(const CRect& row) const { return row.left + m_iconColumn - MEdit::kSingleLineInsetX; }

bool DListBox::InView(CPoint pt) const { return m_rect.PtInRect(CPoint{pt.x, pt.y - GetVOffset()}); }

int DListBox::RowAt(CPoint pt) const {
  if (!InView(pt)) return -1;
  // pt.y includes the scroll offset: InView subtracts it to test against the visible rect, while
  // the row comes from the unshifted y. For example, with top 100 and rows 20 high, y = 165 is row
  // 3.
  const int row = (pt.y - m_rect.top) / m_rowHeight;
  // Points below the last row give -1.
  return row < GetItemCount() ? row : -1;
}

void DListBox::SetHover(int index) {
  if (index == m_hover) return;
  m_hover = index;
  UpdateControl(0, 0);
}

// ---- rows ----

int DListBox::InsertString(int index, const wchar_t* text, int image, long data) {
  // Valid indexes run from -1 (append) through the last row; inserting at GetItemCount() is
  // refused, so appending needs -1.
  if (index < -1 || index > GetItemCount() - 1) return -1;
  ListRow row{text ? text : L"", image, data};
  if (index == -1) {
    m_rows.push_back(std::move(row));
  } else {
    m_rows.insert(m_rows.begin() + index, std::move(row));
    // Indexes at and after the new row move down by one.
    for (int* i : {&m_hover, &m_selected, &m_edited})
      if (*i >= index) ++*i;
  }
  UpdateRows();
  UpdateControl(1, 0);
  // This returns the index of the last row, which is the new row only when appending.
  return GetItemCount() - 1;
}

int DListBox::AddString(const wchar_t* text, int image) { return InsertString(-1, text, image, 0); }

int DListBox::AddString(const wchar_t* text, long data, int image) { return InsertString(-1, text, image, data); }

int DListBox::AddItem(const wchar_t* text, long data) {
  // AddItem also scrolls back to the top before appending.
  m_vbar->SetScrollCurrentPos(0);
  return InsertString(-1, text, -1, data);
}

int DListBox::SetItemData(int index, long data) {
  if (index < 0 || index >= GetItemCount()) return 0;
  m_rows[static_cast<size_t>(index)].data = data;
  return 1;
}

long DListBox::GetItemData(int index) const {
  return index >= 0 && index < GetItemCount() ? m_rows[static_cast<size_t>(index)].data : 0;
}

int DListBox::ModifyItemString(int index, const wchar_t* text) {
  if (index < 0 || index >= GetItemCount()) return 0;
  m_rows[static_cast<size_t>(index)].text = text ? text : L"";
  return 1;
}

int DListBox::FindString(const wchar_t* text) const {
  const std::wstring wanted = text ? text : L"";
  for (int i = 0; i < GetItemCount(); ++i)
    if (m_rows[static_cast<size_t>(i)].text == wanted) return i;
  return -1;
}

int DListBox::FindItemData(long data) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (m_rows[static_cast<size_t>(i)].data == data) return i;
  return -1;
}

int DListBox::SetCurData(long data) {
  const int index = FindItemData(data);
  if (index >= 0) SetCurSel(index);
  return index;
}

long DListBox::GetCurData() const { return GetItemData(m_selected); }

// -1 clears the selection; the list repaints only on a change.
int DListBox::SetCurSel(int index) {
  if (index < -1 || index >= GetItemCount()) return 0;
  if (index != m_selected) {
    m_selected = index;
    UpdateControl(0, 0);
  }
  return 1;
}

void DListBox::SetItemHeight(int height) {
  // The row height is kept at least 1 because it is a divisor in RowAt and DrawControl.
  m_rowHeight = std::max(height, 1);
  UpdateRows();
  UpdateControl(1, 0);
}

int DListBox::DeleteItem(int index) {
  if (index < 0 || index >= GetItemCount()) return 0;
  if (index == m_edited) {
    // The row being renamed is gone: drop the edit without renaming anything.
    if (m_editor) m_editor->SetVisible(0);
    m_edited = -1;
  }
  m_rows.erase(m_rows.begin() + index);
  // Indexes that pointed at the deleted row become -1, and later ones shift up by one.
  for (int* i : {&m_hover, &m_selected, &m_edited}) {
    if (*i == index) *i = -1;
    else if (*i > index) --*i;
  }
  UpdateRows();
  UpdateControl(1, 0);
  return 1;
}

void DListBox::DeleteAllItems() {
  if (m_edited >= 0 && m_editor) m_editor->SetVisible(0);
  m_rows.clear();
  m_hover = m_selected = m_edited = -1;
  m_vbar->SetScrollCurrentPos(0);
  UpdateRows();
  UpdateControl(1, 0);
}

std::wstring DListBox::GetItemText(int index) const {
  return index >= 0 && index < GetItemCount() ? m_rows[static_cast<size_t>(index)].text : L"";
}

int DListBox::SwapItem(int i, int j) {
  if (i < 0 || j < 0 || i >= GetItemCount() || j >= GetItemCount()) return 0;
  // Only the row contents move; hover, selection and edit stay on their indexes, and nothing is
  // repainted.
  std::swap(m_rows[static_cast<size_t>(i)], m_rows[static_cast<size_t>(j)]);
  return 1;
}

int DListBox::SetImage(const wchar_t* file, int frames) {
  m_rowIcons = LoadSkinImage(file);
  m_rowIconFrames = std::max(frames, 1);
  UpdateControl(1, 0);
  return m_rowIcons ? 1 : 0;
}

// The frame count is ignored; the edit frame is always split into kEditFrameLooks looks when
// drawn.
int DListBox::SetEditImage(const wchar_t* file, int) {
  m_editFrame = LoadSkinImage(file);
  return m_editFrame ? 1 : 0;
}

// ---- editing ----

int DListBox::ShowEdit() {
  // Renaming needs the edit flag, an enabled list and a selected row.
  if (!m_showEdit || !m_enabled || m_selected < 0) return 0;
  if (!m_editor) {
    // The editor is made once, on first use, and reused for every later rename.
    m_editor = ControlFactory::Construct(ControlContainer::Panel, this, L"MEdit", kEditorId, CRect(), L"", 0, 1);
    if (!m_editor) return 0;
    AddControl(m_editor);
    if (auto* font = dynamic_cast<MControlFont*>(m_editor)) font->SetTextColor(m_textColor);
  }
  m_edited = m_selected;
  const CRect row = RowRect(m_edited);
  // The editor's band grows a little faster than the font.
  const int size = m_fontSize;
  // For example, font size 8 gives a band of 12, 16 gives 24 and 12 gives 18; sizes 14 and 16 also
  // sit one pixel higher.
  const int band = size == 8 ? size + 4 : size == 16 ? size + 8 : size + 6;
  const int top = row.top + (row.Height() - band) / 2 - (size == 14 || size == 16 ? 1 : 0);
  m_editor->SetRect(CRect(EditorLeft(row), top, row.right - kEditorRightPad, top + band));
  if (auto* font = dynamic_cast<MControlFont*>(m_editor)) font->SetTitle(m_rows[static_cast<size_t>(m_edited)].text.c_str());
  m_editor->SetVisible(1);
  if (m_manager) {
    m_manager->HideTooltip();  // the rename button's tip would cover the editor
    m_manager->SetFocusControl(m_editor);
  }
  UpdateControl(0, 0);
  return 1;
}

void DListBox::HideEdit(int force) {
  if (!m_showEdit || m_edited < 0 || !m_editor) return;
  // Without force, the edit survives while the edited row is still the selected one, so a press on
  // that same row keeps the editor open.
  if (m_edited == m_selected && !force) return;
  const int edited = m_edited;
  // m_edited is cleared first, so a nested HideEdit made while this one runs finds no edit and
  // returns.
  m_edited = -1;
  m_editor->SetVisible(0);
  auto* font = dynamic_cast<MControlFont*>(m_editor);
  const std::wstring text = font ? font->GetTitle() : L"";
  // The index is checked against the row count before writing. NotifyEditEnd is sent only when the
  // text really changed, with the row index in lParam.
  if (edited < GetItemCount() && text != m_rows[static_cast<size_t>(edited)].text) {
    m_rows[static_cast<size_t>(edited)].text = text;
    SendMessageW(NotifyEditEnd, 0, edited);
  }
  UpdateControl(0, 0);
}

int DListBox::SetControlFocus(int focus) {
  // Handing the focus to our own editor is not losing it (nor a reason to take it from the editor).
  if (!focus && m_manager && m_editor && m_manager->GetFocusControl() == m_editor) return 0;
  if (!focus) HideEdit(1);
  return MPanel::SetControlFocus(focus);
}

LRESULT DListBox::OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) {
  // The editor's own end notice commits the rename.
  if (childId == kEditorId && code == NotifyEditEnd) {
    HideEdit(1);
    return 1;
  }
  return MPanel::OnBaseMessage(childId, code, wParam, lParam);
}

int DListBox::OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) {
  if (vk == kVkReturn && m_edited >= 0) {
    HideEdit(1);
    return 1;
  }
  if (vk == kVkEscape && m_edited >= 0) {
    // Escape drops the rename: the editor gets the row's text back before the edit ends.
    if (auto* font = dynamic_cast<MControlFont*>(m_editor)) font->SetTitle(m_rows[static_cast<size_t>(m_edited)].text.c_str());
    HideEdit(1);
    return 1;
  }
  return MPanel::OnControlKeyDown(vk, repeat, modifier);
}

// ---- input ----

int DListBox::OnControlMouseMove(UINT, CPoint pt) {
  if (!m_enabled || m_rows.empty()) return 0;
  SetHover(RowAt(pt));
  // The move is claimed only while the pointer is over a row.
  return m_hover >= 0 ? 1 : 0;
}

int DListBox::OnControlLButtonDown(UINT, CPoint pt) {
  const int row = RowAt(pt);
  if (!m_enabled || row < 0) return 0;
  // A press makes the row hovered and selected and sends NotifyPress with the row in wParam; then
  // any rename of a different row ends.
  m_hover = row;
  m_selected = row;
  SendMessageW(NotifyPress, static_cast<UINT>(row), 0);
  HideEdit(0);
  UpdateControl(0, 0);
  return 1;
}

int DListBox::OnControlLButtonUp(UINT, CPoint pt) {
  const int row = RowAt(pt);
  if (!m_enabled || row < 0) return 0;
  // Release selects the row under the pointer as well, so releasing on another row moves the
  // selection there, without a repaint here.
  m_selected = row;
  SendMessageW(NotifyClick, static_cast<UINT>(row), 0);
  return 1;
}

int DListBox::OnControlRButtonUp(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  const int row = RowAt(pt);
  // A right click off the rows clears the selection; NotifyRightClick is sent for any point in
  // view, with the row (or -1 cast to UINT) in wParam.
  const bool changed = row != m_selected;
  m_selected = row;
  if (InView(pt)) SendMessageW(NotifyRightClick, static_cast<UINT>(row), 0);
  if (changed) UpdateControl(0, 0);
  return 1;
}

int DListBox::OnControlScroll(int, UINT down, CPoint pt) {
  if (!m_vbar->IsVisible()) return 0;
  // Any wheel step ends a rename, even one that scrolls nothing.
  HideEdit(1);
  // Each wheel step scrolls ten rows; the hover is cleared because a different row is now under
  // the pointer.
  if (m_vbar->ScrollRow(down ? kWheelRows : -kWheelRows)) {
    m_hover = -1;
    UpdateControl(0, 0);
  }
  return 1;
}

// ---- drawing ----

void DListBox::DrawControl(Canvas& canvas, CRect clip) {
  const CRect view = CRect::Intersect(m_rect, clip);
  if (view.IsRectEmpty()) return;
  const int offset = GetVOffset();
  // Only rows touching the view are drawn; for example, offset 50, height 200 and rows of 20 draw
  // rows 2 to 12.
  const int first = offset / m_rowHeight;
  const int last = std::clamp((m_rect.Height() + offset) / m_rowHeight, 0, std::max(GetItemCount() - 1, 0));
  const Font font = GetFont();
  canvas.Save();
  canvas.ClipRect(view);
  for (int i = first; i <= last && i < GetItemCount(); ++i) {
    CRect row = RowRect(i);
    row.OffsetRect(0, -offset);
    const ListRow& item = m_rows[static_cast<size_t>(i)];
    // Hover wins over selection; a disabled list draws its selection in the same colour at a fixed
    // low alpha.
    if (i == m_hover) canvas.FillRect(CRect(row.left + 1, row.top, row.right - 1, row.bottom), m_hoverColor);
    else if (i == m_selected)
      canvas.FillRect(CRect(row.left + 1, row.top, row.right - 1, row.bottom),
                      m_enabled ? m_selectColor : (m_selectColor & kColourBits) | kDisabledSelectAlpha);
    const CRect iconColumn(row.left, row.top, row.left + m_iconColumn, row.bottom);
    // An image-list icon takes precedence over the row icon strip; both use frame 1 for the
    // selected row and frame 0 otherwise.
    if (m_imageList && item.image >= 0) {
      const CSize size = m_imageList->GetIconSize();
      const CPoint o = MRender::GetOriginPoint(iconColumn.Width(), iconColumn.Height(), size.cx, size.cy, 1, 4);
      m_imageList->DrawItemIcon(canvas, CRect(iconColumn.left + o.x, iconColumn.top + o.y, iconColumn.left + o.x + size.cx, iconColumn.top + o.y + size.cy),
                                item.image, i == m_selected ? 1 : 0);
    } else if (m_rowIcons) {
      const int fw = m_rowIcons->Width() / m_rowIconFrames, h = m_rowIcons->Height();
      // A one-frame strip draws frame 0 for the selected row as well.
      const int f = std::min(i == m_selected ? 1 : 0, m_rowIconFrames - 1);
      const int x = iconColumn.left + (iconColumn.Width() - fw) / 2, y = iconColumn.top + (iconColumn.Height() - h) / 2;
      canvas.DrawImage(*m_rowIcons, CRect(x, y, x + fw, y + h), CRect(f * fw, 0, (f + 1) * fw, h));
    }
    if (i == m_edited) {
      if (m_editFrame) {
        const int fw = m_editFrame->Width() / kEditFrameLooks;
        MRender::DrawImageFrame(canvas, *m_editFrame, CRect(EditorLeft(row) - kEditFrameOutset, row.top + 2, row.right - kEditFrameRightPad, row.bottom - 2),
                                fw, 0, fw, m_editFrame->Height(), kEditFrameBorder);
      }
      // The edited row draws the edit frame in place of its text, since the editor shows the text.
      continue;
    }
    canvas.DrawText(item.text, CRect(row.left + m_iconColumn, row.top, row.right, row.bottom), font, m_enabled ? m_textColor : kDisabledTextColor,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
  canvas.Restore();
}

}  // namespace kl::vela
