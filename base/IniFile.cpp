/*
 * Decodes file bytes to wide text, parses that text into an ordered list of sections with ordered
 * key/value pairs, answers lookups, applies edits and writes the list back out. Parse discards all
 * earlier sections. Lookups go through FindSection, which returns the first section whose name
 * matches case-insensitively, so a later section of the same name is never searched. ToText writes
 * everything in stored order and quotes values through WrittenValue so that Parse reads them back
 * unchanged.
 */
#include "base/IniFile.h"

#include <iterator>

#include "base/Path.h"

namespace kl {
namespace {

// CR and LF are left out because Parse has already split lines on them.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f'; }

std::wstring_view TrimBlanks(std::wstring_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i], y = b[i];
    // Only ASCII letters are folded (adding 32 maps 'A' to 'a'), so other characters must match
    // exactly.
    if (x >= L'A' && x <= L'Z') x += 32;
    if (y >= L'A' && y <= L'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// Reading takes surrounding blanks and one pair of surrounding quotes off a value: a value that
// still has either is written inside one more pair of quotes, so that it reads back unchanged.
std::wstring WrittenValue(const std::wstring& v) {
  // For example, 'x' with its quotes is written as "'x'"; reading strips only the outer pair and
  // gets 'x' back. A lone quote character is too short to count as quoted.
  const bool quoted = v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front();
  const bool padded = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()));
  return quoted || padded ? L"\"" + v + L"\"" : v;
}

}  // namespace

std::wstring IniFile::Decode(std::string_view bytes, int ansiCodePage) {
  // Byte-order marks are checked first and dropped. Unmarked text is taken as UTF-8 only when it
  // is valid UTF-8; otherwise the given code page is used.
  if (bytes.starts_with("\xFF\xFE")) return Utf16BytesToWide(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return Utf16BytesToWide(bytes.substr(2), true);
  if (bytes.starts_with("\xEF\xBB\xBF")) return Utf8ToWide(bytes.substr(3));
  if (IsValidUtf8(bytes)) return Utf8ToWide(bytes);
  return CodePageToWide(bytes, ansiCodePage);
}

void IniFile::Parse(std::wstring_view text) {
  m_sections.clear();
  Section* current = nullptr;  // keys before the first section belong to no section
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(L"\r\n", pos);
    if (end == std::wstring_view::npos) end = text.size();
    const std::wstring_view line = TrimBlanks(text.substr(pos, end - pos));
    pos = end + 1;
    // A CR LF pair counts as one line break. For "a\r\nb", end is 1 and pos becomes 3.
    if (end + 1 < text.size() && text[end] == L'\r' && text[end + 1] == L'\n') ++pos;

    if (line.empty() || line.front() == L';') continue;
    if (line.front() == L'[') {
      const size_t close = line.find(L']');
      // Without "]", the rest of the line is the name; any text after "]" is ignored.
      const std::wstring_view name = TrimBlanks(line.substr(1, close == std::wstring_view::npos ? line.npos : close - 1));
      m_sections.push_back({std::wstring(name), {}});
      // current is reset after every push_back, so it never points into storage that a
      // reallocation freed.
      current = &m_sections.back();
      continue;
    }
    const size_t eq = line.find(L'=');
    // Keys before the first section and lines without "=" are dropped. The split is at the first
    // "=", so "a=b=c" gives the value "b=c".
    if (!current || eq == std::wstring_view::npos) continue;
    std::wstring_view value = TrimBlanks(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    current->entries.emplace_back(std::wstring(TrimBlanks(line.substr(0, eq))), std::wstring(value));
  }
}

IniFile::Section* IniFile::FindSection(std::wstring_view name) {
  for (Section& s : m_sections)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::wstring_view name) const {
  // The non-const lookup changes nothing, so the const overload reuses it.
  return const_cast<IniFile*>(this)->FindSection(name);
}

std::wstring IniFile::GetString(std::wstring_view section, std::wstring_view key, std::wstring_view fallback) const {
  if (const Section* s = FindSection(section))
    for (const auto& [k, v] : s->entries)
      if (EqualsNoCase(k, key)) return v;
  return std::wstring(fallback);
}

bool IniFile::HasKey(std::wstring_view section, std::wstring_view key) const {
  if (const Section* s = FindSection(section))
    for (const auto& entry : s->entries)
      if (EqualsNoCase(entry.first, key)) return true;
  return false;
}

void IniFile::SetString(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  Section* s = FindSection(section);
  if (!s) {
    m_sections.push_back({std::wstring(section), {}});
    s = &m_sections.back();
  }
  for (auto& entry : s->entries) {
    if (EqualsNoCase(entry.first, key)) {
      entry.second = value;
      return;
    }
  }
  s->entries.emplace_back(std::wstring(key), std::wstring(value));
}

std::wstring IniFile::ToText() const {
  std::wstring out;
  for (const Section& s : m_sections) {
    out += L"[" + s.name + L"]\r\n";
    // Keys are written as stored; only values get extra quotes.
    for (const auto& [k, v] : s.entries) out += k + L"=" + WrittenValue(v) + L"\r\n";
  }
  return out;
}

}  // namespace kl
