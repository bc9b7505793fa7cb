/*
 * Draws a strip-based push button and drives the window's balloon as the button's state changes.
 * DrawControl paints the strip frame picked by the state, at the strip's own size from the
 * control's top-left corner, and then the icon near the centre. OnStateChanged places the balloon
 * at the chosen edge in screen coordinates while the button is hovered, and hides it for every
 * other state.
 */
#include "velaui/controls/CImageButton.h"

#include <algorithm>

#include "velaui/core/MWindow.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
// The balloon's message type for a button's title.
constexpr int kBalloonType = 5;
}  // namespace

void CImageButton::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  if (m_image && m_frameWidth > 0) {
    // The state picks the frame, clamped so that a state past the strip's frames reuses the last
    // one; for example, state 3 with 2 frames draws frame 1.
    const int f = std::clamp(m_state, 0, m_frameCount - 1);
    canvas.DrawImage(*m_image, CRect(m_rect.left, m_rect.top, m_rect.left + m_frameWidth, m_rect.top + m_imageHeight),
                     CRect(f * m_frameWidth, 0, (f + 1) * m_frameWidth, m_imageHeight));
  }
  if (m_icon) {
    // The icon sits a little right of and above the centre, clear of the plate's shading.
    const int x = m_rect.left + (m_rect.Width() - m_iconWidth) / 2 + 2;
    const int y = m_rect.top + (m_rect.Height() - m_iconHeight) / 2 - 4;
    canvas.DrawImage(*m_icon, CRect(x, y, x + m_iconWidth, y + m_iconHeight), CRect(0, 0, m_iconWidth, m_iconHeight));
  }
  canvas.Restore();
}

void CImageButton::OnStateChanged() {
  if (m_balloonMode == BALLOON_NONE || m_title.empty() || !m_manager) return;
  if (m_state != BUTTON_HOVER) {
    // Any state other than hover hides the balloon.
    m_manager->ShowBalloon(0, 0);
    return;
  }
  // Right mode anchors the balloon at the right edge and left mode at the left edge; any other
  // mode gets x = 0.
  const int x = m_balloonMode == BALLOON_RIGHT ? m_rect.right : m_balloonMode == BALLOON_LEFT ? m_rect.left : 0;
  CPoint at{x, m_rect.top + m_rect.Height() / 2};
  // The point is converted to screen coordinates only when the manager has a dialog window;
  // otherwise it stays in client coordinates.
  if (MWindow* window = m_manager->GetMDialog()) at = window->ClientToScreen(at);
  // The balloon is shown only when setting its message succeeds.
  if (m_manager->SetBalloonMsg(m_title.c_str(), at, kBalloonType, m_balloonMode)) m_manager->ShowBalloon(1, 0);
}

}  // namespace kl::vela
