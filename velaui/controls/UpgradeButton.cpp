/*
 * Draws a button and, while its upgrade status is non-zero, a red round badge reading "1" at the
 * top-right corner. The picture is one frame of the image strip when a frame matches the button's
 * size exactly, and otherwise comes from DrawStripFrame. Then come the title (grey when disabled)
 * and the badge. All drawing is clipped to the visible part of the button inside Save/Restore.
 */
#include "velaui/controls/UpgradeButton.h"

#include <algorithm>

namespace kl::vela {

namespace {
constexpr int kBadgeSize = 16;
constexpr ARGB kBadgeColor = 0xFFFF0000;
constexpr int kBadgeFontSize = 8;
}  // namespace

UpgradeButton::UpgradeButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MButton(parent, id, rect, title, visible, enabled) {
  m_frameBorder = 8;
  m_handCursor = false;
}

void UpgradeButton::SetUpgradeStatus(int status) {
  // Repaints only when the status actually changes.
  if (status == m_upgrade) return;
  m_upgrade = status;
  UpdateControl(1, 0);
}

void UpgradeButton::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  if (m_image && m_frameWidth == m_rect.Width() && m_imageHeight == m_rect.Height()) {
    // The state is clamped to the strip's frames: state 3 in a 2-frame strip shows frame 1.
    const int f = std::clamp(m_state, 0, m_frameCount - 1);
    canvas.DrawImage(*m_image, m_rect, CRect(f * m_frameWidth, 0, (f + 1) * m_frameWidth, m_imageHeight));
  } else {
    DrawStripFrame(canvas, m_rect, m_state);
  }
  if (!m_title.empty())
    canvas.DrawText(m_title, TitleRect(m_state), GetFont(), m_state == BUTTON_DISABLED ? kDisabledTextColor : m_textColor,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (m_upgrade) {
    // A 16 x 16 square in the top-right corner; a radius of 8 turns it into a circle.
    const CRect badge(m_rect.right - kBadgeSize, m_rect.top, m_rect.right, m_rect.top + kBadgeSize);
    canvas.FillRoundRect(badge, kBadgeSize / 2.0, kBadgeColor);
    // The digit's rectangle is shifted one pixel right and down from the badge.
    canvas.DrawText(L"1", CRect(badge.left + 1, badge.top + 1, badge.right + 1, badge.bottom + 1),
                    Font{m_face, kBadgeFontSize, m_fontStyle}, m_textColor, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  canvas.Restore();
}

}  // namespace kl::vela
