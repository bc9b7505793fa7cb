/*
 * Checks how startup picks the interface language, how the per-user settings file is read and
 * rewritten, and how process preparation sets the application name, data folder and
 * single-instance lock. Each test runs in a fixture that redirects the XDG config, data and
 * runtime folders into a scratch folder. Settings therefore land in config/Keyloft/settings.ini
 * under that folder. The helpers read that file back through IniFile or write a raw LCID line into
 * it, so a case can set up stored text and then check what DetermineLanguage left behind. TearDown
 * undoes the module-folder override and application name that the PrepareProcess tests change.
 */
#include "app/Startup.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/IniFile.h"
#include "platform/Paths.h"
#include "platform/SystemLanguage.h"
#include "tests/TestSupport.h"

namespace kl {
namespace {

// Points the XDG folders at a scratch folder for the test's duration.
class StartupTest : public testing::Test {
 protected:
  // All three variables are set before any SettingsStore or lock is built, which keeps every test
  // out of the real user folders. The final argument 1 overwrites values left by an earlier test.
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_folder / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
  }
  void TearDown() override {
    // Resets the global state that the PrepareProcess tests change, so later tests in the same
    // process start without the override and with an empty name.
    platform::OverrideModuleFolder({});
    SetApplicationName(L"");
  }
  std::wstring StoredLanguage() {
    IniFile ini;
    // Reads through IniFile rather than comparing bytes, so the check holds whatever layout the
    // store writes. A missing key comes back as "<unset>", which no case expects.
    ini.Parse(IniFile::Decode(test::ReadBytes(m_folder / "config" / "Keyloft" / "settings.ini")));
    return ini.GetString(L"settings", L"LCID", L"<unset>");
  }
  void StoreLanguageText(const std::string& text) {
    // Stores the text verbatim after "LCID=", so cases can put an empty value or a non-number such
    // as "abc" into the file.
    test::WriteBytes(m_folder / "config" / "Keyloft" / "settings.ini", "[settings]\r\nLCID=" + text + "\r\n");
  }
  // Initialised in the constructor, so the path is already known when SetUp points the variables
  // at it.
  std::filesystem::path m_folder = test::ScratchFolder();
};

TEST_F(StartupTest, FirstRunNormalisesTheSystemLanguageAndStoresIt) {
  struct Case {
    int system;
    int expected;
  } cases[] = {{2052, 2052}, {1033, 1033}, {1041, 1033}, {1028, 1033}};
  for (const Case& c : cases) {
    // Removing the config folder makes every case a first run, with no settings file to read.
    std::filesystem::remove_all(m_folder / "config");
    platform::SettingsStore settings(L"Keyloft");
    EXPECT_EQ(DetermineLanguage(settings, c.system), c.expected);
    EXPECT_EQ(StoredLanguage(), std::to_wstring(c.expected));
  }
}

TEST_F(StartupTest, StoredLanguageWinsUnlessEmptyOrNotANumber) {
  struct Case {
    std::string stored;
    int expected;
  } cases[] = {{"2052", 2052}, {"1033", 1033}, {"", 1033}, {"abc", 1033}};
  for (const Case& c : cases) {
    StoreLanguageText(c.stored);
    platform::SettingsStore settings(L"Keyloft");
    EXPECT_EQ(DetermineLanguage(settings, 1041), c.expected) << c.stored;
    EXPECT_EQ(StoredLanguage(), std::to_wstring(c.expected)) << c.stored;
  }
}

// A stored identifier without texts is read as English and left in the file; only text that
// is no number (read as "not set") brings in the system language, which is then stored.
TEST_F(StartupTest, StoredLanguageIsNormalisedLikeTheSystemOne) {
  struct Case {
    std::string stored;
    int expected;
    std::wstring storedAfter;
  } cases[] = {
      {"0", 2052, L"2052"},      {"1031", 1033, L"1031"}, {"9999", 1033, L"9999"}, {"-1", 1033, L"-1"},
      {"zh_CN", 2052, L"2052"},  {"2052", 2052, L"2052"}, {"1033", 1033, L"1033"},
  };
  // Tracing the table: "0" gives the system 2052 and the file is rewritten to 2052, just like
  // "zh_CN". "1031", "9999" and "-1" give 1033, but their text stays in the file unchanged.
  for (const Case& c : cases) {
    StoreLanguageText(c.stored);
    platform::SettingsStore settings(L"Keyloft");
    EXPECT_EQ(DetermineLanguage(settings, 2052), c.expected) << c.stored;
    EXPECT_EQ(StoredLanguage(), c.storedAfter) << c.stored;
  }
}

TEST_F(StartupTest, SettingsThatCannotBeCreatedGiveChinese) {
  // A plain file sitting where the config folder must go makes the settings folder impossible to
  // create. Reading then yields 2052, and Set reports false.
  test::WriteBytes(m_folder / "blocker", "a file where a folder should be");
  setenv("XDG_CONFIG_HOME", (m_folder / "blocker").c_str(), 1);
  platform::SettingsStore settings(L"Keyloft");
  EXPECT_EQ(ReadLanguageSetting(settings), 2052);
  EXPECT_FALSE(settings.Set(L"LCID", L"1033"));
}

TEST_F(StartupTest, SettingsWritesReplaceTheFileWhole) {
  platform::SettingsStore settings(L"Keyloft");
  ASSERT_TRUE(settings.Open());
  // Created is true only for the store that made the file. The second store below opens the
  // existing file and reports false.
  EXPECT_TRUE(settings.Created());
  ASSERT_TRUE(settings.Set(L"LCID", L"2052"));
  ASSERT_TRUE(settings.Set(L"exit_mode", L"2"));
  ASSERT_TRUE(settings.Set(L"LCID", L"1033"));
  platform::SettingsStore again(L"Keyloft");
  ASSERT_TRUE(again.Open());
  EXPECT_FALSE(again.Created());
  EXPECT_EQ(again.Get(L"LCID"), L"1033");
  EXPECT_EQ(again.Get(L"exit_mode"), L"2");
  EXPECT_EQ(again.Get(L"missing"), std::nullopt);
  // No leftover settings.ini.tmp may remain beside the file after the three writes.
  EXPECT_FALSE(std::filesystem::exists(m_folder / "config" / "Keyloft" / "settings.ini.tmp"));
}

TEST_F(StartupTest, PrepareProcessCreatesFoldersAndRefusesASecondInstance) {
  // A minimal config.xml in the overridden module folder supplies the software name. That name
  // becomes ApplicationName and the prefix of the data folder, giving "Keyloft Data".
  test::WriteBytes(m_folder / "bin" / "config.xml",
                   "<config><device_list/><software name=\"Keyloft\" version=\"1\"/></config>");
  platform::OverrideModuleFolder(test::Wide(m_folder / "bin"));
  // LANGUAGE puts zh_CN first, so the system language comes out as 2052. With no settings file
  // yet, that value is stored and used.
  setenv("LANGUAGE", "zh_CN:en", 1);

  platform::SingleInstanceLock first;
  ASSERT_EQ(PrepareProcess(first), StartupResult::Ready);
  EXPECT_EQ(ApplicationName(), L"Keyloft");
  EXPECT_EQ(CurrentLanguage(), 2052);
  EXPECT_EQ(DataFolder(), test::Wide(m_folder / "data" / "Keyloft Data"));
  EXPECT_TRUE(std::filesystem::is_directory(m_folder / "data" / "Keyloft Data" / "db"));

  // The first lock is still alive in this scope, so the second cannot be taken and PrepareProcess
  // stops with AlreadyRunning.
  platform::SingleInstanceLock second;
  EXPECT_EQ(PrepareProcess(second), StartupResult::AlreadyRunning);
}

TEST_F(StartupTest, MissingConfigLeavesTheNameEmptyAndStillRuns) {
  // Without a config.xml the name stays empty, so the data folder becomes " Data" with its leading
  // space. Startup still completes.
  platform::OverrideModuleFolder(test::Wide(m_folder / "nowhere"));
  platform::SingleInstanceLock lock;
  EXPECT_EQ(PrepareProcess(lock), StartupResult::Ready);
  EXPECT_EQ(ApplicationName(), L"");
  EXPECT_TRUE(std::filesystem::is_directory(m_folder / "data" / " Data" / "db"));
}

TEST(SystemLanguage, MapsLocalesToLanguageIds) {
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lang;
    int expected;
  } cases[] = {
      {"", "", "zh_CN.UTF-8", 2052},     {"", "", "zh_SG", 2052},
      {"", "", "zh_TW.UTF-8", 1033},     {"", "", "ja_JP.UTF-8", 1033},
      {"zh_Hans:en", "", "en_US", 2052}, {"en_GB:zh_CN", "", "zh_CN", 1033},
      {"", "zh_CN.GB2312", "en_US", 2052}, {"", "", "", 1033},
  };
  for (const Case& c : cases) {
    setenv("LANGUAGE", c.language, 1);
    setenv("LC_ALL", c.lcAll, 1);
    // Removed so that a value inherited from the environment running the tests plays no part.
    unsetenv("LC_MESSAGES");
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(platform::SystemUiLanguage(), c.expected) << c.language << "|" << c.lcAll << "|" << c.lang;
  }
}

}  // namespace
}  // namespace kl
