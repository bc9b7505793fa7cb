// MRichEdit: a multi-line text box with inner padding, built on the self-drawn edit. It keeps
// plain text (no character formats) and offers the text operations the program may ask for.
#pragma once

#include "velaui/controls/MEdit.h"

namespace kl::vela {

class MRichEdit : public MEdit {
 public:
  static constexpr ARGB kTextColor = 0xFF141414;
  static constexpr int kLimit = 256;
  static constexpr int kPadding = 5;

  MRichEdit(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);

  const wchar_t* GetClassNameW() const override { return L"MRichEdit"; }

  void SetTextPadding(CRect padding);
  CRect GetTextPadding() const { return m_padding; }
  int GetTextLength() const { return static_cast<int>(GetEditText().size()); }
  int GetLineCount() const;
  // Adds text at the end as the user would (limit, undo, notification).
  void AppendText(const std::wstring& text);
  void SetControlRect(CRect rect) override;

 private:
  CRect m_padding{kPadding, kPadding, kPadding, kPadding};
};

}  // namespace kl::vela
