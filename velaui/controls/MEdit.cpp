/*
 * A text field that keeps its text in m_title and draws it through a TextLayout built lazily by
 * Layout(). Every change to the text, font, mode or rectangle calls DropLayout so the next use
 * rebuilds it. Focus or a press calls ShowEdit to enter editing, and HideEdit leaves it. While
 * editing, keys and characters move the caret and selection through SetSel/MoveCaret, and user
 * edits pass through ReplaceSel (filter and length limit) into Commit. Commit keeps a one-level
 * undo, rebuilds the layout, scrolls, places the window caret and notifies the parent. DrawControl
 * paints the skin or a plain frame, then the tip, the static text or the scrolled layout with its
 * selection.
 */
#include "velaui/controls/MEdit.h"

#include <algorithm>

#include "velaui/core/Image.h"
#include "velaui/core/MRender.h"
#include "velaui/core/Manager.h"
#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
constexpr int kFontSize = 14;
constexpr int kMultiLineInsetX = 6;
constexpr int kMultiLineInsetY = 5;
constexpr int kIconMargin = 9;     // the icon's distance from the right edge
constexpr int kIconTextGap = 6;    // the text stops this far before the icon
constexpr ARGB kDisabledText = 0xFF808080;
constexpr ARGB kFrame = 0xFF2E3440;       // the frame without a skin: normal
constexpr ARGB kHoverFrame = 0xFF4A5668;  // and under the pointer
// OR'ed onto the RGB of the select colour in DrawControl, so the selection fill is translucent
// over the text background.
constexpr ARGB kSelectionAlpha = 0x99000000;
constexpr UINT kCtrl = 17;         // the Ctrl bit of the key routing's modifier code
constexpr char16_t kBackspace = 0x08;
constexpr char16_t kReturn = 0x0D;

// OnControlChar keeps a high half in m_pendingHigh until the matching low half arrives, then joins
// the two into one character.
bool IsHighSurrogate(UINT u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(UINT u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The band a single line of text takes: fixed for the common sizes, else the size itself.
int SingleLineBand(int fontSize) { return fontSize == 10 ? 14 : fontSize == 12 ? 18 : fontSize; }
}  // namespace

// The title argument becomes the tip, while m_title, the edit text, starts empty; state 3 is the
// disabled frame of the state strip.
MEdit::MEdit(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1), m_tip(title ? title : L"") {
  m_tabStop = 1;
  m_dblClk = 1;  // a double click selects a word instead of counting as a second press
  m_fontSize = kFontSize;
  m_hAlign = 0;
  m_state = enabled ? 0 : 3;
  SetCursorEx(CURSOR_ARROW);
}

MEdit::~MEdit() = default;

// ---- text ----

void MEdit::SetEditText(const wchar_t* text) {
  const std::wstring t = text ? text : L"";
  // Equal text returns early, so the caret and selection are not pulled to the end for nothing.
  if (t == m_title) return;
  m_title = t;
  DropLayout();
  // Anchor and caret are set to the same index, so any selection collapses to the end of the new
  // text.
  m_anchor = m_caret = static_cast<int>(m_title.size());
}

void MEdit::SetTipInfo(const wchar_t* tip) {
  m_tip = tip ? tip : L"";
  UpdateControl(1, 0);
}

void MEdit::SetControlTitle(const wchar_t* title) {
  const std::wstring t = title ? title : L"";
  if (t == m_title) return;
  m_title = t;
  DropLayout();
  // A program writing the text back (clamped, reformatted) leaves the caret at the end.
  m_anchor = m_caret = static_cast<int>(m_title.size());
  // Outside editing, HideEdit has reset the scroll and ShowEdit recomputes it, so only a running
  // edit needs the scroll and caret redone now.
  if (m_editing) {
    ScrollToCaret();
    PlaceCaret();
  }
  UpdateControl(1, 0);
}

std::wstring MEdit::GetSelText() const { return m_title.substr(static_cast<size_t>(GetSelStart()), static_cast<size_t>(GetSelEnd() - GetSelStart())); }

// ---- look ----

void MEdit::SetTextRect(CRect rect) {
  // From now on the given rectangle replaces the computed one; SetControlRect moves it along with
  // the control.
  m_explicitTextRect = true;
  m_textRect = rect;
  DropLayout();
  UpdateControl(1, 0);
}

// Example for a single line with font size 12 and a measured "Ag" height of 18 or less: band 18,
// so in a 40-pixel-high control the text rect runs from top+11 to top+29.
CRect MEdit::ComputedTextRect() const {
  CRect r = m_rect;
  if (m_multiLine) {
    r.DeflateRect(kMultiLineInsetX, kMultiLineInsetY);
  } else {
    // The band is at least one line of the font, so that descenders are not cut off.
    const int band = std::max(SingleLineBand(m_fontSize), Canvas::MeasureText(L"Ag", GetFont()).cy);
    r.left += kSingleLineInsetX;
    r.right -= kSingleLineInsetX;
    r.top = m_rect.top + (m_rect.Height() - band) / 2;
    r.bottom = r.top + band;
  }
  // The icon's width plus the gap is taken from the right in both modes, so text never runs under
  // the icon.
  if (m_icon) r.right -= m_iconFrameWidth + kIconTextGap;
  return r;
}

CRect MEdit::GetTextRect() const { return m_explicitTextRect ? m_textRect : ComputedTextRect(); }

void MEdit::SetControlRect(CRect rect) {
  // Keeps an explicit text rect at the same offset inside the control when the control moves.
  const CPoint shift(rect.left - m_rect.left, rect.top - m_rect.top);
  m_rect = rect;
  if (m_explicitTextRect) m_textRect.OffsetRect(shift.x, shift.y);
  DropLayout();
  // The caret position is in window coordinates derived from m_rect, so it must follow the move.
  if (m_editing) PlaceCaret();
}

int MEdit::SetIconImage(const wchar_t* file, int frames) {
  if (!m_manager || !file || !*file) return 0;
  // MEdit keeps only the raw image pointer; the image stays held by the record that AddImgResInfo
  // returns.
  const ImgResInfo* info = m_manager->AddImgResInfo(file, frames);
  if (!info) return 0;
  m_icon = info->image.get();
  m_iconFrameWidth = info->frameWidth;
  m_iconHeight = info->height;
  m_iconFrames = info->frames;
  DropLayout();
  UpdateControl(1, 0);
  return 1;
}

// Vertically centred, with its right edge kIconMargin in from the control's right edge. Without an
// icon the rect is empty, so the PtInRect tests in the mouse handlers fail. Example: right 300 and
// frame width 16 give x from 275 to 291.
CRect MEdit::IconRect() const {
  if (!m_icon) return {};
  const int right = m_rect.right - kIconMargin;
  const int top = m_rect.top + (m_rect.Height() - m_iconHeight) / 2;
  return CRect(right - m_iconFrameWidth, top, right, top + m_iconHeight);
}

void MEdit::SetEditFont(const std::wstring& face, int size, bool bold, bool underline, bool italic) {
  SetFont(face, size, (bold ? FontStyleBold : 0) | (underline ? FontStyleUnderline : 0) | (italic ? FontStyleItalic : 0));
  DropLayout();
  UpdateControl(1, 0);
}

// ---- modes ----

void MEdit::EnablePassWord(bool enable) {
  m_password = enable;
  DropLayout();
  UpdateControl(1, 0);
}

void MEdit::SetPassWordChar(wchar_t ch) {
  // Zero falls back to the default circle.
  m_passwordChar = ch ? ch : kPasswordChar;
  DropLayout();
  UpdateControl(1, 0);
}

void MEdit::EnableMultiLineMode(bool enable) {
  m_multiLine = enable;
  DropLayout();
  UpdateControl(1, 0);
}

void MEdit::SetReadOnly(bool readOnly) {
  m_readOnly = readOnly;
  // Entering read-only ends a running edit, and ShowEdit refuses to start one.
  if (readOnly) HideEdit();
}

// Example: 0 or -3 both become 1.
void MEdit::SetLimitText(int limit) { m_limit = std::max(limit, 1); }

// ---- layout ----

std::wstring MEdit::DisplayText() const { return m_password ? std::wstring(m_title.size(), m_passwordChar) : m_title; }

// The layout wraps at the text rect width only in multi-line mode and gets 0 for a single line.
// The cached copy must be dropped whenever text, password mode, font, mode or text rect change.
const TextLayout& MEdit::Layout() {
  if (!m_layout) m_layout = std::make_unique<TextLayout>(DisplayText(), GetFont(), m_multiLine ? GetTextRect().Width() : 0);
  return *m_layout;
}

void MEdit::DropLayout() { m_layout.reset(); }

// Converts a control point to layout coordinates by subtracting the text rect origin and adding
// the scroll.
int MEdit::IndexAt(CPoint pt) {
  const CRect tr = GetTextRect();
  return Layout().IndexAtPoint(CPoint(pt.x - tr.left + m_scroll.x, pt.y - tr.top + m_scroll.y));
}

// Worked example for a single line in a 100-pixel rect with text 300 wide and the caret's right
// edge at 250: the scroll becomes 150, slack is 100-301 = -201, and the clamp keeps 150. With text
// only 60 wide, slack is 39, so centre alignment gives -19 (the text is shifted right by 19).
void MEdit::ScrollToCaret() {
  const CRect tr = GetTextRect();
  const TextLayout& layout = Layout();
  const CRect caret = layout.CaretRect(m_caret);
  if (caret.right - m_scroll.x > tr.Width()) m_scroll.x = caret.right - tr.Width();
  if (caret.left < m_scroll.x) m_scroll.x = caret.left;
  const int slack = tr.Width() - (layout.Size().cx + 1);
  if (slack > 0 && !m_multiLine) {
    // Text shorter than the field sits where the alignment puts it.
    m_scroll.x = m_hAlign == 1 ? -slack / 2 : m_hAlign == 2 ? -slack : 0;
  } else {
    // No blank beyond the end while the text would fill the field.
    m_scroll.x = std::max(0, std::min(m_scroll.x, -slack));
  }
  if (!m_multiLine) {
    // With one line the caret never scrolls vertically; a layout taller than the band gives a
    // positive offset that centres it.
    m_scroll.y = (layout.Size().cy - tr.Height()) / 2;  // one line, centred in the band
    return;
  }
  if (caret.bottom - m_scroll.y > tr.Height()) m_scroll.y = caret.bottom - tr.Height();
  if (caret.top < m_scroll.y) m_scroll.y = caret.top;
}

// Uses the manager's single window caret, 1 pixel wide and as tall as the caret's line, at the
// layout position moved into window coordinates.
void MEdit::PlaceCaret() {
  if (!m_manager || !m_editing) return;
  const CRect tr = GetTextRect();
  CRect caret = Layout().CaretRect(m_caret);
  caret.OffsetRect(tr.left - m_scroll.x, tr.top - m_scroll.y);
  m_manager->CreateCaret(1, caret.Height());
  m_manager->SetCaretPos(this, caret.left, caret.top);
  m_manager->ShowCaret(1);  // restarts the blink: the caret shows at once after each move
}

// ---- editing ----

bool MEdit::IsEditFocused() const {
  platform::WindowSystem* ws = platform::GetWindowSystem();
  // True only when the field is editing and its paint window holds the keyboard focus.
  return m_editing && m_manager && ws && ws->GetFocus() == m_manager->GetPaintWnd();
}

void MEdit::SetState(int state, int erase) {
  if (state == m_state) return;
  m_state = state;
  UpdateControl(erase, 0);
}

void MEdit::ShowEdit() {
  // A read-only or disabled field never enters editing; callers check m_editing afterwards.
  if (m_readOnly || !m_enabled) return;
  if (!m_editing) {
    m_editing = true;
    // Drops a high surrogate left over from an earlier edit, so it cannot pair with a new low
    // half.
    m_pendingHigh = 0;
    // The caret and selection stay where they were (a program's text puts the caret at its end),
    // so that focus coming back after a menu or another window finds them unchanged.
    if (platform::WindowSystem* ws = platform::GetWindowSystem(); ws && m_manager) ws->SetImeEnabled(m_manager->GetPaintWnd(), true);
    ScrollToCaret();
    PlaceCaret();
    UpdateControl(1, 0);
    Notify(NotifyEditBegin);
    return;
  }
  // Already editing: only the caret is re-shown, for example after the paint window regains the
  // caret.
  PlaceCaret();
}

void MEdit::HideEdit() {
  // Cleared even when not editing, so a drag selection cannot continue after the edit ends.
  m_selecting = false;
  if (!m_editing) return;
  m_editing = false;
  // With the scroll reset, static drawing relies on DrawText alignment, and ShowEdit recomputes
  // the scroll from the kept caret.
  m_scroll = CPoint();
  // Hidden only if this field owns the window caret, so another field's caret is left alone.
  if (m_manager && m_manager->GetCurrentCaretObject() == this) m_manager->ShowCaret(0);
  UpdateControl(1, 0);
  Notify(NotifyEditEnd);
}

void MEdit::SetSel(int anchor, int caret) {
  const int length = static_cast<int>(m_title.size());
  // Example on "abc": SetSel(-5, 99) gives anchor 0 and caret 3.
  m_anchor = std::clamp(anchor, 0, length);
  m_caret = std::clamp(caret, 0, length);
  if (m_editing) {
    ScrollToCaret();
    PlaceCaret();
  }
  UpdateControl(0, 0);
}

// Extending keeps the anchor and moves only the caret; otherwise both go to the new index.
void MEdit::MoveCaret(int caret, bool extend) { SetSel(extend ? m_anchor : caret, caret); }

// Example with "12\r\n34": a single line keeps "12", while multi-line gives "12\n34". Number-only
// then removes every non-digit.
std::wstring MEdit::Filter(std::wstring text) const {
  if (!m_multiLine) {
    // One line: a pasted block keeps its first line.
    if (const size_t end = text.find_first_of(L"\r\n"); end != std::wstring::npos) text.resize(end);
  } else {
    std::erase(text, L'\r');
  }
  if (m_numberOnly) std::erase_if(text, [](wchar_t c) { return c < L'0' || c > L'9'; });
  return text;
}

void MEdit::Commit(std::wstring text, int caret) {
  // Identical text makes no undo step and sends no notification.
  if (text == m_title) return;
  m_undo = Snapshot{m_title, m_anchor, m_caret};
  m_hasUndo = true;
  m_lastWasUndo = false;
  m_title = std::move(text);
  DropLayout();
  m_anchor = m_caret = caret;
  ScrollToCaret();
  PlaceCaret();
  UpdateControl(1, 0);
  Notify(NotifyTextChanged);
}

void MEdit::ReplaceSel(const std::wstring& typed) {
  if (m_readOnly) return;
  std::wstring insert = Filter(typed);
  const int start = GetSelStart();
  const int end = GetSelEnd();
  // Example: limit 5, text "abcd" with "bc" selected: kept is 2 and room is 3, so typing "xyzw"
  // inserts "xyz".
  const size_t kept = m_title.size() - static_cast<size_t>(end - start);
  const size_t room = static_cast<size_t>(m_limit) > kept ? static_cast<size_t>(m_limit) - kept : 0;
  if (insert.size() > room) insert.resize(room);
  // Nothing to insert and nothing selected to delete: no commit, no undo step.
  if (insert.empty() && start == end) return;
  std::wstring text = m_title;
  text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), insert);
  Commit(std::move(text), start + static_cast<int>(insert.size()));
}

void MEdit::Undo() {
  if (!m_hasUndo || m_readOnly) return;
  // Undoing twice gives the edit back, as a one-level undo does.
  Snapshot restored = std::move(m_undo);
  m_undo = Snapshot{m_title, m_anchor, m_caret};
  m_lastWasUndo = !m_lastWasUndo;
  m_title = std::move(restored.text);
  DropLayout();
  const int length = static_cast<int>(m_title.size());
  m_anchor = std::min(restored.anchor, length);
  m_caret = std::min(restored.caret, length);
  ScrollToCaret();
  PlaceCaret();
  UpdateControl(1, 0);
  Notify(NotifyTextChanged);
}

void MEdit::Copy() {
  // A password never leaves the field.
  platform::WindowSystem* ws = platform::GetWindowSystem();
  // Without a selection the clipboard is left unchanged.
  if (m_password || GetSelStart() == GetSelEnd() || !ws) return;
  ws->SetClipboardText(GetSelText());
}

void MEdit::Cut() {
  // Read-only is checked here as well, so Cut in a read-only field does not even copy.
  if (m_password || m_readOnly || GetSelStart() == GetSelEnd()) return;
  Copy();
  ReplaceSel(L"");
}

void MEdit::Paste() {
  platform::WindowSystem* ws = platform::GetWindowSystem();
  if (m_readOnly || !ws) return;
  const std::wstring text = ws->GetClipboardText();
  // An empty clipboard does nothing, so the selection is not deleted.
  if (!text.empty()) ReplaceSel(text);
}

bool MEdit::ShiftDown() const {
  platform::WindowSystem* ws = platform::GetWindowSystem();
  return ws && ws->IsKeyDown(VK_SHIFT);
}

// ---- focus and state ----

int MEdit::SetControlFocus(int focus) {
  // The base class records the focus first; a disabled field reports no change.
  MControlFont::SetControlFocus(focus);
  if (!m_enabled) return 0;
  const int state = focus ? 2 : 0;
  const bool changed = state != m_state;
  m_state = state;
  if (changed) UpdateControl(1, 0);
  // Last: the end-of-edit notification may lead the parent to delete this field.
  if (focus) ShowEdit();
  else HideEdit();
  return changed ? 1 : 0;
}

// Editing ends before the state is set, so HideEdit's repaint and notification happen while the
// old state still holds.
void MEdit::SetControlEnabled(int enabled) {
  m_enabled = enabled;
  if (!enabled) HideEdit();
  m_state = enabled ? 0 : 3;
  UpdateControl(0, 0);
}

// ---- mouse ----

int MEdit::OnControlMouseMove(UINT flags, CPoint pt) {
  if (!m_enabled) return 0;
  // A drag that began with a press in the text extends the selection for as long as the left
  // button stays down.
  if (m_selecting && (flags & MK_LBUTTON)) {
    MoveCaret(IndexAt(pt), true);
    return 1;
  }
  // While editing (state 2), hover is not tracked, so the editing frame stays.
  if (m_state == 2) return m_rect.PtInRect(pt) ? 1 : 0;
  const bool inside = m_rect.PtInRect(pt);
  // Icon state 1 picks the hover frame of the icon strip.
  const int icon = inside && IconRect().PtInRect(pt) ? 1 : 0;
  const int state = inside ? 1 : 0;
  if (state != m_state || icon != m_iconState) {
    m_state = state;
    m_iconState = icon;
    UpdateControl(0, 0);
  }
  return inside ? 1 : 0;
}

int MEdit::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  // A press on the icon ends the edit and shows frame 2, the pressed frame, instead of placing the
  // caret.
  if (IconRect().PtInRect(pt)) {
    m_iconState = 2;
    HideEdit();
    UpdateControl(0, 0);
    Notify(NotifyItemPress);
    return 1;
  }
  // ShowEdit may refuse (read-only or disabled), so the caret and drag only start if editing
  // really began.
  SetState(2, 0);
  ShowEdit();
  if (m_editing) {
    // Shift+click extends from the kept anchor.
    MoveCaret(IndexAt(pt), ShiftDown());
    m_selecting = true;
  }
  Notify(NotifyPress);
  return 1;
}

int MEdit::OnControlLButtonUp(UINT, CPoint pt) {
  // Ends any drag selection whatever the release point.
  m_selecting = false;
  if (!m_enabled) return 0;
  // A release outside keeps the editing look, but returns to normal if no edit runs.
  if (!m_rect.PtInRect(pt)) {
    m_iconState = 0;
    if (!m_editing) SetState(0, 0);
    return 1;
  }
  if (IconRect().PtInRect(pt)) {
    m_iconState = 1;
    HideEdit();
    UpdateControl(0, 0);
    Notify(NotifyEditRelease);
    return 1;
  }
  m_iconState = 0;
  // m_state is 2 after a press in the field and for the whole edit, so any release in the field
  // while editing also sends NotifyClick.
  const bool wasPressed = m_state == 2;
  // The field keeps its editing look while the edit goes on.
  if (!m_editing) m_state = 1;
  UpdateControl(0, 0);
  if (wasPressed) Notify(NotifyClick);
  return 1;
}

int MEdit::OnControlLButtonDblClk(UINT, CPoint pt) {
  if (!m_enabled || !m_editing || !m_rect.PtInRect(pt) || IconRect().PtInRect(pt)) return 0;
  int start = 0, end = 0;
  // Password text is one word: a double click selects all of it.
  if (m_password) end = static_cast<int>(m_title.size());
  else Layout().WordAt(IndexAt(pt), start, end);
  SetSel(start, end);
  return 1;
}

// ---- keys ----

int MEdit::OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) {
  // Not editing: Space alone acts as a press and click, and other keys go to the base class.
  if (!m_editing) {
    if (vk == VK_SPACE && modifier == 0 && m_focused && m_enabled) {
      Notify(NotifyPress);
      Notify(NotifyClick);
      return 1;
    }
    return MControlFont::OnControlKeyDown(vk, repeat, modifier);
  }
  const bool shift = ShiftDown();
  const bool ctrl = (modifier & kCtrl) == kCtrl;
  const int length = static_cast<int>(m_title.size());
  if (ctrl) {
    switch (vk) {
      case 'A': SelectAll(); return 1;
      case 'C': Copy(); return 1;
      case 'X': Cut(); return 1;
      case 'V': Paste(); return 1;
      case 'Z': Undo(); return 1;
      default: break;
    }
  }
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT: {
      const int direction = vk == VK_RIGHT ? 1 : -1;
      // Without Shift an arrow first collapses a selection to its side.
      if (!shift && m_anchor != m_caret) MoveCaret(direction > 0 ? GetSelEnd() : GetSelStart(), false);
      else MoveCaret(Layout().StepCursor(m_caret, direction), shift);
      return 1;
    }
    case VK_UP:
    case VK_DOWN: {
      // A single line swallows Up and Down so they do not reach the dialog.
      if (!m_multiLine) return 1;
      const CRect caret = Layout().CaretRect(m_caret);
      // The layout is probed 1 pixel above or below the caret's line; outside the layout the caret
      // goes to the text's start or end.
      const int y = vk == VK_UP ? caret.top - 1 : caret.bottom + 1;
      if (y < 0 || y >= Layout().Size().cy) MoveCaret(vk == VK_UP ? 0 : length, shift);
      else MoveCaret(Layout().IndexAtPoint(CPoint(caret.left, y)), shift);
      return 1;
    }
    case VK_HOME:
    case VK_END: {
      int target = vk == VK_HOME ? 0 : length;
      // Ctrl+Home and Ctrl+End keep the whole-text ends even in multi-line mode.
      if (m_multiLine && !ctrl) {
        // The start or end of the caret's line of text.
        if (vk == VK_HOME) {
          // The search starts at caret-1 so that a caret sitting on a newline stays on its own
          // line. Example on "ab\ncd" with caret 2: the search finds nothing, so the target is 0;
          // with caret 4 it finds 2, so the target is 3.
          const size_t nl = m_caret > 0 ? m_title.rfind(L'\n', static_cast<size_t>(m_caret - 1)) : std::wstring::npos;
          target = nl == std::wstring::npos ? 0 : static_cast<int>(nl) + 1;
        } else {
          // Example on "ab\ncd": caret 0 finds the newline at 2, and caret 4 finds none, so the
          // target is 5.
          const size_t nl = m_title.find(L'\n', static_cast<size_t>(m_caret));
          target = nl == std::wstring::npos ? length : static_cast<int>(nl);
        }
      }
      MoveCaret(target, shift);
      return 1;
    }
    case VK_DELETE:
      if (m_readOnly) return 1;
      // Shift+Delete with a selection cuts it to the clipboard.
      if (shift && m_anchor != m_caret) {
        Cut();
      } else {
        // An empty selection is widened one step to the right, so ReplaceSel deletes the next
        // character.
        if (m_anchor == m_caret) m_caret = Layout().StepCursor(m_caret, 1);
        ReplaceSel(L"");
      }
      return 1;
    case VK_INSERT:
      // Ctrl+Insert copies and Shift+Insert pastes.
      if (ctrl) Copy();
      else if (shift) Paste();
      return 1;
    case VK_RETURN:
      // A single line ends its edit with Enter; several lines take it as a line break.
      if (m_multiLine) return 1;
      // Going through the focus owner makes SetControlFocus(0) run HideEdit and reset the state;
      // otherwise the edit is ended directly.
      if (m_manager && m_manager->GetFocusControl() == this) m_manager->SetFocusControl(nullptr);
      else HideEdit();
      return 1;
    case VK_BACK:
      return 1;  // acted on as the character that follows
    default:
      // Unhandled keys return 0 and stay available to the caller.
      return 0;
  }
}

int MEdit::OnControlChar(UINT ch, UINT modifier) {
  if (!m_editing) return 0;
  // Typed characters are swallowed while the key handling still works.
  if (!m_charMessage) return 1;
  if (IsHighSurrogate(ch)) {
    m_pendingHigh = static_cast<char16_t>(ch);
    return 1;
  }
  wchar_t c = static_cast<wchar_t>(ch);
  if (IsLowSurrogate(ch)) {
    if (!m_pendingHigh) return 1;  // a lone half is no character
    // Example: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    c = static_cast<wchar_t>(0x10000 + ((m_pendingHigh - 0xD800) << 10) + (ch - 0xDC00));
  }
  m_pendingHigh = 0;
  if (ch == kBackspace) {
    if (m_readOnly) return 1;
    // Backspace mirrors Delete: an empty selection reaches one step left, so ReplaceSel removes
    // the previous character.
    if (m_anchor == m_caret) m_anchor = Layout().StepCursor(m_caret, -1);
    ReplaceSel(L"");
    return 1;
  }
  if (ch == kReturn) {
    // Carriage return inserts a newline only in multi-line mode; a single line's Enter was handled
    // as a key.
    if (m_multiLine) ReplaceSel(L"\n");
    return 1;
  }
  if (c < 0x20) return 0;  // Tab and Escape belong to the dialog
  // A refused character (a letter in a number field) leaves the selection alone.
  if (!Filter(std::wstring(1, c)).empty()) ReplaceSel(std::wstring(1, c));
  return 1;
}

// ---- drawing ----

void MEdit::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  if (m_image && m_frameWidth > 0) {
    // The frame index is clamped to the strip. Example: state 3 with a two-frame strip draws frame
    // 1.
    const int frame = std::clamp(m_state, 0, std::max(m_frameCount, 1) - 1);
    MRender::DrawImageFrame(canvas, *m_image, m_rect, frame * m_frameWidth, 0, m_frameWidth, m_imageHeight, m_frameBorder);
  } else {
    // Without a skin: the edit background with a frame that shows hover and editing.
    canvas.FillRect(m_rect, ColorRefToArgb(m_editBack));
    // The frame colour is the select colour while editing, the hover colour under the pointer, and
    // plain otherwise.
    const ARGB frame = m_state == 2 ? Manager::GetSelectColor() : m_state == 1 ? kHoverFrame : kFrame;
    canvas.DrawRectOutline(m_rect, frame);
  }
  const CRect tr = GetTextRect();
  const ARGB textColor = m_enabled ? m_textColor : kDisabledText;
  if (m_title.empty() && !m_editing) {
    if (!m_tip.empty())
      canvas.DrawText(m_tip, tr, GetFont(), kTipColor,
                      (m_hAlign == 1 ? DT_CENTER : DT_LEFT) | (m_multiLine ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS));
  } else if (!m_editing) {
    canvas.DrawText(DisplayText(), tr, GetFont(), textColor,
                    (m_hAlign == 1 ? DT_CENTER : m_hAlign == 2 ? DT_RIGHT : DT_LEFT) | (m_multiLine ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS));
  } else {
    // The scrolled layout is clipped to the text rect so it cannot spill onto the frame or the
    // icon.
    canvas.ClipRect(tr);
    const CPoint origin(tr.left - m_scroll.x, tr.top - m_scroll.y);
    const ARGB selection = (Manager::GetSelectColor() & 0xFFFFFF) | kSelectionAlpha;
    // Selection rects come in layout coordinates and are shifted by the same origin as the text.
    for (CRect r : Layout().SelectionRects(m_anchor, m_caret)) {
      r.OffsetRect(origin.x, origin.y);
      canvas.FillRect(r, selection);
    }
    Layout().Draw(canvas, origin, textColor);
  }
  canvas.Restore();
  // The icon is drawn after Restore, so the text rect clip, which excludes the icon area, does not
  // cut it.
  if (m_icon) {
    const CRect icon = IconRect();
    // Icon states 0 to 2 (normal, hover, pressed) are clamped to the frames the image holds.
    const int frame = std::clamp(m_iconState, 0, std::max(m_iconFrames, 1) - 1);
    canvas.DrawImage(*m_icon, icon, CRect(frame * m_iconFrameWidth, 0, (frame + 1) * m_iconFrameWidth, m_iconHeight));
  }
}

}  // namespace kl::vela
