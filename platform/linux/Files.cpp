/*
 * Linux versions of the file helpers, built on POSIX calls: capped whole-file reads, atomic
 * replacement through a temporary file and rename, path queries, removal of files and trees, and
 * streaming readers and writers. Every errno-based failure goes through FromErrno into the small
 * FileError set. FileWriter owns one descriptor and its path from Create until Close or Abandon,
 * and unlinks the file it created when a write or the final sync fails, so a partly written file
 * is not left behind.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/Path.h"

namespace kl::platform {
namespace {

FileError FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return FileError::NotFound;
    case EACCES:
    case EPERM: return FileError::AccessDenied;
    case EISDIR: return FileError::NotAFile;
    case EFBIG: return FileError::TooLarge;
    default: return FileError::Io;
  }
}

// Loops because write may take fewer bytes than offered; EINTR retries, and a zero-byte write
// counts as failure so the loop cannot spin.
bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FileError ReadWholeFile(const std::wstring& path, std::string& bytes, size_t maxBytes) {
  bytes.clear();
  const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return FromErrno(error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return FileError::NotAFile;
  }
  // The size is widened before the comparison so a large st_size cannot be cut down by the
  // conversion and slip under the cap.
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    ::close(fd);
    return FileError::TooLarge;
  }
  // One byte more than the size, so the read that finds the end needs no growth; a file that
  // grows while it is read still stops at the cap.
  bytes.resize(static_cast<size_t>(info.st_size) + 1);
  size_t used = 0;
  FileError result = FileError::None;
  for (;;) {
    // The buffer grows by doubling but never past maxBytes + 1: a file sized 100 at stat that
    // keeps growing gets 101, then 202, and so on up to maxBytes + 1; filling that last byte
    // proves the file is over the cap.
    if (used == bytes.size()) {
      if (used > maxBytes) {
        result = FileError::TooLarge;
        break;
      }
      bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
    }
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = FromErrno(errno);
      break;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  if (result == FileError::None && used > maxBytes) result = FileError::TooLarge;
  if (result != FileError::None) {
    bytes.clear();
    return result;
  }
  bytes.resize(used);
  return FileError::None;
}

FileError WriteFileAtomic(const std::wstring& path, std::string_view bytes, unsigned mode) {
  const std::string target = NativePath(path);
  struct stat existing {};
  // An existing target keeps its permission bits, setuid, setgid and sticky included through
  // 07777; `mode` applies only to a new file.
  if (::stat(target.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return FileError::NotAFile;
    mode = existing.st_mode & 07777;
  }
  // The temporary name carries the process id so that two programs writing the same file never
  // share a temporary file; it sits beside the target so that the rename stays on one file system.
  const std::string temp = target + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return FromErrno(errno);
  int error = 0;
  // errno may still be 0 when WriteAll stopped on a zero-byte write, hence EIO as the fallback.
  if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) error = errno ? errno : EIO;
  if (::close(fd) != 0 && error == 0) error = errno;
  // The rename happens only after a successful fsync and close, so readers of the target see
  // either the old file or the complete new one.
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  // On any failure the temporary file is removed and the target is left untouched.
  if (error != 0) {
    ::unlink(temp.c_str());
    return FromErrno(error);
  }
  return FileError::None;
}

PathKind GetPathKind(const std::wstring& path) {
  struct stat info {};
  // lstat reports a symbolic link as a link rather than as what it points to.
  if (::lstat(NativePath(path).c_str(), &info) != 0) return PathKind::Missing;
  if (S_ISREG(info.st_mode)) return PathKind::File;
  if (S_ISDIR(info.st_mode)) return PathKind::Folder;
  if (S_ISLNK(info.st_mode)) return PathKind::SymbolicLink;
  return PathKind::Other;
}

// Makes one level only, with owner-only permissions; an existing folder also gives false.
bool CreateFolder(const std::wstring& path) { return ::mkdir(NativePath(path).c_str(), 0700) == 0; }

FileError RenamePath(const std::wstring& from, const std::wstring& to) {
  if (::rename(NativePath(from).c_str(), NativePath(to).c_str()) != 0) return FromErrno(errno);
  return FileError::None;
}

FileError RemoveFile(const std::wstring& path) {
  const std::string native = NativePath(path);
  struct stat info {};
  if (::lstat(native.c_str(), &info) != 0) return FromErrno(errno);
  // Because of lstat, a symbolic link to a folder is unlinked as a link, while a real folder is
  // refused.
  if (S_ISDIR(info.st_mode)) return FileError::NotAFile;
  if (::unlink(native.c_str()) != 0) return FromErrno(errno);
  return FileError::None;
}

namespace {

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  // Children come before their folder (FTW_DEPTH); a failure is seen by the final check.
  ::remove(path);
  return 0;
}

}  // namespace

bool RemoveTree(const std::wstring& path) {
  const std::string native = NativePath(path);
  struct stat info {};
  // A path that is already missing counts as removed.
  if (::lstat(native.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) {
    ::unlink(native.c_str());
  } else {
    // FTW_PHYS: a symbolic link inside the tree is removed itself, never followed.
    constexpr int kOpenFolders = 16;
    ::nftw(native.c_str(), RemoveOne, kOpenFolders, FTW_DEPTH | FTW_PHYS);
  }
  // Success is judged only by whether the path is gone afterwards, since RemoveOne ignores each
  // failure and nftw's result is not checked.
  return ::lstat(native.c_str(), &info) != 0 && errno == ENOENT;
}

FileError SetExecutable(const std::wstring& path) {
  const std::string native = NativePath(path);
  struct stat info {};
  if (::stat(native.c_str(), &info) != 0) return FromErrno(errno);
  if (!S_ISREG(info.st_mode)) return FileError::NotAFile;
  // Execute permission follows read permission: r-- becomes r-x for the same people.
  const mode_t execute = (info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2;
  if (::chmod(native.c_str(), (info.st_mode & 07777) | execute) != 0) return FromErrno(errno);
  return FileError::None;
}

FileWriter::~FileWriter() { Abandon(); }

FileError FileWriter::Create(const std::wstring& path, unsigned mode) {
  Abandon();
  // O_EXCL and O_NOFOLLOW refuse an existing file or a symbolic link at the path, so Create only
  // ever writes a file it made itself.
  const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno == EEXIST ? FileError::NotAFile : FromErrno(errno);
  m_fd = fd;
  m_path = path;
  return FileError::None;
}

FileError FileWriter::Write(std::string_view bytes) {
  if (m_fd < 0) return FileError::Io;
  if (!WriteAll(m_fd, bytes)) {
    // The error is taken before Abandon, whose close and unlink could change errno.
    const FileError error = FromErrno(errno ? errno : EIO);
    Abandon();
    return error;
  }
  return FileError::None;
}

FileError FileWriter::Close() {
  if (m_fd < 0) return FileError::Io;
  int error = 0;
  // Syncing before close means a failure to reach the disk is reported and the half-stored file is
  // unlinked.
  if (::fsync(m_fd) != 0) error = errno;
  if (::close(m_fd) != 0 && error == 0) error = errno;
  m_fd = -1;
  if (error != 0) {
    ::unlink(NativePath(m_path).c_str());
    m_path.clear();
    return FromErrno(error);
  }
  m_path.clear();
  return FileError::None;
}

// Does nothing without an open file; otherwise the descriptor is closed and the file it created is
// deleted.
void FileWriter::Abandon() {
  if (m_fd < 0) return;
  ::close(m_fd);
  ::unlink(NativePath(m_path).c_str());
  m_fd = -1;
  m_path.clear();
}

FileReader::~FileReader() {
  if (m_fd >= 0) ::close(m_fd);
}

FileError FileReader::Open(const std::wstring& path) {
  // A previous descriptor is closed first, so Open can be called again on the same reader.
  if (m_fd >= 0) ::close(m_fd);
  m_fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) return FromErrno(errno);
  struct stat info {};
  if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(m_fd);
    m_fd = -1;
    return FileError::NotAFile;
  }
  return FileError::None;
}

// One read of up to maxBytes: a short piece is normal, and an empty piece with None means end of
// file, or that maxBytes was 0.
FileError FileReader::Read(std::string& piece, size_t maxBytes) {
  piece.clear();
  if (m_fd < 0) return FileError::Io;
  piece.resize(maxBytes);
  for (;;) {
    const ssize_t n = ::read(m_fd, piece.data(), maxBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      piece.clear();
      return FromErrno(errno);
    }
    piece.resize(static_cast<size_t>(n));
    return FileError::None;
  }
}

const char* FileErrorText(FileError error) {
  switch (error) {
    case FileError::None: return "no error";
    case FileError::NotFound: return "file not found";
    case FileError::AccessDenied: return "permission denied";
    case FileError::NotAFile: return "not a regular file";
    case FileError::TooLarge: return "file too large";
    case FileError::Io: return "input/output error";
  }
  // Reached only for a value outside the enumerators listed above.
  return "unknown error";
}

}  // namespace kl::platform
