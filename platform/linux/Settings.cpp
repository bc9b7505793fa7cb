/*
 * Keeps named string settings in an INI file, under one section, inside a per-application folder
 * of the user's config directory. Open must succeed before Get or Set do anything; it only checks
 * access and may create the folder, not the file. Get and Set reread the whole file through Load
 * on every call, so no parsed copy is kept between calls. Set rewrites the whole file atomically
 * with owner-only permissions.
 */
#include "platform/Settings.h"

#include <unistd.h>

#include "base/Encoding.h"
#include "base/IniFile.h"
#include "base/Path.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace kl::platform {
namespace {

constexpr wchar_t kSection[] = L"settings";
constexpr unsigned kSettingsFileMode = 0600;  // private to the user

}  // namespace

SettingsStore::SettingsStore(std::wstring appName) : m_appName(std::move(appName)) {}

std::wstring SettingsStore::FilePath() const {
  return JoinPath(JoinPath(UserConfigFolder(), m_appName), L"settings.ini");
}

bool SettingsStore::Open() {
  const std::wstring folder = JoinPath(UserConfigFolder(), m_appName);
  const std::string file = NativePath(FilePath());
  // An existing file makes the store usable only when it is readable; whether it can be rewritten
  // is not checked here.
  if (::access(file.c_str(), F_OK) == 0) {
    m_open = ::access(file.c_str(), R_OK) == 0;
    m_created = false;
    return m_open;
  }
  // With no file yet, the folder is created and must be writable; the file itself first appears on
  // the first successful Set.
  m_open = CreateFolderRecursive(folder) && ::access(NativePath(folder).c_str(), W_OK) == 0;
  m_created = m_open;
  return m_open;
}

std::optional<std::wstring> SettingsStore::Get(const std::wstring& name) const {
  if (!m_open) return std::nullopt;
  IniFile ini;
  // Any read failure, including a missing file, reads the same as an absent key.
  if (Load(ini) != FileError::None || !ini.HasKey(kSection, name)) return std::nullopt;
  return ini.GetString(kSection, name);
}

bool SettingsStore::Set(const std::wstring& name, const std::wstring& value) {
  if (!m_open) return false;
  IniFile ini;
  // A missing file starts empty; one that exists but cannot be read is not overwritten.
  if (const FileError read = Load(ini); read != FileError::None && read != FileError::NotFound) return false;
  ini.SetString(kSection, name, value);
  return WriteFileAtomic(FilePath(), WideToUtf8(ini.ToText()), kSettingsFileMode) == FileError::None;
}

FileError SettingsStore::Load(IniFile& ini) const {
  std::string bytes;
  const FileError error = ReadWholeFile(FilePath(), bytes);
  // On failure `ini` is left as the caller passed it, so Set starts from an empty file when the
  // error is NotFound.
  if (error == FileError::None) ini.Parse(IniFile::Decode(bytes));
  return error;
}

}  // namespace kl::platform
