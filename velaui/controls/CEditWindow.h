// CEditWindow: the editor a list lays over one of its rows to change a name or a number in
// place. It is a text field drawn above the window's other controls, opened with the owner's
// title (all of it selected) and the keyboard focus.
//
//   every change     the owner's title takes the text; the owner's parent gets NotifyTextChanged
//                    under the owner's ID
//   Enter            the owner's SetControlFocus(0) (the owner ends the edit)
//   focus lost, or Enter
//                    the editor hides and the owner's OnMessage gets NotifyEditEnd with the
//                    editor's ID (kEditorId); the owner may Close the editor there
// The editor is made once and reused by the next Open. The window owns it; the owner keeps a
// pointer to it (the slot given to Open, cleared when the editor is deleted) and calls Close in
// its own destructor.
#pragma once

#include "velaui/controls/MEdit.h"

namespace kl::vela {

class CEditWindow : public MEdit {
 public:
  static constexpr UINT kEditorId = 0xE0E0;
  static constexpr int kDefaultLimit = 10;
  static constexpr COLORREF kDefaultBack = 0x251305;
  static constexpr int kInset = 6;

  // Opens (or reopens) the editor of `owner` over `rect` (client coordinates); an empty rect
  // means the owner's rect inset by 6 with a band of font size + 2 centred vertically. Null
  // without a manager.
  static CEditWindow* Open(MControlFont* owner, CRect rect, CEditWindow** slot);
  // Removes the editor of a slot (nothing when the slot is empty).
  static void Close(CEditWindow** slot);

  ~CEditWindow() override;
  const wchar_t* GetClassNameW() const override { return L"CEditWindow"; }
  int OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) override;

 protected:
  void Notify(UINT code) override;

 private:
  CEditWindow(MObject* window, MControlFont* owner, CEditWindow** slot);

  MControlFont* m_owner;
  CEditWindow** m_slot;
};

}  // namespace kl::vela
