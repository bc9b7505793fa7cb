/*
 * Checks ReadWholeFile and WriteFileAtomic against real files in a scratch folder. Reading is
 * driven by a table of path, size cap, expected error and expected content. Writing checks three
 * things: a replaced file keeps its permission bits, no temporary file stays beside the target,
 * and a failed write leaves the earlier content in place, including one cut off part-way by a file
 * size limit.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "tests/TestSupport.h"

namespace kl::platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  fs::path m_folder = test::ScratchFolder();
};

TEST_F(FilesTest, ReadsWholeFilesAndSaysWhyItCannot) {
  // The length 15 is passed explicitly, so the embedded NUL and the bytes after it are part of the
  // content rather than ending the string.
  const std::string bytes("line\r\n\0binary \xE9\xFF", 15);
  test::WriteBytes(m_folder / "file", bytes);
  test::WriteBytes(m_folder / "empty", "");
  struct Case {
    fs::path path;
    size_t cap;
    FileError error;
    std::string content;
  };
  const Case cases[] = {
      {m_folder / "file", kDefaultFileCap, FileError::None, bytes},
      {m_folder / "file", bytes.size(), FileError::None, bytes},  // exactly at the cap
      {m_folder / "file", bytes.size() - 1, FileError::TooLarge, ""},
      {m_folder / "empty", kDefaultFileCap, FileError::None, ""},
      {m_folder / "absent", kDefaultFileCap, FileError::NotFound, ""},
      {m_folder / "file" / "below", kDefaultFileCap, FileError::NotFound, ""},
      {m_folder, kDefaultFileCap, FileError::NotAFile, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " cap " + std::to_string(c.cap));
    // Seeded with text so that each case shows the output is replaced, and is emptied on every
    // error rather than left as it was.
    std::string read = "stale";
    EXPECT_EQ(ReadWholeFile(test::Wide(c.path), read, c.cap), c.error);
    EXPECT_EQ(read, c.content);
  }
}

TEST_F(FilesTest, ReadsFilesWithoutAKnownSizeUpToTheCap) {
  // /proc files report a size of 0 and still have content.
  std::string read;
  ASSERT_EQ(ReadWholeFile(L"/proc/self/status", read), FileError::None);
  EXPECT_NE(read.find("Name:"), std::string::npos);
  // A cap of 8 is below the status file's length, so the read stops with TooLarge and leaves the
  // output empty.
  EXPECT_EQ(ReadWholeFile(L"/proc/self/status", read, 8), FileError::TooLarge);
  EXPECT_TRUE(read.empty());
}

TEST_F(FilesTest, AtomicWriteReplacesWholeFilesAndKeepsTheOldOneOnFailure) {
  const fs::path target = m_folder / "settings.ini";
  ASSERT_EQ(WriteFileAtomic(test::Wide(target), "first", 0600), FileError::None);
  EXPECT_EQ(test::ReadBytes(target), "first");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A replaced file keeps its permissions, and no temporary file stays behind.
  ASSERT_EQ(WriteFileAtomic(test::Wide(target), "second, longer"), FileError::None);
  EXPECT_EQ(test::ReadBytes(target), "second, longer");
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // One entry means only settings.ini remains in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);

  // Failures: a folder in the way, a missing folder. The target is untouched.
  fs::create_directories(m_folder / "dir");
  EXPECT_EQ(WriteFileAtomic(test::Wide(m_folder / "dir"), "x"), FileError::NotAFile);
  EXPECT_EQ(WriteFileAtomic(test::Wide(m_folder / "missing" / "f"), "x"), FileError::NotFound);
  EXPECT_TRUE(fs::is_directory(m_folder / "dir"));
  EXPECT_EQ(test::ReadBytes(target), "second, longer");
}

TEST_F(FilesTest, AWriteThatCannotCompleteLeavesTheOldFile) {
  // A file size limit makes the write fail part-way, as a full disk does.
  const fs::path target = m_folder / "kept";
  test::WriteBytes(target, "old");
  rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; ignoring it
  // makes the write fail with an error instead.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const FileError error = WriteFileAtomic(test::Wide(target), "new content, longer than the limit");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(error, FileError::None);
  EXPECT_EQ(test::ReadBytes(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1) << "temporary file left";
}

}  // namespace
}  // namespace kl::platform
