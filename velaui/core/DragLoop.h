// An in-program drag with the mouse: the pointer carries a data object from one VelaUI window
// (or place in it) to a drop target, until the drop source ends it (buttons released: drop;
// Escape: cancel).
//
// Windows take part as targets by registering (PaintManager does so for its window). The loop
// polls the pointer and the keys on the UI thread inside a nested message loop, so painting and
// timers go on while dragging.
#pragma once

#include "platform/WindowSystem.h"
#include "velaui/core/DragDropTypes.h"

namespace kl::vela {

class CIDataObject;
class CIDropSource;
class CIDropTarget;

// [ui] A window's drop target for in-program drags; null revokes.
void RegisterDragTarget(platform::WindowId window, CIDropTarget* target);
// [ui] Runs the drag. The caller holds its own references to `data` and `source` (the loop
// takes one each for its duration). Returns DRAGDROP_S_DROP (effect = what the target did) or
// DRAGDROP_S_CANCEL (effect 0); E_INVALIDARG without data or source.
HRESULT DoDragDrop(CIDataObject* data, CIDropSource* source, DWORD allowed, DWORD* effect);

}  // namespace kl::vela
