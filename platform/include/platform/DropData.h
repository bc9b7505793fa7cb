// What another program drops on one of our windows, as the window system hands it over in
// WM_DROPFILES (lParam: a const DropData*, valid during the call).
//
// Drops from other programs arrive as a URI list (text/uri-list: one URI a line, lines starting
// with '#' are comments, lines end in CRLF) or as plain UTF-8 text. Local file URIs become
// paths (percent escapes decoded); other URIs are kept as text, one a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Encoding.h"
#include "base/Geometry.h"

namespace kl::platform {

struct DropData {
  CPoint point;                     // client coordinates
  std::vector<std::wstring> files;  // absolute paths
  std::wstring text;
};

namespace detail {
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace detail

// Fills `drop` from a text/uri-list body.
inline void ParseUriList(std::string_view body, DropData& drop) {
  constexpr std::string_view kFile = "file://";
  while (!body.empty()) {
    const size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.substr(0, kFile.size()) != kFile) {
      if (!drop.text.empty()) drop.text += L'\n';
      drop.text += Utf8ToWide(line);
      continue;
    }
    // file://host/path: only the local host (empty or "localhost") names a path here.
    std::string_view rest = line.substr(kFile.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) continue;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") continue;
    std::string path;
    for (size_t i = slash; i < rest.size(); ++i) {
      if (rest[i] == '%' && i + 2 < rest.size()) {
        const int hi = detail::HexValue(rest[i + 1]);
        const int lo = detail::HexValue(rest[i + 2]);
        if (hi >= 0 && lo >= 0) {
          path += static_cast<char>(hi * 16 + lo);
          i += 2;
          continue;
        }
      }
      path += rest[i];
    }
    drop.files.push_back(Utf8ToWide(path));
  }
}

}  // namespace kl::platform
