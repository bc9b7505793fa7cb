// The drag-and-drop objects: data object, format enumerator, drop source, drop target and the
// in-program drag loop.
#include <algorithm>
#include <cstring>
#include <map>

#include "velaui/core/CEnumFormatEtc.h"
#include "velaui/core/CIDataObject.h"
#include "velaui/core/CIDropSource.h"
#include "velaui/core/CIDropTarget.h"
#include "velaui/core/Canvas.h"
#include "velaui/core/DragLoop.h"

namespace kl::vela {

namespace {

// Shared QueryInterface: it rejects a null out with E_POINTER, clears *out, and accepts only
// Unknown or the object's own interface. It calls AddRef before returning, so the caller owns a
// reference.
template <class T>
HRESULT Answer(T* self, InterfaceId iid, InterfaceId own, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != InterfaceId::Unknown && iid != own) return E_NOINTERFACE;
  self->AddRef();
  *out = self;
  return S_OK;
}

// Copies the raw wchar_t bytes without adding a terminator; callers append the NULs they need.
std::shared_ptr<std::vector<uint8_t>> BlockOf(const std::wstring& wide) {
  auto block = std::make_shared<std::vector<uint8_t>>(wide.size() * sizeof(wchar_t));
  if (!wide.empty()) std::memcpy(block->data(), wide.data(), block->size());
  return block;
}

// Only HGLOBAL media are read. The byte count is cut to whole wchar_t units, so trailing odd bytes
// are dropped.
std::wstring WideOf(const STGMEDIUM& medium) {
  if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) return {};
  std::wstring wide(medium.hGlobal->size() / sizeof(wchar_t), L'\0');
  if (!wide.empty()) std::memcpy(wide.data(), medium.hGlobal->data(), wide.size() * sizeof(wchar_t));
  return wide;
}

}  // namespace

// ---- media ----

STGMEDIUM MakeTextMedium(const std::wstring& text) {
  // Stores one closing NUL, so "ab" becomes three wchar_t units and ReadTextMedium can cut at the
  // NUL.
  return STGMEDIUM{TYMED_HGLOBAL, BlockOf(text + L'\0'), {}, nullptr};
}

std::wstring ReadTextMedium(const STGMEDIUM& medium) {
  std::wstring wide = WideOf(medium);
  // Text after the first embedded NUL is dropped.
  if (const size_t end = wide.find(L'\0'); end != std::wstring::npos) wide.resize(end);
  return wide;
}

// The list is double-NUL terminated: {"a", "bc"} becomes "a\0bc\0\0".
STGMEDIUM MakeFileDropMedium(const std::vector<std::wstring>& files) {
  std::wstring list;
  for (const std::wstring& f : files) list += f + L'\0';
  list += L'\0';
  return STGMEDIUM{TYMED_HGLOBAL, BlockOf(list), {}, nullptr};
}

std::vector<std::wstring> ReadFileDropMedium(const STGMEDIUM& medium) {
  std::vector<std::wstring> files;
  const std::wstring list = WideOf(medium);
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find(L'\0', at);
    // An empty file name in the list looks like the closing NUL, so reading stops there.
    if (end == at || end == std::wstring::npos) break;  // the closing NUL, or a block without one
    files.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return files;
}

// ---- CEnumFormatEtc ----

CEnumFormatEtc::CEnumFormatEtc(const std::vector<const FORMATETC*>& formats) {
  // Null pointers in the list are skipped.
  for (const FORMATETC* f : formats)
    if (f) m_formats.push_back(*f);
}

HRESULT CEnumFormatEtc::QueryInterface(InterfaceId iid, void** out) { return Answer(this, iid, InterfaceId::EnumFormatEtc, out); }

HRESULT CEnumFormatEtc::Next(uint32_t n, FORMATETC* out, uint32_t* fetched) {
  if (fetched) *fetched = 0;
  // Returns S_FALSE with nothing copied when n is 0, out is null, the formats are used up, or more
  // than one format is asked for without a fetched counter.
  if (n == 0 || !out || m_index >= m_formats.size() || (n != 1 && !fetched)) return S_FALSE;
  uint32_t copied = 0;
  while (copied < n && m_index < m_formats.size()) out[copied++] = m_formats[m_index++];
  if (fetched) *fetched = copied;
  // A partial fetch returns S_FALSE, and *fetched still reports how many formats were copied.
  return copied == n ? S_OK : S_FALSE;
}

HRESULT CEnumFormatEtc::Skip(uint32_t n) {
  // The skip happens only if it leaves at least one format to read. Example: with 3 formats at
  // index 0, Skip(2) moves to index 2, but Skip(3) returns S_FALSE and does not move.
  if (m_index + n >= m_formats.size()) return S_FALSE;
  m_index += n;
  return S_OK;
}

HRESULT CEnumFormatEtc::Reset() {
  m_index = 0;
  return S_OK;
}

// The copy starts at the same position as this enumerator.
HRESULT CEnumFormatEtc::Clone(CEnumFormatEtc** out) {
  if (!out) return E_POINTER;
  auto* copy = new CEnumFormatEtc(m_formats);
  copy->m_index = m_index;
  copy->AddRef();
  *out = copy;
  return S_OK;
}

// ---- CIDataObject ----

HRESULT CIDataObject::QueryInterface(InterfaceId iid, void** out) { return Answer(this, iid, InterfaceId::DataObject, out); }

HRESULT CIDataObject::GetData(const FORMATETC* fmt, STGMEDIUM* medium) {
  if (!fmt || !medium) return E_INVALIDARG;
  for (size_t i = 0; i < m_formats.size(); ++i) {
    const FORMATETC& f = m_formats[i];
    // Tymed needs only one shared bit, while aspect and clipboard format must match exactly. The
    // first stored match wins.
    if ((f.tymed & fmt->tymed) && f.dwAspect == fmt->dwAspect && f.cfFormat == fmt->cfFormat) {
      // The caller receives its own deep copy, not the stored medium.
      CopyMedium(medium, &m_media[i], &f);
      return S_OK;
    }
  }
  return DV_E_FORMATETC;
}

HRESULT CIDataObject::QueryGetData(const FORMATETC* fmt) {
  if (!fmt) return E_INVALIDARG;
  if (!(fmt->dwAspect & DVASPECT_CONTENT)) return DV_E_DVASPECT;
  // With no match, the result comes from the last format checked. Example: with formats
  // [text/HGLOBAL, bitmap/GDI], a query for text over TYMED_GDI gives DV_E_TYMED, then
  // DV_E_CLIPFORMAT, and DV_E_CLIPFORMAT is returned. An empty list gives DV_E_TYMED.
  HRESULT verdict = DV_E_TYMED;
  for (const FORMATETC& f : m_formats) {
    if (f.tymed & fmt->tymed) {
      if (f.cfFormat == fmt->cfFormat) return S_OK;
      verdict = DV_E_CLIPFORMAT;
    } else {
      verdict = DV_E_TYMED;
    }
  }
  return verdict;
}

HRESULT CIDataObject::SetData(const FORMATETC* fmt, STGMEDIUM* medium, bool release) {
  if (!fmt || !medium) return E_INVALIDARG;
  STGMEDIUM stored;
  // When release is true, the caller's medium is taken as it is, so its shared blocks stay shared
  // with the caller. Otherwise it is deep-copied first.
  if (release) stored = *medium;
  else CopyMedium(&stored, medium, fmt);
  // Formats and media are appended in pairs, so they keep matching indexes. A repeated format is
  // added again, but GetData still returns the earlier one.
  m_formats.push_back(*fmt);
  m_media.push_back(std::move(stored));
  return S_OK;
}

HRESULT CIDataObject::EnumFormatEtc(DWORD direction, CEnumFormatEtc** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Only the get direction is enumerated.
  if (direction != DATADIR_GET) return E_NOTIMPL;
  *out = new CEnumFormatEtc(m_formats);
  (*out)->AddRef();
  return S_OK;
}

void CIDataObject::CopyMedium(STGMEDIUM* dest, const STGMEDIUM* src, const FORMATETC*) {
  if (!dest || !src) return;
  *dest = STGMEDIUM{};
  dest->tymed = src->tymed;
  switch (src->tymed) {
    case TYMED_HGLOBAL:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
      if (src->hGlobal) dest->hGlobal = std::make_shared<std::vector<uint8_t>>(*src->hGlobal);
      break;
    case TYMED_GDI:
      if (src->bitmap) {
        // The new canvas has the source's size and starts transparent; BitBlt at alpha 255 then
        // replaces its pixels with the source's.
        dest->bitmap = std::make_shared<Canvas>(src->bitmap->Width(), src->bitmap->Height());
        dest->bitmap->BitBlt(src->bitmap->Bounds(), *src->bitmap, CPoint());
      }
      break;
    case TYMED_FILE:
      dest->fileName = src->fileName;
      break;
    default:
      break;
  }
}

// ---- CIDropSource ----

HRESULT CIDropSource::QueryInterface(InterfaceId iid, void** out) { return Answer(this, iid, InterfaceId::DropSource, out); }

HRESULT CIDropSource::QueryContinueDrag(bool escapePressed, DWORD keyState) {
  // Escape cancels even while a button is held. Any held button keeps the drag going, and
  // releasing every button drops and sets m_dropped.
  if (escapePressed) return DRAGDROP_S_CANCEL;
  if (keyState & (MK_LBUTTON | MK_RBUTTON)) return S_OK;
  m_dropped = true;
  return DRAGDROP_S_DROP;
}

// ---- CIDropTarget ----

bool CIDropTarget::QueryDrop(DWORD keyState, DWORD& effect) const {
  // effect is in/out: it enters holding the allowed effects and leaves holding the chosen one.
  // Ctrl+Shift asks for link, Ctrl for copy and Shift for move, and a requested effect that is not
  // allowed gives none. With no modifier, copy, move and link are tried in that order. Example:
  // with copy and move allowed, Shift gives move and Ctrl+Shift gives none.
  const DWORD allowed = effect;
  effect = DROPEFFECT_NONE;
  if (!m_acceptable) return false;
  const bool ctrl = keyState & MK_CONTROL;
  const bool shift = keyState & MK_SHIFT;
  const DWORD wanted = ctrl && shift ? DROPEFFECT_LINK : ctrl ? DROPEFFECT_COPY : shift ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
  if (wanted) {
    effect = (allowed & wanted) ? wanted : DROPEFFECT_NONE;
    return effect != DROPEFFECT_NONE;
  }
  for (DWORD choice : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK})
    if (allowed & choice) {
      effect = choice;
      return true;
    }
  return false;
}

HRESULT CIDropTarget::DragEnter(CIDataObject* data, DWORD keyState, CPoint, DWORD* effect) {
  if (!data) return E_INVALIDARG;
  m_chosen = nullptr;
  // Picks the first of the target's own formats that the data offers. m_chosen points into
  // m_formats, so that vector must not change during a drag.
  for (const FORMATETC& f : m_formats)
    if (data->QueryGetData(&f) == S_OK) {
      m_chosen = &f;
      break;
    }
  m_acceptable = m_chosen != nullptr;
  if (effect) QueryDrop(keyState, *effect);
  // Always returns S_OK; a refusal is reported through *effect as DROPEFFECT_NONE.
  return S_OK;
}

HRESULT CIDropTarget::DragOver(DWORD keyState, CPoint, DWORD* effect) {
  if (effect) QueryDrop(keyState, *effect);
  return S_OK;
}

HRESULT CIDropTarget::DragLeave() {
  m_acceptable = false;
  m_chosen = nullptr;
  return S_OK;
}

HRESULT CIDropTarget::Drop(CIDataObject* data, DWORD keyState, CPoint screen, DWORD* effect) {
  if (!data) return E_INVALIDARG;
  // The effect is worked out again from the keys at drop time, and OnDrop may change it further.
  DWORD settled = effect ? *effect : DROPEFFECT_NONE;
  if (QueryDrop(keyState, settled) && m_chosen) {
    STGMEDIUM medium;
    if (data->GetData(m_chosen, &medium) == S_OK) OnDrop(m_chosen, medium, &settled, screen);
  }
  // The drag state is cleared whether or not anything was dropped.
  m_acceptable = false;
  m_chosen = nullptr;
  if (effect) *effect = settled;
  return S_OK;
}

// ---- the in-program drag ----

namespace {

// Holds one target per window; registering a window again replaces its target.
std::map<platform::WindowId, CIDropTarget*>& Targets() {
  static std::map<platform::WindowId, CIDropTarget*> targets;
  return targets;
}

constexpr UINT kDragPollMs = 15;

// The registered window under a screen point: the active one first, else any visible one.
platform::WindowId TargetWindowAt(platform::WindowSystem& ws, CPoint screen) {
  const platform::WindowId active = ws.GetActiveWindow();
  // The active window is checked first. The fallback walks the map in window-ID order, not in
  // stacking order.
  if (Targets().count(active) && ws.IsWindowVisible(active) && ws.GetWindowBounds(active).PtInRect(screen)) return active;
  for (const auto& [window, target] : Targets())
    if (ws.IsWindowVisible(window) && ws.GetWindowBounds(window).PtInRect(screen)) return window;
  return 0;
}

}  // namespace

void RegisterDragTarget(platform::WindowId window, CIDropTarget* target) {
  // Calls made off the UI thread are ignored. A null target unregisters the window.
  if (!platform::IsUiThread()) return;
  if (target) Targets()[window] = target;
  else Targets().erase(window);
}

HRESULT DoDragDrop(CIDataObject* data, CIDropSource* source, DWORD allowed, DWORD* effect) {
  platform::WindowSystem* ws = platform::GetWindowSystem();
  if (!data || !source || !ws || !platform::IsUiThread()) return E_INVALIDARG;
  // Holds a reference on both objects while the nested loop runs, and releases them at the end.
  data->AddRef();
  source->AddRef();
  platform::WindowId over = 0;
  DWORD result = DROPEFFECT_NONE;
  HRESULT verdict = S_OK;
  auto poll = [&] {
    DWORD keys = 0;
    if (ws->IsKeyDown(VK_LBUTTON)) keys |= MK_LBUTTON;
    if (ws->IsKeyDown(VK_RBUTTON)) keys |= MK_RBUTTON;
    if (ws->IsKeyDown(VK_SHIFT)) keys |= MK_SHIFT;
    if (ws->IsKeyDown(VK_CONTROL)) keys |= MK_CONTROL;
    const CPoint pt = ws->GetCursorPos();
    verdict = source->QueryContinueDrag(ws->IsKeyDown(VK_ESCAPE), keys);
    const platform::WindowId under = TargetWindowAt(*ws, pt);
    // The window the pointer left, or all of them on a cancel, hear that the drag went.
    if (over && (under != over || verdict == DRAGDROP_S_CANCEL)) {
      if (auto it = Targets().find(over); it != Targets().end()) it->second->DragLeave();
      over = 0;
    }
    const auto it = Targets().find(under);
    // A cancel, or a pointer over no registered window, sends no enter or over. A release there
    // ends the drag with verdict DROP and an effect of none.
    if (verdict == DRAGDROP_S_CANCEL || it == Targets().end()) return;
    DWORD settled = allowed;
    // A window newly under the pointer gets DragEnter and later gets DragOver. Each call receives
    // the full allowed set again.
    if (over) it->second->DragOver(keys, pt, &settled);
    else it->second->DragEnter(data, keys, pt, &settled);
    over = under;
    if (verdict == DRAGDROP_S_DROP) {
      // Drop recomputes the effect from the full allowed set, not from the one DragOver left.
      settled = allowed;
      it->second->Drop(data, keys, pt, &settled);
      result = settled;
      over = 0;
    }
  };
  const platform::TickId tick = ws->StartTick(kDragPollMs, [&](platform::TickId) { poll(); });
  // One poll runs at once, so a button already released ends the drag before any message loop
  // starts.
  poll();
  // The nested loop runs until a poll changes verdict from S_OK.
  if (verdict == S_OK) ws->RunMessageLoop([&] { return verdict == S_OK; });
  ws->StopTick(tick);
  if (verdict == S_OK) verdict = DRAGDROP_S_CANCEL;  // the loop ended for a quit
  // A window still under the pointer when a quit ended the loop gets DragLeave.
  if (over)
    if (auto it = Targets().find(over); it != Targets().end()) it->second->DragLeave();
  // The caller sees an effect only after a drop; a cancel reports DROPEFFECT_NONE.
  if (effect) *effect = verdict == DRAGDROP_S_DROP ? result : DROPEFFECT_NONE;
  source->Release();
  data->Release();
  return verdict;
}

}  // namespace kl::vela
