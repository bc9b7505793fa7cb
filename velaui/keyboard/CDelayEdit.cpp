/*
 * Implements a digits-only number field that the record list lays over a row while its delay is
 * edited. Key presses are turned into digits directly, so no character messages are needed. The
 * field keeps the current text, the text it was opened with, and a flag saying whether all of the
 * text is selected. SetEditText must be called before editing to set that starting state. Enter,
 * Escape or a loss of focus send NotifyEditEnd, and the parent then reads GetEditText.
 */
#include "velaui/keyboard/CDelayEdit.h"

#include "velaui/core/Manager.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {

constexpr ARGB kFieldFill = 0xFF14171C;
constexpr ARGB kCaretColor = 0xFFFFFFFF;
constexpr int kPadding = 6;
constexpr UINT kKeypadZero = 0x60;
constexpr UINT kKeypadNine = 0x69;

// The digit a key press types, 0 for any other key.
wchar_t DigitOf(UINT vk) {
  // Virtual-key codes for the main-row digits equal their characters, so the code passes through
  // unchanged.
  if (vk >= '0' && vk <= '9') return static_cast<wchar_t>(vk);
  // Keypad keys are mapped by their distance from kKeypadZero, so the key three above it types
  // '3'.
  if (vk >= kKeypadZero && vk <= kKeypadNine) return static_cast<wchar_t>(L'0' + (vk - kKeypadZero));
  return 0;
}

}  // namespace

CDelayEdit::CDelayEdit(MObject* parent, UINT id, CRect rect) : MControlFont(parent, id, rect, L"", 0, 1, 1) {
  SetTabStop(1);
}

void CDelayEdit::SetEditText(const std::wstring& text) {
  m_text = text;
  // Kept so that Escape can bring the shown text back after any typing.
  m_original = text;
  m_allSelected = true;
  UpdateControl(1, 0);
}

void CDelayEdit::EndEdit() { SendMessageW(NotifyEditEnd, 0, 0); }

int CDelayEdit::OnControlKeyDown(UINT vk, UINT, UINT modifier) {
  // A hidden field and any chord with a modifier are left to other handlers.
  if (!m_visible || modifier != 0) return 0;
  if (const wchar_t digit = DigitOf(vk)) {
    // While everything is selected, the first digit replaces the text instead of appending to it.
    if (m_allSelected) m_text.clear();
    m_allSelected = false;
    // Digits beyond kMaxDigits are dropped silently, one key at a time.
    if (m_text.size() < kMaxDigits) m_text.push_back(digit);
  } else if (vk == VK_BACK) {
    // Backspace on a selection empties the field; on an empty field it does nothing.
    if (m_allSelected) m_text.clear();
    else if (!m_text.empty()) m_text.pop_back();
    m_allSelected = false;
  } else if (vk == VK_RETURN) {
    // There is no repaint here: the parent ends the edit on the notification and hides the field.
    EndEdit();
    return 1;
  } else if (vk == VK_ESCAPE) {
    // The text is restored before the notification, so the parent reads the original value and
    // sees no change.
    m_text = m_original;
    EndEdit();
    return 1;
  } else {
    // Keys that are neither digits nor editing keys return 0 and leave the text and selection as
    // they were.
    return 0;
  }
  UpdateControl(1, 0);
  return 1;
}

int CDelayEdit::SetControlFocus(int focus) {
  // The parent passes its own focus loss on to every child: only a loss of the focus this field
  // had ends the edit.
  const bool lost = !focus && m_hasFocus;
  // Recorded after the comparison, so only the transition from focused to unfocused counts as a
  // loss.
  m_hasFocus = focus != 0;
  if (lost && m_visible) EndEdit();
  return MControlFont::SetControlFocus(focus);
}

void CDelayEdit::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  // Filling the whole rectangle in the select colour and then the inner one in the field colour
  // leaves a 1-pixel border.
  canvas.FillRect(m_rect, Manager::GetSelectColor());
  CRect inner = m_rect;
  inner.DeflateRect(1, 1);
  canvas.FillRect(inner, kFieldFill);
  const Font font = GetFont();
  const CSize size = Canvas::MeasureText(m_text, font);
  const int left = m_rect.left + kPadding;
  if (m_allSelected && !m_text.empty())
    canvas.FillRect(CRect(left, inner.top + 2, left + size.cx, inner.bottom - 2), Manager::GetSelectColor());
  canvas.DrawText(m_text, CRect(left, m_rect.top, m_rect.right - kPadding, m_rect.bottom), font, m_textColor,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  // The caret sits 1 pixel right of the text's end and appears only once typing has cleared the
  // selection.
  if (!m_allSelected) canvas.DrawLine(left + size.cx + 1, inner.top + 3, left + size.cx + 1, inner.bottom - 3, kCaretColor);
  canvas.Restore();
}

}  // namespace kl::vela
