#include "velaui/controls/MRichEdit.h"

#include <algorithm>

namespace kl::vela {

MRichEdit::MRichEdit(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MEdit(parent, id, rect, title, visible, enabled) {
  EnableMultiLineMode(true);
  SetLimitText(kLimit);
  SetTextColor(kTextColor);
  SetTextPadding(m_padding);
}

void MRichEdit::SetTextPadding(CRect padding) {
  m_padding = padding;
  SetTextRect(CRect(m_rect.left + padding.left, m_rect.top + padding.top, m_rect.right - padding.right, m_rect.bottom - padding.bottom));
}

void MRichEdit::SetControlRect(CRect rect) {
  MEdit::SetControlRect(rect);
  SetTextPadding(m_padding);
}

int MRichEdit::GetLineCount() const {
  const std::wstring text = GetEditText();
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), L'\n'));
}

void MRichEdit::AppendText(const std::wstring& text) {
  const int end = GetTextLength();
  SetSel(end, end);
  ReplaceSel(text);
}

}  // namespace kl::vela
