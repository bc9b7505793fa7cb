/*
 * A DListBox whose constructor sets 30-pixel rows and whose double click selects the row under the
 * pointer, opens its editor and notifies the parent.
 */
#include "velaui/controls/MListBox.h"

#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {
constexpr int kRowHeight = 30;
}  // namespace

MListBox::MListBox(MObject* parent, UINT id, CRect rect, int visible, int enabled) : DListBox(parent, id, rect, visible, enabled) {
  m_rowHeight = kRowHeight;
}

int MListBox::OnControlLButtonDblClk(UINT, CPoint pt) {
  if (!m_enabled || !InView(pt)) return 0;
  const int row = RowAt(pt);
  if (row >= 0) {
    SetCurSel(row);
    ShowEdit();
  }
  // Sent even when the click hit no row; wParam is then whatever row was already selected.
  SendMessageW(NotifyDblClick, static_cast<UINT>(m_selected), 0);
  return 1;
}

}  // namespace kl::vela
