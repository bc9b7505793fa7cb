#include "velaui/controls/ButtonGroup.h"

#include "velaui/core/PaintManager.h"

namespace kl::vela {

std::vector<MControl*>* GroupSiblings(MControl& button) {
  MObject* parent = button.GetParentObject();
  if (!parent) return nullptr;
  if (auto* control = dynamic_cast<MControl*>(parent)) return &control->GetControls();
  // Any other parent is a window: the button is one of its top-level controls.
  PaintManager* manager = button.GetManager();
  return manager ? &manager->GetControls() : nullptr;
}

}  // namespace kl::vela
