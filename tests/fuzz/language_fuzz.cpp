// Fuzzes language files as the texts are read from them: the bytes are decoded as the
// Chinese file (an 8-bit file in code page 936) and as any other language (the system code
// page), parsed, and texts are looked up. A hostile file must never crash the program, and
// a text the file has is found by every lookup.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/LanguageTexts.h"
#include "base/Encoding.h"
#include "base/IniFile.h"

namespace {

constexpr int kCodePageChinese = 936;
// A lookup with two different defaults gives one text exactly when the file has the key (a
// file can hold any single default: a control character survives decoding).
constexpr wchar_t kAbsent[] = L"\x1";
constexpr wchar_t kAbsentToo[] = L"\x2";

void CheckTexts(std::string_view bytes, int codePage) {
  kl::IniFile file;
  file.Parse(kl::IniFile::Decode(bytes, codePage));
  for (int number : {1, 2, 65, 331, 1000}) {
    const std::wstring key = std::to_wstring(number);
    const std::wstring text = file.GetString(kl::kTextSection, key, kAbsent);
    const bool found = text == file.GetString(kl::kTextSection, key, kAbsentToo);
    if (file.HasKey(kl::kTextSection, key) != found) std::abort();
    // Section and key names compare without regard to ASCII case.
    if (file.GetString(L"kl.texts", key, kAbsent) != text) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckTexts(bytes, kCodePageChinese);
  CheckTexts(bytes, kl::kSystemCodePage);
  return 0;
}
