/*
 * Checks and compares version texts. SplitAtDots breaks a text at each dot for IsVersionText and
 * CompareVersions, ServedVersion trims a server's answer before checking it, and the firmware test
 * reads the device's hex release as decimal.
 */
#include "app/updates/Versions.h"

#include <cstdio>
#include <vector>

#include "base/CString.h"
#include "base/Parse.h"

namespace kl {

namespace {

// Every dot starts a new part, so "1..2" gives "1", "", "2" and "1." ends with an empty part, both
// of which IsVersionText refuses.
std::vector<std::wstring_view> SplitAtDots(std::wstring_view text) {
  std::vector<std::wstring_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find(L'.', start);
    if (dot == std::wstring_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

bool IsVersionText(std::wstring_view text) {
  if (text.empty() || text.size() > kMaxVersionLength) return false;
  for (std::wstring_view part : SplitAtDots(text)) {
    if (part.empty()) return false;
    for (wchar_t c : part)
      if (c < L'0' || c > L'9') return false;
  }
  return true;
}

std::wstring ServedVersion(std::wstring_view served) {
  CString text(served);
  const std::wstring& trimmed = text.Trim();
  return IsVersionText(trimmed) ? trimmed : std::wstring();
}

int CompareVersions(std::wstring_view a, std::wstring_view b) {
  const std::vector<std::wstring_view> left = SplitAtDots(a);
  const std::vector<std::wstring_view> right = SplitAtDots(b);
  // Returns 0 for different part counts, which SoftwareUpdateAvailable reads as no update.
  if (left.size() != right.size()) return 0;
  for (size_t i = 0; i < left.size(); ++i) {
    const int x = ParseDecimal(left[i]);
    const int y = ParseDecimal(right[i]);
    if (x > y) return -1;
    if (x < y) return 1;
  }
  return 0;
}

bool SoftwareUpdateAvailable(std::wstring_view installed, std::wstring_view served) {
  return IsVersionText(served) && CompareVersions(installed, served) >= 1;
}

int ReleaseAsDecimal(int release) {
  char hex[16];
  // Example: 0x0105 prints as "105", which is read as 105; a device at 105 is then offered a
  // served "106".
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(release));
  std::wstring wide;
  for (const char* c = hex; *c; ++c) wide.push_back(static_cast<wchar_t>(*c));
  return ParseDecimal(wide);
}

bool FirmwareUpdateAvailable(int release, std::wstring_view served) {
  return IsVersionText(served) && ReleaseAsDecimal(release) < ParseDecimal(served);
}

}  // namespace kl
