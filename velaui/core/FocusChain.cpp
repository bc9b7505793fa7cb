/*
 * Keeps one focused control per window and whether the window itself has the keyboard focus, and
 * pushes both into the control (SetFocusedFlag and SetControlFocus) only while the window is
 * focused. Set and OnWindowFocus are the two paths that change those flags; Forget drops the
 * pointer to a control being deleted without telling it anything. Next and Prev walk a list the
 * caller supplies in tab order, wrapping round. OfferKey and OfferChar hand input to the focused
 * control and then up its parents until one returns true.
 */
#include "velaui/core/FocusChain.h"

#include <algorithm>

#include "velaui/core/MControl.h"

namespace kl::vela {

namespace {
// Tab only stops at a control that is visible, enabled and a tab stop, all read at call time.
bool Focusable(const MControl* c) { return c->IsVisible() && c->IsEnabled() && c->IsTabStop(); }
// Null when the parent object is not an MControl, which ends the walks in OfferKey and OfferChar.
MControl* ParentOf(const MControl* c) { return dynamic_cast<MControl*>(c->GetParentObject()); }
}  // namespace

void FocusChain::Set(MControl* control) {
  if (control == m_focus) return;
  MControl* old = m_focus;
  // m_focus changes before the old control is told, so a handler that reads the focus already sees
  // the new control.
  m_focus = control;
  if (old) {
    old->SetFocusedFlag(0);
    old->SetControlFocus(0);
  }
  // The old control's handler may have moved the focus again; without the window focus the
  // control is only remembered.
  if (control && m_focus == control && m_windowFocused) {
    control->SetFocusedFlag(1);
    control->SetControlFocus(1);
  }
}

void FocusChain::OnWindowFocus(bool focused) {
  if (focused == m_windowFocused) return;
  m_windowFocused = focused;
  if (MControl* control = m_focus) {
    control->SetFocusedFlag(focused ? 1 : 0);
    control->SetControlFocus(focused ? 1 : 0);
  }
}

void FocusChain::Forget(MControl* control) {
  if (m_focus == control) m_focus = nullptr;
}

MControl* FocusChain::Next(const std::vector<MControl*>& controls) const {
  // If the focused control is missing or nothing after it is focusable, the search restarts at the
  // front. Example: focus at index 2 of 3 with only index 0 focusable gives index 0; a lone
  // focusable control can come back as itself.
  auto it = std::find(controls.begin(), controls.end(), m_focus);
  if (it != controls.end())
    for (auto next = it + 1; next != controls.end(); ++next)
      if (Focusable(*next)) return *next;
  for (MControl* c : controls)
    if (Focusable(c)) return c;
  return nullptr;
}

MControl* FocusChain::Prev(const std::vector<MControl*>& controls) const {
  // Reverse iterators, so it + 1 moves toward the front of the list.
  auto it = std::find(controls.rbegin(), controls.rend(), m_focus);
  if (it != controls.rend())
    for (auto prev = it + 1; prev != controls.rend(); ++prev)
      if (Focusable(*prev)) return *prev;
  for (auto r = controls.rbegin(); r != controls.rend(); ++r)
    if (Focusable(*r)) return *r;
  return nullptr;
}

bool FocusChain::OfferKey(UINT vk, UINT modifier) const {
  // A hidden or disabled control is passed over, but the walk still goes on to its parents; with
  // no focus the answer is false.
  for (MControl* c = m_focus; c; c = ParentOf(c))
    if (c->IsVisible() && c->IsEnabled() && c->OnControlKeyDown(vk, 1, modifier)) return true;
  return false;
}

bool FocusChain::OfferChar(UINT ch, UINT modifier) const {
  for (MControl* c = m_focus; c; c = ParentOf(c))
    if (c->IsVisible() && c->IsEnabled() && c->OnControlChar(ch, modifier)) return true;
  return false;
}

}  // namespace kl::vela
