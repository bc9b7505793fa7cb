/*
 * Exercises the platform file and process helpers, each test inside a fresh scratch folder. Most
 * cases plant symbolic links, including dangling ones, beside files in an `outside` folder that
 * must survive, and then check that renaming, removing, tree removal and the file writer act on
 * the links themselves and never reach their targets. The rest pin down path kinds, folder
 * creation, execute bits, reading in pieces, and a spawned program that leads its own session.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/Files.h"
#include "platform/Process.h"
#include "tests/TestSupport.h"

namespace kl::platform {
namespace {

namespace fs = std::filesystem;

// `m_folder` is a new scratch folder for each test, and `m_outside` is only a path inside it: the
// tests that need it create it themselves.
class FileOperationsTest : public ::testing::Test {
 protected:
  std::wstring W(const fs::path& path) const { return test::Wide(path); }
  fs::path m_folder = test::ScratchFolder();
  fs::path m_outside = m_folder / "outside";
};

TEST_F(FileOperationsTest, PathKindsDoNotFollowLinks) {
  test::WriteBytes(m_folder / "file", "x");
  fs::create_directory(m_folder / "folder");
  fs::create_symlink(m_folder / "folder", m_folder / "link");
  fs::create_symlink(m_folder / "nowhere", m_folder / "dangling");
  EXPECT_EQ(GetPathKind(W(m_folder / "file")), PathKind::File);
  EXPECT_EQ(GetPathKind(W(m_folder / "folder")), PathKind::Folder);
  EXPECT_EQ(GetPathKind(W(m_folder / "link")), PathKind::SymbolicLink);
  EXPECT_EQ(GetPathKind(W(m_folder / "dangling")), PathKind::SymbolicLink);
  EXPECT_EQ(GetPathKind(W(m_folder / "absent")), PathKind::Missing);
  // A path that continues below a regular file is reported as Missing, not as an error.
  EXPECT_EQ(GetPathKind(W(m_folder / "file" / "below")), PathKind::Missing);
}

TEST_F(FileOperationsTest, CreateFolderMakesOnlyAFreshOne) {
  EXPECT_TRUE(CreateFolder(W(m_folder / "new")));
  EXPECT_TRUE(fs::is_directory(m_folder / "new"));
  EXPECT_FALSE(CreateFolder(W(m_folder / "new")));  // already there
  // The link points at `m_folder` itself, an existing folder, and CreateFolder still refuses it
  // because the link is already there.
  fs::create_directory_symlink(m_outside.parent_path(), m_folder / "link");
  EXPECT_FALSE(CreateFolder(W(m_folder / "link")));
  EXPECT_FALSE(CreateFolder(W(m_folder / "a" / "b")));  // no parent
}

TEST_F(FileOperationsTest, RenameAndRemoveTouchLinksNotTheirTargets) {
  fs::create_directories(m_outside);
  test::WriteBytes(m_outside / "victim", "keep");
  fs::create_symlink(m_outside / "victim", m_folder / "target");
  test::WriteBytes(m_folder / "new", "new");
  // Renaming onto a link replaces the link. The file it pointed to keeps "keep".
  ASSERT_EQ(RenamePath(W(m_folder / "new"), W(m_folder / "target")), FileError::None);
  EXPECT_EQ(test::ReadBytes(m_folder / "target"), "new");
  EXPECT_FALSE(fs::is_symlink(m_folder / "target"));
  EXPECT_EQ(test::ReadBytes(m_outside / "victim"), "keep");
  EXPECT_EQ(RenamePath(W(m_folder / "absent"), W(m_folder / "x")), FileError::NotFound);

  fs::create_symlink(m_outside / "victim", m_folder / "link");
  EXPECT_EQ(RemoveFile(W(m_folder / "link")), FileError::None);
  EXPECT_FALSE(fs::exists(fs::symlink_status(m_folder / "link")));
  EXPECT_EQ(test::ReadBytes(m_outside / "victim"), "keep");
  EXPECT_EQ(RemoveFile(W(m_folder / "link")), FileError::NotFound);
  fs::create_directory(m_folder / "folder");
  EXPECT_EQ(RemoveFile(W(m_folder / "folder")), FileError::NotAFile);
  EXPECT_TRUE(fs::is_directory(m_folder / "folder"));
}

TEST_F(FileOperationsTest, RemoveTreeStaysInsideTheTree) {
  fs::create_directories(m_outside / "deep");
  test::WriteBytes(m_outside / "deep" / "victim", "keep");
  const fs::path tree = m_folder / "tree";
  test::WriteBytes(tree / "a" / "b" / "file", "x");
  fs::create_directory_symlink(m_outside, tree / "a" / "link");
  fs::create_symlink(m_outside / "deep" / "victim", tree / "filelink");
  // Both links inside the tree are removed as links, so `outside/deep/victim` is never reached.
  EXPECT_TRUE(RemoveTree(W(tree)));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_EQ(test::ReadBytes(m_outside / "deep" / "victim"), "keep");
  EXPECT_TRUE(RemoveTree(W(tree)));  // nothing there is fine
  // A link given as the tree is removed itself.
  fs::create_directory_symlink(m_outside, m_folder / "link");
  EXPECT_TRUE(RemoveTree(W(m_folder / "link")));
  EXPECT_TRUE(fs::exists(m_outside / "deep" / "victim"));
}

TEST_F(FileOperationsTest, SetExecutableFollowsReadPermission) {
  struct Case {
    unsigned before;
    unsigned after;
  };
  // Execute bits are added only where read bits are set. For example, 0640 has read for owner and
  // group, so it becomes 0750 and others get nothing. 0755 stays the same.
  const Case cases[] = {{0644, 0755}, {0600, 0700}, {0640, 0750}, {0755, 0755}};
  for (const Case& c : cases) {
    const fs::path file = m_folder / "program";
    test::WriteBytes(file, "#!/bin/sh\n");
    ::chmod(file.c_str(), c.before);
    ASSERT_EQ(SetExecutable(W(file)), FileError::None);
    struct stat info {};
    ::stat(file.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, c.after) << std::oct << c.before;
  }
  EXPECT_EQ(SetExecutable(W(m_folder / "absent")), FileError::NotFound);
  EXPECT_EQ(SetExecutable(W(m_folder)), FileError::NotAFile);
}

TEST_F(FileOperationsTest, FileWriterNeverWritesThroughWhatIsThere) {
  fs::create_directories(m_outside);
  test::WriteBytes(m_outside / "victim", "keep");
  fs::create_symlink(m_outside / "victim", m_folder / "link");
  fs::create_symlink(m_outside / "absent", m_folder / "dangling");
  test::WriteBytes(m_folder / "existing", "old");
  // Create refuses every existing entry, even a dangling link whose target is missing, and after a
  // failed Create a Write gives Io.
  for (const char* name : {"link", "dangling", "existing"}) {
    FileWriter writer;
    EXPECT_EQ(writer.Create(W(m_folder / name)), FileError::NotAFile) << name;
    EXPECT_EQ(writer.Write("evil"), FileError::Io) << name;
  }
  EXPECT_EQ(test::ReadBytes(m_outside / "victim"), "keep");
  EXPECT_FALSE(fs::exists(m_outside / "absent"));
  EXPECT_EQ(test::ReadBytes(m_folder / "existing"), "old");
}

TEST_F(FileOperationsTest, FileWriterKeepsOnlyClosedFiles) {
  {
    FileWriter writer;
    ASSERT_EQ(writer.Create(W(m_folder / "done")), FileError::None);
    ASSERT_EQ(writer.Write("one "), FileError::None);
    ASSERT_EQ(writer.Write("two"), FileError::None);
    ASSERT_EQ(writer.Close(), FileError::None);
  }
  EXPECT_EQ(test::ReadBytes(m_folder / "done"), "one two");
  {
    FileWriter writer;
    ASSERT_EQ(writer.Create(W(m_folder / "abandoned")), FileError::None);
    ASSERT_EQ(writer.Write("partial"), FileError::None);
  }
  // A writer destroyed without Close leaves nothing at its path.
  EXPECT_FALSE(fs::exists(m_folder / "abandoned"));
  FileWriter writer;
  EXPECT_EQ(writer.Create(W(m_folder / "absent" / "file")), FileError::NotFound);
}

TEST_F(FileOperationsTest, FileReaderReadsInPieces) {
  std::string bytes(2500, '\0');
  // Bytes cycle through 0..250. Because 251 does not divide 1000, each piece differs from the
  // others, so a lost or repeated piece changes the result. The zero bytes check that reading is
  // not text-based.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  test::WriteBytes(m_folder / "file", bytes);
  FileReader reader;
  ASSERT_EQ(reader.Open(W(m_folder / "file")), FileError::None);
  std::string all;
  std::string piece;
  // The loop ends on the first empty piece, which marks end of file. Each piece is at most 1000
  // bytes, so 2500 bytes take at least three reads before the empty one.
  for (;;) {
    ASSERT_EQ(reader.Read(piece, 1000), FileError::None);
    if (piece.empty()) break;
    EXPECT_LE(piece.size(), 1000u);
    all += piece;
  }
  EXPECT_EQ(all, bytes);
  EXPECT_EQ(reader.Open(W(m_folder)), FileError::NotAFile);
  EXPECT_EQ(reader.Open(W(m_folder / "absent")), FileError::NotFound);
  // After the failed Open, the reader holds no file and Read reports Io.
  EXPECT_EQ(reader.Read(piece, 10), FileError::Io);
}

TEST_F(FileOperationsTest, SpawnDetachedStartsAProgramInItsOwnSession) {
  const fs::path script = m_folder / "program";
  // The program records its process id and its session id (field 6 of /proc/self/stat).
  test::WriteBytes(script, "#!/bin/sh\necho $$ $(cut -d' ' -f6 /proc/$$/stat) > \"$0.out\"\n");
  ::chmod(script.c_str(), 0755);
  ASSERT_TRUE(SpawnDetached(W(script)));
  const fs::path out = m_folder / "program.out";
  // Polls up to 200 times at 50 ms, about 10 seconds, for the newline the script writes last.
  for (int i = 0; i < 200 && test::ReadBytes(out).find('\n') == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::istringstream ids(test::ReadBytes(out));
  long pid = 0;
  long session = 0;
  ASSERT_TRUE(ids >> pid >> session);
  // A process id equals its session id only when it leads the session. The next check shows that
  // this session is not the test's own.
  EXPECT_EQ(pid, session);  // it leads a session of its own
  EXPECT_NE(session, static_cast<long>(::getsid(0)));
  ::waitpid(static_cast<pid_t>(pid), nullptr, 0);

  EXPECT_FALSE(SpawnDetached(W(m_folder / "absent")));
  test::WriteBytes(m_folder / "plain", "#!/bin/sh\n");
  ::chmod((m_folder / "plain").c_str(), 0644);
  // A file without execute permission is refused even though it is a valid script.
  EXPECT_FALSE(SpawnDetached(W(m_folder / "plain")));  // not executable
}

}  // namespace
}  // namespace kl::platform
