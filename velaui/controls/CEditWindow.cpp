/*
 * Manages a shared in-place text editor. Open makes the editor once per slot, adds it to the
 * manager, copies in the owner's alignment, font, colour and title, then gives it the focus with
 * all text selected. Close detaches it. The slot links owner and editor: Close clears both sides
 * first, and the destructor clears the slot if it still holds this editor. Notify forwards text
 * changes and the end of the edit to m_owner, and stops once the owner has been forgotten.
 */
#include "velaui/controls/CEditWindow.h"

#include "velaui/core/MWindow.h"
#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

CEditWindow::CEditWindow(MObject* window, MControlFont* owner, CEditWindow** slot)
    : MEdit(window, kEditorId, CRect(), L"", 1, 1), m_owner(owner), m_slot(slot) {
  SetLimitText(kDefaultLimit);
  SetEditBKColor(kDefaultBack);
}

CEditWindow::~CEditWindow() {
  // The slot is cleared only while it still points to this editor, so a slot that already holds
  // another editor is left alone.
  if (m_slot && *m_slot == this) *m_slot = nullptr;
}

CEditWindow* CEditWindow::Open(MControlFont* owner, CRect rect, CEditWindow** slot) {
  PaintManager* manager = owner ? owner->GetManager() : nullptr;
  auto* window = manager ? dynamic_cast<MObject*>(manager->GetMDialog()) : nullptr;
  // A null owner gives no manager, so the result is null as well.
  if (!window || !slot) return nullptr;
  if (rect.IsRectEmpty()) {
    const CRect o = owner->GetRect();
    // With an owner rect of 100x40 at the origin and a font width of 12, the band is 14, top is
    // 13, and the rect is (6, 13, 94, 27).
    const int band = owner->GetFontWidth() + 2;
    const int top = o.top + (o.Height() - band) / 2;
    rect = CRect(o.left + kInset, top, o.right - kInset, top + band);
  }
  CEditWindow* editor = *slot;
  // An existing editor in the slot is reused; only its settings and text are refreshed below.
  if (!editor) {
    editor = new CEditWindow(window, owner, slot);
    manager->AddControl(editor, 1);
    *slot = editor;
  }
  int h = 0, v = 0;
  owner->GetAlignment(h, v);
  editor->SetAlignment(h);
  editor->SetFont(owner->GetTextFont(), owner->GetFontWidth(), owner->GetFontStyle());
  editor->SetTextColor(owner->GetTextColor());
  editor->SetRect(rect);
  editor->SetTextRect(rect);
  editor->SetVisible(1);
  editor->SetEditText(owner->GetTitle().c_str());
  // The focus moves first, then the whole text is selected so typing replaces it.
  manager->SetFocusControl(editor);
  editor->SelectAll();
  return editor;
}

void CEditWindow::Close(CEditWindow** slot) {
  if (!slot || !*slot) return;
  CEditWindow* editor = *slot;
  *slot = nullptr;
  // The owner may be going away: the editor forgets it first. A window being torn down has
  // taken its controls off the list already and deletes the editor itself.
  editor->m_slot = nullptr;
  editor->m_owner = nullptr;
  // The editor is only taken off the manager's list here.
  if (PaintManager* manager = editor->GetManager()) manager->RemoveControl(editor);
}

int CEditWindow::OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) {
  // Other keys, and Enter outside editing, go to MEdit unchanged.
  if (vk != VK_RETURN || !IsEditing() || !m_owner) return MEdit::OnControlKeyDown(vk, repeat, modifier);
  // Enter ends the edit (the editor gives up the focus); the editor may be gone afterwards.
  MControlFont* owner = m_owner;
  MEdit::OnControlKeyDown(vk, repeat, modifier);
  owner->SetControlFocus(0);
  return 1;
}

void CEditWindow::Notify(UINT code) {
  if (!m_owner) return;
  if (code == NotifyTextChanged) {
    // The title is updated before the notification, so a handler reading the owner's title sees
    // the new text.
    m_owner->SetTitle(GetEditText().c_str());
    m_owner->SendMessageW(NotifyTextChanged, 0, 0);
  } else if (code == NotifyEditEnd) {
    // The editor hides before the owner hears NotifyEditEnd, so the owner can Close it inside
    // OnMessage.
    SetVisible(0);
    m_owner->OnMessage(kEditorId, NotifyEditEnd, 0, 0);
  }
}

}  // namespace kl::vela
