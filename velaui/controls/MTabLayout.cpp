/*
 * A tab page panel that takes the pointer only where a visible child lies.
 */
#include "velaui/controls/MTabLayout.h"

namespace kl::vela {

MTabLayout::MTabLayout(MObject* parent, UINT id, CRect rect, int visible, int enabled) : MPanel(parent, id, rect, visible) {
  m_enabled = enabled;
  m_runTimer = 1;
  m_frameCount = 1;
}

// Returns 1 when pt falls inside a visible child's rectangle, else 0.
int MTabLayout::OnCheckMouseResponse(UINT, CPoint pt) {
  for (MControl* c : m_controls)
    if (c->IsVisible() && c->GetRect().PtInRect(pt)) return 1;
  return 0;
}

}  // namespace kl::vela
