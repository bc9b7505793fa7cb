// Typed and committed text as the WM_CHAR code units every backend delivers.
//
// Key presses and input-method commits arrive as UTF-8. WM_CHAR carries one UTF-16 code unit,
// so a character outside the BMP becomes a surrogate pair (high unit first). Control
// characters are dropped except the ones an edit field acts on: Backspace, Tab, Return and
// Escape. Delete (0x7F) is a key, not a character.
#pragma once

#include <string>
#include <string_view>

#include "base/Encoding.h"

namespace kl::platform {

inline std::u16string CharUnitsFromUtf8(std::string_view utf8) {
  std::u16string units;
  for (char16_t unit : WideToUtf16(Utf8ToWide(utf8))) {
    const bool control = unit < 0x20 || unit == 0x7F;
    if (!control || unit == u'\b' || unit == u'\t' || unit == u'\r' || unit == 0x1B) units.push_back(unit);
  }
  return units;
}

}  // namespace kl::platform
