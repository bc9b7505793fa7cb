// FocusChain: which control of a window has the keyboard focus, and where keys and typed
// characters go first: the focused control, then each of its parents, until one takes them.
// While the window itself is without the keyboard focus the focused control is only
// remembered: it loses the focus (its caret stops) and gets it back with the window's.
#pragma once

#include <vector>

#include "platform/Messages.h"

namespace kl::vela {

class MControl;

class FocusChain {
 public:
  MControl* Get() const { return m_focus; }
  // The old control loses the focus, the new one (null: none) gets it.
  void Set(MControl* control);
  void OnWindowFocus(bool focused);
  // A control being deleted.
  void Forget(MControl* control);
  // The tab stop after (before) the focused control in `controls`, wrapping; null when none.
  MControl* Next(const std::vector<MControl*>& controls) const;
  MControl* Prev(const std::vector<MControl*>& controls) const;
  // The key or character offered along the chain; true when a control took it.
  bool OfferKey(UINT vk, UINT modifier) const;
  bool OfferChar(UINT ch, UINT modifier) const;

 private:
  MControl* m_focus = nullptr;
  bool m_windowFocused = true;
};

}  // namespace kl::vela
