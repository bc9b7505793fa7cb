/*
 * Runs the combo box: an item list with one selected row whose text is kept in m_title for
 * drawing, a look driven by the mouse, and a drop-down window built anew on each open from the
 * current items. The drop-down's choice comes back through OnMessage, which clears m_dropped and
 * calls Choose, so SetCurSel updates the box and the parent gets NotifyClick. Up and Down take the
 * same Choose path, and the box keeps the pressed look while the drop-down is open.
 */
#include "velaui/controls/MComboBox.h"

#include <algorithm>

#include "velaui/controls/MButton.h"
#include "velaui/core/CComboBoxWnd.h"
#include "velaui/core/MRender.h"
#include "velaui/core/MWindow.h"
#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
enum : UINT { kVkReturn = 13, kVkSpace = 32, kVkUp = 38, kVkDown = 40, kVkF4 = 115 };
// Borders of the box picture: the right one holds the drop arrow.
constexpr int kBorderLeft = 10, kBorderTop = 10, kBorderRight = 36, kBorderBottom = 10;
// Text insets used by SetControlRect: a 200 by 30 box gets a text rect of (6, 6, 170, 24) relative
// to the control, leaving 30 pixels on the right.
constexpr int kTextInset = 6;
constexpr int kArrowRoom = 30;
// The child ID a drop-down's report comes with, and the one the combo never accepts it from.
constexpr UINT kDropReportId = 0;
// Messages tagged with this child ID are dropped by OnMessage before any other check.
constexpr UINT kIgnoredChild = 9;
}  // namespace

MComboBox::MComboBox(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {
  m_tabStop = 1;
  if (!enabled) m_state = BUTTON_DISABLED;
  // Builds m_textRect, which DrawControl needs for the title.
  SetControlRect(rect);
}

// The drop-down goes with the combo (its destructor closes the window without calling back).
MComboBox::~MComboBox() = default;

void MComboBox::SetControlRect(CRect rect) {
  m_rect = rect;
  m_textRect = CRect(kTextInset, kTextInset, rect.Width() - kArrowRoom, rect.Height() - kTextInset);
}

void MComboBox::SetControlEnabled(int enabled) {
  m_enabled = enabled;
  // Only the look is stored; no repaint is asked for here.
  m_state = enabled ? BUTTON_NORMAL : BUTTON_DISABLED;
}

void MComboBox::SetShowModeMID(int l, int t, int r, int b) {
  m_borders = CRect(l, t, r, b);
  UpdateControl(1, 0);
}

void MComboBox::SetState(int state) {
  if (state == m_state) return;
  m_state = state;
  UpdateControl(0, 0);
}

// ---- items ----

int MComboBox::InsertItem(int index, const wchar_t* text, long data, const wchar_t* text2, ARGB color) {
  if (index < -1 || index > GetItemCount() - 1) return -1;
  ComboItem item{text ? text : L"", text2 ? text2 : L"", color, data};
  if (index == -1) {
    m_items.push_back(std::move(item));
    return GetItemCount() - 1;
  }
  m_items.insert(m_items.begin() + index, std::move(item));
  // Keeps the selection on the same item: with row 2 selected, inserting at 1 moves it to 3.
  if (m_selected >= index) ++m_selected;
  return index;
}

int MComboBox::AddItem(const wchar_t* text, long data, const wchar_t* text2, ARGB color) {
  return InsertItem(-1, text, data, text2, color);
}

int MComboBox::SetItemData(int index, long data) {
  if (index < 0 || index >= GetItemCount()) return 0;
  m_items[static_cast<size_t>(index)].data = data;
  return 1;
}

long MComboBox::GetItemData(int index) const {
  return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].data : 0;
}

int MComboBox::SetItemText(int index, const wchar_t* text) {
  if (index < 0 || index >= GetItemCount()) return 0;
  const std::wstring value = text ? text : L"";
  ComboItem& item = m_items[static_cast<size_t>(index)];
  // The same text counts as success without a repaint.
  if (item.text == value) return 1;
  item.text = value;
  // The box draws the selected item's text from m_title, so the title must follow the edit.
  if (index == m_selected) m_title = value;
  UpdateControl(1, 0);
  return 1;
}

int MComboBox::SetCurSel(int index) {
  if (index < -1 || index >= GetItemCount()) return 0;
  m_selected = index;
  m_title = index >= 0 ? m_items[static_cast<size_t>(index)].text : L"";
  UpdateControl(1, 0);
  return 1;
}

int MComboBox::DeleteItem(int index) {
  if (index < 0 || index >= GetItemCount()) return 0;
  m_items.erase(m_items.begin() + index);
  // Deleting the selected row clears the selection and the text; deleting an earlier row shifts
  // the index down so it still names the same item.
  if (index == m_selected) SetCurSel(-1);
  else if (index < m_selected) --m_selected;
  UpdateControl(1, 0);
  return 1;
}

void MComboBox::DelAllItems() {
  m_items.clear();
  SetCurSel(-1);
}

int MComboBox::FindData(long data) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (m_items[static_cast<size_t>(i)].data == data) return i;
  return -1;
}

int MComboBox::SelectData(long data) {
  const int index = FindData(data);
  if (index < 0) return 0;
  // Selects without sending NotifyClick, unlike Choose.
  SetCurSel(index);
  return 1;
}

void MComboBox::Choose(int index) {
  SetCurSel(index);
  SendMessageW(NotifyClick, static_cast<UINT>(index), 0);
}

// ---- drop-down ----

bool MComboBox::OpenDropDown() {
  platform::WindowSystem* ws = platform::GetWindowSystem();
  MWindow* window = m_manager ? m_manager->GetMDialog() : nullptr;
  if (!ws || !window) return false;
  // The last drop-down has closed by now (opening needs a click on the combo): its object goes.
  m_drop.reset();
  const CRect onScreen = window->ClientToScreen(m_rect);
  auto drop = std::make_unique<CComboBoxWnd>(this);
  // The drop rect is worked out from the box's screen rect, the item count and the work area at
  // the box's centre.
  if (!drop->Create(m_manager->GetPaintWnd(), CComboBoxWnd::GetDropRect(onScreen, GetItemCount(), ws->GetWorkArea(onScreen.CenterPoint())),
                    m_backImage))
    return false;
  // The drop-down is filled from the current items, text colour and selection each time it opens.
  for (const ComboItem& item : m_items) drop->AddItem(item.text, item.data, item.text2, item.color);
  drop->SetTextColor(m_textColor);
  drop->SetCurSel(m_selected);
  drop->ShowWindow(SW_SHOW);
  // The window object is kept only after Create succeeds; on failure m_drop stays empty and
  // m_dropped stays false.
  m_drop = std::move(drop);
  m_dropped = true;
  UpdateControl(0, 0);
  return true;
}

LRESULT MComboBox::OnMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) {
  if (childId == kIgnoredChild) return 0;
  // A choice is taken only from child ID 0 with NotifyClick and the kChoiceMark lParam; wParam
  // holds the chosen row.
  if (childId == kDropReportId && code == NotifyClick && lParam == CComboBoxList::kChoiceMark) {
    m_dropped = false;
    Choose(static_cast<int>(wParam));
    return 1;
  }
  // Closing without a choice clears the open flag and repaints to drop the pressed look.
  if (code == NotifyDropClosed) {
    m_dropped = false;
    UpdateControl(0, 0);
    return 1;
  }
  return 0;
}

// ---- input ----

int MComboBox::OnControlMouseMove(UINT, CPoint pt) {
  if (!m_enabled || m_state == BUTTON_PRESSED) return 0;
  const int before = m_state;
  SetState(m_rect.PtInRect(pt) ? BUTTON_HOVER : BUTTON_NORMAL);
  return before != m_state ? 1 : 0;
}

int MComboBox::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  SetState(BUTTON_PRESSED);
  return 1;
}

int MComboBox::OnControlLButtonUp(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  // A release outside returns to the normal look and opens nothing.
  if (!m_rect.PtInRect(pt)) {
    SetState(BUTTON_NORMAL);
    return 0;
  }
  SetState(BUTTON_HOVER);
  // The drop-down opens on the release inside, not on the press.
  OpenDropDown();
  return 1;
}

int MComboBox::OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) {
  if (MControlFont::OnControlKeyDown(vk, repeat, modifier)) return 1;
  if (!m_enabled || !m_focused || modifier != 0) return 0;
  switch (vk) {
    case kVkUp:
      // With nothing selected (-1), Up does nothing while Down chooses row 0; at either end the
      // key still counts as handled.
      if (m_selected > 0) Choose(m_selected - 1);
      return 1;
    case kVkDown:
      if (m_selected + 1 < GetItemCount()) Choose(m_selected + 1);
      return 1;
    case kVkSpace:
    case kVkReturn:
    case kVkF4:
      OpenDropDown();
      return 1;
    default:
      return 0;
  }
}

void MComboBox::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  // An open drop-down keeps the box in the pressed look whatever the mouse does.
  const int cell = m_dropped ? BUTTON_PRESSED : m_state;
  canvas.Save();
  canvas.ClipRect(part);
  if (m_image && m_frameWidth > 0) {
    const int f = std::clamp(cell, 0, m_frameCount - 1);
    // The picture is stretched between fixed borders, whatever SetShowModeMID stored.
    MRender::DrawImageFrameMID(canvas, *m_image, m_rect, f * m_frameWidth, 0, m_frameWidth, m_imageHeight, kBorderLeft, kBorderTop,
                                kBorderRight, kBorderBottom);
  }
  CRect text = m_textRect;
  text.OffsetRect(m_rect.left, m_rect.top);
  canvas.DrawText(m_title, text, GetFont(), cell == BUTTON_DISABLED ? kDisabledTextColor : m_textColor,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  canvas.Restore();
}

}  // namespace kl::vela
