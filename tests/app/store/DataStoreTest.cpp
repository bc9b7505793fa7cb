/*
 * Tests DataStore against real SQLite files in a scratch folder, one store file per keyboard model
 * under a db subfolder. A read-only raw SQLite reader checks that the tables, column names and
 * types, their order, and the indexes stay exactly as listed. This keeps files written earlier
 * readable. Other tests cover opening and switching models, how damaged, locked or misplaced files
 * are handled, deleting a store, and how calls behave on a closed store. Settings, profiles, key
 * assignments, macros, lights and music layers are each written and read back. Transactions, two
 * writer threads, and child processes that exit or are killed mid-write check that each batch is
 * kept whole or not at all.
 */
#include "app/store/DataStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/Path.h"
#include "tests/TestSupport.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kModel[] = L"Orvik TR640";

class DataStoreTest : public testing::Test {
 protected:
  // The db folder is created up front because OpenForDevice does not create it.
  // NoDbFolderMeansNoStore removes it to check exactly that.
  void SetUp() override {
    m_folder = test::ScratchFolder();
    fs::create_directories(m_folder / "db");
    m_dataFolder = test::Wide(m_folder);
  }
  // The model name is used as it is, spaces included, followed by _store_v1.db. StorePath at the
  // end of the file checks the same pattern.
  fs::path StoreFile() const { return m_folder / "db" / "Orvik TR640_store_v1.db"; }
  bool Open() { return m_store.OpenForDevice(m_dataFolder, kModel); }

  fs::path m_folder;
  std::wstring m_dataFolder;
  DataStore m_store;
};

// Reads a store file with SQLite directly, as any other tool would.
class RawDb {
 public:
  // Opens read-only, so the checks never change the file they inspect. ok() reports whether the
  // open worked.
  explicit RawDb(const fs::path& path) { m_ok = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK; }
  ~RawDb() { sqlite3_close(m_db); }
  bool ok() const { return m_ok; }
  // Every column is read as text, a NULL becomes an empty string, and a statement that fails to
  // prepare gives no rows instead of an error.
  std::vector<std::vector<std::string>> Query(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const unsigned char* text = sqlite3_column_text(s, i);
        row.push_back(text ? reinterpret_cast<const char*>(text) : "");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(s);
    return rows;
  }
  // Gives -1 when the count query yields no rows, for example for a missing table, so that case
  // never matches an expected 0.
  int Count(const std::string& table) {
    auto rows = Query("SELECT count(*) FROM " + table);
    return rows.empty() ? -1 : std::stoi(rows[0][0]);
  }

 private:
  sqlite3* m_db = nullptr;
  bool m_ok = false;
};

// index and indexColumn are null for a table that must have no index of its own.
struct ExpectedTable {
  const char* name;
  const char* columns;  // "name type" pairs, the first the autoincrement key
  const char* index;
  const char* indexColumn;
};

// Existing files must stay readable: names, types and order of every column are fixed.
constexpr ExpectedTable kExpectedSchema[] = {
    {"t_configdata", "config_id INTEGER,profile INTEGER,key TEXT,value TEXT", nullptr, nullptr},
    {"t_profile_data", "profile INTEGER,name TEXT,status INTEGER,app TEXT,type INTEGER", "profileindex", "profile"},
    {"t_key_macro_data",
     "key_id INTEGER,profile INTEGER,fn_layer INTEGER,key_code INTEGER,layout_value INTEGER,layout_desc TEXT,"
     "macro_type INTEGER,macro_value INTEGER,macro_value2 INTEGER,macro_value3 INTEGER,macro_desc TEXT",
     "keyindex", "key_id"},
    {"t_key_otherdata", "macro_value INTEGER,macro_desc TEXT,param TEXT,type INTEGER", "otheridindex", "macro_value"},
    {"t_macro_data", "macro_id INTEGER,play_times INTEGER,delay_type INTEGER,delay_time INTEGER,link_count INTEGER,name TEXT",
     "macroidindex", "macro_id"},
    {"t_macrorecord",
     "record_id INTEGER,macro_id INTEGER,type INTEGER,record_index INTEGER,desc TEXT,value INTEGER,delay_time INTEGER",
     "macrorecordindex", "record_id"},
    {"t_light_data",
     "light_id INTEGER,profile INTEGER,name TEXT,mode INTEGER,brightness INTEGER,speed INTEGER,direction INTEGER,"
     "colorful INTEGER,colorindex INTEGER,color_value INTEGER,config_func INTEGER,reserved INTEGER,status INTEGER",
     "lightindex", "light_id"},
    {"t_key_light_data", "keylight_id INTEGER,profile INTEGER,light_id INTEGER,key_code INTEGER,key_rgb INTEGER",
     "keylightindex", "keylight_id"},
    {"t_musiclayer_data",
     "layer_id INTEGER,profile INTEGER,name TEXT,deviceindex INTEGER,foremode INTEGER,fore_amplitude INTEGER,"
     "backmode INTEGER,backb_right INTEGER,sel INTEGER",
     "musiclayerindex", "layer_id"},
};

// Tables are compared by position, using their rowid in sqlite_master, which follows creation
// order. A reordered CREATE fails even when every table exists. The name filter also keeps out
// sqlite_sequence, the table SQLite adds for AUTOINCREMENT keys.
void ExpectSchema(const fs::path& file, bool expectEmpty = true) {
  RawDb db(file);
  ASSERT_TRUE(db.ok());
  const auto tables = db.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 't_%' ORDER BY rowid");
  const auto indexes = db.Query("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' ORDER BY rowid");
  ASSERT_EQ(tables.size(), std::size(kExpectedSchema));
  size_t indexCount = 0;
  for (size_t i = 0; i < std::size(kExpectedSchema); ++i) {
    const ExpectedTable& expected = kExpectedSchema[i];
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(tables[i][0], expected.name);
    std::string columns;
    for (const auto& column : db.Query(std::string("PRAGMA table_info(") + expected.name + ")"))
      columns += (columns.empty() ? "" : ",") + column[1] + " " + column[2];
    EXPECT_EQ(columns, expected.columns);
    const auto sql = db.Query(std::string("SELECT sql FROM sqlite_master WHERE name = '") + expected.name + "'");
    ASSERT_EQ(sql.size(), 1u);
    EXPECT_NE(sql[0][0].find("PRIMARY KEY AUTOINCREMENT"), std::string::npos);
    if (expected.index) {
      ++indexCount;
      const auto info = db.Query(std::string("PRAGMA index_info(") + expected.index + ")");
      ASSERT_EQ(info.size(), 1u) << expected.index;
      EXPECT_EQ(info[0][2], expected.indexColumn);
      const auto owner = db.Query(std::string("SELECT tbl_name FROM sqlite_master WHERE name = '") + expected.index + "'");
      ASSERT_EQ(owner.size(), 1u);
      EXPECT_EQ(owner[0][0], expected.name);
    }
  }
  // The number of indexes in the file must equal the number of expected ones, so any extra index,
  // including an automatic one, fails the check.
  EXPECT_EQ(indexes.size(), indexCount);
  // Callers that have already added rows pass false and check only the schema.
  if (!expectEmpty) return;
  for (const ExpectedTable& expected : kExpectedSchema) EXPECT_EQ(db.Count(expected.name), 0) << expected.name;
}

TEST_F(DataStoreTest, NewFileHasTheExactSchemaAndNoRows) {
  ASSERT_TRUE(Open());
  EXPECT_TRUE(m_store.IsOpen());
  // An empty path means nothing had to be set aside while opening.
  EXPECT_TRUE(m_store.SetAsideFile().empty());
  ExpectSchema(StoreFile());
}

TEST_F(DataStoreTest, NoDbFolderMeansNoStore) {
  fs::remove_all(m_folder / "db");
  EXPECT_FALSE(Open());
  EXPECT_FALSE(m_store.IsOpen());
  // A failed open leaves the missing folder missing.
  EXPECT_FALSE(fs::exists(m_folder / "db"));
}

TEST_F(DataStoreTest, OpeningTheSameModelAgainKeepsTheConnectionAndAnotherModelSwitchesFile) {
  ASSERT_TRUE(Open());
  ProfileRecord profile;
  profile.name = L"first";
  ASSERT_GT(m_store.AddProfile(profile), 0);
  // Opening the same model again keeps the open connection, so the profile just added is still
  // listed.
  ASSERT_TRUE(Open());
  std::vector<ProfileRecord> list;
  EXPECT_EQ(m_store.ListProfiles(list), 1);

  // Another model gets its own file next to the first one, and the same store object now reads
  // that empty file.
  ASSERT_TRUE(m_store.OpenForDevice(m_dataFolder, L"Other"));
  EXPECT_EQ(m_store.ListProfiles(list), 0);
  EXPECT_TRUE(fs::exists(m_folder / "db" / "Other_store_v1.db"));
  ASSERT_TRUE(Open());
  EXPECT_EQ(m_store.ListProfiles(list), 1);
}

TEST_F(DataStoreTest, FileWithHalfASchemaGetsTheRestOnOpen) {
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(StoreFile().c_str(), &db), SQLITE_OK);
    // Only the first of the expected tables is created, with its exact columns, so the open has to
    // add the other tables without counting the file as damaged.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t_configdata(config_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, "
                           "key TEXT, value TEXT)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_TRUE(Open());
  EXPECT_TRUE(m_store.SetAsideFile().empty());
  // The store is closed first so that its writes are checkpointed into the main file before the
  // raw reader opens it.
  m_store.Close();
  ExpectSchema(StoreFile());
  ASSERT_TRUE(Open());
  EXPECT_GT(m_store.AddEmptyMacro(L"works"), 0);
}

struct DamagedFileCase {
  const char* name;
  // Overwrites or creates the file at the given path before the store opens it.
  void (*damage)(const fs::path& file);
};

void WriteGarbage(const fs::path& file) { test::WriteBytes(file, std::string(3000, 'x')); }

// 100 bytes: the 16-byte SQLite magic string followed by zeros, which is the size of a database
// header with no pages behind it.
void WriteTruncatedHeader(const fs::path& file) { test::WriteBytes(file, std::string("SQLite format 3\0", 16) + std::string(84, '\0')); }

// A real store whose pages after the first are overwritten: SQLite still opens it, the quick
// check finds the damage.
void CorruptPages(const fs::path& file) {
  {
    DataStore store;
    // The file sits at <folder>/db/<name>, so going up two levels gives the data folder that
    // OpenForDevice expects.
    ASSERT_TRUE(store.OpenForDevice(test::Wide(file.parent_path().parent_path()), kModel));
    // 2000 steps with text make the file span many pages, so the overwritten range falls on
    // existing pages.
    std::vector<MacroItemRecord> steps(2000);
    for (size_t i = 0; i < steps.size(); ++i) {
      steps[i].macroId = 1;
      steps[i].recordIndex = static_cast<int>(i);
      steps[i].desc = L"some text to fill pages";
    }
    ASSERT_TRUE(store.AddMacroSteps(steps));
  }
  ASSERT_FALSE(fs::exists(file.string() + "-wal"));  // checkpointed on close
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  // 16384 bytes of 0x5A are written from offset 12288. The header at the start stays valid, so
  // only a deeper check finds the damage.
  f.seekp(4096 * 3);
  const std::string junk(4096 * 4, '\x5A');
  f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  ASSERT_TRUE(f.good());
}

TEST_F(DataStoreTest, DamagedFileIsSetAsideKeptAndReplacedByAFreshStore) {
  const DamagedFileCase cases[] = {
      {"not a database", WriteGarbage},
      {"header only", WriteTruncatedHeader},
      {"damaged pages", CorruptPages},
  };
  for (const DamagedFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    m_store.Close();
    // Each case starts from an empty db folder, so set-aside files from an earlier case cannot
    // change the -1 suffix.
    fs::remove_all(m_folder / "db");
    fs::create_directories(m_folder / "db");
    c.damage(StoreFile());
    std::ifstream in(StoreFile(), std::ios::binary);
    // The damaged bytes are captured before the open, to check that the set-aside copy is byte for
    // byte what the user had.
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    ASSERT_TRUE(Open());
    const std::wstring aside = m_store.SetAsideFile();
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(aside, test::Wide(StoreFile()) + L".damaged-1");
    std::ifstream kept(NativePath(aside), std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, before);
    // A fresh store is created in place of the damaged one and takes writes.
    EXPECT_GT(m_store.AddEmptyMacro(L"fresh"), 0);
    std::vector<MacroRecord> macros;
    EXPECT_EQ(m_store.ListMacros(macros), 1);
    m_store.Close();
    // expectEmpty is false because the macro just added is a row.
    ExpectSchema(StoreFile(), false);
  }
}

TEST_F(DataStoreTest, SecondDamagedFileDoesNotOverwriteTheFirstOneSetAside) {
  WriteGarbage(StoreFile());
  ASSERT_TRUE(Open());
  m_store.Close();
  test::WriteBytes(StoreFile(), "second");
  ASSERT_TRUE(Open());
  // The first set-aside file already has the -1 name, so the next one gets -2, and the first keeps
  // its 3000 bytes.
  EXPECT_EQ(m_store.SetAsideFile(), test::Wide(StoreFile()) + L".damaged-2");
  EXPECT_EQ(fs::file_size(StoreFile().string() + ".damaged-1"), 3000u);
}

TEST_F(DataStoreTest, DamagedFilesLogsMoveWithIt) {
  WriteGarbage(StoreFile());
  test::WriteBytes(StoreFile().string() + "-wal", "the damaged store's log");
  test::WriteBytes(StoreFile().string() + "-shm", "its shared index");
  ASSERT_TRUE(Open());
  const std::string aside = WideToUtf8(m_store.SetAsideFile());
  ASSERT_EQ(aside, StoreFile().string() + ".damaged-1");
  // The -wal and -shm files move along with the damaged file under its new name, so the fresh
  // store cannot pick up the damaged store's log.
  EXPECT_EQ(test::ReadBytes(aside + "-wal"), "the damaged store's log");
  // The shared index holds nothing of the user's: SQLite rewrites it in place from the log.
  EXPECT_TRUE(fs::exists(aside + "-shm"));
  EXPECT_GT(m_store.AddEmptyMacro(L"fresh"), 0);
  m_store.Close();
  ExpectSchema(StoreFile(), false);
}

// A store that cannot be opened now, but is not damaged, is the user's data: it stays where it
// is, nothing is set aside, and the open fails.
TEST_F(DataStoreTest, StoreThatCannotBeOpenedNowIsLeftAloneAndTheOpenFails) {
  ASSERT_TRUE(Open());
  ASSERT_GT(m_store.AddEmptyMacro(L"kept"), 0);
  m_store.Close();
  const std::string before = test::ReadBytes(StoreFile());

  // Another process holds the store with an exclusive lock until told to let go.
  int locked[2], release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child ends with _exit, so it runs no test teardown or exit handlers of the forked test
  // process. Each nonzero code names the step that failed.
  if (child == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(StoreFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) _exit(2);
    // EXCLUSIVE locking mode together with BEGIN EXCLUSIVE holds the lock until the child exits,
    // which happens only after the parent writes to the release pipe.
    if (sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) != SQLITE_OK)
      _exit(3);
    char c = 1;
    if (write(locked[1], &c, 1) != 1) _exit(4);
    if (read(release[0], &c, 1) < 0) _exit(5);
    _exit(0);
  }
  char c = 0;
  // Waits until the child holds the lock, so the open below is sure to meet it.
  ASSERT_EQ(read(locked[0], &c, 1), 1) << "the other process could not lock the store";

  // The open fails while the lock is held, and since the file is not damaged nothing is set aside
  // or renamed.
  EXPECT_FALSE(Open()) << "locked by another process";
  EXPECT_TRUE(m_store.SetAsideFile().empty());
  EXPECT_FALSE(fs::exists(StoreFile().string() + ".damaged-1"));

  ASSERT_EQ(write(release[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {locked[0], locked[1], release[0], release[1]}) close(fd);

  // Once the other process is gone the same store opens with its data.
  ASSERT_TRUE(Open());
  std::vector<MacroRecord> macros;
  ASSERT_EQ(m_store.ListMacros(macros), 1);
  EXPECT_EQ(macros[0].name, L"kept");
  // No file with a .kept extension may be left in the db folder after the successful open.
  for (const auto& entry : fs::directory_iterator(m_folder / "db"))
    EXPECT_NE(entry.path().extension(), ".kept") << "left behind: " << entry.path();
  m_store.Close();
  EXPECT_FALSE(before.empty());

  // A directory where the file should be cannot be opened either, and is not moved.
  fs::remove(StoreFile());
  // A directory in the file's place makes the open fail. It must be left where it is and not be
  // set aside as a damaged file.
  fs::create_directories(StoreFile() / "inside");
  EXPECT_FALSE(Open()) << "a directory in the store's place";
  EXPECT_TRUE(fs::is_directory(StoreFile() / "inside"));
  EXPECT_TRUE(m_store.SetAsideFile().empty());
}

TEST_F(DataStoreTest, DeletingTheStoreRemovesItsSideFilesAndReopeningGivesAnEmptyStore) {
  ASSERT_TRUE(Open());
  ASSERT_GT(m_store.AddEmptyMacro(L"m"), 0);
  // The -wal file exists while the store is open, so the delete below must remove the side files
  // too, not only the main file.
  ASSERT_TRUE(fs::exists(StoreFile().string() + "-wal"));  // write-ahead log while open
  // Deleting also closes the store, which is why IsOpen is false afterwards.
  EXPECT_TRUE(m_store.DeleteStoreFile(m_dataFolder, kModel));
  EXPECT_FALSE(m_store.IsOpen());
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    EXPECT_FALSE(fs::exists(StoreFile().string() + suffix)) << suffix;
  ASSERT_TRUE(Open());
  std::vector<MacroRecord> macros;
  EXPECT_EQ(m_store.ListMacros(macros), 0);
}

// The store was never opened. Each call fails by returning false or 0, and out parameters are
// cleared, so the "x" in value and the two preset profiles are gone.
TEST_F(DataStoreTest, ClosedStoreFailsSoftly) {
  std::wstring value = L"x";
  std::vector<ProfileRecord> profiles(2);
  KeyAssignmentRecord key;
  key.keyCode = 4;
  key.macroValue = 5;
  EXPECT_FALSE(m_store.WriteSetting(L"fn_layer", L"1"));
  EXPECT_FALSE(m_store.ReadSetting(L"fn_layer", value));
  EXPECT_TRUE(value.empty());
  EXPECT_EQ(m_store.AddProfile(ProfileRecord{}), 0);
  EXPECT_EQ(m_store.ListProfiles(profiles), 0);
  EXPECT_TRUE(profiles.empty());
  EXPECT_EQ(m_store.SetKeyAssignment(key), 0);
  EXPECT_EQ(m_store.CurrentProfile(), 0);
  EXPECT_FALSE(m_store.DeleteMacro(1));
  EXPECT_FALSE(m_store.AddMacroSteps({MacroItemRecord{}}));
  EXPECT_FALSE(m_store.RunInTransaction([] { return true; }));
}

class OpenStoreTest : public DataStoreTest {
 protected:
  void SetUp() override {
    DataStoreTest::SetUp();
    ASSERT_TRUE(Open());
  }
  // Arguments follow the record's fields: profile, fn layer, key code, macro type, macro value,
  // description.
  KeyAssignmentRecord Key(int profile, int layer, int code, int type, int value, std::wstring desc = L"") {
    KeyAssignmentRecord r;
    r.profile = profile;
    r.fnLayer = layer;
    r.keyCode = code;
    r.macroType = type;
    r.macroValue = value;
    r.macroDesc = std::move(desc);
    return r;
  }
};

TEST_F(OpenStoreTest, SettingsLiveUnderProfileOneAndUnknownKeysAreNotCreated) {
  // Only seven of the default settings are checked by value, but the raw count below shows 14 rows
  // were inserted, all under profile 1.
  ASSERT_TRUE(m_store.InsertDefaultSettings());
  std::wstring value;
  const std::pair<const wchar_t*, const wchar_t*> defaults[] = {
      {L"version", L"1.0.1"}, {L"fn_layer", L"0"},         {L"fn_switch", L"0"},  {L"sleeptime", L"1"},
      {L"key_responsetime", L"1"}, {L"disable_win", L"0"}, {L"customlight_run", L"0"},
  };
  for (const auto& [key, expected] : defaults) {
    EXPECT_TRUE(m_store.ReadSetting(key, value)) << key;
    EXPECT_EQ(value, expected) << key;
  }
  EXPECT_TRUE(m_store.WriteSetting(L"sleeptime", L"3"));
  EXPECT_TRUE(m_store.ReadSetting(L"sleeptime", value));
  EXPECT_EQ(value, L"3");
  // Writing an unknown key reports success but adds no row: the count stays 14, and reading the
  // key fails and clears value.
  EXPECT_TRUE(m_store.WriteSetting(L"no_such_key", L"1"));
  EXPECT_FALSE(m_store.ReadSetting(L"no_such_key", value));
  EXPECT_TRUE(value.empty());
  m_store.Close();
  RawDb db(StoreFile());
  EXPECT_EQ(db.Count("t_configdata"), 14);
  EXPECT_EQ(db.Query("SELECT count(*) FROM t_configdata WHERE profile <> 1")[0][0], "0");
  // Rows are ordered by config_id, so offset 13 is the last inserted default row.
  EXPECT_EQ(db.Query("SELECT key FROM t_configdata ORDER BY config_id LIMIT 1 OFFSET 13")[0][0], "disable_win");
}

TEST_F(OpenStoreTest, ProfilesKeepNonAsciiNamesAndOnlyOneIsCurrent) {
  const std::wstring names[] = {L"配置方案 1", L"Ünïcödé 😀", L"plain"};
  std::vector<int> ids;
  for (const std::wstring& name : names) {
    ProfileRecord r;
    r.name = name;
    r.app = L"app";
    // Type is also ignored on add: every listed profile comes back with status 0 and type 0.
    r.status = 1;  // ignored: new profiles are never current
    r.type = 7;
    ids.push_back(m_store.AddProfile(r));
    ASSERT_GT(ids.back(), 0);
  }
  // The list is sized 5 beforehand, but only the three rows read are checked.
  std::vector<ProfileRecord> list(5);
  ASSERT_EQ(m_store.ListProfiles(list), 3);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].profile, ids[i]);
    EXPECT_EQ(list[i].name, names[i]);
    EXPECT_EQ(list[i].app, L"app");
    EXPECT_EQ(list[i].status, 0);
    EXPECT_EQ(list[i].type, 0);
  }
  EXPECT_EQ(m_store.CurrentProfile(), 0);
  ASSERT_TRUE(m_store.MakeProfileCurrent(ids[0]));
  // Making a second profile current clears the first, so exactly one row has status 1.
  ASSERT_TRUE(m_store.MakeProfileCurrent(ids[2]));
  EXPECT_EQ(m_store.CurrentProfile(), ids[2]);
  m_store.ListProfiles(list);
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const ProfileRecord& p) { return p.status == 1; }), 1);

  ASSERT_TRUE(m_store.RenameProfile(ids[1], L"新名字"));
  std::wstring name;
  ASSERT_TRUE(m_store.ReadProfileName(ids[1], name));
  EXPECT_EQ(name, L"新名字");
  ASSERT_TRUE(m_store.DeleteProfile(ids[1]));
  name = L"left alone?";
  // A read of a deleted profile fails and empties the name it was given.
  EXPECT_FALSE(m_store.ReadProfileName(ids[1], name));
  EXPECT_TRUE(name.empty());
}

TEST_F(OpenStoreTest, KeyAssignmentsHaveOneRowPerKeyAndZeroValuesRemoveIt) {
  const int first = m_store.SetKeyAssignment(Key(1, 0, 4, 2, 5, L"B"));
  ASSERT_GT(first, 0);
  const int second = m_store.SetKeyAssignment(Key(1, 0, 4, 2, 6, L"C"));
  // Setting the same profile, layer and key again gives a larger id, so the old row is replaced by
  // a new one. The layer list holds only that row.
  ASSERT_GT(second, first);
  ASSERT_GT(m_store.SetKeyAssignment(Key(1, 1, 4, 1, 1)), 0);  // other layer
  ASSERT_GT(m_store.SetKeyAssignment(Key(2, 0, 4, 2, 7)), 0);  // other profile
  std::vector<KeyAssignmentRecord> list;
  ASSERT_EQ(m_store.ListLayerAssignments(1, 0, list), 1);
  EXPECT_EQ(list[0].keyId, second);
  EXPECT_EQ(list[0].macroValue, 6);
  EXPECT_EQ(list[0].macroDesc, L"C");
  EXPECT_EQ(m_store.ListProfileAssignments(1, list), 2);

  // Key code 0 does nothing; both values 0 remove the key's row.
  EXPECT_EQ(m_store.SetKeyAssignment(Key(1, 0, 0, 2, 9)), 0);
  // Macro type 0 with value 0 removes the row, and the call returns 0 as it does for key code 0.
  // The row on layer 1 stays.
  EXPECT_EQ(m_store.SetKeyAssignment(Key(1, 0, 4, 0, 0)), 0);
  KeyAssignmentRecord read;
  EXPECT_FALSE(m_store.ReadKeyAssignment(1, 0, 4, read));
  EXPECT_TRUE(m_store.ReadKeyAssignment(1, 1, 4, read));
  EXPECT_EQ(read.macroType, 1);
  // A value of 0 with a nonzero macroValue2 still counts as an assignment and keeps a row.
  KeyAssignmentRecord modifierOnly = Key(1, 0, 5, 2, 0);
  modifierOnly.macroValue2 = 1;
  EXPECT_GT(m_store.SetKeyAssignment(modifierOnly), 0);

  ASSERT_TRUE(m_store.ClearProfileAssignments(1));
  EXPECT_EQ(m_store.ListProfileAssignments(1, list), 0);
  EXPECT_EQ(m_store.ListProfileAssignments(2, list), 1);
}

TEST_F(OpenStoreTest, MacroAssignmentsFollowRenameAndRemoval) {
  ASSERT_GT(m_store.SetKeyAssignment(Key(1, 0, 4, 3, 9, L"old")), 0);
  ASSERT_GT(m_store.SetKeyAssignment(Key(2, 1, 5, 3, 9, L"old")), 0);
  // Type 2 with value 9 is not counted as an assignment of macro 9, so the rename and removal
  // below leave it alone.
  ASSERT_GT(m_store.SetKeyAssignment(Key(1, 0, 6, 2, 9, L"key, not macro")), 0);
  std::vector<KeyAssignmentRecord> list;
  EXPECT_EQ(m_store.ListMacroAssignments(9, list), 2);
  ASSERT_TRUE(m_store.RenameMacroInAssignments(9, L"宏 新"));
  KeyAssignmentRecord read;
  ASSERT_TRUE(m_store.ReadKeyAssignment(2, 1, 5, read));
  EXPECT_EQ(read.macroDesc, L"宏 新");
  ASSERT_TRUE(m_store.ReadKeyAssignment(1, 0, 6, read));
  EXPECT_EQ(read.macroDesc, L"key, not macro");
  ASSERT_TRUE(m_store.RemoveMacroFromAssignments(9));
  EXPECT_EQ(m_store.ListMacroAssignments(9, list), 0);
  EXPECT_TRUE(m_store.ReadKeyAssignment(1, 0, 6, read));
}

TEST_F(OpenStoreTest, KeyParametersAreReadOnlyWhenTheyExist) {
  const int id = m_store.AddKeyParameter(L"Open editor", L"/usr/bin/editor ü", 8);
  ASSERT_GT(id, 0);
  std::wstring desc, param;
  int type = 0;
  ASSERT_TRUE(m_store.ReadKeyParameter(id, desc, param, type));
  EXPECT_EQ(desc, L"Open editor");
  EXPECT_EQ(param, L"/usr/bin/editor ü");
  EXPECT_EQ(type, 8);
  desc = L"keep";
  // An unknown id still returns true but leaves the outputs as they were.
  EXPECT_TRUE(m_store.ReadKeyParameter(id + 100, desc, param, type));
  EXPECT_EQ(desc, L"keep");
}

TEST_F(OpenStoreTest, MacrosAndTheirStepsInRecordIndexOrder) {
  MacroRecord macro;
  macro.name = L"宏 1";
  macro.playTimes = 3;
  macro.delayType = 3;
  macro.delayTime = 50;
  macro.linkCount = 0;
  const int id = m_store.AddMacro(macro);
  ASSERT_GT(id, 0);
  const int empty = m_store.AddEmptyMacro(L"empty");
  std::vector<MacroItemRecord> steps;
  // Steps are added out of order, 2, 0, 1, to show that listing sorts them by record index. Only
  // index 1 has type 1, so two steps are counted.
  for (int index : {2, 0, 1}) {
    MacroItemRecord step;
    step.macroId = id;
    step.type = index == 1 ? 1 : 2;
    step.recordIndex = index;
    step.value = 0x41 + index;
    step.delayTime = index * 10;
    step.desc = L"键" + std::to_wstring(index);
    steps.push_back(step);
  }
  ASSERT_TRUE(m_store.AddMacroSteps(steps));
  std::vector<MacroItemRecord> read(3);
  ASSERT_EQ(m_store.ListMacroSteps(id, read), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read[i].recordIndex, i);
    EXPECT_EQ(read[i].value, 0x41 + i);
    EXPECT_EQ(read[i].desc, L"键" + std::to_wstring(i));
    EXPECT_EQ(read[i].macroId, id);
  }
  EXPECT_EQ(m_store.CountNonType1Steps(id), 2);

  MacroRecord back;
  ASSERT_TRUE(m_store.ReadMacro(id, back));
  EXPECT_EQ(back.name, L"宏 1");
  EXPECT_EQ(back.playTimes, 3);
  EXPECT_EQ(back.delayType, 3);
  EXPECT_EQ(back.delayTime, 50);
  // A macro added empty gets defaults of 1 play, delay type 1 and no delay.
  ASSERT_TRUE(m_store.ReadMacro(empty, back));
  EXPECT_EQ(back.playTimes, 1);
  EXPECT_EQ(back.delayType, 1);
  EXPECT_EQ(back.delayTime, 0);

  back.macroId = id;
  back.playTimes = 7;
  back.delayType = 2;
  back.delayTime = 20;
  ASSERT_TRUE(m_store.UpdateMacroOptions(back));
  int times = 0;
  ASSERT_TRUE(m_store.ReadPlayTimes(id, times));
  EXPECT_EQ(times, 7);
  ASSERT_TRUE(m_store.RenameMacro(id, L"renamed"));

  ASSERT_TRUE(m_store.ReplaceMacroSteps(id, {steps[0]}));
  EXPECT_EQ(m_store.ListMacroSteps(id, read), 1);

  ASSERT_GT(m_store.SetKeyAssignment(Key(1, 0, 4, 3, id)), 0);
  ASSERT_TRUE(m_store.DeleteMacro(id));
  EXPECT_FALSE(m_store.ReadMacro(id, back));
  EXPECT_EQ(m_store.ListMacroSteps(id, read), 0);
  std::vector<MacroRecord> macros;
  ASSERT_EQ(m_store.ListMacros(macros), 1);
  EXPECT_EQ(macros[0].name, L"empty");
  KeyAssignmentRecord key;
  // Deleting a macro leaves the key rows that point at it.
  EXPECT_TRUE(m_store.ReadKeyAssignment(1, 0, 4, key));  // the macro model removes these
}

TEST_F(OpenStoreTest, LightModesKeyColoursAndMusicLayer) {
  LightModeRecord light;
  light.profile = 1;
  light.name = L"波浪";
  light.mode = 5;
  light.brightness = 3;
  light.colorValue = 0x00FF8040;
  light.configFunc = 0x100;
  ASSERT_GT(m_store.AddLightMode(light), 0);
  light.mode = 6;
  ASSERT_GT(m_store.AddLightMode(light), 0);
  EXPECT_EQ(m_store.CountLightModes(1), 2);
  light.brightness = 1;
  light.speed = 2;
  // A light mode is addressed by profile and mode number. The update changes brightness and speed
  // and keeps the name and colour.
  ASSERT_TRUE(m_store.UpdateLightMode(1, 5, light));
  LightModeRecord read;
  ASSERT_TRUE(m_store.ReadLightMode(1, 5, read));
  EXPECT_EQ(read.brightness, 1);
  EXPECT_EQ(read.speed, 2);
  EXPECT_EQ(read.name, L"波浪");
  EXPECT_EQ(read.colorValue, 0x00FF8040);
  ASSERT_TRUE(m_store.MakeLightModeCurrent(1, 6));
  EXPECT_EQ(m_store.CurrentLightMode(1), 6);
  std::vector<LightModeRecord> modes;
  EXPECT_EQ(m_store.ListLightModes(1, modes), 2);

  // Two of the three rows share the value 128 that ListKeyColours looks up by, and they are listed
  // in insertion order. The row with 3 survives ClearCustomKeyColours.
  EXPECT_EQ(m_store.AddKeyColours({{0, 1, 128, 4, 0xFFFFFF}, {0, 2, 128, 7, 0x0000FF}, {0, 1, 3, 9, 1}}), 3);
  std::vector<KeyLightRecord> colours;
  ASSERT_EQ(m_store.ListKeyColours(128, colours), 2);
  EXPECT_EQ(colours[1].keyCode, 7);
  EXPECT_EQ(colours[1].keyRgb, 0x0000FF);
  ASSERT_TRUE(m_store.ClearCustomKeyColours());
  EXPECT_EQ(m_store.ListKeyColours(128, colours), 0);
  EXPECT_EQ(m_store.ListKeyColours(3, colours), 1);

  EXPECT_EQ(m_store.CountMusicLayers(), 0);
  // The first music layer gets id 1. Its fore mode comes from the argument, and amplitude 300 and
  // back brightness 100 are defaults.
  const int layer = m_store.AddMusicLayer(L"music", 2);
  ASSERT_EQ(layer, 1);
  MusicLayerRecord music;
  ASSERT_TRUE(m_store.ReadMusicLayer(layer, music));
  EXPECT_EQ(music.foreMode, 2);
  EXPECT_EQ(music.foreAmplitude, 300);
  EXPECT_EQ(music.backBrightness, 100);
  music.foreAmplitude = 120;
  ASSERT_TRUE(m_store.UpdateMusicLayer(music));
  ASSERT_TRUE(m_store.ReadMusicLayer(layer, music));
  EXPECT_EQ(music.foreAmplitude, 120);
  // No layer is selected until SelectMusicLayer is called, and then the single layer becomes the
  // selected one.
  EXPECT_EQ(m_store.SelectedMusicLayer(), 0);
  ASSERT_TRUE(m_store.SelectMusicLayer());
  EXPECT_EQ(m_store.SelectedMusicLayer(), 1);
}

TEST_F(OpenStoreTest, FailedTransactionLeavesNothingBehind) {
  // Returning false from the callback rolls back everything done inside, including writes from
  // methods that would otherwise commit on their own.
  const bool committed = m_store.RunInTransaction([&] {
    EXPECT_GT(m_store.AddEmptyMacro(L"gone"), 0);
    EXPECT_GT(m_store.SetKeyAssignment(Key(1, 0, 4, 2, 5)), 0);  // joins the outer transaction
    return false;
  });
  EXPECT_FALSE(committed);
  std::vector<MacroRecord> macros;
  EXPECT_EQ(m_store.ListMacros(macros), 0);
  KeyAssignmentRecord read;
  EXPECT_FALSE(m_store.ReadKeyAssignment(1, 0, 4, read));
}

TEST_F(OpenStoreTest, ConcurrentWritersAreSerialised) {
  constexpr int kPerThread = 50;
  // Both threads share one store. The bases 0 and 1000 keep their macro names apart, and every
  // macro must end with exactly three steps, so no replacement is interleaved with another
  // thread's.
  auto writer = [&](int base) {
    for (int i = 0; i < kPerThread; ++i) {
      const int id = m_store.AddEmptyMacro(L"m" + std::to_wstring(base + i));
      std::vector<MacroItemRecord> steps(3);
      for (auto& s : steps) s.macroId = id;
      m_store.ReplaceMacroSteps(id, steps);
    }
  };
  std::thread a(writer, 0), b(writer, 1000);
  a.join();
  b.join();
  std::vector<MacroRecord> macros;
  ASSERT_EQ(m_store.ListMacros(macros), 2 * kPerThread);
  std::vector<MacroItemRecord> steps;
  for (const MacroRecord& m : macros) EXPECT_EQ(m_store.ListMacroSteps(m.macroId, steps), 3) << m.macroId;
}

// ---- a process that dies in the middle of a batch ----

constexpr int kBatchRows = 400;

// 400 steps for one macro, written with a single AddMacroSteps call, so they are kept whole or
// lost as a whole.
std::vector<MacroItemRecord> Batch(int macroId) {
  std::vector<MacroItemRecord> steps(kBatchRows);
  for (int i = 0; i < kBatchRows; ++i) {
    steps[i].macroId = macroId;
    steps[i].recordIndex = i;
    steps[i].desc = L"step";
  }
  return steps;
}

// Every macro's steps are all there or none are.
void ExpectWholeBatches(DataStore& store, int expectedMacrosAtLeast) {
  std::vector<MacroRecord> macros;
  store.ListMacros(macros);
  // At least this many macros must exist. Each one has either a full batch of steps or none, as a
  // macro can be committed before its steps.
  EXPECT_GE(static_cast<int>(macros.size()), expectedMacrosAtLeast);
  std::vector<MacroItemRecord> steps;
  for (const MacroRecord& m : macros) {
    const int count = store.ListMacroSteps(m.macroId, steps);
    EXPECT_TRUE(count == 0 || count == kBatchRows) << "macro " << m.macroId << " has " << count;
  }
}

TEST_F(DataStoreTest, ProcessExitingInsideATransactionLeavesTheOldStore) {
  ASSERT_TRUE(Open());
  const int kept = m_store.AddEmptyMacro(L"before");
  ASSERT_TRUE(m_store.AddMacroSteps(Batch(kept)));
  m_store.Close();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child writes through SQLiteDB directly: 200 step rows and a delete of every macro, all
    // in one uncommitted transaction.
    SQLiteDB db;
    if (!db.Open(StoreFile().string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX)) _exit(2);
    SQLiteAutoTransaction transaction(&db);
    SQLiteStatement s;
    for (int i = 0; i < kBatchRows / 2; ++i) {
      db.Prepare(s, "INSERT INTO t_macrorecord(macro_id, type, record_index) VALUES (1, 2, 999)");
      s.Step();
    }
    db.Prepare(s, "DELETE FROM t_macro_data");
    s.Step();
    // _exit skips the transaction object's destructor, so the transaction is neither committed nor
    // rolled back by the code.
    _exit(0);  // no commit, no destructors
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // The reopened store shows the kept macro and its 400 steps. The unfinished transaction is not
  // counted as damage, so nothing is set aside.
  ASSERT_TRUE(Open());
  EXPECT_TRUE(m_store.SetAsideFile().empty());
  std::vector<MacroItemRecord> steps;
  EXPECT_EQ(m_store.ListMacroSteps(kept, steps), kBatchRows);
  std::vector<MacroRecord> macros;
  EXPECT_EQ(m_store.ListMacros(macros), 1);
}

TEST_F(DataStoreTest, ProcessKilledWhileWritingBatchesLeavesEachBatchWholeOrAbsent) {
  ASSERT_TRUE(Open());
  m_store.Close();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    DataStore store;
    if (!store.OpenForDevice(m_dataFolder, kModel)) _exit(2);
    // The child writes batches until it is killed and signals once three batches are done (n ==
    // 2).
    for (int n = 0;; ++n) {
      const int id = store.AddEmptyMacro(L"batch");
      store.AddMacroSteps(Batch(id));
      if (n == 2) {
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(3);
      }
    }
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);  // three batches are committed; more are under way
  close(ready[0]);
  // The short wait lets the child start further batches, so the kill is likely to land in the
  // middle of a write.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  ASSERT_TRUE(Open());
  EXPECT_TRUE(m_store.SetAsideFile().empty());
  // The three signalled batches must be there, and any batch cut off by the kill must be absent
  // rather than partly written.
  ExpectWholeBatches(m_store, 3);
}

TEST(StoreText, Utf8ConversionStopsAtZeroAndAcceptsNull) {
  // Conversion stops at the first zero character, so the embedded L'\0' drops "cd".
  EXPECT_EQ(ToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(ToUtf8(L"配置"), "\xE9\x85\x8D\xE7\xBD\xAE");
  // A null pointer gives an empty string instead of failing.
  EXPECT_EQ(FromUtf8(nullptr), L"");
  EXPECT_EQ(FromUtf8(reinterpret_cast<const unsigned char*>("\xE5\xAE\x8F 1")), L"宏 1");
}

TEST(StorePath, ModelNameGoesIntoTheDbFolder) {
  // The model name, spaces included, becomes the file name in the db subfolder of the given data
  // folder.
  EXPECT_EQ(DataStore::StorePath(L"/home/u/.local/share/Keyloft Data", L"Orvik TR640"),
            L"/home/u/.local/share/Keyloft Data/db/Orvik TR640_store_v1.db");
}

}  // namespace
}  // namespace kl
