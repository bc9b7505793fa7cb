// CIDataObject: the data of a drag, as (format, medium) pairs added with SetData.
#pragma once

#include "velaui/core/DragDropTypes.h"

namespace kl::vela {

class CEnumFormatEtc;
class CIDropSource;

class CIDataObject : public ComObject {
 public:
  explicit CIDataObject(CIDropSource* source = nullptr) : m_source(source) {}

  HRESULT QueryInterface(InterfaceId iid, void** out);
  // A copy of the first stored medium whose media overlap fmt's, with the same aspect and format.
  HRESULT GetData(const FORMATETC* fmt, STGMEDIUM* medium);
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
  HRESULT QueryGetData(const FORMATETC* fmt);
  HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC* out) { return out ? DATA_S_SAMEFORMATETC : E_INVALIDARG; }
  // Appends the format; with `release` the medium is taken over as it is, else copied.
  HRESULT SetData(const FORMATETC* fmt, STGMEDIUM* medium, bool release);
  HRESULT EnumFormatEtc(DWORD direction, CEnumFormatEtc** out);
  HRESULT DAdvise() { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise() { return E_NOTIMPL; }
  HRESULT EnumDAdvise() { return OLE_E_ADVISENOTSUPPORTED; }

  // Memory blocks and bitmaps are duplicated, a file name is copied; the kind goes along.
  static void CopyMedium(STGMEDIUM* dest, const STGMEDIUM* src, const FORMATETC* fmt);

 private:
  CIDropSource* m_source;  // kept for the caller; not used here
  std::vector<FORMATETC> m_formats;
  std::vector<STGMEDIUM> m_media;
};

}  // namespace kl::vela
