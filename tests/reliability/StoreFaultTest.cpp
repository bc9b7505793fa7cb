// The store on a failing disk. Every write path of DataStore runs once with counting on (a dry
// run), then again once for each write, sync and lock it made, with that call failing, and
// once for each write with the disk full from that write on. Whatever fails, the path must
// report it, the rows present before must be intact (a separate connection reads the file),
// and with the disk working again the same path must succeed and leave a sound file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/store/DataStore.h"
#include "tests/TestSupport.h"
#include "tests/app/store/StoreSnapshot.h"
#include "tests/reliability/FaultVfs.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kModel[] = L"Orvik TR640";

KeyAssignmentRecord Assignment(int profile, int layer, int keyCode, int macroType, int macroValue,
                               const wchar_t* desc) {
  KeyAssignmentRecord r;
  r.profile = profile;
  r.fnLayer = layer;
  r.keyCode = keyCode;
  r.macroType = macroType;
  r.macroValue = macroValue;
  r.macroDesc = desc;
  return r;
}

LightModeRecord LightMode(int profile, int mode, int brightness) {
  LightModeRecord r;
  r.profile = profile;
  r.name = L"mode " + std::to_wstring(mode);
  r.mode = mode;
  r.brightness = brightness;
  r.speed = 2;
  r.colorValue = 0xFF0000;
  return r;
}

std::vector<MacroItemRecord> Steps(int macroId, int count) {
  std::vector<MacroItemRecord> steps;
  for (int i = 0; i < count; ++i)
    steps.push_back({0, macroId, i % 2 == 0 ? 2 : 3, i, 0x41 + i % 26, 10 * i, L"step " + std::to_wstring(i)});
  return steps;
}

std::vector<KeyLightRecord> Colours(int count) {
  std::vector<KeyLightRecord> colours;
  for (int key = 1; key <= count; ++key) colours.push_back({0, 1, kCustomKeyLightId, key, 0x010101 * key});
  return colours;
}

// What every case starts from: three profiles with the first current, the settings rows, key
// assignments on both layers (one running macro 1), two macros with steps, two light modes,
// custom colours, two music layers and a key parameter. The second music layer is marked
// selected (as an older file may have it), so that selecting layer 1 changes two rows.
bool Seed(DataStore& store) {
  bool ok = store.InsertDefaultSettings();
  for (const wchar_t* name : {L"Profile 1", L"Profile 2", L"Profile 3"}) ok = ok && store.AddProfile({0, name, L""}) != 0;
  ok = ok && store.MakeProfileCurrent(1);
  ok = ok && store.AddMacro({0, L"Macro 1", 0, 2, 1, 0}) == 1 && store.AddMacro({0, L"Macro 2"}) == 2;
  ok = ok && store.AddMacroSteps(Steps(1, 6)) && store.AddMacroSteps(Steps(2, 4));
  ok = ok && store.SetKeyAssignment(Assignment(1, 0, 4, 3, 1, L"Macro 1")) != 0;
  ok = ok && store.SetKeyAssignment(Assignment(1, 1, 5, 1, 0x29, L"Esc")) != 0;
  ok = ok && store.SetKeyAssignment(Assignment(2, 0, 6, 3, 1, L"Macro 1")) != 0;
  ok = ok && store.AddLightMode(LightMode(1, 1, 4)) != 0 && store.AddLightMode(LightMode(1, 2, 3)) != 0;
  ok = ok && store.MakeLightModeCurrent(1, 1);
  ok = ok && store.AddKeyColours(Colours(20)) == 20;
  ok = ok && store.AddMusicLayer(L"music", 2) != 0 && store.AddMusicLayer(L"second", 1) != 0;
  ok = ok && store.AddKeyParameter(L"Open", L"https://example.org", 1) != 0;
  return ok;
}

// One write path: runs the operation and tells whether it reported success.
struct WritePath {
  const char* name;
  bool (*run)(DataStore& store);
};

const WritePath kWritePaths[] = {
    {"WriteSetting", [](DataStore& s) { return s.WriteSetting(L"sleeptime", L"3"); }},
    {"InsertDefaultSettings", [](DataStore& s) { return s.InsertDefaultSettings(); }},
    {"AddProfile", [](DataStore& s) { return s.AddProfile({0, L"Profil fünf", L"game.exe"}) != 0; }},
    {"RenameProfile", [](DataStore& s) { return s.RenameProfile(2, L"配置方案2"); }},
    {"DeleteProfile", [](DataStore& s) { return s.DeleteProfile(3); }},
    {"MakeProfileCurrent", [](DataStore& s) { return s.MakeProfileCurrent(2); }},
    {"AddMusicLayer", [](DataStore& s) { return s.AddMusicLayer(L"second", 1) != 0; }},
    {"SelectMusicLayer", [](DataStore& s) { return s.SelectMusicLayer(); }},
    {"UpdateMusicLayer", [](DataStore& s) { return s.UpdateMusicLayer({1, 1, L"music", 1, 3, 250, 1, 80}); }},
    {"SetKeyAssignment", [](DataStore& s) { return s.SetKeyAssignment(Assignment(1, 0, 4, 3, 2, L"Macro 2")) != 0; }},
    {"SetNewKeyAssignment", [](DataStore& s) { return s.SetKeyAssignment(Assignment(3, 1, 9, 1, 0x2A, L"A")) != 0; }},
    {"RenameMacroInAssignments", [](DataStore& s) { return s.RenameMacroInAssignments(1, L"Renamed"); }},
    {"RemoveMacroFromAssignments", [](DataStore& s) { return s.RemoveMacroFromAssignments(1); }},
    {"ClearProfileAssignments", [](DataStore& s) { return s.ClearProfileAssignments(1); }},
    {"AddKeyParameter", [](DataStore& s) { return s.AddKeyParameter(L"Run", L"/usr/bin/true", 2) != 0; }},
    {"AddLightMode", [](DataStore& s) { return s.AddLightMode(LightMode(2, 1, 2)) != 0; }},
    {"UpdateLightMode", [](DataStore& s) { return s.UpdateLightMode(1, 2, LightMode(1, 2, 1)); }},
    {"MakeLightModeCurrent", [](DataStore& s) { return s.MakeLightModeCurrent(1, 2); }},
    {"AddKeyColours", [](DataStore& s) { return s.AddKeyColours(Colours(60)) == 60; }},
    {"ClearCustomKeyColours", [](DataStore& s) { return s.ClearCustomKeyColours(); }},
    {"ReplaceCustomKeyColours",
     [](DataStore& s) {
       return s.RunInTransaction([&] { return s.ClearCustomKeyColours() && s.AddKeyColours(Colours(30)) == 30; });
     }},
    {"AddEmptyMacro", [](DataStore& s) { return s.AddEmptyMacro(L"Makro 3") != 0; }},
    {"AddMacro", [](DataStore& s) { return s.AddMacro({0, L"Macro 3", 0, 5, 2, 100}) != 0; }},
    {"RenameMacro", [](DataStore& s) { return s.RenameMacro(1, L"宏1"); }},
    {"UpdateMacroOptions", [](DataStore& s) { return s.UpdateMacroOptions({2, L"", 0, 9, 3, 50}); }},
    {"DeleteMacro", [](DataStore& s) { return s.DeleteMacro(1); }},
    {"AddMacroStep", [](DataStore& s) { return s.AddMacroStep({0, 2, 2, 4, 0x42, 5, L"B"}) != 0; }},
    {"AddMacroSteps", [](DataStore& s) { return s.AddMacroSteps(Steps(2, 40)); }},
    {"ReplaceMacroSteps", [](DataStore& s) { return s.ReplaceMacroSteps(1, Steps(1, 30)); }},
    {"DeleteMacroSteps", [](DataStore& s) { return s.DeleteMacroSteps(2); }},
};

void PrintTo(const WritePath& path, std::ostream* out) { *out << path.name; }

// "ok" when SQLite finds the file sound; read through the real file system.
std::string IntegrityCheck(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string answer = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, "unix") == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      answer = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return answer;
}

class StoreFaultTest : public testing::TestWithParam<WritePath> {
 protected:
  static void SetUpTestSuite() { s_vfs = new test::FaultVfs; }
  static void TearDownTestSuite() {
    delete s_vfs;
    s_vfs = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_vfs->Registered());
    m_folder = test::ScratchFolder();
    fs::create_directories(m_folder / "db");
    m_template = m_folder / "seeded.db";
    DataStore store;
    ASSERT_TRUE(store.OpenForDevice(test::Wide(m_folder), kModel));
    ASSERT_TRUE(Seed(store));
    store.Close();  // the last connection checkpoints the log into the file and removes it
    ASSERT_FALSE(fs::exists(StoreFile().string() + "-wal"));
    fs::rename(StoreFile(), m_template);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m_template.c_str(), &db, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE t_musiclayer_data SET sel = (layer_id = 2)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
  }

  fs::path StoreFile() const { return m_folder / "db" / "Orvik TR640_store_v1.db"; }

  // A store holding exactly the seeded rows.
  bool OpenSeeded(DataStore& store) {
    store.Close();
    std::error_code error;
    for (const char* side : {"", "-wal", "-shm"}) fs::remove(StoreFile().string() + side, error);
    fs::copy_file(m_template, StoreFile(), error);
    return !error && store.OpenForDevice(test::Wide(m_folder), kModel);
  }

  static test::FaultVfs* s_vfs;
  fs::path m_folder;
  fs::path m_template;
};

test::FaultVfs* StoreFaultTest::s_vfs = nullptr;

TEST_P(StoreFaultTest, FailureLeavesTheRowsAsTheyWereAndTheStoreWorksAfterwards) {
  const WritePath& path = GetParam();
  DataStore store;

  // The dry run: what the path writes, and how many calls of each kind it makes.
  ASSERT_TRUE(OpenSeeded(store));
  const std::string before = test::StoreSnapshot(StoreFile());
  s_vfs->Start();
  ASSERT_TRUE(path.run(store));
  s_vfs->Stop();
  const std::string after = test::StoreSnapshot(StoreFile());
  ASSERT_NE(after, before) << "the path must change something for a failure to be seen";
  int counts[std::size(test::kFaultKinds)];
  for (size_t k = 0; k < std::size(test::kFaultKinds); ++k) counts[k] = s_vfs->Count(test::kFaultKinds[k]);
  ASSERT_GT(s_vfs->Count(test::FaultKind::Write), 0) << "the path wrote nothing to the file";
  std::string calls = path.name;
  for (size_t k = 0; k < std::size(test::kFaultKinds); ++k)
    calls += std::string(" ") + test::FaultName(test::kFaultKinds[k]) + "=" + std::to_string(counts[k]);
  RecordProperty("calls", calls);
  std::printf("calls: %s\n", calls.c_str());

  for (size_t k = 0; k < std::size(test::kFaultKinds); ++k) {
    const test::FaultKind kind = test::kFaultKinds[k];
    for (int n = 1; n <= counts[k]; ++n) {
      SCOPED_TRACE(std::string(path.name) + ": " + test::FaultName(kind) + " call " + std::to_string(n) + " of " +
                   std::to_string(counts[k]));
      ASSERT_TRUE(OpenSeeded(store));
      s_vfs->Start();
      s_vfs->Arm(kind, n);
      const bool reported = path.run(store);
      const int injected = s_vfs->Injected();
      s_vfs->Stop();
      ASSERT_GT(injected, 0) << "the failing call was not made again";
      const std::string now = test::StoreSnapshot(StoreFile());
      if (reported) {
        // SQLite may get past a refused lock by trying again; then the whole change is there.
        EXPECT_TRUE(kind == test::FaultKind::ShmLock || kind == test::FaultKind::Lock)
            << "reported success although a write failed";
        EXPECT_EQ(now, after) << "reported success, but the change is not whole";
        continue;
      }
      EXPECT_EQ(now, before) << "a failed write changed the stored rows";
      // The disk works again: the same operation succeeds on the same connection.
      EXPECT_TRUE(path.run(store)) << "the store did not recover";
      EXPECT_EQ(test::StoreSnapshot(StoreFile()), after);
      EXPECT_EQ(IntegrityCheck(StoreFile()), "ok");
    }
  }
  store.Close();
  EXPECT_EQ(IntegrityCheck(StoreFile()), "ok");
}

INSTANTIATE_TEST_SUITE_P(WritePaths, StoreFaultTest, testing::ValuesIn(kWritePaths),
                         [](const testing::TestParamInfo<WritePath>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kl
