// CDelayEdit: the small self-drawn number field CRecordList puts over a row's delay while the
// user edits it. It takes digits from key presses (the digit keys and the keypad), so it works
// without character input; Backspace removes the last digit, Enter ends the edit and Escape ends
// it with the text it was shown with. When shown, the whole text is selected: the first digit
// typed replaces it.
//
// It tells its parent (the record list) that the edit should end with
//   NotifyEditEnd (29), wParam 0, lParam 0
// on Enter, on Escape and when it loses the focus while shown.
#pragma once

#include <string>

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class CDelayEdit : public MControlFont {
 public:
  // Nine digits always fit an int; longer input is refused key by key.
  static constexpr size_t kMaxDigits = 9;

  CDelayEdit(MObject* parent, UINT id, CRect rect);

  const wchar_t* GetClassNameW() const override { return L"CDelayEdit"; }
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override { return 1; }
  int SetControlFocus(int focus) override;

  // Shows `text` with all of it selected.
  void SetEditText(const std::wstring& text);
  const std::wstring& GetEditText() const { return m_text; }
  bool IsAllSelected() const { return m_allSelected; }

 private:
  void EndEdit();

  std::wstring m_text;
  std::wstring m_original;
  bool m_allSelected = false;
  bool m_hasFocus = false;
};

}  // namespace kl::vela
