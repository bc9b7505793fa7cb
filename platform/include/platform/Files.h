// Whole-file reads and atomic whole-file writes: the one way the program and the UI library
// read or replace a file. Paths are the program's wide strings; the conversion to the OS's
// form happens inside the platform layer. Every function may be called from any thread and
// never throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kl::platform {

enum class FileError {
  None,
  NotFound,      // the path names nothing
  AccessDenied,  // no permission to read or write it
  NotAFile,      // a folder or another non-regular file
  TooLarge,      // longer than the caller's cap
  Io,            // any other failure of the system (disk full, read error, ...)
};

// Files the program reads whole are small (configuration, layouts, texts, images, imported
// profiles); callers with a tighter rule pass their own cap.
inline constexpr size_t kDefaultFileCap = 64u << 20;

// Reads the whole regular file at `path` into `bytes`. On failure `bytes` is empty and the
// result says why; a file longer than `maxBytes` is not read at all (TooLarge).
FileError ReadWholeFile(const std::wstring& path, std::string& bytes,
                        size_t maxBytes = kDefaultFileCap);

// Replaces the file at `path` with `bytes`: written to a temporary file beside it, flushed to
// disk, then renamed over the target, so a crash or a full disk leaves either the old file or
// the new one, never half of one. On failure the temporary file is removed and the target is
// unchanged. `mode` gives the permission bits of a new file (a replaced file keeps the same).
FileError WriteFileAtomic(const std::wstring& path, std::string_view bytes, unsigned mode = 0644);

// A short English description for command-line messages ("file not found", ...).
const char* FileErrorText(FileError error);

}  // namespace kl::platform
