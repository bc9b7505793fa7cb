/*
 * Tests the autostart entry functions inside a scratch folder. Each test points XDG_CONFIG_HOME
 * and XDG_CONFIG_DIRS into that folder, so the user's entry lands under config/autostart and
 * system entries are searched in sys1, then sys2. The checks cover the exact text EnableAutostart
 * writes, how DesktopExecValue quotes a path, which entry texts IsAutostartEnabled reads as
 * disabled, masking a system entry, and what failures return and leave behind.
 */
#include "platform/Autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/TestSupport.h"

namespace kl::platform {
namespace {

namespace fs = std::filesystem;

// Keeps an environment variable for the test and puts the old value back afterwards.
class ScopedEnv {
 public:
  // Keeps the name pointer rather than a copy, so the name must outlive the object, which holds
  // for the string literals the fixture passes. A variable that was unset leaves m_old empty, and
  // the destructor then unsets it again.
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_old) ::setenv(m_name, m_old->c_str(), 1);
    else ::unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

// Members are built in declaration order, so m_folder exists before the paths derived from it. The
// two variables are put back in reverse order.
class AutostartTest : public ::testing::Test {
 protected:
  fs::path m_folder = test::ScratchFolder();
  ScopedEnv m_config{"XDG_CONFIG_HOME", (m_folder / "config").string()};
  // A relative entry sits between the two folders, and sys2 must still be searched past it.
  ScopedEnv m_system{"XDG_CONFIG_DIRS", (m_folder / "sys1").string() + ":relative:" + (m_folder / "sys2").string()};
  fs::path m_entry = m_folder / "config" / "autostart" / "Keyloft.desktop";
};

TEST_F(AutostartTest, EnableWritesAnEntryThatRunsTheExecutableAndDisableRemovesIt) {
  EXPECT_EQ(AutostartEntryPath(L"Keyloft"), test::Wide(m_entry));
  EXPECT_FALSE(IsAutostartEnabled(L"Keyloft"));

  ASSERT_EQ(EnableAutostart(L"Keyloft", L"/opt/key loft/keyloft"), FileError::None);
  EXPECT_TRUE(IsAutostartEnabled(L"Keyloft"));
  EXPECT_EQ(test::ReadBytes(m_entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Keyloft\n"
            "Exec=\"/opt/key loft/keyloft\"\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(m_entry.parent_path()), fs::directory_iterator()), 1);  // no temporary left

  ASSERT_EQ(DisableAutostart(L"Keyloft"), FileError::None);
  EXPECT_FALSE(fs::exists(m_entry));
  EXPECT_FALSE(IsAutostartEnabled(L"Keyloft"));
  EXPECT_EQ(DisableAutostart(L"Keyloft"), FileError::None);  // nothing left to remove
}

TEST_F(AutostartTest, ExecQuotesEveryCharacterTheLaunchersTreatSpecially) {
  const struct {
    std::wstring path;
    std::string exec;
  } cases[] = {
      {L"/usr/bin/keyloft", "\"/usr/bin/keyloft\""},
      {L"/a b/k", "\"/a b/k\""},
      {L"/q\"uote/k", "\"/q\\\\\"uote/k\""},
      {L"/$HOME/`x`/k", "\"/\\\\$HOME/\\\\`x\\\\`/k\""},
      {L"/back\\slash/k", "\"/back\\\\\\\\slash/k\""},
      {L"/100%/k", "\"/100%%/k\""},
      {L"/new\nline/k", "\"/new\\nline/k\""},
      {L"/键盘/k", "\"/\xE9\x94\xAE\xE7\x9B\x98/k\""},
  };
  // Each expected value is the file's text. A quote, dollar, backquote or backslash first gets a
  // backslash for Exec quoting, and each backslash is then doubled as a string escape, so
  // `/q"uote/k` becomes `"/q\\"uote/k"`. A percent sign is doubled, and a newline is written as
  // \n.
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    EXPECT_EQ(DesktopExecValue(c.path), c.exec);
  }
}

TEST_F(AutostartTest, HiddenOrSwitchedOffEntriesCountAsDisabled) {
  const struct {
    const char* text;
    bool enabled;
  } cases[] = {
      {"[Desktop Entry]\nExec=k\n", true},
      {"[Desktop Entry]\nExec=k\nHidden=true\n", false},
      {"[Desktop Entry]\r\nHidden = true\r\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nhidden=true\n", true},                        // keys are case-sensitive
      {"[Desktop Action x]\nHidden=true\n[Desktop Entry]\nExec=k\n", true},  // another group
      {"", true},  // an entry the session would still try to start
  };
  // Only [Desktop Entry] keys count. Spaces around = and CRLF endings are accepted, and an empty
  // file still reads as enabled.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::WriteBytes(m_entry, c.text);
    EXPECT_EQ(IsAutostartEnabled(L"Keyloft"), c.enabled);
  }
}

// A system entry cannot simply be deleted. Disabling writes a user entry with Hidden=true that
// shadows it, and enabling replaces that mask.
TEST_F(AutostartTest, ASystemEntryIsMaskedRatherThanLeftToStartTheProgram) {
  test::WriteBytes(m_folder / "sys2" / "autostart" / "Keyloft.desktop", "[Desktop Entry]\nExec=keyloft\n");
  EXPECT_TRUE(IsAutostartEnabled(L"Keyloft"));

  ASSERT_EQ(DisableAutostart(L"Keyloft"), FileError::None);
  EXPECT_FALSE(IsAutostartEnabled(L"Keyloft"));
  EXPECT_NE(test::ReadBytes(m_entry).find("\nHidden=true\n"), std::string::npos);

  ASSERT_EQ(EnableAutostart(L"Keyloft", L"/usr/bin/keyloft"), FileError::None);
  EXPECT_TRUE(IsAutostartEnabled(L"Keyloft"));

  // The first system folder holding the entry decides: a hidden one there needs no mask.
  test::WriteBytes(m_folder / "sys1" / "autostart" / "Keyloft.desktop", "[Desktop Entry]\nHidden=true\n");
  // Since sys1 already hides the entry, disabling removes the user entry instead of writing a
  // mask.
  ASSERT_EQ(DisableAutostart(L"Keyloft"), FileError::None);
  EXPECT_FALSE(fs::exists(m_entry));
  EXPECT_FALSE(IsAutostartEnabled(L"Keyloft"));
}

TEST_F(AutostartTest, FailuresLeaveTheOldEntryAndSayWhy) {
  ASSERT_EQ(EnableAutostart(L"Keyloft", L"/usr/bin/keyloft"), FileError::None);
  const std::string before = test::ReadBytes(m_entry);
  EXPECT_EQ(EnableAutostart(L"Keyloft", L""), FileError::NotFound);
  EXPECT_EQ(test::ReadBytes(m_entry), before);

  // The autostart folder cannot be made when a file stands in its place.
  fs::remove_all(m_folder / "config");
  test::WriteBytes(m_folder / "config" / "autostart", "not a folder");
  EXPECT_EQ(EnableAutostart(L"Keyloft", L"/usr/bin/keyloft"), FileError::Io);
  EXPECT_FALSE(IsAutostartEnabled(L"Keyloft"));

  // An entry that is a folder is neither enabled nor removable as a file.
  fs::remove_all(m_folder / "config");
  // An entry path that is a folder reads as disabled, and DisableAutostart refuses it with
  // NotAFile.
  fs::create_directories(m_entry);
  EXPECT_FALSE(IsAutostartEnabled(L"Keyloft"));
  EXPECT_EQ(DisableAutostart(L"Keyloft"), FileError::NotAFile);
  EXPECT_TRUE(fs::is_directory(m_entry));
}

}  // namespace
}  // namespace kl::platform
