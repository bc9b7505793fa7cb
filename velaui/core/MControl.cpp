/*
 * The base control of VelaUI: a tree in which each control owns two child lists, areas drawn
 * beneath it and controls drawn on top, and routes painting, mouse, keyboard, scroll and timer
 * events down to them. Mouse events follow a hover child: moves choose the child under the
 * pointer, while a press picks the child at the press point and keeps it until the button is
 * released, so the release and a double click reach the same child. Repaint requests go up through
 * the parent's OnControlUpdate, and the PaintManager is told about focus, tooltips, cursors and
 * deletions. Deleting a control deletes its children and unhooks it from parent and manager.
 */
#include "velaui/core/MControl.h"

#include <algorithm>
#include <cstring>

#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

// SetCursorEx compares these pointers, not the text, so only these constants select a cursor.
const wchar_t* const CURSOR_ARROW = L"arrow";
const wchar_t* const CURSOR_WAIT = L"wait";
const wchar_t* const CURSOR_CROSS = L"cross";
const wchar_t* const CURSOR_SIZEWE = L"sizewe";
const wchar_t* const CURSOR_SIZENS = L"sizens";
const wchar_t* const CURSOR_HAND = L"hand";
const wchar_t* const CURSOR_HELP = L"help";

// 1 only when both names exist and are equal; null on either side gives 0.
int MObject::IsClass(const wchar_t* name) {
  const wchar_t* mine = GetClassNameW();
  return name && mine && std::wcscmp(name, mine) == 0 ? 1 : 0;
}

// Type 0 is an offset from an edge, type 1 an offset from the middle, type 2 a percentage capped
// at hi. Example with lo = 0, hi = 200, value 10: type 0 from the end gives 190, type 1 gives 110
// (from the end 90), type 2 gives 20; other types give 0.
int PositionItem2Value(const POSITION_ITEM& item, int lo, int hi) {
  const int offset = static_cast<int>(item.value);
  switch (item.type) {
    case 0:
      return item.fromEnd ? hi - offset : lo + offset;
    case 1:
      return lo + (hi - lo) / 2 + (item.fromEnd ? -offset : offset);
    case 2:
      return std::min(hi, lo + static_cast<int>((hi - lo) * item.value / 100));
    default:
      return 0;
  }
}

MControl::MControl(MObject* parent, UINT id, CRect rect, int visible, int enabled, int response)
    : m_parent(parent), m_id(id), m_rect(rect), m_visible(visible), m_enabled(enabled), m_response(response) {}

MControl::~MControl() {
  // Take the lists first: a child's destructor tells its parent to forget it.
  std::vector<MControl*> areas;
  std::vector<MControl*> controls;
  areas.swap(m_areas);
  controls.swap(m_controls);
  // The hover pointer would dangle once the children are deleted.
  m_hoverChild = nullptr;
  for (MControl* c : areas) delete c;
  for (MControl* c : controls) delete c;
  // Only an MControl parent keeps a list to remove this control from.
  if (auto* parent = dynamic_cast<MControl*>(m_parent)) parent->ForgetChild(this);
  // The manager drops any pointer it keeps to this control.
  if (m_manager) m_manager->ForgetControl(this);
}

// A hidden control is never hit, whatever its rect.
int MControl::PtInRect(CPoint pt) { return m_visible && m_rect.PtInRect(pt) ? 1 : 0; }

// Hidden children are skipped; children draw in list order, so later ones end up on top.
int MControl::DrawSubControls(Canvas& canvas, CRect clip) {
  for (size_t i = 0; i < m_controls.size(); ++i)
    if (m_controls[i]->m_visible) m_controls[i]->Draw(canvas, clip);
  return 1;
}

// Only children overlapping this control's rect get the same cache state, recursively.
void MControl::SetUpdate(int valid, COLORREF color) {
  m_cacheValid = valid;
  for (MControl* c : m_controls)
    if (!CRect::Intersect(c->m_rect, m_rect).IsRectEmpty()) c->SetUpdate(valid, color);
}

// Losing the focus reaches every child; gaining it does nothing in the base, which returns 0.
int MControl::SetControlFocus(int focus) {
  if (!focus)
    for (MControl* c : m_controls) c->SetControlFocus(0);
  return 0;
}

// Only a control that was given a cursor by SetCursorEx and contains the point claims it,
// returning 1.
int MControl::OnControlSetCursor(UINT, CPoint pt) {
  if (!m_hasCursor || !m_rect.PtInRect(pt) || !m_manager) return 0;
  if (platform::WindowSystem* ws = platform::GetWindowSystem()) ws->SetCursor(m_manager->GetPaintWnd(), m_cursor);
  return 1;
}

// The base only recognises the hotkey: vk and modifier must match exactly, and a zero hotkey never
// matches.
int MControl::OnControlKeyDown(UINT vk, UINT, UINT modifier) {
  return m_hotkeyVk != 0 && vk == m_hotkeyVk && modifier == m_hotkeyModifier ? 1 : 0;
}

void MControl::InvalidateRect(const CRect* rect, int erase) {
  if (!m_manager || !m_manager->GetPaintWnd()) return;
  // A layered window repaints its whole client area; otherwise the given rect, or the control's
  // own when none.
  m_manager->InvalidateRect(m_manager->IsLayered() ? m_manager->GetClientRect() : (rect ? *rect : m_rect), erase);
}

// ---- drawing ----

void MControl::Draw(Canvas& canvas, CRect clip) {
  // Order is areas overlapping this control, then the control itself, then its children on top.
  if (!m_visible || CRect::Intersect(m_rect, clip).IsRectEmpty()) return;
  for (size_t i = 0; i < m_areas.size(); ++i) {
    MControl* a = m_areas[i];
    if (!CRect::Intersect(a->m_rect, m_rect).IsRectEmpty()) a->Draw(canvas, clip);
  }
  DrawControl(canvas, clip);
  DrawSubControls(canvas, clip);
}

// The cache is reused when it already measures max(cx, 1) by max(cy, 1); otherwise it is replaced
// and its contents lost.
Canvas& MControl::UpdateMemDC(int cx, int cy) {
  m_cacheValid = 1;
  if (!m_cache || m_cache->Width() != std::max(cx, 1) || m_cache->Height() != std::max(cy, 1))
    m_cache = std::make_unique<Canvas>(cx, cy);
  return *m_cache;
}

// Always a fresh canvas, with m_animation_flag set to 1.
Canvas& MControl::UpdateAnimateDC(int cx, int cy) {
  m_animation = std::make_unique<Canvas>(cx, cy);
  m_animation_flag = 1;
  return *m_animation;
}

// ---- mouse routing ----

namespace {
// Scroll bars (IDs 1 and 2) of a scrolled container see unscrolled coordinates.
CPoint PointFor(const MControl* child, CPoint raw, CPoint translated) {
  // Compares the child's own ID, so any child with ID 1 or 2 gets the raw point.
  return child->GetControlID() == 1 || child->GetControlID() == 2 ? raw : translated;
}
}  // namespace

int MControl::OnMouseMove(UINT flags, CPoint pt) {
  if (!m_visible || !m_response) return 0;
  const CPoint raw = pt;
  // OnMousePointChange may rewrite pt for scrolled content; raw keeps the point as it came in.
  OnMousePointChange(pt);
  if (MControl* hover = m_hoverChild) {
    const CPoint cp = PointFor(hover, raw, pt);
    // The hover child keeps the move while the pointer stays on it and accepts it, or anywhere
    // while a press that began inside this control is held.
    if ((hover->PtInRect(cp) && hover->OnCheckMouseResponse(flags, cp)) || m_pressedInside)
      return hover->OnMouseMove(flags, cp) ? 1 : 0;
  }
  m_hoverChild = nullptr;
  // The control's own rect is in window coordinates: test it with the untranslated point.
  const bool inside = m_rect.PtInRect(raw) && OnCheckMouseResponse(flags, pt);
  // The tooltip is set only when the manager's tooltip does not already belong to this control,
  // not on every move.
  if (!m_tooltip.empty() && inside && m_manager && m_manager->GetTooltipCtrlID() != m_id) SetTooltip(m_tooltip, m_rect);
  OnControlSetCursor(flags, pt);
  int r = OnControlMouseMove(flags, pt);
  m_outside = inside ? 0 : 1;
  // While a press is held no other child can become the hover child.
  if (m_pressedInside) return r;
  for (size_t i = 0; i < m_controls.size(); ++i) {
    MControl* c = m_controls[i];
    const CPoint cp = PointFor(c, raw, pt);
    // The list is re-checked after the call because a handler may remove children; when several
    // children accept, the last one wins, the one drawn on top.
    if (c->OnMouseMove(flags, cp) && i < m_controls.size() && m_controls[i] == c && c->PtInRect(cp)) {
      m_hoverChild = c;
      r = 1;
    }
  }
  return m_hoverChild ? 1 : r;
}

void MControl::PickPressedChild(CPoint raw, CPoint pt) {
  // Whether the press began inside this control decides whether later moves stay with the hover
  // child.
  m_pressedInside = m_rect.PtInRect(raw) ? 1 : 0;
  // The press picks its child by its own point, not by where the last move was.
  m_hoverChild = nullptr;
  for (MControl* c : m_controls) {
    const CPoint cp = PointFor(c, raw, pt);
    // The last matching child wins, matching the drawing order.
    if (c->PtInRect(cp) && c->m_visible && c->m_enabled && c->m_response) m_hoverChild = c;
  }
}

int MControl::OnLButtonDown(UINT flags, CPoint pt) {
  if (!m_visible || !m_response) return 0;
  const CPoint raw = pt;
  OnMousePointChange(pt);
  PickPressedChild(raw, pt);
  // A child handles the press; only the control that handles it itself takes the focus.
  if (MControl* hover = m_hoverChild) return hover->OnLButtonDown(flags, PointFor(hover, raw, pt));
  if (m_manager) m_manager->SetFocusControl(this);
  return OnControlLButtonDown(flags, pt);
}

int MControl::OnRButtonDown(UINT flags, CPoint pt) {
  if (!m_visible || !m_response) return 0;
  const CPoint raw = pt;
  OnMousePointChange(pt);
  PickPressedChild(raw, pt);
  if (MControl* hover = m_hoverChild) return hover->OnRButtonDown(flags, PointFor(hover, raw, pt));
  if (m_manager) m_manager->SetFocusControl(this);
  return OnControlRButtonDown(flags, pt);
}

int MControl::OnLButtonUp(UINT flags, CPoint pt) {
  const CPoint raw = pt;
  OnMousePointChange(pt);
  // Cleared at every level down the hover chain, ending the held press.
  m_pressedInside = 0;
  if (MControl* hover = m_hoverChild) return hover->OnLButtonUp(flags, PointFor(hover, raw, pt));
  return OnControlLButtonUp(flags, pt);
}

int MControl::OnRButtonUp(UINT flags, CPoint pt) {
  const CPoint raw = pt;
  OnMousePointChange(pt);
  m_pressedInside = 0;
  if (MControl* hover = m_hoverChild) return hover->OnRButtonUp(flags, PointFor(hover, raw, pt));
  return OnControlRButtonUp(flags, pt);
}

int MControl::OnLButtonDblClk(UINT flags, CPoint pt) {
  const CPoint raw = pt;
  OnMousePointChange(pt);
  m_pressedInside = 0;
  if (MControl* hover = m_hoverChild) {
    const CPoint cp = PointFor(hover, raw, pt);
    const int r = hover->OnLButtonDblClk(flags, cp);
    // Re-read: the handler may have removed the child.
    if (!r && m_hoverChild == hover && !hover->m_dblClk) return hover->OnLButtonDown(flags, cp);
    return r;
  }
  // The second press of a double click takes the focus as any press does.
  if (m_manager) m_manager->SetFocusControl(this);
  // Without m_dblClk the second click is handled as a plain press.
  if (!m_dblClk) return OnControlLButtonDown(flags, pt);
  // The parent is notified only when the point lies inside; lParam points to the local pt and is
  // valid only during the call.
  if (m_dblClickNotify && m_rect.PtInRect(pt)) SendMessageW(NotifyDblClick, flags, reinterpret_cast<LPARAM>(&pt));
  return OnControlLButtonDblClk(flags, pt);
}

int MControl::OnRButtonDblClk(UINT flags, CPoint pt) {
  const CPoint raw = pt;
  OnMousePointChange(pt);
  m_pressedInside = 0;
  if (MControl* hover = m_hoverChild) {
    const CPoint cp = PointFor(hover, raw, pt);
    const int r = hover->OnRButtonDblClk(flags, cp);
    if (!r && m_hoverChild == hover && !hover->m_dblClk) return hover->OnRButtonDown(flags, cp);
    return r;
  }
  if (m_manager) m_manager->SetFocusControl(this);
  return m_dblClk ? OnControlRButtonDblClk(flags, pt) : OnControlRButtonDown(flags, pt);
}

int MControl::OnScroll(int bar, UINT down, CPoint pt) {
  // Unlike mouse moves, scrolling also needs the control to be enabled.
  if (!m_visible || !m_response || !m_enabled) return 0;
  const CPoint raw = pt;
  OnMousePointChange(pt);
  if (MControl* hover = m_hoverChild) {
    const CPoint cp = PointFor(hover, raw, pt);
    // Order is the hover child, then this control if the point is inside it, then any child under
    // the point.
    if (hover->PtInRect(cp) && hover->OnCheckMouseResponse(0, cp) && hover->OnScroll(bar, down, cp)) return 1;
  }
  if (!m_rect.PtInRect(raw)) return 0;
  if (OnControlScroll(bar, down, pt)) return 1;
  for (size_t i = 0; i < m_controls.size(); ++i) {
    MControl* c = m_controls[i];
    const CPoint cp = PointFor(c, raw, pt);
    if (c->PtInRect(cp) && c->OnScroll(bar, down, cp)) return 1;
  }
  return 0;
}

int MControl::OnKeyDown(UINT vk, UINT repeat, UINT modifier) {
  if (!m_visible || !m_response) return 0;
  // A focused child takes the key alone, and its answer is final.
  for (MControl* c : m_controls)
    if (c->m_focused) return c->OnKeyDown(vk, repeat, modifier);
  int handled = 0;
  if (MControl* hover = m_hoverChild) handled = hover->OnKeyDown(vk, repeat, modifier);
  if (!handled) handled = OnControlKeyDown(vk, repeat, modifier);
  for (size_t i = 0; !handled && i < m_controls.size(); ++i) handled = m_controls[i]->OnKeyDown(vk, repeat, modifier);
  // The notification goes to the parent whether or not the key was handled.
  if (m_keyNotify) SendMessageW(NotifyKeyDown, vk, modifier);
  return handled ? 1 : 0;
}

int MControl::OnTimer() {
  // The control's own timer always runs; children run only when m_runTimer is set and they are
  // visible.
  const int own = OnControlTimer();
  int children = 0;
  for (size_t i = 0; i < m_controls.size(); ++i) {
    MControl* c = m_controls[i];
    if (c->m_runTimer && c->m_visible && c->OnTimer()) children = 1;
  }
  return children ? 1 : own;
}

// ---- children ----

MControl* MControl::GetControl(UINT id) {
  // Depth-first, controls before areas at each level; the first match wins.
  for (auto* list : {&m_controls, &m_areas})
    for (MControl* c : *list) {
      if (c->m_id == id) return c;
      if (MControl* found = c->GetControl(id)) return found;
    }
  return nullptr;
}

void MControl::AddChild(MControl* child, int kind) {
  // Kind 0 adds an area, any other kind a control; the list takes ownership, since the destructor
  // deletes both lists. Duplicates are not checked.
  if (!child) return;
  (kind == 0 ? m_areas : m_controls).push_back(child);
}

// Removes the child from both lists without deleting it.
void MControl::ForgetChild(MControl* child) {
  if (m_hoverChild == child) m_hoverChild = nullptr;
  std::erase(m_controls, child);
  std::erase(m_areas, child);
}

bool MControl::RemoveControl(MControl* child) {
  // Only a direct child can be removed; anything else returns false and is not deleted.
  if (!child || (std::find(m_controls.begin(), m_controls.end(), child) == m_controls.end() &&
                 std::find(m_areas.begin(), m_areas.end(), child) == m_areas.end()))
    return false;
  ForgetChild(child);
  delete child;  // its destructor clears the manager's references (focus, hover, timers, caret)
  return true;
}

// Like the destructor's teardown, but this control stays alive.
void MControl::RemoveAllControl() {
  std::vector<MControl*> areas;
  std::vector<MControl*> controls;
  areas.swap(m_areas);
  controls.swap(m_controls);
  m_hoverChild = nullptr;
  for (MControl* c : areas) delete c;
  for (MControl* c : controls) delete c;
}

// ---- repaint requests ----

void MControl::SetRect(CRect rect) {
  // Old and new rect are both repainted: moving (0,0,10,10) to (20,0,30,10) repaints (0,0,30,10).
  const CRect both = CRect::Union(m_rect, rect);
  SetControlRect(rect);
  if (m_visible && m_parent) m_parent->OnControlUpdate(both, 1, this);
}

void MControl::SetVisible(int visible, int repaint) {
  // Values are compared as true or false, so 1 and 2 count as the same state.
  if ((visible != 0) == (m_visible != 0)) return;
  SetControlVisible(visible);
  if (repaint && m_parent) m_parent->OnControlUpdate(m_rect, 1, this);
}

void MControl::SetEnabled(int enabled) {
  if ((enabled != 0) == (m_enabled != 0)) return;
  SetControlEnabled(enabled);
  if (m_visible) UpdateControl(1, 0);
}

void MControl::UpdateControl(int erase, int force) {
  if ((m_visible || force) && m_parent) m_parent->OnControlUpdate(m_rect, erase, this);
}

void MControl::UpdateControl(CRect rect, int force, int erase) {
  if ((m_visible || force) && m_parent) m_parent->OnControlUpdate(rect, erase, this);
}

void MControl::UpdateAControl(int keepAnimation, int force) {
  // Nonzero keepAnimation clears m_animation_flag; zero sets it, as UpdateAnimateDC does for a new
  // canvas. The repaint does not erase.
  m_animation_flag = keepAnimation ? 0 : 1;
  if ((m_visible || force) && m_parent) m_parent->OnControlUpdate(m_rect, 0, this);
}

bool MControl::IsParentVisible() {
  if (!m_parent) return false;
  // A parent of class MDialog counts as visible without checking further.
  if (m_parent->IsClass(L"MDialog")) return true;
  auto* parent = dynamic_cast<MControl*>(m_parent);
  if (!parent) return true;  // a popup window or other non-control container
  // Every MControl ancestor must be visible, up to a non-control parent.
  return parent->m_visible && parent->IsParentVisible();
}

// ---- other ----

void MControl::SetTooltip(const std::wstring& text, CRect rect) {
  if (!m_manager) return;
  m_manager->SetTooltip(text.c_str(), rect);
  // Remembering the owner lets OnMouseMove skip resetting the tooltip on every move.
  m_manager->SetTooltipCtrlID(m_id);
}

void MControl::ClearTooltip() {
  if (!m_manager) return;
  m_manager->ClearTooltip();
}

// Always returns 0; a name that is not one of the constants leaves the cursor and m_hasCursor as
// they were.
int MControl::SetCursorEx(const wchar_t* name) {
  static const std::pair<const wchar_t*, platform::Cursor> kCursors[] = {
      {CURSOR_ARROW, platform::Cursor::Arrow},   {CURSOR_WAIT, platform::Cursor::Wait},
      {CURSOR_CROSS, platform::Cursor::Cross},   {CURSOR_SIZEWE, platform::Cursor::SizeWE},
      {CURSOR_SIZENS, platform::Cursor::SizeNS}, {CURSOR_HAND, platform::Cursor::Hand},
      {CURSOR_HELP, platform::Cursor::Help},
  };
  for (const auto& [constant, cursor] : kCursors)
    if (name == constant) {
      m_cursor = cursor;
      m_hasCursor = true;
    }
  return 0;
}

// 0 without a manager.
int MControl::AddMTimer() { return m_manager ? m_manager->AddMTimer(this) : 0; }

LRESULT MControl::SendMessageW(UINT code, UINT wParam, LPARAM lParam) {
  // Messages go to the parent's OnBaseMessage tagged with this control's ID; 0 when there is no
  // parent.
  return m_parent ? m_parent->OnBaseMessage(m_id, code, wParam, lParam) : 0;
}

bool MControl::IsFocusControl() const { return m_manager && m_manager->GetFocusControl() == this; }

}  // namespace kl::vela
