/*
 * Keeps the profile list's rows, the selected row and the current profile in step with the store.
 * LoadProfileList fills them first. Select, add, delete, import and rename then change the store
 * and m_rows together. Where a method changes the selection, m_selected and m_currentProfile name
 * the same row, and the store marks that profile current. Only DeleteProfile and SetFnSwitch talk
 * to the keyboard, through ProfileDevice.
 */
#include "app/keys/Profiles.h"

#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "app/keys/ForbiddenWords.h"
#include "base/CString.h"
#include "base/Parse.h"

namespace kl {

namespace {
constexpr int kDefaultProfileCount = 3;
constexpr int kDefaultColourKeys[] = {26, 4, 22, 7, 82, 80, 81, 79};  // W A S D Up Left Down Right
constexpr int kWhite = 0xFFFFFF;
}  // namespace

void CreateDefaultKeyColours(DataStore& store, int profile) {
  std::vector<KeyLightRecord> colours;
  // Each row has record id 0, the given profile, the custom light id, the key code and white.
  // These are eight rows in the order of the table above.
  for (int key : kDefaultColourKeys) colours.push_back({0, profile, kCustomKeyLightId, key, kWhite});
  // The clear and the add run in one transaction. The lambda returns true whatever the two calls
  // returned.
  store.RunInTransaction([&] {
    store.ClearCustomKeyColours();
    store.AddKeyColours(colours);
    return true;
  });
}

int StoredLayer(DataStore& store) {
  std::wstring value;
  store.ReadSetting(L"fn_layer", value);
  // Only the exact text "1" selects the Fn layer; anything else, including an empty value, gives
  // 0.
  return value == L"1" ? 1 : 0;
}

std::wstring ProfileDisplayName(std::wstring_view storedName) {
  // The stored name, the current language and the language's word for profile go to
  // RelabelDefaultName, which makes the shown text.
  return RelabelDefaultName(storedName, CurrentLanguage(), DefaultName::Profile, GetText(kTextSection, kTextProfile));
}

int Profiles::ReadSettingNumber(std::wstring_view key) {
  std::wstring value;
  // The result of ReadSetting is not checked; the value read is parsed as it stands.
  m_store.ReadSetting(key, value);
  return ParseDecimal(value);
}

// Three profiles, the settings rows and the key colours, all or nothing: a store that stopped
// half-way would otherwise never get its settings rows.
void Profiles::CreateDefaults() {
  const std::wstring base = GetText(kTextSection, kTextProfile);
  m_store.RunInTransaction([&] {
    int first = 0;
    // With base text "Profile" this adds "Profile 1", "Profile 2" and "Profile 3". A failed add
    // returns false and ends the transaction.
    for (int n = 1; n <= kDefaultProfileCount; ++n) {
      ProfileRecord profile;
      profile.name = CString().Format(L"%s %d", base.c_str(), n).Str();
      const int id = m_store.AddProfile(profile);
      if (id <= 0) return false;
      if (n == 1) {
        first = id;
        // The default settings are inserted as soon as the first profile exists. Their failure
        // also ends the transaction.
        if (!m_store.InsertDefaultSettings()) return false;
      }
      // Only on the last pass is the first profile marked current, so all three exist before the
      // marking.
      if (n == kDefaultProfileCount && !m_store.MakeProfileCurrent(first)) return false;
      CreateDefaultKeyColours(m_store, id);
    }
    return true;
  });
}

void Profiles::LoadProfileList() {
  m_rows.clear();
  m_selected = -1;
  std::vector<ProfileRecord> profiles;
  // An empty store gets the defaults and is listed again. If creating them failed, the list stays
  // empty and so do the rows.
  if (m_store.ListProfiles(profiles) == 0) {
    CreateDefaults();
    m_store.ListProfiles(profiles);
  }
  for (const ProfileRecord& profile : profiles) m_rows.push_back({profile.profile, ProfileDisplayName(profile.name)});

  m_currentProfile = m_store.CurrentProfile();
  // Finds the row of the profile the store marks current. No match leaves m_selected at -1.
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].profile == m_currentProfile) m_selected = static_cast<int>(i);
  // With no current profile found, the first row is chosen and written back to the store.
  if (m_selected < 0 && !m_rows.empty()) {
    m_selected = 0;
    m_currentProfile = m_rows[0].profile;
    m_store.MakeProfileCurrent(m_currentProfile);
  }

  m_currentLayer = StoredLayer(m_store);
  std::wstring value;
  m_store.ReadSetting(L"fn_switch", value);
  m_fnSwitch = value == L"1" ? 1 : 0;
  const int sleep = ReadSettingNumber(L"sleeptime");
  // Out-of-range values become 0. For example, a stored "5" for sleeptime gives 0, and "2" stays
  // 2.
  m_sleepTime = sleep >= 1 && sleep <= 4 ? sleep : 0;
  const int response = ReadSettingNumber(L"key_responsetime");
  m_keyResponseTime = response >= 1 && response <= 3 ? response : 0;
}

bool Profiles::SelectProfile(int row) {
  // A row outside the list clears the selection but leaves the current profile as it was.
  if (row < 0 || row >= static_cast<int>(m_rows.size())) {
    m_selected = -1;
    return false;
  }
  m_selected = row;
  m_currentProfile = m_rows[row].profile;
  m_store.MakeProfileCurrent(m_currentProfile);
  return true;
}

std::wstring Profiles::MakeUniqueProfileName(std::wstring_view base) const {
  std::vector<std::wstring> texts;
  for (const Row& row : m_rows) texts.push_back(row.text);
  return MakeUniqueName(base, texts);
}

Profiles::AddResult Profiles::AddProfile() {
  // The limit counts rows. The store is not asked.
  if (m_rows.size() >= static_cast<size_t>(kMaxProfiles)) return AddResult::LimitReached;
  ProfileRecord profile;
  profile.name = MakeUniqueProfileName(GetText(kTextSection, kTextProfile));
  const int id = m_store.AddProfile(profile);
  if (id <= 0) return AddResult::StoreFailed;
  // The row shows the display form of the stored name, as LoadProfileList would.
  m_rows.push_back({id, ProfileDisplayName(profile.name)});
  // The new profile is the one uploaded to the keyboard, so the store marks it current as well:
  // the next start must show what the keyboard holds.
  m_selected = static_cast<int>(m_rows.size()) - 1;
  m_currentProfile = id;
  m_store.MakeProfileCurrent(id);
  return AddResult::Added;
}

bool Profiles::DeleteProfile() {
  // With one row the delete is refused, so the list is never left empty and the index below stays
  // valid.
  if (m_rows.size() <= 1 || m_selected < 0 || m_selected >= static_cast<int>(m_rows.size())) return false;
  const int profile = m_rows[m_selected].profile;
  // Its assignments go with it: no other profile can reach them.
  const bool deleted = m_store.RunInTransaction(
      [&] { return m_store.DeleteProfile(profile) && m_store.ClearProfileAssignments(profile); });
  // The keyboard is reset only after the store's transaction succeeded.
  if (!deleted) return false;
  m_device.ResetKeyAssignments();
  m_rows.erase(m_rows.begin() + m_selected);
  // The previous row becomes selected. Example: with rows 0..2 and row 2 deleted, row 1 is
  // selected; deleting row 0 keeps index 0, now the former second row.
  if (m_selected > 0) --m_selected;
  m_currentProfile = m_rows[m_selected].profile;
  m_store.MakeProfileCurrent(m_currentProfile);
  return true;
}

NameCheck Profiles::RenameProfile(int row, std::wstring_view text) {
  // A row outside the list is reported as StoreFailed.
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return NameCheck::StoreFailed;
  Row& target = m_rows[row];
  NameCheck result = NameCheck::Accepted;
  // Forbidden words are checked before emptiness. The store is written only when both checks pass.
  if (ContainsForbiddenWord(text)) result = NameCheck::ForbiddenWord;
  else if (text.empty()) result = NameCheck::Empty;
  else if (!m_store.RenameProfile(target.profile, text)) result = NameCheck::StoreFailed;
  if (result == NameCheck::Accepted) {
    target.text = text;
  } else {
    std::wstring stored;
    // On refusal the row shows the stored name again. If that read fails, the refused text stays
    // in the row.
    if (m_store.ReadProfileName(target.profile, stored)) target.text = ProfileDisplayName(stored);
  }
  return result;
}

// With no current profile (0) the store is not touched and the result is false.
bool Profiles::ResetProfileKeys() { return m_currentProfile > 0 && m_store.ClearProfileAssignments(m_currentProfile); }

void Profiles::SelectLayer(int layer) {
  // Any value other than 1 means layer 0, both in memory and in the stored "fn_layer".
  m_currentLayer = layer == 1 ? 1 : 0;
  m_store.WriteSetting(L"fn_layer", m_currentLayer == 1 ? L"1" : L"0");
}

void Profiles::SetFnSwitch(int state) {
  m_fnSwitch = state == 1 ? 1 : 0;
  // The keyboard gets the state before the store remembers it; both use the value normalised to 0
  // or 1.
  m_device.SendFnSwitch(m_fnSwitch);
  m_store.WriteSetting(L"fn_switch", m_fnSwitch == 1 ? L"1" : L"0");
}

ProfileImport Profiles::ImportProfile(const std::wstring& path) {
  // The limit is checked before the file is read, so a full list never reaches the store.
  if (m_rows.size() >= static_cast<size_t>(kMaxProfiles)) {
    ProfileImport refused;
    refused.status = ImportStatus::ProfileLimit;
    return refused;
  }
  // The fallback name is made unique against the current rows, so a nameless import does not
  // repeat an existing row's text.
  ProfileImport result = kl::ImportProfile(m_store, path, MakeUniqueProfileName(GetText(kTextSection, kTextProfile)));
  if (result.status != ImportStatus::Imported) return result;
  // The new row is appended and selected, and the store marks it current, as with AddProfile.
  m_rows.push_back({result.profile, ProfileDisplayName(result.name)});
  m_selected = static_cast<int>(m_rows.size()) - 1;
  m_currentProfile = result.profile;
  m_store.MakeProfileCurrent(m_currentProfile);
  return result;
}

bool Profiles::ExportProfile(int row, const std::wstring& path) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return false;
  // The row's shown text, not the stored name, becomes the file's profile name.
  return kl::ExportProfile(m_store, m_rows[row].profile, m_rows[row].text, path);
}

}  // namespace kl
