// CIDropTarget: a window that takes drops. At the drag's entry it picks the first supported
// format the data offers; each step settles the effect from the keys and what the source
// allows; a drop fetches the data in the chosen format and hands it to OnDrop.
//
// Settling the effect (QueryDrop):
//   not acceptable                  -> 0
//   Ctrl+Shift link, Ctrl copy, Shift move: kept when the source allows it, else 0
//   no key                          -> copy, else move, else link, whichever is allowed first
//
// The target belongs to its window (PaintManager is one): it is not reference counted.
#pragma once

#include "platform/WindowSystem.h"
#include "velaui/core/DragDropTypes.h"

namespace kl::vela {

class CIDataObject;

class CIDropTarget {
 public:
  virtual ~CIDropTarget() = default;

  HRESULT DragEnter(CIDataObject* data, DWORD keyState, CPoint screen, DWORD* effect);
  HRESULT DragOver(DWORD keyState, CPoint screen, DWORD* effect);
  HRESULT DragLeave();
  HRESULT Drop(CIDataObject* data, DWORD keyState, CPoint screen, DWORD* effect);

  void AddSupportedFormat(const FORMATETC& format) { m_formats.push_back(format); }
  void SetTargetWnd(platform::WindowId window) { m_target = window; }
  platform::WindowId GetTargetWnd() const { return m_target; }
  bool IsAcceptable() const { return m_acceptable; }
  // True when an effect results; `effect` holds the allowed effects on entry and the result.
  bool QueryDrop(DWORD keyState, DWORD& effect) const;

 protected:
  // The dropped data in the chosen format; true tells the target the medium was taken care of.
  virtual bool OnDrop(const FORMATETC* format, STGMEDIUM& medium, DWORD* effect, CPoint screen) = 0;

 private:
  bool m_acceptable = false;
  std::vector<FORMATETC> m_formats;
  const FORMATETC* m_chosen = nullptr;
  platform::WindowId m_target = 0;
};

}  // namespace kl::vela
