// Files the program replaces whole (the settings file, exported profiles and macros) on a full
// disk: a 64 KiB tmpfs filled to the last byte. Replacing a file there must report the
// failure, leave the old file as it was and leave no temporary file behind; with room again
// the same call succeeds. Mounting needs root; elsewhere the cases are skipped.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

#include "app/keys/ProfileFile.h"
#include "app/macros/MacroFile.h"
#include "app/store/DataStore.h"
#include "platform/Settings.h"
#include "tests/TestSupport.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

constexpr char kDiskOptions[] = "size=64k";
constexpr wchar_t kAppName[] = L"keyloft-fullness";

// What a case writes and where: `Write` replaces the file at `Target` with content that
// differs per generation (0 the old file, 1 the new one).
struct Writers {
  fs::path disk;
  DataStore store;
  int profile = 0;
  int macro = 0;
};

struct FileCase {
  const char* name;
  fs::path (*target)(const Writers& w);
  bool (*write)(Writers& w, int generation);
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

const FileCase kFileCases[] = {
    {"SettingsFile", [](const Writers& w) { return w.disk / "config" / "keyloft-fullness" / "settings.ini"; },
     [](Writers&, int generation) {
       platform::SettingsStore settings(kAppName);
       return settings.Open() && settings.Set(L"LCID", generation == 0 ? L"1033" : L"2052");
     }},
    {"ProfileExport", [](const Writers& w) { return w.disk / "files" / "Profile 1.xml"; },
     [](Writers& w, int generation) {
       return ExportProfile(w.store, w.profile, generation == 0 ? L"Profile 1" : L"Gaming",
                            test::Wide(w.disk / "files" / "Profile 1.xml"));
     }},
    {"MacroExport", [](const Writers& w) { return w.disk / "files" / "Macro 1.xml"; },
     [](Writers& w, int generation) {
       return w.store.RenameMacro(w.macro, generation == 0 ? L"Macro 1" : L"Burst") &&
              ExportMacro(w.store, w.macro, test::Wide(w.disk / "files" / "Macro 1.xml"));
     }},
};

class FullDiskTest : public testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override {
    m_folder = test::ScratchFolder();
    m_w.disk = m_folder / "disk";
    fs::create_directories(m_w.disk);
    if (::mount("tmpfs", m_w.disk.c_str(), "tmpfs", 0, kDiskOptions) != 0)
      GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno)
                   << "); these cases need root and the right to mount";
    m_mounted = true;
    fs::create_directories(m_w.disk / "config");
    fs::create_directories(m_w.disk / "files");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config) m_oldConfig = config;
    ::setenv("XDG_CONFIG_HOME", (m_w.disk / "config").c_str(), 1);

    fs::create_directories(m_folder / "db");
    ASSERT_TRUE(m_w.store.OpenForDevice(test::Wide(m_folder), L"Orvik TR640"));
    m_w.profile = m_w.store.AddProfile({0, L"Profile 1", L""});
    m_w.macro = m_w.store.AddEmptyMacro(L"Macro 1");
    ASSERT_TRUE(m_w.store.AddMacroSteps({{0, m_w.macro, 2, 0, 0x41, 20, L"A"}, {0, m_w.macro, 3, 1, 0x41, 0, L"A"}}));
    KeyAssignmentRecord key;
    key.profile = m_w.profile;
    key.keyCode = 4;
    key.macroType = 3;
    key.macroValue = m_w.macro;
    key.macroDesc = L"Macro 1";
    ASSERT_NE(m_w.store.SetKeyAssignment(key), 0);
  }

  void TearDown() override {
    if (!m_mounted) return;
    if (m_oldConfig.empty()) ::unsetenv("XDG_CONFIG_HOME");
    else ::setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
    ::umount2(m_w.disk.c_str(), MNT_DETACH);
  }

  // Fills the disk until not one more byte fits.
  void Fill() {
    std::ofstream filler(m_w.disk / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
    filler.clear();
    // What remains after the last whole block, byte by byte.
    while (filler.put('x') && filler.flush()) {
    }
  }

  static std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  }

  fs::path m_folder;
  Writers m_w;
  bool m_mounted = false;
  std::string m_oldConfig;
};

TEST_P(FullDiskTest, ReplacingAFileOnAFullDiskFailsAndKeepsTheOldOne) {
  const FileCase& c = GetParam();
  const fs::path target = c.target(m_w);
  ASSERT_TRUE(c.write(m_w, 0));
  const std::string old = test::ReadBytes(target);
  ASSERT_FALSE(old.empty());
  const std::set<std::string> names = Names(target.parent_path());

  Fill();
  EXPECT_FALSE(c.write(m_w, 1)) << "reported success on a full disk";
  EXPECT_EQ(test::ReadBytes(target), old);
  EXPECT_EQ(Names(target.parent_path()), names) << "a temporary file was left behind";

  fs::remove(m_w.disk / "filler");
  ASSERT_TRUE(c.write(m_w, 1));
  EXPECT_NE(test::ReadBytes(target), old);
}

INSTANTIATE_TEST_SUITE_P(Files, FullDiskTest, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kl
