/*
 * Implements a scrolling container. The constructor makes the two bars as children. Every layout
 * step (SetControlRect, AddControl, SetVirtualHeight/Width) ends in UpdateBars, so each bar's
 * visibility and range follow the content extent. Offsets come from each bar's position scaled
 * onto the hidden part of the content. OnMousePointChange adds the offsets to the pointer,
 * DrawSubControls translates the canvas by their negatives, and OnControlUpdate subtracts them
 * from a child's dirty rect before passing it up. Children present at InitControl get the manager
 * there; later ones get it in AddControl.
 */
#include "velaui/controls/MPanel.h"

#include <algorithm>

#include "velaui/controls/CScrollHorizontal.h"
#include "velaui/controls/CScrollVertical.h"
#include "velaui/core/ControlFactory.h"
#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

MPanel::MPanel(MObject* parent, UINT id, CRect rect, int visible) : MControlFont(parent, id, rect, L"", visible, 1, 1) {
  // These rects are only placeholders; the SetControlRect call at the end of the constructor
  // places the bars along the right and bottom edges.
  m_vbar = new CScrollVertical(this, kVBarId, CRect(-kBarThickness, 0, 0, 0), 0, 1);
  m_hbar = new CScrollHorizontal(this, kHBarId, CRect(0, -kBarThickness, 0, 0), 0, 1);
  AddChild(m_vbar, 1);
  AddChild(m_hbar, 1);
  m_dblClk = 1;
  // Must run after both bars exist, because it positions them and UpdateBars returns early while
  // either bar is null.
  SetControlRect(rect);
}

bool MPanel::IsBar(const MControl* c) const { return c == m_vbar || c == m_hbar; }

void MPanel::InitControl(PaintManager* manager) {
  m_manager = manager;
  // Covers areas first, then sub-controls; setting m_initialized afterwards is what lets
  // OnControlUpdate start walking the stacking order.
  for (auto* list : {&m_areas, &m_controls})
    for (MControl* c : *list) {
      c->SetManager(manager);
      c->InitControl(manager);
    }
  m_initialized = true;
}

void MPanel::AddControl(MControl* child, int kind) {
  if (!child) return;
  AddChild(child, kind);
  if (m_manager) {
    child->SetManager(m_manager);
    child->InitControl(m_manager);
  }
  // Re-running the layout folds the new child's rect into the content extent, so a bar appears as
  // soon as the new child overflows the view.
  SetControlRect(m_rect);
}

MControl* MPanel::CreateArea(const wchar_t* className, UINT id, CRect rect, const wchar_t* title, int a, int b) {
  MControl* c = ControlFactory::Construct(ControlContainer::Panel, this, className, id, rect, title, a, b);
  AddControl(c, 0);
  return c;
}

MControl* MPanel::CreateControl(const wchar_t* className, UINT id, CRect rect, const wchar_t* title, int a, int b) {
  MControl* c = ControlFactory::Construct(ControlContainer::Panel, this, className, id, rect, title, a, b);
  AddControl(c, 1);
  return c;
}

void MPanel::SetControlRect(CRect rect) {
  m_rect = rect;
  if (m_vbar) m_vbar->SetRect(CRect(rect.right - kBarThickness, rect.top, rect.right, rect.bottom));
  if (m_hbar) m_hbar->SetRect(CRect(rect.left, rect.bottom - kBarThickness, rect.right, rect.bottom));
  for (auto* list : {&m_areas, &m_controls})
    for (MControl* c : *list) {
      if (IsBar(c)) continue;
      // Extents are measured from the panel's top-left and only grow here: panel top 100 and a
      // child bottom of 450 give a virtual height of at least 350. Shrinking the panel or moving
      // children never lowers them; SetVirtualHeight/Width can.
      m_virtualHeight = std::max(m_virtualHeight, c->GetRect().bottom - rect.top);
      m_virtualWidth = std::max(m_virtualWidth, c->GetRect().right - rect.left);
    }
  UpdateBars();
}

void MPanel::SetVirtualHeight(int height) {
  m_virtualHeight = std::max(height, 0);
  UpdateBars();
}

void MPanel::SetVirtualWidth(int width) {
  m_virtualWidth = std::max(width, 0);
  UpdateBars();
}

void MPanel::UpdateBars() {
  if (!m_vbar || !m_hbar) return;
  // A bar shows only when the content is strictly larger than the view; a view of 200 with a
  // virtual height of 200 keeps it hidden.
  m_vbar->SetControlVisible(ViewHeight() < m_virtualHeight ? 1 : 0);
  m_vbar->SetScrollMaxRange(m_virtualHeight);
  m_vbar->SetRange();
  m_hbar->SetControlVisible(ViewWidth() < m_virtualWidth ? 1 : 0);
  m_hbar->SetScrollMaxRange(m_virtualWidth);
  m_hbar->SetRange();
}

int MPanel::GetVOffset() const {
  const int range = m_vbar->GetScrollMaxRange();
  if (range <= 0 || m_virtualHeight <= ViewHeight()) return 0;
  // Example: virtual 600, view 200, range 600, bar position 300 gives 400 * 300 / 600 = 200
  // pixels. The 64-bit product keeps large extents from overflowing int.
  return static_cast<int>(static_cast<long long>(m_virtualHeight - ViewHeight()) * m_vbar->GetScrollCurrentPos() / range);
}

int MPanel::GetHOffset() const {
  const int range = m_hbar->GetScrollMaxRange();
  if (range <= 0 || m_virtualWidth <= ViewWidth()) return 0;
  return static_cast<int>(static_cast<long long>(m_virtualWidth - ViewWidth()) * m_hbar->GetScrollCurrentPos() / range);
}

bool MPanel::IsOverflowing() const { return m_virtualHeight > ViewHeight() || m_virtualWidth > ViewWidth(); }

int MPanel::OnMousePointChange(CPoint& pt) {
  // Returns 1 only when it moved the point; with scrolling off, or nothing overflowing, the
  // pointer stays in window coordinates.
  if (!m_scrollEnabled || !IsOverflowing()) return 0;
  pt.x += GetHOffset();
  pt.y += GetVOffset();
  return 1;
}

int MPanel::OnControlScroll(int, UINT down, CPoint) {
  // The wheel is consumed (returns 1) even when ScrollRow cannot move further, but the panel
  // repaints only when the bar actually moved.
  if (!m_scrollEnabled || m_virtualHeight < ViewHeight() || !m_vbar->IsVisible()) return 0;
  if (m_vbar->ScrollRow(down ? 1 : -1)) UpdateControl(0, 0);
  return 1;
}

void MPanel::SetControlEnabled(int enabled) {
  m_enabled = enabled;
  for (MControl* c : m_controls)
    if ((c->IsEnabled() != 0) != (enabled != 0)) {
      c->SetControlEnabled(enabled);
      c->UpdateControl(1, 0);
    }
}

int MPanel::DrawSubControls(Canvas& canvas, CRect clip) {
  const CRect view = CRect::Intersect(m_rect, clip);
  if (view.IsRectEmpty()) return 1;
  // Children are drawn in content coordinates. The view moved by the offsets selects which
  // children meet it, and translating the canvas by the negative offsets puts them back over the
  // view, which the clip bounds.
  const int dx = m_scrollEnabled ? GetHOffset() : 0;
  const int dy = m_scrollEnabled ? GetVOffset() : 0;
  CRect content = view;
  content.OffsetRect(dx, dy);
  canvas.Save();
  canvas.ClipRect(view);
  cairo_translate(canvas.Cr(), -dx, -dy);
  for (size_t i = 0; i < m_controls.size(); ++i)
    if (!IsBar(m_controls[i]) && m_controls[i]->IsVisible()) m_controls[i]->Draw(canvas, content);
  canvas.Restore();
  // The bars are drawn after Restore, so they are neither scrolled nor clipped to the content
  // view, and they lie on top of the children.
  for (MControl* bar : {static_cast<MControl*>(m_vbar), static_cast<MControl*>(m_hbar)})
    if (bar->IsVisible()) bar->Draw(canvas, clip);
  return 1;
}

LRESULT MPanel::OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) {
  // A bar's scroll notification repaints the whole panel and stops here; every other notification
  // goes to the parent unchanged.
  if ((childId == kVBarId || childId == kHBarId) && code == NotifyScroll) {
    UpdateControl(0, 0);
    return 1;
  }
  return m_parent ? m_parent->OnBaseMessage(childId, code, wParam, lParam) : 0;
}

LRESULT MPanel::OnControlUpdate(CRect dirty, int erase, MControl* from) {
  if (!from) return 0;
  if (erase) from->SetUpdate(0);
  if (m_initialized) {
    // Children drawn after the requester lie above it: the ones that meet the dirty rect redraw too.
    bool after = false;
    for (MControl* c : m_controls) {
      if (c == from) {
        after = true;
        continue;
      }
      if (after && c->IsVisible() && !CRect::Intersect(c->GetRect(), dirty).IsRectEmpty()) {
        c->SetUpdate(0);
        // Later children are tested against the enlarged rect, so overlaps chain: if A meets the
        // dirty rect and B meets only A, both redraw.
        dirty = CRect::Union(dirty, c->GetRect());
      }
    }
  }
  // A child's dirty rect is in content coordinates, while a bar's is already in window
  // coordinates. Shifting by the negative offsets converts the child's rect before it is clipped
  // to the panel.
  if (!IsBar(from) && m_scrollEnabled) dirty.OffsetRect(-GetHOffset(), -GetVOffset());
  dirty = CRect::Intersect(dirty, m_rect);
  // Reports handled even when nothing is forwarded, for example when the dirty area is scrolled
  // out of view.
  if (dirty.IsRectEmpty() || !m_visible || !m_parent) return 1;
  return m_parent->OnControlUpdate(dirty, 0, this);
}

}  // namespace kl::vela
