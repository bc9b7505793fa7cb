/*
 * Implements a scrolling list of recorded rows, each with a name, a direction and a delay, plus a
 * scroll thumb at the right edge and an in-place editor for the delay. Rows are owned through
 * unique_ptr. The scroll position is a pixel offset, so row indices come from (y + offset) / row
 * height. Pressing a row's delay column opens a CDelayEdit child over that row. The edit is
 * committed by HideEdit when the field sends NotifyEditEnd, when the list scrolls, or when another
 * row is chosen. m_editRow stays in step with the rows through deletes and swaps.
 */
#include "velaui/keyboard/CRecordList.h"

#include <algorithm>
#include <utility>

#include "base/Parse.h"
#include "velaui/core/Manager.h"
#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"
#include "velaui/keyboard/CDelayEdit.h"

namespace kl::vela {

namespace {

constexpr ARGB kBarColor = 0xFF4A5260;
constexpr int kNameLeft = 0;
constexpr int kNameWidth = 160;
constexpr int kDirectionLeft = 180;
constexpr int kDirectionWidth = 100;
// The delay field is this much higher than the text it shows.
constexpr int kEditExtraHeight = 12;

}  // namespace

CRecordList::CRecordList(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {}

CRecordList::~CRecordList() = default;

void CRecordList::SetDirectionTexts(std::wstring down, std::wstring up) {
  m_downText = std::move(down);
  m_upText = std::move(up);
}

// Types other than kKeyDown and kKeyUp show an empty column. The empty string is static so the
// returned reference stays valid.
const std::wstring& CRecordList::DirectionText(int type) const {
  static const std::wstring kNone;
  return type == kKeyDown ? m_downText : type == kKeyUp ? m_upText : kNone;
}

void CRecordList::SetControlRect(CRect rect) {
  m_rect = rect;
  // A new size changes the maximum offset, so the current offset is clamped again; an open field
  // is moved to match.
  m_offset = std::clamp(m_offset, 0, GetMaxScrollOffset());
  if (m_edit && m_editRow >= 0) {
    CRect field;
    GetTextRect(field);
    m_edit->SetControlRect(field);
  }
}

// The content height minus the view height, never below 0. For example, 10 rows of 30 pixels in a
// 200-pixel view give 100.
int CRecordList::GetMaxScrollOffset() const { return std::max(GetItemCount() * m_rowHeight - ViewHeight(), 0); }

// The pointers stay owned by the list and become invalid when their rows are deleted.
std::vector<RecordItem*> CRecordList::GetRecordItems() const {
  std::vector<RecordItem*> rows;
  rows.reserve(m_rows.size());
  for (const auto& row : m_rows) rows.push_back(row.get());
  return rows;
}

int CRecordList::RowAt(CPoint pt) const {
  if (!m_rect.PtInRect(pt)) return -1;
  // For example, a point 45 pixels below the top with offset 100 and row height 30 lands on row
  // 145 / 30 = 4. Points below the last row give -1.
  const int row = (pt.y - m_rect.top + m_offset) / m_rowHeight;
  return row < GetItemCount() ? row : -1;
}

// ---- rows ----

int CRecordList::AddString(const std::wstring& text, int type, int extra, int delay) {
  auto row = std::make_unique<RecordItem>();
  row->text = text;
  row->type = type;
  row->extra = extra;
  row->delay = delay;
  m_rows.push_back(std::move(row));
  // Each new row scrolls the list to its bottom so the row is in view. If that moves the offset,
  // an open edit is committed as well.
  ScrollTo(GetMaxScrollOffset());
  UpdateControl(1, 0);
  // Returns the new row's index, which is always the last one.
  return GetItemCount() - 1;
}

bool CRecordList::UpdateDelayTime(int delay) {
  if (m_rows.empty()) return false;
  // Only the last row's delay is written; an empty list returns false.
  m_rows.back()->delay = delay;
  UpdateControl(1, 0);
  return true;
}

int CRecordList::DeleteItem(int index) {
  if (index < 0 || index >= GetItemCount()) return 0;
  // The edited row keeps its place in the list: drop an edit of this row, follow a later one.
  if (index == m_editRow) DropEdit();
  else if (index < m_editRow) --m_editRow;
  m_rows.erase(m_rows.begin() + index);
  // Indices after the erased row shift down by one, so hover and selection are cleared rather than
  // left pointing at other rows.
  m_hover = -1;
  m_selected = -1;
  // Re-clamps the offset to the shorter content.
  ScrollTo(m_offset);
  UpdateControl(1, 0);
  return 1;
}

int CRecordList::DeleteAllItems() {
  // The open edit is discarded without parsing or notifying, unlike HideEdit.
  DropEdit();
  m_rows.clear();
  m_hover = -1;
  m_selected = -1;
  m_offset = 0;
  UpdateControl(1, 0);
  return 1;
}

void CRecordList::SwapItem(int a, int b) {
  if (a == b || a < 0 || b < 0 || a >= GetItemCount() || b >= GetItemCount()) return;
  // Only the pointers swap; an open edit follows its row to the new index. No repaint is
  // requested.
  std::swap(m_rows[static_cast<size_t>(a)], m_rows[static_cast<size_t>(b)]);
  if (m_editRow == a) m_editRow = b;
  else if (m_editRow == b) m_editRow = a;
}

int CRecordList::SetCurSel(int index) {
  // -1 clears the selection; any other out-of-range index is refused with 0.
  if (index < -1 || index >= GetItemCount()) return 0;
  if (index != m_selected) {
    m_selected = index;
    UpdateControl(1, 0);
  }
  return 1;
}

void CRecordList::SetItemHeight(int height) {
  // The height is a divisor in row lookup and drawing, so zero and negative values are ignored.
  if (height <= 0) return;
  m_rowHeight = height;
  ScrollTo(m_offset);
  UpdateControl(1, 0);
}

// ---- scrolling ----

void CRecordList::ScrollTo(int offset) {
  offset = std::clamp(offset, 0, GetMaxScrollOffset());
  if (offset == m_offset) return;
  // Any real movement commits an open edit first, because the field would otherwise sit over the
  // wrong row.
  HideEdit(true);
  m_offset = offset;
  UpdateControl(1, 0);
}

CRect CRecordList::GetThumbRect() const {
  const int max = GetMaxScrollOffset();
  if (max == 0) return CRect();
  const int content = GetItemCount() * m_rowHeight;
  // The thumb's height follows the visible share of the content, but is at least twice kBarWidth.
  // For example, a 200-pixel view of 400 pixels of content gives a 100-pixel thumb.
  const int thumb = std::max(ViewHeight() * ViewHeight() / content, kBarWidth * 2);
  // With the example above and an offset of 100 out of 200, the thumb starts 100 * 100 / 200 = 50
  // pixels below the top.
  const int y = m_rect.top + (ViewHeight() - thumb) * m_offset / max;
  return CRect(m_rect.right - kBarWidth, y, m_rect.right, y + thumb);
}

void CRecordList::DragThumbTo(int thumbTop) {
  const int travel = ViewHeight() - GetThumbRect().Height();
  // Inverts the thumb placement: a thumb top 50 pixels down with a travel of 100 and a maximum of
  // 200 gives offset 100.
  if (travel > 0) ScrollTo((thumbTop - m_rect.top) * GetMaxScrollOffset() / travel);
}

int CRecordList::OnControlScroll(int, UINT down, CPoint) {
  if (!m_enabled || GetMaxScrollOffset() == 0) return 0;
  // One row height per wheel step; ScrollTo clamps at both ends.
  ScrollTo(m_offset + (down ? m_rowHeight : -m_rowHeight));
  return 1;
}

// ---- mouse ----

int CRecordList::OnControlMouseMove(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  if (m_thumbGrab >= 0) {
    // Subtracting the grab distance keeps the same point of the thumb under the pointer while
    // dragging.
    DragThumbTo(pt.y - m_thumbGrab);
    return 1;
  }
  const int row = RowAt(pt);
  if (row != m_hover) {
    m_hover = row;
    UpdateControl(1, 0);
  }
  return m_rect.PtInRect(pt) ? 1 : 0;
}

int CRecordList::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  // Any press at or right of the thumb's left edge goes to the scroll bar. A press on the track
  // first centres the thumb on the pointer, then starts a drag.
  if (const CRect thumb = GetThumbRect(); !thumb.IsRectEmpty() && pt.x >= thumb.left) {
    if (!thumb.PtInRect(pt)) DragThumbTo(pt.y - thumb.Height() / 2);
    // Measured after that move, so the drag continues smoothly from where the thumb now sits.
    m_thumbGrab = pt.y - GetThumbRect().top;
    return 1;
  }
  m_hover = RowAt(pt);
  const bool changed = m_hover != m_selected;
  // A press below the last row clears the selection.
  m_selected = m_hover;
  const int x = pt.x - m_rect.left;
  if (m_selected >= 0 && x >= kDelayLeft && x < kDelayRight) ShowEdit();
  else HideEdit(false);
  if (changed) UpdateControl(1, 0);
  // Sent on every press, even when the selection did not change; wParam is -1 when no row was hit.
  SendMessageW(NotifyPress, static_cast<UINT>(m_selected), 0);
  return 1;
}

int CRecordList::OnControlLButtonUp(UINT, CPoint) {
  const bool dragged = m_thumbGrab >= 0;
  m_thumbGrab = -1;
  // Reports the release as handled only when it ended a thumb drag.
  return dragged ? 1 : 0;
}

int CRecordList::OnControlRButtonUp(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  const int row = RowAt(pt);
  // wParam is the row under the pointer; a release outside any row sends nothing.
  if (row >= 0) SendMessageW(NotifyRightClick, static_cast<UINT>(row), 0);
  return row >= 0 ? 1 : 0;
}

// ---- in-place edit ----

void CRecordList::GetTextRect(CRect& rect) const {
  const int row = m_editRow >= 0 ? m_editRow : m_selected;
  // For example, row 3 with row height 30, offset 20 and list top 100 has its centre at 100 + 90 -
  // 20 + 15 = 185. A 14-point font then gives a 26-pixel field starting at 172.
  const int centre = m_rect.top + row * m_rowHeight - m_offset + m_rowHeight / 2;
  const int height = m_fontSize + kEditExtraHeight;
  // A row scrolled partly out of view keeps its field inside the list.
  const int top = std::clamp(centre - height / 2, m_rect.top, std::max(m_rect.bottom - height, m_rect.top));
  rect = CRect(m_rect.left + kDelayLeft, top, m_rect.left + kDelayRight, top + height);
}

void CRecordList::ShowEdit() {
  // The pressed point must be on a row too, and a manager is needed to move the focus.
  if (!m_editEnabled || !m_enabled || m_selected < 0 || m_hover < 0 || !m_manager) return;
  // Moving to another row commits the old row's edit first.
  if (m_editRow >= 0 && m_editRow != m_selected) HideEdit(true);
  m_editRow = m_selected;
  CRect field;
  GetTextRect(field);
  // The field is created on first use and reused afterwards.
  if (!m_edit) {
    m_edit = new CDelayEdit(this, kEditId, field);
    m_edit->SetManager(m_manager);
    m_edit->SetFont(m_face, m_fontSize, m_fontStyle);
    AddChild(m_edit, 1);
  }
  m_edit->SetControlRect(field);
  // The delay is shown as decimal text, all selected, so typing replaces it.
  m_edit->SetEditText(std::to_wstring(m_rows[static_cast<size_t>(m_editRow)]->delay));
  m_edit->SetVisible(1);
  // The focus lets key presses reach the field; losing it later ends the edit through the field's
  // own check.
  m_manager->SetFocusControl(m_edit);
}

void CRecordList::DropEdit() {
  if (m_editRow < 0) return;
  // Cleared first: taking the focus from the field asks for the end of the edit again.
  m_editRow = -1;
  m_edit->SetVisible(0);
  // The focus returns to the list only if the field held it.
  if (m_edit->IsFocusControl()) m_manager->SetFocusControl(this);
}

void CRecordList::HideEdit(bool force) {
  // Without force, the edit stays open while its row is still the selected one.
  if (m_editRow < 0 || (m_editRow == m_selected && !force)) return;
  const int row = m_editRow;
  // Copied before DropEdit hides the field.
  const std::wstring text = m_edit->GetEditText();
  DropEdit();
  // The field holds at most nine digits; the parse saturates in any case.
  const int delay = text.empty() ? kEmptyDelay : ParseDecimal(text);
  RecordItem& item = *m_rows[static_cast<size_t>(row)];
  if (delay != item.delay) {
    item.delay = delay;
    // The parent hears of the edit only when the delay really changed; lParam carries the row
    // index.
    SendMessageW(NotifyEditEnd, 0, row);
  }
  // Repaints so the delay column draws its text again in place of the field.
  UpdateControl(1, 0);
}

LRESULT CRecordList::OnBaseMessage(UINT childId, UINT code, UINT, LPARAM) {
  // Enter, Escape and focus loss in the field all end here. Escape has already restored the
  // original text, so no change is reported.
  if (childId == kEditId && code == NotifyEditEnd) HideEdit(true);
  return 0;
}

LRESULT CRecordList::OnControlUpdate(CRect dirty, int erase, MControl*) {
  // The field repaints as part of the list.
  return m_parent ? m_parent->OnControlUpdate(dirty, erase, this) : 0;
}

// ---- drawing ----

void CRecordList::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  const Font font = GetFont();
  const unsigned centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
  // Rows from the one under the top edge down to the partly visible one at the bottom are drawn.
  // For example, offset 20, view 200 and row height 30 give rows 0 to min(7, count - 1).
  const int first = m_offset / m_rowHeight;
  const int last = std::min((ViewHeight() + m_offset) / m_rowHeight, GetItemCount() - 1);
  for (int i = first; i <= last; ++i) {
    RecordItem& row = *m_rows[static_cast<size_t>(i)];
    const int top = m_rect.top + i * m_rowHeight - m_offset;
    // Each drawn row records its screen rectangle as a side effect.
    row.rect = CRect(m_rect.left, top, m_rect.left + ListWidth(), top + m_rowHeight);
    // Selected and hovered rows get an outline and white text.
    const bool marked = i == m_selected || i == m_hover;
    if (marked) canvas.DrawRectOutline(CRect(row.rect.left, top, row.rect.right - 2, top + m_rowHeight - 1), Manager::GetSelectColor());
    const ARGB color = marked ? 0xFFFFFFFF : m_textColor;
    auto column = [&](const std::wstring& text, int left, int width) {
      canvas.DrawText(text, CRect(m_rect.left + left, top, m_rect.left + left + width, top + m_rowHeight), font, color, centred);
    };
    column(row.text, kNameLeft, kNameWidth);
    column(DirectionText(row.type), kDirectionLeft, kDirectionWidth);
    // The edited row's delay cell is left blank because the field covers it.
    if (i != m_editRow) column(std::to_wstring(row.delay), kDelayLeft, kDelayRight - kDelayLeft);
  }
  if (CRect thumb = GetThumbRect(); !thumb.IsRectEmpty()) {
    // The thumb is narrowed by 2 pixels on each side and drawn with fully rounded ends, in the
    // select colour while it is being dragged.
    thumb.DeflateRect(2, 0);
    canvas.FillRoundRect(thumb, thumb.Width() / 2.0, m_thumbGrab >= 0 ? Manager::GetSelectColor() : kBarColor);
  }
  canvas.Restore();
}

}  // namespace kl::vela
