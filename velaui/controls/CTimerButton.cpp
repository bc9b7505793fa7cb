/*
 * Implements a countdown push button. SetRun records the start time, starts or stops the manager's
 * timer, and repaints. Each tick of OnControlTimer repaints about every kRepaintMs so the seconds
 * update. Once kCountdownMs has passed, the tick calls SetRun(0) and sends NotifyClick with lParam
 * 0. A user click while running stops the countdown before MButton handles the release, and focus
 * is shown as a dotted rectangle.
 */
#include "velaui/controls/CTimerButton.h"

#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
constexpr UINT kTickMs = 100;
// The seconds on the title are refreshed a little faster than once a second.
constexpr uint64_t kRepaintMs = 800;
constexpr ARGB kFocusPen = 0xFE4CFF29;
constexpr int kMsPerSecond = 1000;
}  // namespace

CTimerButton::CTimerButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MButton(parent, id, rect, title, visible, enabled) {
  m_frameBorder = 4;
  m_handCursor = false;
}

uint64_t CTimerButton::Now() const {
  platform::WindowSystem* ws = platform::GetWindowSystem();
  // Without a window system the clock reads 0.
  return ws ? ws->NowMs() : 0;
}

int CTimerButton::SecondsLeft() const {
  // Whole elapsed seconds are subtracted from ten; for example, 2350 ms elapsed gives 10 - 2 = 8.
  const auto elapsed = static_cast<int>(Now() - m_start);
  return kCountdownMs / kMsPerSecond - elapsed / kMsPerSecond;
}

int CTimerButton::SetRun(int run) {
  // While disabled, nothing changes and the current running flag is returned.
  if (!m_enabled) return m_running;
  m_running = run ? 1 : 0;
  // Both clocks restart on start and on stop alike.
  m_start = m_lastPaint = Now();
  if (m_manager) {
    if (m_running) m_manager->SetTimer(this, kCountdownTimer, kTickMs);
    else m_manager->KillTimer(this, kCountdownTimer);
  }
  UpdateControl(1, 0);
  return m_running;
}

int CTimerButton::OnControlTimer() {
  if (!m_running || !m_visible) return 0;
  const uint64_t now = Now();
  if (now - m_lastPaint > kRepaintMs) {
    m_lastPaint = now;
    UpdateControl(1, 0);
  }
  // The elapsed time must strictly exceed the countdown, so the self-click comes on the first tick
  // after ten seconds.
  if (now - m_start > static_cast<uint64_t>(kCountdownMs)) {
    SetRun(0);
    SendMessageW(NotifyClick, 0, 0);
  }
  return 1;
}

int CTimerButton::OnControlLButtonUp(UINT flags, CPoint pt) {
  // The click test is taken before MButton's release handling changes the state; a user click only
  // stops a running countdown and never starts one.
  const bool click = m_enabled && m_state == BUTTON_PRESSED && m_rect.PtInRect(pt);
  if (click && m_running) SetRun(0);
  return MButton::OnControlLButtonUp(flags, pt);
}

int CTimerButton::SetControlFocus(int focus) {
  // The base focus handling runs even when disabled, but only an enabled button tracks focus for
  // the dotted outline.
  MButton::SetControlFocus(focus);
  if (!m_enabled) return 0;
  m_hasFocus = focus != 0;
  UpdateControl(1, 0);
  return 1;
}

void CTimerButton::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  DrawStripFrame(canvas, m_rect, m_state);
  // For example, a title of Send with 8 seconds left is shown as Send(8s).
  const std::wstring title = m_running ? m_title + L"(" + std::to_wstring(SecondsLeft()) + L"s)" : m_title;
  canvas.DrawText(title, TitleRect(m_state), GetFont(), m_state == BUTTON_DISABLED ? kDisabledTextColor : m_textColor,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (m_hasFocus) {
    cairo_t* cr = canvas.Cr();
    const double dash[] = {1, 1};
    SetSourceArgb(cr, kFocusPen);
    cairo_set_line_width(cr, 1);
    cairo_set_dash(cr, dash, 2, 0);
    // The half-pixel offsets put the one-pixel dashed line on pixel centres.
    cairo_rectangle(cr, m_rect.left + 6.5, m_rect.top + 2.5, m_rect.Width() - 12, m_rect.Height() - 4);
    cairo_stroke(cr);
  }
  canvas.Restore();
}

}  // namespace kl::vela
