/*
 * Draws frame 0 of its image, and while the pointer is over it shows its title in the manager's
 * balloon, hiding the balloon when the pointer leaves; the control's ID tags the balloon.
 */
#include "velaui/controls/CHelpButton.h"

#include "velaui/core/MWindow.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
constexpr int kBalloonType = 5;
constexpr int kBalloonLeftMode = 2;
constexpr int kBalloonDrop = 25;
}  // namespace

CHelpButton::CHelpButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MControlFont(parent, id, rect, title, visible, enabled, 1) {
  m_frameCount = 1;
}

void CHelpButton::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  DrawStateFrame(canvas, m_rect, 0);
  canvas.Restore();
}

int CHelpButton::OnControlMouseMove(UINT, CPoint pt) {
  // A disabled button, an empty title or a missing manager disables the balloon entirely.
  if (!m_enabled || m_title.empty() || !m_manager) return 0;
  const int tag = static_cast<int>(m_id);
  if (!m_rect.PtInRect(pt)) {
    m_manager->ShowBalloon(0, tag);
    return 0;
  }
  // The balloon anchors at the left edge, 25 pixels below the top; without a dialog, client
  // coordinates are used unconverted.
  CPoint at{m_rect.left, m_rect.top + kBalloonDrop};
  if (MWindow* window = m_manager->GetMDialog()) at = window->ClientToScreen(at);
  // The balloon shows only if SetBalloonMsg succeeds; every move inside sets the message again.
  if (m_manager->SetBalloonMsg(m_title.c_str(), at, kBalloonType, kBalloonLeftMode)) m_manager->ShowBalloon(1, tag);
  return 1;
}

}  // namespace kl::vela
