// Button groups: radio, colour and icon buttons with the same class and the same group name
// (compared exactly, letter case included) that share a container form one group; checking one
// unchecks the others. Ungrouped buttons (empty name) of one class form one group too.
#pragma once

#include <string>
#include <vector>

#include "velaui/core/MControl.h"

namespace kl::vela {

// The list `button` lives in: its parent control's sub-controls, or, for a button placed
// directly on a window (a dialog or a popup), that window's top-level controls. Null without
// a parent, or on a window without a manager.
std::vector<MControl*>* GroupSiblings(MControl& button);

// Calls `uncheck` on every other member of `button`'s group (a T with the same class name and
// group name); with `activeOnly`, invisible and disabled members are left alone. Each one
// unchecked repaints. 0 without a parent, else 1.
template <class T, class Uncheck>
int ResetButtonGroup(T& button, bool activeOnly, Uncheck uncheck) {
  if (!button.GetParentObject()) return 0;
  std::vector<MControl*>* list = GroupSiblings(button);
  if (!list) return 0;
  for (size_t i = 0; i < list->size(); ++i) {
    auto* other = dynamic_cast<T*>((*list)[i]);
    if (!other || other == &button || !other->IsClass(button.GetClassNameW()) || other->GetGroupName() != button.GetGroupName())
      continue;
    if (activeOnly && (!other->IsVisible() || !other->IsEnabled())) continue;
    uncheck(*other);
    other->UpdateControl(0, 0);
  }
  return 1;
}

}  // namespace kl::vela
