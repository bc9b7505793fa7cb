// What a folder holds, for the program's own file dialog. Any thread; never throws.
#pragma once

#include <string>
#include <vector>

namespace kl::platform {

struct FolderEntry {
  std::wstring name;
  bool folder = false;  // a folder, or a symbolic link to one
};

// The entries of `folder` except "." and "..", unsorted. False (and `entries` empty) when the
// folder cannot be read; entries that vanish while it is read are left out.
bool ListFolder(const std::wstring& folder, std::vector<FolderEntry>& entries);

// The user's home folder ($HOME, else the password database's entry, else "/").
std::wstring HomeFolder();

}  // namespace kl::platform
