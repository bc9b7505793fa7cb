/*
 * Implements a logon field made of an underline, an icon from the control's strip, a label and the
 * text. The label is large and fills the field while it is empty and not being edited; otherwise
 * it is small in the top half. The constructor gives the rich edit an empty title and keeps the
 * given title as the label.
 */
#include "velaui/controls/CLogonEdit.h"

namespace kl::vela {

namespace {
constexpr CPoint kIconOrigin{5, 16};
constexpr int kLabelLeft = 30;  // right of the icon
}  // namespace

CLogonEdit::CLogonEdit(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MRichEdit(parent, id, rect, L"", visible, enabled), m_label(title ? title : L"") {
  EnableMultiLineMode(false);
  SetTextColor(0xFFFFFFFF);
  // A top padding of half the height keeps the typed text in the lower half, below the small
  // label.
  SetTextPadding(CRect(kLabelLeft, rect.Height() / 2, 0, 0));
}

void CLogonEdit::DrawControl(Canvas& canvas, CRect clip) {
  if (CRect::Intersect(m_rect, clip).IsRectEmpty()) return;
  canvas.FillRect(CRect(m_rect.left, m_rect.bottom - 1, m_rect.right, m_rect.bottom), kLineColor);
  if (m_image && m_frameWidth > 0)
    canvas.DrawImage(*m_image, CRect(m_rect.left + kIconOrigin.x, m_rect.top + kIconOrigin.y, m_rect.left + kIconOrigin.x + m_frameWidth,
                                     m_rect.top + kIconOrigin.y + m_imageHeight),
                     CRect(0, 0, m_frameWidth, m_imageHeight));
  // Empty means no text and not editing; only then does the large label take the full height.
  const bool empty = GetEditText().empty() && !IsEditing();
  const Font label{m_face, empty ? kLargeLabel : kSmallLabel, FontStyleRegular};
  const CRect labelRect(m_rect.left + kLabelLeft, m_rect.top, m_rect.right, empty ? m_rect.bottom : m_rect.top + m_rect.Height() / 2);
  canvas.DrawText(m_label, labelRect, label, kLineColor, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (empty) return;
  // The text itself as the edit draws it, without the edit's own background.
  const CRect text = GetTextRect();
  // While editing, the edit draws its own text limited to the text rect, and the underline is
  // repainted afterwards so it stays on top of that drawing.
  if (IsEditing()) {
    MEdit::DrawControl(canvas, CRect::Intersect(clip, text));
    canvas.FillRect(CRect(m_rect.left, m_rect.bottom - 1, m_rect.right, m_rect.bottom), kLineColor);
  } else {
    // When not editing, password mode shows one password character per character, and text that
    // overflows ends in an ellipsis.
    canvas.DrawText(IsPassWordMode() ? std::wstring(GetEditText().size(), GetPassWordChar()) : GetEditText(), text, GetFont(), m_textColor,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
}

}  // namespace kl::vela
