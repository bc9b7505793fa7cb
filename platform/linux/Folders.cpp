/*
 * Lists a folder's entries as wide names, each with a flag telling whether it is a folder, and
 * finds the user's home folder. Native paths are converted between UTF-8 and wide strings.
 */
#include "platform/Folders.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/Encoding.h"

namespace kl::platform {

bool ListFolder(const std::wstring& folder, std::vector<FolderEntry>& entries) {
  // The list is emptied even when the folder cannot be opened, so a false result always comes with
  // no entries.
  entries.clear();
  const std::string path = WideToUtf8(folder);
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info {};
    // stat, not lstat: a link to a folder is opened like a folder.
    if (::stat((path + "/" + entry->d_name).c_str(), &info) != 0) continue;
    entries.push_back({Utf8ToWide(entry->d_name), S_ISDIR(info.st_mode)});
  }
  ::closedir(dir);
  return true;
}

std::wstring HomeFolder() {
  // A non-empty HOME is used first. Otherwise the password entry of the real user is used, and "/"
  // when neither gives a folder.
  if (const char* home = std::getenv("HOME"); home && *home) return Utf8ToWide(home);
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return Utf8ToWide(user->pw_dir);
  return L"/";
}

}  // namespace kl::platform
