// CIDropSource: the side of a drag that started it. It ends the drag with a drop when no mouse
// button is held any more, and cancels it on Escape.
#pragma once

#include "velaui/core/DragDropTypes.h"

namespace kl::vela {

class CIDropSource : public ComObject {
 public:
  HRESULT QueryInterface(InterfaceId iid, void** out);
  HRESULT QueryContinueDrag(bool escapePressed, DWORD keyState);
  HRESULT GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }
  bool IsDropped() const { return m_dropped; }

 private:
  bool m_dropped = false;
};

}  // namespace kl::vela
