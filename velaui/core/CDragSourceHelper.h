// CDragSourceHelper: describes the picture that follows the pointer during a drag. This desktop
// has no system drag-image service, so both calls report E_FAIL and drags show the cursor only.
#pragma once

#include "base/Geometry.h"
#include "platform/WindowSystem.h"
#include "velaui/core/DragDropTypes.h"

namespace kl::vela {

class CIDataObject;

class CDragSourceHelper {
 public:
  HRESULT InitializeFromBitmap(const Canvas*, CPoint, CRect, CIDataObject*, uint32_t) { return E_FAIL; }
  HRESULT InitializeFromWindow(platform::WindowId, CPoint, CIDataObject*) { return E_FAIL; }
};

}  // namespace kl::vela
