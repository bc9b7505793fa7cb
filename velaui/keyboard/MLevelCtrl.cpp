/*
 * A segmented level bar where a left press and drag set how many segments light up, and the
 * release notifies the parent; SetLevel keeps the level within 0 to count.
 */
#include "velaui/keyboard/MLevelCtrl.h"

#include <algorithm>

#include "velaui/core/Manager.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {
constexpr int kGap = 3;
constexpr ARGB kOffColor = 0xFF343B47;
}  // namespace

MLevelCtrl::MLevelCtrl(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {}

void MLevelCtrl::SetLevelCount(int count) {
  // At least one segment, which also keeps LevelAt and DrawControl from dividing by zero.
  m_count = std::max(count, 1);
  m_level = std::min(m_level, m_count);
  UpdateControl(1, 0);
}

void MLevelCtrl::SetLevel(int level) {
  level = std::clamp(level, 0, m_count);
  if (level == m_level) return;
  m_level = level;
  UpdateControl(1, 0);
}

// The segment under the pointer and all before it; left of the bar 0, right of it all.
int MLevelCtrl::LevelAt(CPoint pt) const {
  const int width = std::max(m_rect.Width(), 1);
  // With width 100, five segments and the pointer 45 pixels in, the level is 45 * 5 / 100 + 1 = 3.
  return std::clamp((pt.x - m_rect.left) * m_count / width + 1, 0, m_count);
}

int MLevelCtrl::OnControlMouseMove(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  if (m_pressed) SetLevel(LevelAt(pt));
  return m_rect.PtInRect(pt) ? 1 : 0;
}

int MLevelCtrl::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  m_pressed = true;
  SetLevel(LevelAt(pt));
  return 1;
}

int MLevelCtrl::OnControlLButtonUp(UINT, CPoint) {
  // Only a press that began inside the bar sends the notification.
  if (!m_pressed) return 0;
  m_pressed = false;
  SendMessageW(NotifyClick, 0, 0);
  return 1;
}

void MLevelCtrl::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  // The segment width leaves out the gaps: 100 pixels and five segments give (100 - 12) / 5 = 17,
  // and the leftover pixels on the right stay unpainted.
  const int segment = (m_rect.Width() - (m_count - 1) * kGap) / m_count;
  for (int i = 0; i < m_count; ++i) {
    const int left = m_rect.left + i * (segment + kGap);
    // A disabled bar draws every segment off.
    const ARGB color = !m_enabled ? kOffColor : i < m_level ? Manager::GetSelectColor() : kOffColor;
    canvas.FillRoundRect(CRect(left, m_rect.top, left + segment, m_rect.bottom), 2, color);
  }
  canvas.Restore();
}

}  // namespace kl::vela
