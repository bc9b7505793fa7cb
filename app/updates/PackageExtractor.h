// Unpacking a downloaded update package into a folder, writing nothing outside it.
//
// The whole archive is judged before anything is written, and an archive with one bad item is
// refused whole:
//
// | item                                                      | result         |
// |-----------------------------------------------------------|----------------|
// | more than 10,000 items                                    | TooManyItems   |
// | a name longer than 1 KB or of more than 32 components     | NameTooLong    |
// | absolute name ("/x", "\x"), drive name ("C:x")            | UnsafeName     |
// | a ".." component (either separator), a name not UTF-8     | UnsafeName     |
// | a symbolic link                                           | SymbolicLink   |
// | the same path twice, or two paths equal but for case, or  | NameCollision  |
// | a file where another item needs a folder                  |                |
// | a path through a symbolic link or a file in the target    | NameCollision  |
// | declared sizes above 1 GiB in total, or an item inflating | TooLarge       |
// | more than 100 times its compressed size (past 1 MiB)      |                |
// | more bytes than declared, or damaged data                 | TooLarge /     |
// |                                                           | Damaged        |
//
// Items are written into a fresh staging folder inside the target ("<target>/.staging") and
// moved into place only when every item was written; after a failure the staging folder is
// removed and the target holds what it held before. The same holds when `stop` says so
// (checked before each item and for every piece written): the result is then Stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kl {

enum class ExtractResult {
  Ok,
  NotAZip,
  TooManyItems,
  NameTooLong,
  UnsafeName,
  SymbolicLink,
  NameCollision,
  TooLarge,
  Damaged,
  WriteFailed,
  Stopped,
};

struct ExtractLimits {
  uint64_t maxTotalBytes = 1ull << 30;
  uint64_t maxRatio = 100;
  // Small items may compress far better than any package file does (a text of spaces) and can
  // do no harm: the ratio rule applies only past this size.
  uint64_t ratioFloorBytes = 1ull << 20;
};

// Unpacks the zip `package` into the existing folder `target`; `stop` returning true (the
// program ending, the user cancelling) ends it with nothing written. Runs on the update worker.
ExtractResult ExtractPackage(const std::wstring& package, const std::wstring& target, const std::function<bool()>& stop,
                             const ExtractLimits& limits = {});

const char* ExtractResultText(ExtractResult result);

}  // namespace kl
