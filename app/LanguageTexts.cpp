/*
 * Looks up numbered interface texts by reading the language file of the current or a given
 * language afresh on each call, and renames default profile and macro names when the language is
 * switched.
 */
#include "app/LanguageTexts.h"

#include "app/Startup.h"
#include "base/IniFile.h"
#include "base/Path.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace kl {

int NormaliseLanguage(int language) { return language == kLanguageChinese ? kLanguageChinese : kLanguageEnglish; }

std::wstring GetText(std::wstring_view section, int number) { return GetTextIn(section, number, CurrentLanguage()); }

std::wstring GetTextIn(std::wstring_view section, int number, int language) {
  const std::wstring path =
      JoinPath(platform::ModuleFolder(), L"language/" + std::to_wstring(language) + L".lan");
  // An 8-bit file without a byte-order mark is read in the code page a Windows system of
  // that language would use.
  std::string bytes;
  // A file that cannot be read gives an empty text, as a missing section or key does.
  if (platform::ReadWholeFile(path, bytes) != platform::FileError::None) return {};
  IniFile file;
  // Chinese files are decoded with code page 936, every other language with the system's code
  // page.
  file.Parse(IniFile::Decode(bytes, language == kLanguageChinese ? 936 : kSystemCodePage));
  std::wstring text = file.GetString(section, std::to_wstring(number));
  if (text.size() > 259) text.resize(259);
  return text;
}

std::wstring RelabelDefaultName(std::wstring_view name, int newLanguage, DefaultName kind,
                                std::wstring_view replacement) {
  std::wstring_view prefix;
  // A switch to Chinese looks for the English prefix and the reverse; "Profile 2" with replacement
  // "配置方案" becomes "配置方案 2", keeping the space that followed the old prefix.
  if (newLanguage == kLanguageChinese) prefix = kind == DefaultName::Profile ? L"Profile" : L"Macro";
  else if (newLanguage == kLanguageEnglish) prefix = kind == DefaultName::Profile ? L"配置方案" : L"宏";
  // Any language other than the two leaves the prefix empty, so the name comes back unchanged.
  if (prefix.empty() || !name.starts_with(prefix)) return std::wstring(name);
  return std::wstring(replacement) + std::wstring(name.substr(prefix.size()));
}

}  // namespace kl
