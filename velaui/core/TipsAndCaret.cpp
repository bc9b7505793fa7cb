/*
 * Keeps one window's tooltip and balloon windows, each created on first use, together with a caret
 * that the window's own paint draws. Bind must come first: the methods that show anything return
 * early while the window id is 0. For the caret, CreateCaret sets the size, SetCaretPos moves it
 * and records the owning control, and ShowCaret starts or stops the blink timer. Blink flips the
 * visible phase, and DrawCaret paints the caret only while its control and the window both hold
 * focus.
 */
#include "velaui/core/TipsAndCaret.h"

#include "velaui/core/MBalloon.h"
#include "velaui/core/MControlFont.h"
#include "velaui/core/PaintManager.h"
#include "velaui/core/TooltipWnd.h"

namespace kl::vela {

namespace {
platform::WindowSystem* WS() { return platform::GetWindowSystem(); }
}  // namespace

TipsAndCaret::TipsAndCaret(PaintManager& manager) : m_manager(manager) {}
TipsAndCaret::~TipsAndCaret() = default;

void TipsAndCaret::Reset() {
  m_tooltip.reset();
  m_balloon.reset();
  m_tooltipOwner = 0;
  m_caretObject = nullptr;
  m_caretShown = false;
}

void TipsAndCaret::Forget(MControl* control) {
  // The caret is dropped before ShowCaret(0), so the deleted control is never drawn against.
  if (m_caretObject == control) {
    m_caretObject = nullptr;
    ShowCaret(0);
  }
  // Owners are compared by control id; 0 means that no control owns the tooltip.
  if (m_tooltipOwner && m_tooltipOwner == control->GetControlID()) ClearTooltip();
}

void TipsAndCaret::SetTooltip(const wchar_t* text) {
  const std::wstring t = text ? text : L"";
  if (t.empty()) {
    // Empty text only hides the tooltip, and the owner is kept.
    if (m_tooltip) m_tooltip->Hide();
    return;
  }
  if (!m_window) return;
  if (!m_tooltip) m_tooltip = std::make_unique<TooltipWnd>();
  m_tooltip->ShowTip(m_window, t, WS() ? WS()->GetCursorPos() : CPoint{});
}

void TipsAndCaret::ClearTooltip() {
  if (m_tooltip) m_tooltip->Hide();
  m_tooltipOwner = 0;
}

void TipsAndCaret::HideTooltip() {
  if (m_tooltip) m_tooltip->Hide();
}

int TipsAndCaret::SetBalloonMsg(const wchar_t* text, CPoint pt, int type, int mode) {
  if (!m_window) return 0;
  if (!m_balloon) {
    m_balloon = std::make_unique<MBalloon>();
    // A balloon that fails to create is dropped, so the next call tries again.
    if (!m_balloon->Create(m_window, &m_manager)) {
      m_balloon.reset();
      return 0;
    }
  }
  return m_balloon->SetBalloonMsg(text ? text : L"", pt, type, mode);
}

int TipsAndCaret::ShowBalloon(int show, int tag) {
  if (!m_balloon) return 0;
  // A tag of 0 skips the tag check. A hide with a non-zero tag takes effect only when it equals
  // the tag of the last tagged show, so hiding under an older tag leaves a newer message up.
  if (tag) {
    if (show) m_balloonTag = tag;
    else if (tag != m_balloonTag) return 0;
  }
  return m_balloon->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void TipsAndCaret::CreateCaret(int width, int height) {
  // The top-left corner stays put and only the size changes.
  m_caretRect = CRect(m_caretRect.left, m_caretRect.top, m_caretRect.left + width, m_caretRect.top + height);
}

void TipsAndCaret::SetCaretPos(MControl* edit, int x, int y) {
  const CRect old = m_caretRect;
  // The size stays the same: a 2x18 caret moved to (40,10) becomes (40,10,42,28).
  m_caretRect = CRect(x, y, x + old.Width(), y + old.Height());
  m_caretObject = edit;
  // The input method puts its pre-edit and candidate window at the caret.
  if (WS() && m_window) WS()->SetImeCaret(m_window, m_caretRect);
  // Both rectangles are invalidated so that the caret is erased at its old place.
  m_manager.InvalidateRect(old, 0);
  m_manager.InvalidateRect(m_caretRect, 0);
}

void TipsAndCaret::ShowCaret(int show) {
  platform::WindowSystem* ws = WS();
  if (!ws || !m_window) return;
  m_caretShown = show != 0;
  // The phase starts visible, so a caret appears at once when it is shown.
  m_caretPhase = m_caretShown;
  if (m_caretShown) ws->SetTimer(m_window, kTimerCaret, kCaretBlinkMs);
  else ws->KillTimer(m_window, kTimerCaret);
  m_manager.InvalidateRect(m_caretRect, 0);
}

void TipsAndCaret::Blink() {
  m_caretPhase = !m_caretPhase;
  m_manager.InvalidateRect(m_caretRect, 0);
}

void TipsAndCaret::DrawCaret(Canvas& canvas, const CRect& clip) {
  platform::WindowSystem* ws = WS();
  const bool active = m_caretObject && m_caretObject->IsFocused() && ws && ws->GetFocus() == m_window;
  if (!active) {
    // Losing focus stops the timer and clears m_caretShown, so the caret stays hidden until
    // ShowCaret is called again.
    if (m_caretShown && ws && m_window) ws->KillTimer(m_window, kTimerCaret);
    m_caretShown = false;
    return;
  }
  if (!m_caretShown || !m_caretPhase) return;
  const CRect part = CRect::Intersect(m_caretRect, clip);
  ARGB color = 0xFEFFFFFF;
  // The RGB of the control's text colour is kept, and the top byte is set to 0xFE.
  if (auto* font = dynamic_cast<const MControlFont*>(m_caretObject)) color = (font->GetTextColor() & 0xFFFFFF) | 0xFE000000;
  canvas.FillRect(part, color);
}

}  // namespace kl::vela
