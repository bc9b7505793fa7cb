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

// What a path names, looked at without following a final symbolic link. Missing also when the
// path cannot be examined at all.
enum class PathKind { Missing, File, Folder, SymbolicLink, Other };
PathKind GetPathKind(const std::wstring& path);

// Creates the single folder `path` (its parent must exist) with owner-only permissions. Fails
// (false) when anything already exists there, so a true result means a fresh, empty folder
// that nobody else prepared.
bool CreateFolder(const std::wstring& path);

// Renames `from` to `to` on the same file system, replacing a file (or a symbolic link: the
// link itself, never what it points to) at `to` in one step. On failure nothing changes.
FileError RenamePath(const std::wstring& from, const std::wstring& to);

// Removes the file or symbolic link at `path` (a link is removed, not followed). NotFound
// when nothing is there; a folder is refused with NotAFile.
FileError RemoveFile(const std::wstring& path);

// Removes the folder `path` with everything in it, without following symbolic links inside
// it. True when nothing is left at `path` (also when nothing was there).
bool RemoveTree(const std::wstring& path);

// Makes the regular file at `path` executable by everyone who may read it.
FileError SetExecutable(const std::wstring& path);

// Writes a new file piece by piece, for data that arrives in chunks (downloads, unpacked
// archive items). The file is created exclusively: Create fails (NotAFile) when anything
// exists at the path, a symbolic link included, so nothing is ever written through a link planted there.
// A file that was not completed with Close is removed when the writer is destroyed, so a
// failed or abandoned write never leaves a partial file behind. One writer is used by one
// thread at a time.
class FileWriter {
 public:
  FileWriter() = default;
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  FileError Create(const std::wstring& path, unsigned mode = 0644);
  FileError Write(std::string_view bytes);
  // Flushes the file to disk and closes it; the file stays. On failure the file is removed.
  FileError Close();

 private:
  void Abandon();

  int m_fd = -1;
  std::wstring m_path;
};

// Reads a regular file piece by piece, for files too large to hold whole (downloaded
// packages). One reader is used by one thread at a time.
class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Fails with NotAFile for a folder or another non-regular file.
  FileError Open(const std::wstring& path);
  // The next at most `maxBytes` bytes in `piece`; an empty piece at the end of the file.
  FileError Read(std::string& piece, size_t maxBytes);

 private:
  int m_fd = -1;
};

// A short English description for command-line messages ("file not found", ...).
const char* FileErrorText(FileError error);

}  // namespace kl::platform
