#include "platform/Autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/Encoding.h"
#include "base/Path.h"
#include "platform/Paths.h"

namespace kl::platform {
namespace {

constexpr wchar_t kAutostartFolder[] = L"autostart";
constexpr char kDefaultSystemConfigDirs[] = "/etc/xdg";
// Entries are a few hundred bytes; anything far larger is not ours to interpret.
constexpr size_t kEntryCap = 64u << 10;

std::wstring EntryName(const std::wstring& appName) { return appName + L".desktop"; }

// The system configuration folders, most important first ($XDG_CONFIG_DIRS; relative entries
// are ignored as the base directory rules say).
std::vector<std::wstring> SystemConfigFolders() {
  const char* value = std::getenv("XDG_CONFIG_DIRS");
  const std::string_view list = value && *value ? value : kDefaultSystemConfigDirs;
  std::vector<std::wstring> folders;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t colon = std::min(list.find(':', start), list.size());
    const std::string_view folder = list.substr(start, colon - start);
    if (!folder.empty() && folder.front() == '/') folders.push_back(NormalizePath(Utf8ToWide(folder)));
    start = colon + 1;
  }
  return folders;
}

enum class EntryState { Absent, Live, Hidden };

// Reads the [Desktop Entry] group of the entry at `path`: Hidden=true or
// X-GNOME-Autostart-enabled=false switch it off. Keys are case-sensitive in desktop entries.
EntryState ReadEntry(const std::wstring& path) {
  std::string bytes;
  if (ReadWholeFile(path, bytes, kEntryCap) != FileError::None) return EntryState::Absent;
  bool inMainGroup = false;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
      return EntryState::Hidden;
  }
  return EntryState::Live;
}

// The state of the first system entry of the name (the first folder holding one wins).
EntryState SystemEntryState(const std::wstring& appName) {
  for (const std::wstring& folder : SystemConfigFolders()) {
    const EntryState state = ReadEntry(JoinPath(JoinPath(folder, kAutostartFolder), EntryName(appName)));
    if (state != EntryState::Absent) return state;
  }
  return EntryState::Absent;
}

FileError WriteEntry(const std::wstring& appName, const std::string& text) {
  const std::wstring path = AutostartEntryPath(appName);
  if (path.empty()) return FileError::NotFound;
  if (!CreateFolderRecursive(JoinPath(UserConfigFolder(), kAutostartFolder))) return FileError::Io;
  return WriteFileAtomic(path, text);
}

// A desktop entry string value: the key file's escapes for backslash and control characters.
std::string EscapeString(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c; break;
    }
  }
  return out;
}

}  // namespace

std::wstring AutostartEntryPath(const std::wstring& appName) {
  const std::wstring config = UserConfigFolder();
  if (config.empty() || appName.empty()) return {};
  return JoinPath(JoinPath(config, kAutostartFolder), EntryName(appName));
}

bool IsAutostartEnabled(const std::wstring& appName) {
  const std::wstring path = AutostartEntryPath(appName);
  const EntryState user = path.empty() ? EntryState::Absent : ReadEntry(path);
  if (user != EntryState::Absent) return user == EntryState::Live;
  return SystemEntryState(appName) == EntryState::Live;
}

std::string DesktopExecValue(const std::wstring& path) {
  // Inside double quotes the characters " ` $ \ take a backslash; '%' starts a field code and
  // is doubled. The key file's own escaping is applied on top (so a backslash becomes four).
  std::string quoted = "\"";
  for (char c : WideToUtf8(path)) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return EscapeString(quoted);
}

FileError EnableAutostart(const std::wstring& appName, const std::wstring& executable) {
  if (executable.empty()) return FileError::NotFound;
  const std::string name = EscapeString(WideToUtf8(appName));
  const std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" + name + "\n"
      "Exec=" + DesktopExecValue(executable) + "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  return WriteEntry(appName, text);
}

FileError DisableAutostart(const std::wstring& appName) {
  const std::wstring path = AutostartEntryPath(appName);
  if (path.empty()) return FileError::NotFound;
  if (SystemEntryState(appName) == EntryState::Live) {
    // Removing ours would let the system entry start the program: mask it instead.
    const std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" + EscapeString(WideToUtf8(appName)) + "\n"
        "Hidden=true\n";
    return WriteEntry(appName, text);
  }
  if (::unlink(NativePath(path).c_str()) == 0 || errno == ENOENT) return FileError::None;
  return errno == EACCES || errno == EPERM ? FileError::AccessDenied : errno == EISDIR ? FileError::NotAFile : FileError::Io;
}

}  // namespace kl::platform
