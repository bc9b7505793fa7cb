// The zip fixtures (make_archives.py) and a walk of the file system for the checks that
// nothing was written where it must not be.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace kl::test {

// Writes the fixtures into `folder`; hostile archives aim at `outside`. Extra arguments name
// packages holding a program of that name.
inline void MakeArchives(const std::filesystem::path& folder, const std::filesystem::path& outside,
                         const std::string& programs = "") {
  const std::string command = "python3 '" + std::string(KL_SOURCE_DIR) + "/tests/app/updates/make_archives.py' '" +
                              folder.string() + "' '" + outside.string() + "' " + programs;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Every path below `root` (relative, folders with a trailing "/", symbolic links with a
// trailing "@"), leaving out the subtrees named in `skip`.
inline std::set<std::string> Walk(const std::filesystem::path& root, const std::set<std::string>& skip = {}) {
  namespace fs = std::filesystem;
  std::set<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (skip.count(relative)) {
      it.disable_recursion_pending();
      continue;
    }
    const char* suffix = it->is_symlink() ? "@" : it->is_directory() ? "/" : "";
    paths.insert(relative + suffix);
  }
  return paths;
}

}  // namespace kl::test
