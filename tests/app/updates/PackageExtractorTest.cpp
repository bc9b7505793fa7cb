/*
 * Tests ExtractPackage on zip fixtures that a script writes into an archives folder. The hostile
 * fixtures aim their paths at a sibling "outside" folder. Each test starts with a target holding
 * keep.txt = "old" and an empty outside folder. Written() walks the scratch folder without the
 * fixtures, and m_untouched is what that walk gives when nothing was written. The tests check that
 * refused archives change nothing, that good archives land and replace earlier files, that a stop
 * part-way leaves nothing, that existing links and files are not written through, and that a
 * target which is not a folder is refused.
 */
#include "app/updates/PackageExtractor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/TestSupport.h"
#include "tests/app/updates/ArchiveFixtures.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// A stop callback that never asks for a stop, used by every call that is not testing cancellation.
const std::function<bool()> kNeverStop = [] { return false; };

// Pins the shipped limits: 1073741824 bytes (1 GiB) in total and a compression ratio of 100:1.
TEST(ExtractLimitsTest, TheProgramsLimitsAreTheRealOnes) {
  const ExtractLimits limits;
  EXPECT_EQ(limits.maxTotalBytes, 1073741824u);
  EXPECT_EQ(limits.maxRatio, 100u);
}

class PackageExtractorTest : public ::testing::Test {
 protected:
  // The target and outside folders are created first, so MakeArchives can aim at an outside folder
  // that already exists. keep.txt reveals any deletion or overwrite of what was in the target
  // before.
  void SetUp() override {
    fs::create_directories(m_target);
    fs::create_directories(m_outside);
    test::WriteBytes(m_target / "keep.txt", "old");
    test::MakeArchives(m_archives, m_outside);
  }

  // Adds ".zip" to the fixture name and always unpacks into m_target.
  ExtractResult Extract(const std::string& archive, const std::function<bool()>& stop = kNeverStop) {
    return ExtractPackage(test::Wide(m_archives / (archive + ".zip")), test::Wide(m_target), stop);
  }

  // Everything in the scratch folder but the fixtures.
  std::set<std::string> Written() const { return test::Walk(m_scratch, {"archives"}); }

  fs::path m_scratch = test::ScratchFolder();
  fs::path m_archives = m_scratch / "archives";
  fs::path m_target = m_scratch / "target";
  fs::path m_outside = m_scratch / "outside";
  // Folders end in "/", following the walk's convention, so this set lists two folders and one
  // file.
  const std::set<std::string> m_untouched = {"target/", "target/keep.txt", "outside/"};
};

TEST_F(PackageExtractorTest, HostileArchivesAreRefusedWholeAndWriteNothing) {
  struct Case {
    const char* archive;
    ExtractResult result;
  };
  const Case cases[] = {
      {"notzip", ExtractResult::NotAZip},
      {"truncated", ExtractResult::NotAZip},
      {"empty", ExtractResult::NotAZip},  // minizip opens no archive without items
      {"items_10001", ExtractResult::TooManyItems},
      {"name_too_long", ExtractResult::NameTooLong},  // 1025 bytes
      {"name_too_deep", ExtractResult::NameTooLong},  // 33 components
      {"name_hostile", ExtractResult::NameTooLong},   // 64 KB of a/a/a/...
      {"damaged", ExtractResult::Damaged},
      {"dotdot", ExtractResult::UnsafeName},  // its first item is harmless: still nothing is written
      {"dotdot_deep", ExtractResult::UnsafeName},
      {"dotdot_backslash", ExtractResult::UnsafeName},
      {"absolute", ExtractResult::UnsafeName},
      {"absolute_backslash", ExtractResult::UnsafeName},
      {"drive", ExtractResult::UnsafeName},
      {"drive_relative", ExtractResult::UnsafeName},
      {"symlink", ExtractResult::SymbolicLink},
      {"case", ExtractResult::NameCollision},
      {"duplicate", ExtractResult::NameCollision},
      {"file_then_folder", ExtractResult::NameCollision},
      {"staging", ExtractResult::NameCollision},
      {"ratio", ExtractResult::TooLarge},          // 4 MiB of zeros: far above 100:1
      {"bomb_declared", ExtractResult::TooLarge},  // 10 GiB of zeros, declared near 4 GiB
      // The same data declaring 1 MiB: reading stops at the declared size, where the checksum
      // fails; nothing near 10 GiB is ever inflated.
      {"bomb_lying", ExtractResult::Damaged},
  };
  // Each refusal must leave the tree exactly as it was, with keep.txt still holding "old". The
  // check of the whole tree, beyond the result code, proves that nothing was written, even when a
  // harmless item came first.
  for (const Case& c : cases) {
    EXPECT_EQ(Extract(c.archive), c.result) << c.archive;
    EXPECT_EQ(Written(), m_untouched) << c.archive;
    EXPECT_EQ(test::ReadBytes(m_target / "keep.txt"), "old") << c.archive;
  }
}

TEST_F(PackageExtractorTest, GoodArchivesLandInTheTargetFolder) {
  ASSERT_EQ(Extract("good"), ExtractResult::Ok);
  const std::set<std::string> expected = {"target/", "target/keep.txt", "outside/", "target/KeyloftSetup-2.1.3",
                                          "target/readme.txt", "target/data/", "target/data/sub/",
                                          "target/data/sub/table.bin", "target/dot/", "target/dot/file"};
  EXPECT_EQ(Written(), expected);
  EXPECT_EQ(test::ReadBytes(m_target / "readme.txt"), "notes");
  EXPECT_EQ(test::ReadBytes(m_target / "data/sub/table.bin").size(), 256u);
  EXPECT_EQ(test::ReadBytes(m_target / "dot/file"), "dot");

  // A second run replaces the files; a staging folder left by a crash is cleared.
  test::WriteBytes(m_target / "readme.txt", "changed");
  // A leftover staging folder is planted. The second walk matching the same set proves that it was
  // removed and that the edited readme was replaced.
  test::WriteBytes(m_target / ".staging/left", "over");
  ASSERT_EQ(Extract("good"), ExtractResult::Ok);
  EXPECT_EQ(test::ReadBytes(m_target / "readme.txt"), "notes");
  EXPECT_EQ(Written(), expected);
}

TEST_F(PackageExtractorTest, NamesUpToTheLimitsAreFine) {
  struct Case {
    const char* archive;
    size_t added;  // paths below the target
  };
  // These fixtures sit exactly at the limits that the NameTooLong fixtures cross.
  const Case cases[] = {
      {"name_longest", 5},   // 1024 bytes: four folders and the file
      {"name_deepest", 32},  // 31 folders and the file
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Extract(c.archive), ExtractResult::Ok) << c.archive;
    EXPECT_EQ(Written().size(), m_untouched.size() + c.added) << c.archive;
    // Everything except keep.txt is removed, so the next case starts from m_untouched again.
    for (const auto& entry : fs::directory_iterator(m_target))
      if (entry.path().filename() != "keep.txt") fs::remove_all(entry.path());
  }
}

// The program ends, or the user cancels, in the middle: what was unpacked goes again.
TEST_F(PackageExtractorTest, AStoppedExtractionLeavesNothing) {
  // The callback returns true on call number `checks` (counting from 0). With checks = 0 the
  // extraction stops at the first ask, and with checks = 5 at the sixth ask, so the stop falls at
  // a different point in each of the six runs.
  for (int checks = 0; checks < 6; ++checks) {
    int asked = 0;
    EXPECT_EQ(Extract("good", [&] { return asked++ == checks; }), ExtractResult::Stopped) << checks;
    EXPECT_EQ(Written(), m_untouched) << checks;
  }
}

TEST_F(PackageExtractorTest, SmallOddArchivesAreFine) {
  struct Case {
    const char* archive;
    std::set<std::string> added;
  };
  const Case cases[] = {
      {"backslash_folders", {"target/dir/", "target/dir/file.txt"}},  // "\" made on Windows
      {"spaces", {"target/spaces.txt"}},  // repetitive, but below the size where ratio counts
  };
  // The added paths are removed after each case, so that one case's files do not appear in the
  // next case's walk.
  for (const Case& c : cases) {
    ASSERT_EQ(Extract(c.archive), ExtractResult::Ok) << c.archive;
    std::set<std::string> expected = m_untouched;
    expected.insert(c.added.begin(), c.added.end());
    EXPECT_EQ(Written(), expected) << c.archive;
    for (const std::string& path : c.added) fs::remove_all(m_scratch / path);
  }
}

// Each case gets a fresh target folder named after the case, and prepare plants a link, a file or
// a folder where the good archive wants to write. The snapshot is taken after this setup, so the
// only thing checked is that the extraction changed nothing. The outside folder must stay empty,
// so nothing was written through a link.
TEST_F(PackageExtractorTest, WhatStandsInTheTargetIsNeverWrittenThrough) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& target, const fs::path& outside);
  };
  const Case cases[] = {
      {"a link where a folder goes", [](const fs::path& t, const fs::path& o) { fs::create_directory_symlink(o, t / "data"); }},
      {"a link where a file goes",
       [](const fs::path& t, const fs::path& o) { fs::create_symlink(o / "readme.txt", t / "readme.txt"); }},
      {"a file where a folder goes", [](const fs::path& t, const fs::path&) { test::WriteBytes(t / "data", "x"); }},
      {"a folder where a file goes", [](const fs::path& t, const fs::path&) { fs::create_directory(t / "readme.txt"); }},
  };
  for (const Case& c : cases) {
    const fs::path target = m_scratch / c.name;
    fs::create_directories(target);
    c.prepare(target, m_outside);
    const std::set<std::string> before = Written();
    EXPECT_EQ(ExtractPackage(test::Wide(m_archives / "good.zip"), test::Wide(target), kNeverStop), ExtractResult::NameCollision)
        << c.name;
    EXPECT_EQ(Written(), before) << c.name;
    EXPECT_TRUE(fs::is_empty(m_outside)) << c.name;
  }
}

// Both a target that does not exist and a target that is a symbolic link to a folder give
// WriteFailed. The empty outside folder shows that nothing was written through the link.
TEST_F(PackageExtractorTest, ATargetThatIsNoFolderIsRefused) {
  EXPECT_EQ(ExtractPackage(test::Wide(m_archives / "good.zip"), test::Wide(m_scratch / "absent"), kNeverStop),
            ExtractResult::WriteFailed);
  fs::create_directory_symlink(m_outside, m_scratch / "linked");
  EXPECT_EQ(ExtractPackage(test::Wide(m_archives / "good.zip"), test::Wide(m_scratch / "linked"), kNeverStop),
            ExtractResult::WriteFailed);
  EXPECT_TRUE(fs::is_empty(m_outside));
}

}  // namespace
}  // namespace kl
