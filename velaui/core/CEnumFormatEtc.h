// CEnumFormatEtc: walks a copy of a list of formats.
#pragma once

#include "velaui/core/DragDropTypes.h"

namespace kl::vela {

class CEnumFormatEtc : public ComObject {
 public:
  explicit CEnumFormatEtc(const std::vector<FORMATETC>& formats) : m_formats(formats) {}
  explicit CEnumFormatEtc(const std::vector<const FORMATETC*>& formats);

  HRESULT QueryInterface(InterfaceId iid, void** out);
  // Copies up to n formats from the current place. S_OK only when all n were copied; S_FALSE
  // for n = 0, no output, an exhausted list, or n > 1 without `fetched`.
  HRESULT Next(uint32_t n, FORMATETC* out, uint32_t* fetched);
  HRESULT Skip(uint32_t n);
  HRESULT Reset();
  HRESULT Clone(CEnumFormatEtc** out);

 private:
  std::vector<FORMATETC> m_formats;
  size_t m_index = 0;
};

}  // namespace kl::vela
