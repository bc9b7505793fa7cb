/*
 * Keeps one SQLite file per keyboard model, holding settings, profiles, key assignments, lighting,
 * music layers and macros, behind one process-wide instance whose methods mostly hold m_lock for
 * their whole run. OpenForDevice picks the file from the data folder and device name. An existing
 * file is quick-checked first: one that SQLite reports as not a database or as corrupt is renamed
 * aside with its logs and replaced by an empty store, while any other open failure leaves it in
 * place. Writes that touch several rows run under SQLiteAutoTransaction and commit only when End
 * is reached, so an early return rolls the whole change back. Reads bind their parameters, step
 * once or collect every row, and copy columns by position into record structs.
 * InsertKeyAssignment, InsertMacroStep and DeleteStepsOf take no lock, and run under the lock
 * their callers already hold.
 */
#include "app/store/DataStore.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "base/CString.h"
#include "base/Encoding.h"
#include "base/Path.h"

namespace kl {

namespace {

// Tables and indexes of the store. Names, types and column order are fixed: existing files must
// stay readable, and the "SELECT *" reads take columns by position. Every statement may run
// again on a complete file.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS t_configdata(config_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, "
    "key TEXT, value TEXT)",
    "CREATE TABLE IF NOT EXISTS t_profile_data(profile INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
    "status INTEGER, app TEXT, type INTEGER)",
    "CREATE INDEX IF NOT EXISTS profileindex ON t_profile_data(profile)",
    "CREATE TABLE IF NOT EXISTS t_key_macro_data(key_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, "
    "fn_layer INTEGER, key_code INTEGER, layout_value INTEGER, layout_desc TEXT, macro_type INTEGER, "
    "macro_value INTEGER, macro_value2 INTEGER, macro_value3 INTEGER, macro_desc TEXT)",
    "CREATE INDEX IF NOT EXISTS keyindex ON t_key_macro_data(key_id)",
    "CREATE TABLE IF NOT EXISTS t_key_otherdata(macro_value INTEGER PRIMARY KEY AUTOINCREMENT, macro_desc TEXT, "
    "param TEXT, type INTEGER)",
    "CREATE INDEX IF NOT EXISTS otheridindex ON t_key_otherdata(macro_value)",
    "CREATE TABLE IF NOT EXISTS t_macro_data(macro_id INTEGER PRIMARY KEY AUTOINCREMENT, play_times INTEGER, "
    "delay_type INTEGER, delay_time INTEGER, link_count INTEGER, name TEXT)",
    "CREATE INDEX IF NOT EXISTS macroidindex ON t_macro_data(macro_id)",
    "CREATE TABLE IF NOT EXISTS t_macrorecord(record_id INTEGER PRIMARY KEY AUTOINCREMENT, macro_id INTEGER, "
    "type INTEGER, record_index INTEGER, desc TEXT, value INTEGER, delay_time INTEGER)",
    "CREATE INDEX IF NOT EXISTS macrorecordindex ON t_macrorecord(record_id)",
    "CREATE TABLE IF NOT EXISTS t_light_data(light_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, "
    "name TEXT, mode INTEGER, brightness INTEGER, speed INTEGER, direction INTEGER, colorful INTEGER, "
    "colorindex INTEGER, color_value INTEGER, config_func INTEGER, reserved INTEGER, status INTEGER)",
    "CREATE INDEX IF NOT EXISTS lightindex ON t_light_data(light_id)",
    "CREATE TABLE IF NOT EXISTS t_key_light_data(keylight_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, "
    "light_id INTEGER, key_code INTEGER, key_rgb INTEGER)",
    "CREATE INDEX IF NOT EXISTS keylightindex ON t_key_light_data(keylight_id)",
    "CREATE TABLE IF NOT EXISTS t_musiclayer_data(layer_id INTEGER PRIMARY KEY AUTOINCREMENT, profile INTEGER, "
    "name TEXT, deviceindex INTEGER, foremode INTEGER, fore_amplitude INTEGER, backmode INTEGER, "
    "backb_right INTEGER, sel INTEGER)",
    "CREATE INDEX IF NOT EXISTS musiclayerindex ON t_musiclayer_data(layer_id)",
};

// The settings rows a new store gets, all under profile 1, in this order.
constexpr const wchar_t* kDefaultSettings[][2] = {
    {L"version", L"1.0.1"},       {L"keyboard_layout", L"1"}, {L"fn_layer", L"0"},
    {L"fn_switch", L"0"},         {L"lightmode", L"1"},       {L"sleep_light", L"1"},
    {L"sleeptime", L"1"},         {L"key_responsetime", L"1"}, {L"userlight", L"0"},
    {L"customlight_run", L"0"},   {L"gamemode", L"0"},        {L"disable_alttab", L"0"},
    {L"disable_altf4", L"0"},     {L"disable_win", L"0"},
};

// Settings rows, music layers and the music layer selection are all kept under this profile
// number, whichever profile is current.
constexpr int kSettingsProfile = 1;
// A macro_type value marking an assignment whose macro_value is a macro_id in t_macro_data; the
// macro lookups, renames and removals on t_key_macro_data below match on it.
constexpr int kMacroAssignment = 3;

// A write counts as done for every result but an error.
bool Succeeded(int result) { return result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE; }

// Text columns come back as UTF-8 and are widened here; a null pointer from ColumnText becomes an
// empty string through FromUtf8.
std::wstring ColumnString(const SQLiteStatement& statement, int index) {
  return FromUtf8(statement.ColumnText(index));
}

// Each Read* helper copies one row of a SELECT * in the table's column order, so it has to change
// together with kSchema; for example, t_profile_data's columns 0..4 are profile, name, status, app
// and type.
void ReadProfile(const SQLiteStatement& s, ProfileRecord& r) {
  r.profile = s.ColumnInt(0);
  r.name = ColumnString(s, 1);
  r.status = s.ColumnInt(2);
  r.app = ColumnString(s, 3);
  r.type = s.ColumnInt(4);
}

// Reads columns 0..7 only. The ninth column, sel, is not copied into the record;
// SelectedMusicLayer reads it on its own.
void ReadMusicLayer(const SQLiteStatement& s, MusicLayerRecord& r) {
  r.layerId = s.ColumnInt(0);
  r.profile = s.ColumnInt(1);
  r.name = ColumnString(s, 2);
  r.deviceIndex = s.ColumnInt(3);
  r.foreMode = s.ColumnInt(4);
  r.foreAmplitude = s.ColumnInt(5);
  r.backMode = s.ColumnInt(6);
  r.backBrightness = s.ColumnInt(7);
}

void ReadAssignment(const SQLiteStatement& s, KeyAssignmentRecord& r) {
  r.keyId = s.ColumnInt(0);
  r.profile = s.ColumnInt(1);
  r.fnLayer = s.ColumnInt(2);
  r.keyCode = s.ColumnInt(3);
  r.layoutValue = s.ColumnInt(4);
  r.layoutDesc = ColumnString(s, 5);
  r.macroType = s.ColumnInt(6);
  r.macroValue = s.ColumnInt(7);
  r.macroValue2 = s.ColumnInt(8);
  r.macroValue3 = s.ColumnInt(9);
  r.macroDesc = ColumnString(s, 10);
}

void ReadLightMode(const SQLiteStatement& s, LightModeRecord& r) {
  r.lightId = s.ColumnInt(0);
  r.profile = s.ColumnInt(1);
  r.name = ColumnString(s, 2);
  r.mode = s.ColumnInt(3);
  r.brightness = s.ColumnInt(4);
  r.speed = s.ColumnInt(5);
  r.direction = s.ColumnInt(6);
  r.colorful = s.ColumnInt(7);
  r.colorIndex = s.ColumnInt(8);
  r.colorValue = s.ColumnInt(9);
  r.configFunc = s.ColumnInt(10);
  r.reserved = s.ColumnInt(11);
  r.status = s.ColumnInt(12);
}

void ReadKeyLight(const SQLiteStatement& s, KeyLightRecord& r) {
  r.keyLightId = s.ColumnInt(0);
  r.profile = s.ColumnInt(1);
  r.lightId = s.ColumnInt(2);
  r.keyCode = s.ColumnInt(3);
  r.keyRgb = s.ColumnInt(4);
}

void ReadMacro(const SQLiteStatement& s, MacroRecord& r) {
  r.macroId = s.ColumnInt(0);
  r.playTimes = s.ColumnInt(1);
  r.delayType = s.ColumnInt(2);
  r.delayTime = s.ColumnInt(3);
  r.linkCount = s.ColumnInt(4);
  r.name = ColumnString(s, 5);
}

void ReadMacroItem(const SQLiteStatement& s, MacroItemRecord& r) {
  r.recordId = s.ColumnInt(0);
  r.macroId = s.ColumnInt(1);
  r.type = s.ColumnInt(2);
  r.recordIndex = s.ColumnInt(3);
  r.desc = ColumnString(s, 4);
  r.value = s.ColumnInt(5);
  r.delayTime = s.ColumnInt(6);
}

// Steps a prepared query and appends one record per row.
template <typename Record, typename Reader>
int CollectRows(SQLiteStatement& statement, std::vector<Record>& list, Reader read) {
  // Appends without clearing, so the returned count is the list's whole size; the List* callers
  // clear first, which makes it the number of rows found. Any step result other than SQLITE_ROW
  // ends the loop and keeps the rows read so far.
  while (statement.Step() == SQLITE_ROW) {
    Record record;
    read(statement, record);
    list.push_back(std::move(record));
  }
  return static_cast<int>(list.size());
}

// Runs a single-integer query such as a count; `fallback` when no row comes back.
int QueryInt(SQLiteStatement& statement, int fallback = 0) {
  // Only the first row is looked at. For example, CurrentProfile with no row at status 1 gets the
  // fallback 0.
  return statement.Step() == SQLITE_ROW ? statement.ColumnInt(0) : fallback;
}

// For example, "x.db" with "-wal" gives "x.db-wal", the name SQLite gives the log beside that
// database.
std::wstring SideFile(const std::wstring& path, const wchar_t* suffix) { return path + suffix; }

// The three files SQLite may keep beside a database: the write-ahead log, its shared-memory index
// and the rollback journal.
constexpr const wchar_t* kSideSuffixes[] = {L"-wal", L"-shm", L"-journal"};

// The second name a side file carries while the store is checked.
std::wstring KeptSideFile(const std::wstring& path, const wchar_t* suffix) { return path + suffix + L".kept"; }

// SQLite deletes the -wal and -shm it finds beside a file it cannot read as a database, and a
// log may hold the user's last changes. Before the first open each side file gets a second name
// (a hard link, a copy where the file system has no links) that survives the deletion.
void KeepSideFiles(const std::wstring& path) {
  namespace fs = std::filesystem;
  // One error_code is reused for every call and none of them is reported, so a side file that
  // cannot be kept is simply not kept.
  std::error_code error;
  for (const wchar_t* suffix : kSideSuffixes) {
    const std::string side = NativePath(SideFile(path, suffix));
    const std::string kept = NativePath(KeptSideFile(path, suffix));
    fs::remove(kept, error);  // left by a run that ended in the middle of a check
    if (!fs::exists(side, error)) continue;
    // A hard link shares the content without copying it, so when SQLite deletes the -wal the data
    // is still there under the .kept name.
    fs::create_hard_link(side, kept, error);
    // error still holds the result of create_hard_link at this point, so a copy is made only when
    // linking failed.
    if (error) fs::copy_file(side, kept, error);
  }
}

// Any .kept names still here are removed. SetAside has already moved those of a file it renamed,
// so the rest belong to a file that either opened or stayed where it was.
void DropKeptSideFiles(const std::wstring& path) {
  std::error_code error;
  for (const wchar_t* suffix : kSideSuffixes) std::filesystem::remove(NativePath(KeptSideFile(path, suffix)), error);
}

}  // namespace

// Cuts the text at its first NUL, so a wide buffer padded with zeros stores only its text:
// L"ab\0cd" gives "ab".
std::string ToUtf8(std::wstring_view text) {
  const size_t end = text.find(L'\0');
  return WideToUtf8(end == std::wstring_view::npos ? text : text.substr(0, end));
}

// A null pointer gives an empty string.
std::wstring FromUtf8(const unsigned char* text) {
  if (!text) return {};
  return Utf8ToWide(reinterpret_cast<const char*>(text));
}

// One store for the whole process, built on the first call; the language makes the initialisation
// of a function-local static thread-safe.
DataStore& DataStore::Instance() {
  static DataStore store;
  return store;
}

DataStore::~DataStore() { Close(); }

// Each device name gets its own file in the db subfolder. For example, device "K1" under folder F
// gives F joined with db\K1_store_v1.db. The name is put in as it is, so it must be valid inside a
// file name.
std::wstring DataStore::StorePath(const std::wstring& dataFolder, const std::wstring& deviceName) {
  CString name;
  name.Format(L"db\\%s_store_v1.db", deviceName.c_str());
  return JoinPath(dataFolder, name.Str());
}

bool DataStore::OpenForDevice(const std::wstring& dataFolder, const std::wstring& deviceName) {
  Guard guard(m_lock);
  const std::wstring path = StorePath(dataFolder, deviceName);
  // Cleared on every call, so SetAsideFile reports only a file that was set aside by this open.
  m_setAside.clear();
  // Asking again for the file that is already open reuses the handle and skips the check; asking
  // for another device's file closes the current one first.
  if (m_db.IsOpen() && path == m_path) {
    m_isOpen = true;
    return true;
  }
  Close();
  m_path = path;
  std::error_code error;
  bool ok;
  // A missing file is created at once with the schema; an existing one goes through the check in
  // OpenExisting.
  if (std::filesystem::exists(NativePath(m_path), error)) {
    ok = OpenExisting();
  } else {
    ok = m_db.Open(NativePath(m_path), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX) &&
         CreateSchema();
  }
  // An open that got only part of the way, such as a file created but the schema refused, leaves
  // no handle behind, and m_isOpen follows the result.
  if (!ok) m_db.Close();
  m_isOpen = ok;
  return ok;
}

// An existing file is checked before it is trusted: one that is not a database or that SQLite
// finds damaged is kept under another name and replaced by a fresh store. A file that merely
// cannot be opened now (busy, no permission) is left alone and the open fails.
bool DataStore::OpenExisting() {
  const std::string native = NativePath(m_path);
  // This has to come before the first open, because that open is where SQLite may delete the logs
  // of a file it cannot read.
  KeepSideFiles(m_path);
  int result = SQLITE_OK;
  // A failed open gives its own code. A successful open is followed by a quick check, so a file
  // that opens but has damaged pages is caught as well.
  if (!m_db.Open(native, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX)) result = m_db.OpenResult();
  else result = m_db.QuickCheck();
  // A handle is kept only for a file that passed.
  if (result != SQLITE_OK) m_db.Close();
  // Only these two codes mean the file itself is bad. Codes such as SQLITE_BUSY or SQLITE_CANTOPEN
  // leave the file where it is, and the open fails below.
  const bool damaged = result == SQLITE_NOTADB || result == SQLITE_CORRUPT;
  const bool setAside = damaged && SetAside();
  // Runs after SetAside, so the logs of a damaged file have already been moved under its new name;
  // for any other file the second names are no longer needed.
  DropKeptSideFiles(m_path);
  // A good file still runs the schema, which adds any table or index it lacks and leaves the rest
  // as they are.
  if (result == SQLITE_OK) return CreateSchema();
  if (!setAside) return false;
  // The damaged file is no longer at m_path, so this creates an empty store there; SetAsideFile
  // then tells the caller where the old file went.
  return m_db.Open(native, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX) && CreateSchema();
}

bool DataStore::SetAside() {
  namespace fs = std::filesystem;
  std::error_code error;
  // Takes the first free suffix from 1 to 999. For example, with x.db.damaged-1 already present
  // the file becomes x.db.damaged-2. When every suffix is taken it returns false and the damaged
  // file stays in place.
  for (int n = 1; n < 1000; ++n) {
    const std::wstring target = m_path + CString().Format(L".damaged-%d", n).Str();
    if (fs::exists(NativePath(target), error)) continue;
    fs::rename(NativePath(m_path), NativePath(target), error);
    // When the rename fails the file stays at m_path, and OpenExisting returns false instead of
    // building a new store there.
    if (error) return false;
    // A log left beside a damaged file belongs to it: keep it with it, out of the new store's way
    // (under the second name it was given when SQLite has deleted it).
    for (const wchar_t* suffix : kSideSuffixes) {
      const std::string side = NativePath(SideFile(m_path, suffix));
      const std::string kept = NativePath(KeptSideFile(m_path, suffix));
      const std::string moved = NativePath(SideFile(target, suffix));
      // The kept copy is moved first, because after SQLite deleted the log the .kept name is the
      // only one left.
      if (fs::exists(kept, error)) fs::rename(kept, moved, error);
      // A log that SQLite left in place is moved to the same new name.
      if (fs::exists(side, error)) fs::rename(side, moved, error);
    }
    m_setAside = target;
    return true;
  }
  return false;
}

bool DataStore::CreateSchema() {
  // Every table and index is made in one transaction, so a refused statement leaves no partial
  // schema behind.
  SQLiteAutoTransaction transaction(&m_db);
  int result = 0;
  // The codes are ORed together, so the result stays SQLITE_OK (zero) only when every statement
  // returned zero; only then is the transaction committed.
  for (const char* statement : kSchema) result |= m_db.Exec(statement);
  return result == SQLITE_OK && transaction.End();
}

std::wstring DataStore::SetAsideFile() const {
  Guard guard(m_lock);
  return m_setAside;
}

void DataStore::Close() {
  Guard guard(m_lock);
  m_db.Close();
  m_isOpen = false;
}

bool DataStore::IsOpen() const {
  Guard guard(m_lock);
  return m_isOpen;
}

bool DataStore::DeleteStoreFile(const std::wstring& dataFolder, const std::wstring& deviceName) {
  Guard guard(m_lock);
  // Closes whatever file is open, even one that belongs to another device, so that the files can
  // be removed.
  Close();
  const std::wstring path = StorePath(dataFolder, deviceName);
  std::error_code error;
  bool gone = true;
  std::filesystem::remove(NativePath(path), error);
  // gone stays true only when the database and all three side files are absent after the removals;
  // a file that never existed counts as gone.
  gone = gone && !std::filesystem::exists(NativePath(path), error);
  for (const wchar_t* suffix : kSideSuffixes) {
    std::filesystem::remove(NativePath(SideFile(path, suffix)), error);
    gone = gone && !std::filesystem::exists(NativePath(SideFile(path, suffix)), error);
  }
  return gone;
}

// Lets several calls share one transaction under a single hold of the lock. When work returns
// false, End is not reached and its writes are rolled back. A closed store returns false without
// calling work.
bool DataStore::RunInTransaction(const std::function<bool()>& work) {
  Guard guard(m_lock);
  if (!m_db.IsOpen()) return false;
  SQLiteAutoTransaction transaction(&m_db);
  return work() && transaction.End();
}

// ---- t_configdata ----

bool DataStore::WriteSetting(std::wstring_view key, std::wstring_view value) {
  Guard guard(m_lock);
  SQLiteStatement s;
  // Only keys that already have a row can be written. For any other key the update changes no row
  // and still counts as succeeded.
  m_db.Prepare(s, "UPDATE t_configdata SET value = ? WHERE profile = ? and key = ?");
  s.BindText(1, ToUtf8(value));
  s.BindInt(2, kSettingsProfile);
  s.BindText(3, ToUtf8(key));
  return Succeeded(s.Step());
}

bool DataStore::ReadSetting(std::wstring_view key, std::wstring& value) {
  Guard guard(m_lock);
  // value is cleared first, so it is empty whenever the call returns false.
  value.clear();
  SQLiteStatement s;
  m_db.Prepare(s, "SELECT value FROM t_configdata WHERE profile = ? and key = ?");
  s.BindInt(1, kSettingsProfile);
  s.BindText(2, ToUtf8(key));
  if (s.Step() != SQLITE_ROW) return false;
  value = ColumnString(s, 0);
  return true;
}

bool DataStore::InsertDefaultSettings() {
  // All rows go in one transaction, so one refused insert leaves none of them. The statement is
  // prepared again for each row before the new values are bound.
  return RunInTransaction([this] {
    SQLiteStatement s;
    for (const auto& row : kDefaultSettings) {
      m_db.Prepare(s, "INSERT INTO t_configdata(profile, key, value) VALUES (?, ?, ?);");
      s.BindInt(1, kSettingsProfile);
      s.BindText(2, ToUtf8(row[0]));
      s.BindText(3, ToUtf8(row[1]));
      if (!Succeeded(s.Step())) return false;
    }
    return true;
  });
}

// ---- t_profile_data ----

int DataStore::AddProfile(const ProfileRecord& record) {
  Guard guard(m_lock);
  SQLiteStatement s;
  // A new profile is never current: status and type are written as 0 whatever the record holds.
  // Returns the new profile number, or 0 when the insert fails.
  m_db.Prepare(s, "INSERT INTO t_profile_data(name, status, app, type) VALUES (?, ?, ?, ?);");
  s.BindText(1, ToUtf8(record.name));
  s.BindInt(2, 0);
  s.BindText(3, ToUtf8(record.app));
  s.BindInt(4, 0);
  return Succeeded(s.Step()) ? static_cast<int>(m_db.LastInsertRowId()) : 0;
}

bool DataStore::DeleteProfile(int profile) {
  Guard guard(m_lock);
  SQLiteStatement s;
  // Removes only the profile row; its key assignments and light rows stay in their own tables.
  m_db.Prepare(s, "DELETE FROM t_profile_data WHERE profile = ?");
  s.BindInt(1, profile);
  return Succeeded(s.Step());
}

bool DataStore::RenameProfile(int profile, std::wstring_view name) {
  Guard guard(m_lock);
  SQLiteStatement s;
  m_db.Prepare(s, "UPDATE t_profile_data SET name = ? WHERE profile = ?");
  s.BindText(1, ToUtf8(name));
  s.BindInt(2, profile);
  return Succeeded(s.Step());
}

bool DataStore::ReadProfileName(int profile, std::wstring& name) {
  Guard guard(m_lock);
  name.clear();
  SQLiteStatement s;
  m_db.Prepare(s, "SELECT name FROM t_profile_data WHERE profile = ?");
  s.BindInt(1, profile);
  if (s.Step() != SQLITE_ROW) return false;
  name = ColumnString(s, 0);
  return true;
}

int DataStore::ListProfiles(std::vector<ProfileRecord>& list) {
  Guard guard(m_lock);
  list.clear();
  SQLiteStatement s;
  // Rows come in the order SQLite returns them, since there is no ORDER BY.
  m_db.Prepare(s, "SELECT * FROM t_profile_data");
  return CollectRows(s, list, kl::ReadProfile);
}

bool DataStore::MakeProfileCurrent(int profile) {
  Guard guard(m_lock);
  SQLiteAutoTransaction transaction(&m_db);
  SQLiteStatement s;
  // Clears the mark on every profile and then sets it on one, so after a commit at most one
  // profile is current. If the profile has no row, the second update changes nothing and still
  // succeeds, which leaves no profile current, and CurrentProfile then returns 0.
  m_db.Prepare(s, "UPDATE t_profile_data SET status = ?");
  s.BindInt(1, 0);
  // A refused first step must end it all: otherwise the second one, given the lock a moment
  // later, would commit a second current row beside the old one.
  if (!Succeeded(s.Step())) return false;
  m_db.Prepare(s, "UPDATE t_profile_data SET status = ? WHERE profile = ?");
  s.BindInt(1, 1);
  s.BindInt(2, profile);
  return Succeeded(s.Step()) && transaction.End();
}

int DataStore::CurrentProfile() {
  Guard guard(m_lock);
  SQLiteStatement s;
  m_db.Prepare(s, "SELECT profile FROM t_profile_data WHERE status = ?");
  s.BindInt(1, 1);
  return QueryInt(s);
}

// ---- t_musiclayer_data ----

int DataStore::CountMusicLayers() {
  Guard guard(m_lock);
  SQLiteStatement s;
  // Counts the layers under the settings profile, not under the current profile.
  m_db.Prepare(s, "select count(*) FROM t_musiclayer_data WHERE profile = ?");
  s.BindInt(1, kSettingsProfile);
  return QueryInt(s);
}

int DataStore::AddMusicLayer(std::wstring_view name, int foreMode) {
  Guard guard(m_lock);
  SQLiteStatement s;
  // Every new layer starts from fixed values: device index 0, amplitude 300, back mode 0, back
  // brightness 100, and not selected. Returns the new layer_id, or 0 on failure.
  m_db.Prepare(s,
               "INSERT INTO t_musiclayer_data(profile, name, deviceindex, foremode, fore_amplitude, backmode, "
               "backb_right, sel) VALUES (?, ?, ?, ?, ?, ?, ?, ?);");
  s.BindInt(1, kSettingsProfile);
  s.BindText(2, ToUtf8(name));
  s.BindInt(3, 0);
  s.BindInt(4, foreMode);
  s.BindInt(5, 300);
  s.BindInt(6, 0);
  s.BindInt(7, 100);
  s.BindInt(8, 0);
  return Succeeded(s.Step()) ? static_cast<int>(m_db.LastInsertRowId()) : 0;
}

bool DataStore::ReadMusicLayer(int layerId, MusicLayerRecord& record) {
  Guard guard(m_lock);
  SQLiteStatement s;
  m_db.Prepare(s, "SELECT * FROM t_musiclayer_data WHERE layer_id = ?");
  s.BindInt(1, layerId);
  if (s.Step() != SQLITE_ROW) return false;
  kl::ReadMusicLayer(s, record);
  return true;
}

bool DataStore::UpdateMusicLayer(const MusicLayerRecord& record) {
  Guard guard(m_lock);
  SQLiteStatement s;
  m_db.Prepare(s,
               "UPDATE t_musiclayer_data SET deviceindex= ?, foremode= ?, fore_amplitude = ?, backmode= ?, "
               "backb_right= ? WHERE layer_id = ?");
  s.BindInt(1, record.deviceIndex);
  s.BindInt(2, record.foreMode);
  s.BindInt(3, record.foreAmplitude);
  s.BindInt(4, record.backMode);
  s.BindInt(5, record.backBrightness);
  s.BindInt(6, 1);  // the music settings always live in layer 1
  return Succeeded(s.Step());
}

bool DataStore::SelectMusicLayer() {
  Guard guard(m_lock);
  SQLiteAutoTransaction transaction(&m_db);
  SQLiteStatement s;
  // Unmarks every layer of the settings profile and then marks layer 1, in one transaction; like
  // UpdateMusicLayer, it always targets layer 1.
  m_db.Prepare(s, "UPDATE t_musiclayer_data SET sel = ? WHERE profile = ?");
  s.BindInt(1, 0);
  s.BindInt(2, kSettingsProfile);
  if (!Succeeded(s.Step())) return false;  // as in MakeProfileCurrent
  m_db.Prepare(s, "UPDATE t_musiclayer_data SET sel = ? WHERE profile = ? AND layer_id = ?");
  s.BindInt(1, 1);
  s.BindInt(2, kSettingsProfile);
  s.BindInt(3, 1);
  return Succeeded(s.Step()) && transaction.End();
}

int DataStore::SelectedMusicLayer() {
  Guard guard(m_lock);
  SQLiteStatement s;
  // Returns 0 when no layer is marked.
  m_db.Prepare(s, "SELECT layer_id FROM t_musiclayer_data WHERE profile = ? AND sel = ?");
  s.BindInt(1, kSettingsProfile);
  s.BindInt(2, 1);
  return QueryInt(s);
}

// ---- t_key_macro_data ----

int DataStore::InsertKeyAssignment(const KeyAssignmentRecord& r) {
  // Takes no lock and opens no transaction, because SetKeyAssignment calls it while holding both.
  // Returns the new key_id, or 0.
  SQLiteStatement s;
  m_db.Prepare(s,
               "INSERT INTO t_key_macro_data(profile, fn_layer, key_code, layout_value, layout_desc, macro_type, "
               "macro_value, macro_value2, macro_value3, macro_desc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  s.BindInt(1, r.profile);
  s.BindInt(2, r.fnLayer);
  s.BindInt(3, r.keyCode);
  s.BindInt(4, r.layoutValue);
  s.BindText(5, ToUtf8(r.layoutDesc));
  s.BindInt(6, r.macroType);
  s.BindInt(7, r.macroValue);
  s.BindInt(8, r.macroValue2);
  s.BindInt(9, r.macroValue3);
  s.BindText(10, ToUtf8(r.macroDesc));
  return Succeeded(s.Step()) ? static_cast<int>(m_db.LastInsertRowId()) : 0;
}

int DataStore::SetKeyAssignment(const KeyAssignmentRecord& record) {
  // Key code 0 is refused before the lock is taken.
  if (record.keyCode == 0) return 0;
  Guard guard(m_lock);
  SQLiteAutoTransaction transaction(&m_db);
  SQLiteStatement s;
  // Whatever is already on this profile, layer and key is deleted first, so after a commit this
  // key has at most one row on this layer.
  m_db.Prepare(s, "DELETE FROM t_key_macro_data WHERE profile = ? and fn_layer = ? and key_code = ?");
  s.BindInt(1, record.profile);
  s.BindInt(2, record.fnLayer);
  s.BindInt(3, record.keyCode);
  if (!Succeeded(s.Step())) return 0;
  int id = 0;
  // When macroValue and macroValue2 are both 0, nothing is inserted: the call only clears the key,
  // commits and returns 0, the same value that a failure returns.
  if (record.macroValue != 0 || record.macroValue2 != 0) {
    id = InsertKeyAssignment(record);
    if (id == 0) return 0;  // rolled back: the old assignment stays
  }
  return transaction.End() ? id : 0;
}

bool DataStore::ReadKeyAssignment(int profile, int layer, int keyCode, KeyAssignmentRecord& record) {
  Guard guard(m_lock);
  SQLiteStatement s;
  m_db.Prepare(s, "SELECT * FROM t_key_macro_data WHERE profile = ? and fn_layer = ? and key_code = ?");
  s.BindInt(1, profile);
  s.BindInt(2, layer);
  s.BindInt(3, keyCode);
  if (s.Step() != SQLITE_ROW) return false;
  ReadAssignment(s, record);
  return true;
}

int DataStore::ListLayerAssignments(int profile, int layer, std::vector<KeyAssignmentRecord>& list) {
  Guard guard(m_lock);
  list.clear();
  SQLiteStatement s;
  m_db.Prepare(s, "SELECT * FROM t_key_macro_data WHERE profile = ? and fn_layer = ?");
  s.BindInt(1, profile);
  s.BindInt(2, layer);
  return CollectRows(s, list, ReadAssignment);
}

int DataStore::ListProfileAssignments(int profile, std::vector<KeyAssignmentRecord>& list) {
  Guard guard(m_lock);
  list.clear();
  SQLiteStatement s;
  m_db.Prepare(s, "SELECT * FROM t_key_macro_data WHERE profile = ?");
  s.BindInt(1, profile);
  return CollectRows(s, list, ReadAssignment);
}

int DataStore::ListMacroAssignments(int macroId, std::vector<KeyAssignmentRecord>& list) {
  Guard guard(m_lock);
  list.clear();
  SQLiteStatement s;
  // Finds every key, in any profile and any layer, that plays this macro.
  m_db.Prepare(s, "SELECT * FROM t_key_macro_data WHERE macro_type = ? AND macro_value = ?");
  s.BindInt(1, kMacroAssignment);
  s.BindInt(2, macroId);
  return CollectRows(s, list, ReadAssignment);
}

bool DataStore::RenameMacroInAssignments(int macroId, std::wstring_view desc) {
  Guard guard(m_lock);
  SQLiteStatement s;
  // Keeps the macro name shown on its keys in step with RenameMacro, which changes only
  // t_macro_data.
  m_db.Prepare(s, "UPDATE t_key_macro_data SET macro_desc = ? WHERE macro_type = ? AND macro_value = ?");
  s.BindText(1, ToUtf8(desc));
  s.BindInt(2, kMacroAssignment);
  s.BindInt(3, macroId);
  return Succeeded(s.Step());
}

bool DataStore::RemoveMacroFromAssignments(int macroId) {
  Guard guard(m_lock);
  SQLiteStatement s;
  // Frees every key bound to the macro; DeleteMacro does not do this itself.
  m_db.Prepare(s, "DELETE FROM t_key_macro_data WHERE macro_type = ? AND macro_value = ?");
  s.BindInt(1, kMacroAssignment);
  s.BindInt(2, macroId);
  return Succeeded(s.Step());
}

bool DataStore::ClearProfileAssignments(int profile) {
  Guard guard(m_lock);
  SQLiteStatement s;
  // Clears every layer of the profile at once.
  m_db.Prepare(s, "DELETE FROM t_key_macro_data WHERE profile = ?");
  s.BindInt(1, profile);
  return Succeeded(s.Step());
}

// ---- t_key_otherdata ----

int DataStore::AddKeyParameter(std::wstring_view desc, std::wstring_view param, int type) {
  Guard guard(m_lock);
  SQLiteStatement s;
  // Returns the new row's macro_value, which is the table's key, or 0.
  m_db.Prepare(s, "INSERT INTO t_key_otherdata(macro_desc, param, type) VALUES (?, ?, ?);");
  s.BindText(1, ToUtf8(desc));
  s.BindText(2, ToUtf8(param));
  s.BindInt(3, type);
  return Succeeded(s.Step()) ? static_cast<int>(m_db.LastInsertRowId()) : 0;
}

bool DataStore::ReadKeyParameter(int id, std::wstring& desc, std::wstring& param, int& type) {
  Guard guard(m_lock);
  SQLiteStatement s;
  m_db.Prepare(s, "SELECT macro_desc, param, type FROM t_key_otherdata WHERE macro_value = ?");
  s.BindInt(1, id);
  // The outputs are written only when a row is found; otherwise they keep the values the caller
  // passed in.
  if (s.Step() == SQLITE_ROW) {
    desc = ColumnString(s, 0);
    param = ColumnString(s, 1);
    type = s.ColumnInt(2);
  }
  return true;
}

// ---- t_light_data ----

int DataStore::CountLightModes(int profile) {
  Guard guard(m_lock);
  SQLiteStatement s;
  m_db.Prepare(s, "select count(*) FROM t_light_data WHERE profile = ?");
  s.BindInt(1, profile);
  return QueryInt(s);
}

int DataStore::AddLightMode(const LightModeRecord& r) {
  Guard guard(m_lock);
  SQLiteStatement s;
  m_db.Prepare(s,
               "INSERT INTO t_light_data(profile, name, mode, brightness, speed, direction, colorful, colorindex, "
               "color_value, config_func, reserved, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  s.BindInt(1, r.profile);
  s.BindText(2, ToUtf8(r.name));
  s.BindInt(3, r.mode);
  s.BindInt(4, r.brightness);
  s.BindInt(5, r.speed);
  s.BindInt(6, r.direction);
  s.BindInt(7, r.colorful);
  s.BindInt(8, r.colorIndex);
  s.BindInt(9, r.colorValue);
  s.BindInt(10, r.configFunc);
  s.BindInt(11, r.reserved);
  s.BindInt(12, r.status);
  return Succeeded(s.Step()) ? static_cast<int>(m_db.LastInsertRowId()) : 0;
}

bool DataStore::UpdateLightMode(int profile, int mode, const LightModeRecord& r) {
  Guard guard(m_lock);
  SQLiteStatement s;
  // Matches on profile and mode rather than light_id; name and status are left unchanged.
  m_db.Prepare(s,
               "UPDATE t_light_data SET brightness = ?, speed = ?, direction = ?, colorful = ?, colorindex = ?, "
               "color_value = ?, config_func = ?, reserved = ? WHERE profile = ? and mode = ?");
  s.BindInt(1, r.brightness);
  s.BindInt(2, r.speed);
  s.BindInt(3, r.direction);
  s.BindInt(4, r.colorful);
  s.BindInt(5, r.colorIndex);
  s.BindInt(6, r.colorValue);
  s.BindInt(7, r.configFunc);
  s.BindInt(8, r.reserved);
  s.BindInt(9, profile);
  s.BindInt(10, mode);
  return Succeeded(s.Step());
}

bool DataStore::MakeLightModeCurrent(int profile, int mode) {
  Guard guard(m_lock);
  SQLiteAutoTransaction transaction(&m_db);
  SQLiteStatement s;
  // Clears status on the light modes of every profile, not only this one, so after a commit only
  // rows matching this profile and mode are current.
  m_db.Prepare(s, "UPDATE t_light_data SET status = ?");
  s.BindInt(1, 0);
  if (!Succeeded(s.Step())) return false;  // as in MakeProfileCurrent
  m_db.Prepare(s, "UPDATE t_light_data SET status = ? WHERE profile = ? and mode = ?");
  s.BindInt(1, 1);
  s.BindInt(2, profile);
  s.BindInt(3, mode);
  return Succeeded(s.Step()) && transaction.End();
}

int DataStore::CurrentLightMode(int profile) {
  Guard guard(m_lock);
  SQLiteStatement s;
  // Returns the mode number, not the light_id, and 0 when no mode is current.
  m_db.Prepare(s, "SELECT mode FROM t_light_data WHERE profile = ? and status = ?");
  s.BindInt(1, profile);
  s.BindInt(2, 1);
  return QueryInt(s);
}

bool DataStore::ReadLightMode(int profile, int mode, LightModeRecord& record) {
  Guard guard(m_lock);
  SQLiteStatement s;
  m_db.Prepare(s, "SELECT * FROM t_light_data WHERE profile = ? AND mode = ?");
  s.BindInt(1, profile);
  s.BindInt(2, mode);
  if (s.Step() != SQLITE_ROW) return false;
  kl::ReadLightMode(s, record);
  return true;
}

int DataStore::ListLightModes(int profile, std::vector<LightModeRecord>& list) {
  Guard guard(m_lock);
  list.clear();
  SQLiteStatement s;
  m_db.Prepare(s, "SELECT * FROM t_light_data WHERE profile = ?");
  s.BindInt(1, profile);
  return CollectRows(s, list, kl::ReadLightMode);
}

// ---- t_key_light_data ----

int DataStore::AddKeyColours(const std::vector<KeyLightRecord>& list) {
  Guard guard(m_lock);
  // All rows go in one transaction. The result is the number of rows stored, or 0 when any insert
  // fails. An empty list commits nothing and also returns 0.
  SQLiteAutoTransaction transaction(&m_db);
  SQLiteStatement s;
  for (const KeyLightRecord& r : list) {
    m_db.Prepare(s, "INSERT INTO t_key_light_data(profile, light_id, key_code, key_rgb) VALUES (?, ?, ?, ?);");
    s.BindInt(1, r.profile);
    s.BindInt(2, r.lightId);
    s.BindInt(3, r.keyCode);
    s.BindInt(4, r.keyRgb);
    if (!Succeeded(s.Step())) return 0;  // rolled back: none of the list is stored
  }
  return transaction.End() ? static_cast<int>(list.size()) : 0;
}

bool DataStore::ClearCustomKeyColours() {
  Guard guard(m_lock);
  SQLiteStatement s;
  // Removes the custom light's key colours in every profile, because only light_id is matched.
  m_db.Prepare(s, "DELETE FROM t_key_light_data WHERE light_id = ?");
  s.BindInt(1, kCustomKeyLightId);
  return Succeeded(s.Step());
}

int DataStore::ListKeyColours(int lightId, std::vector<KeyLightRecord>& list) {
  Guard guard(m_lock);
  list.clear();
  SQLiteStatement s;
  // Lists the colours across all profiles.
  m_db.Prepare(s, "SELECT * FROM t_key_light_data WHERE light_id = ?");
  s.BindInt(1, lightId);
  return CollectRows(s, list, ReadKeyLight);
}

// ---- t_macro_data ----

int DataStore::AddEmptyMacro(std::wstring_view name) {
  // A new macro plays once, with delay type 1, no delay and link_count 0.
  MacroRecord record;
  record.name = name;
  record.playTimes = 1;
  record.delayType = 1;
  record.delayTime = 0;
  record.linkCount = 0;
  return AddMacro(record);
}

int DataStore::AddMacro(const MacroRecord& r) {
  Guard guard(m_lock);
  SQLiteStatement s;
  m_db.Prepare(s,
               "INSERT INTO t_macro_data(play_times, delay_type, delay_time, link_count, name) VALUES (?, ?, ?, ?, "
               "?);");
  s.BindInt(1, r.playTimes);
  s.BindInt(2, r.delayType);
  s.BindInt(3, r.delayTime);
  s.BindInt(4, r.linkCount);
  s.BindText(5, ToUtf8(r.name));
  // Returns the new macro_id, or 0.
  return Succeeded(s.Step()) ? static_cast<int>(m_db.LastInsertRowId()) : 0;
}

bool DataStore::RenameMacro(int macroId, std::wstring_view name) {
  Guard guard(m_lock);
  SQLiteStatement s;
  m_db.Prepare(s, "UPDATE t_macro_data SET name = ? WHERE macro_id = ?");
  s.BindText(1, ToUtf8(name));
  s.BindInt(2, macroId);
  return Succeeded(s.Step());
}

bool DataStore::UpdateMacroOptions(const MacroRecord& r) {
  Guard guard(m_lock);
  SQLiteStatement s;
  // name and link_count are not touched; RenameMacro changes the name.
  m_db.Prepare(s, "UPDATE t_macro_data SET play_times = ?, delay_type = ?, delay_time = ? WHERE macro_id = ?");
  s.BindInt(1, r.playTimes);
  s.BindInt(2, r.delayType);
  s.BindInt(3, r.delayTime);
  s.BindInt(4, r.macroId);
  return Succeeded(s.Step());
}

bool DataStore::DeleteStepsOf(int macroId) {
  // Takes no lock of its own, because DeleteMacro, DeleteMacroSteps and ReplaceMacroSteps hold it
  // when they call this.
  SQLiteStatement s;
  m_db.Prepare(s, "DELETE FROM t_macrorecord WHERE macro_id = ?");
  s.BindInt(1, macroId);
  return Succeeded(s.Step());
}

bool DataStore::DeleteMacro(int macroId) {
  Guard guard(m_lock);
  SQLiteAutoTransaction transaction(&m_db);
  SQLiteStatement s;
  m_db.Prepare(s, "DELETE FROM t_macro_data WHERE macro_id = ?");
  s.BindInt(1, macroId);
  // The macro row and its steps are deleted together: if deleting the steps fails, the rollback
  // brings the macro row back. Keys assigned to the macro keep their rows, and
  // RemoveMacroFromAssignments clears them.
  return Succeeded(s.Step()) && DeleteStepsOf(macroId) && transaction.End();
}

bool DataStore::ReadPlayTimes(int macroId, int& playTimes) {
  Guard guard(m_lock);
  SQLiteStatement s;
  m_db.Prepare(s, "SELECT play_times FROM t_macro_data WHERE macro_id = ?");
  s.BindInt(1, macroId);
  // playTimes is left unchanged when no macro has this id.
  if (s.Step() != SQLITE_ROW) return false;
  playTimes = s.ColumnInt(0);
  return true;
}

bool DataStore::ReadMacro(int macroId, MacroRecord& record) {
  Guard guard(m_lock);
  SQLiteStatement s;
  m_db.Prepare(s, "SELECT * FROM t_macro_data WHERE macro_id = ?");
  s.BindInt(1, macroId);
  if (s.Step() != SQLITE_ROW) return false;
  kl::ReadMacro(s, record);
  return true;
}

int DataStore::ListMacros(std::vector<MacroRecord>& list) {
  Guard guard(m_lock);
  list.clear();
  SQLiteStatement s;
  m_db.Prepare(s, "SELECT * FROM t_macro_data");
  return CollectRows(s, list, kl::ReadMacro);
}

// ---- t_macrorecord ----

int DataStore::InsertMacroStep(const MacroItemRecord& r) {
  // Takes no lock of its own: AddMacroStep takes it, and AddMacroSteps runs this inside
  // RunInTransaction.
  SQLiteStatement s;
  m_db.Prepare(s,
               "INSERT INTO t_macrorecord(macro_id, type, record_index, desc, value, delay_time) VALUES (?, ?, ?, ?, "
               "?, ?);");
  s.BindInt(1, r.macroId);
  s.BindInt(2, r.type);
  s.BindInt(3, r.recordIndex);
  s.BindText(4, ToUtf8(r.desc));
  s.BindInt(5, r.value);
  s.BindInt(6, r.delayTime);
  return Succeeded(s.Step()) ? static_cast<int>(m_db.LastInsertRowId()) : 0;
}

int DataStore::AddMacroStep(const MacroItemRecord& record) {
  Guard guard(m_lock);
  return InsertMacroStep(record);
}

bool DataStore::AddMacroSteps(const std::vector<MacroItemRecord>& list) {
  return RunInTransaction([&] {
    for (const MacroItemRecord& record : list)
      if (InsertMacroStep(record) == 0) return false;
    return true;
  });
}

bool DataStore::ReplaceMacroSteps(int macroId, const std::vector<MacroItemRecord>& list) {
  // The old steps are deleted before the new list is added, so the list replaces them rather than
  // adding to them.
  return RunInTransaction([&] { return DeleteStepsOf(macroId) && AddMacroSteps(list); });
}

int DataStore::ListMacroSteps(int macroId, std::vector<MacroItemRecord>& list) {
  Guard guard(m_lock);
  list.clear();
  SQLiteStatement s;
  // Ordered by record_index ascending, not by the order the rows were inserted.
  m_db.Prepare(s, "SELECT * FROM t_macrorecord WHERE macro_id = ? ORDER BY record_index ASC");
  s.BindInt(1, macroId);
  return CollectRows(s, list, kl::ReadMacroItem);
}

bool DataStore::DeleteMacroSteps(int macroId) {
  Guard guard(m_lock);
  // Deletes the steps and keeps the macro row.
  return DeleteStepsOf(macroId);
}

int DataStore::CountNonType1Steps(int macroId) {
  std::vector<MacroItemRecord> steps;
  // ListMacroSteps takes the lock, so the counting that follows runs without it; for example,
  // steps of types 1, 2, 1 and 3 give 2.
  ListMacroSteps(macroId, steps);
  int count = 0;
  for (const MacroItemRecord& step : steps)
    if (step.type != 1) ++count;
  return count;
}

}  // namespace kl
