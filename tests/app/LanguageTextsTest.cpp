/*
 * Tests the lookup of interface texts, language normalisation, the relabelling of default names
 * and the shipped language files. The fixture points the module folder at a per-test scratch
 * folder, so each GetText call reads whatever language/<id>.lan file the test has just written
 * there. The lookup tests switch the current language between calls and rewrite or delete files to
 * show that nothing is cached. They also cover UTF-16 and legacy-encoded files and the cap on text
 * length. The last test reads the real files from the data folder and checks them against each
 * other and against the shipped layout's light modes.
 */
#include "app/LanguageTexts.h"

#include <gtest/gtest.h>

#include <set>

#include "app/Startup.h"
#include "app/config/Layout.h"
#include "base/IniFile.h"
#include "platform/Paths.h"
#include "tests/TestSupport.h"

namespace kl {
namespace {

class LanguageTextsTest : public testing::Test {
 protected:
  // GetText then reads the .lan files this test writes under the scratch folder.
  void SetUp() override { platform::OverrideModuleFolder(test::Wide(m_folder)); }
  void TearDown() override {
    platform::OverrideModuleFolder({});
    SetCurrentLanguage(kLanguageEnglish);
  }
  void WriteLanguage(int id, const std::string& bytes) {
    test::WriteBytes(m_folder / "language" / (std::to_string(id) + ".lan"), bytes);
  }
  std::filesystem::path m_folder = test::ScratchFolder();
};

// A key that is missing, or a section that does not exist, yields an empty string; the Chinese
// file has no 50 and also yields empty rather than the English text.
TEST_F(LanguageTextsTest, LooksUpTheCurrentLanguageOnEveryCall) {
  WriteLanguage(1033, "[KL.TEXTS]\r\n65=Profile\r\n50=Home\r\n");
  WriteLanguage(2052, "\xEF\xBB\xBF[KL.TEXTS]\r\n65=\xE9\x85\x8D\xE7\xBD\xAE\xE6\x96\xB9\xE6\xA1\x88\r\n");
  SetCurrentLanguage(kLanguageEnglish);
  EXPECT_EQ(GetText(kTextSection, 65), L"Profile");
  EXPECT_EQ(GetText(kTextSection, 51), L"");     // a missing key is empty, not its number
  EXPECT_EQ(GetText(L"OTHER", 65), L"");
  SetCurrentLanguage(kLanguageChinese);
  EXPECT_EQ(GetText(kTextSection, 65), L"配置方案");
  EXPECT_EQ(GetText(kTextSection, 50), L"");

  // The file is not cached: an edit shows at the next lookup.
  SetCurrentLanguage(kLanguageEnglish);
  // The rewrite is seen at once, and after the folder is deleted the same lookup yields empty, so
  // every call reads the file again.
  WriteLanguage(1033, "[KL.TEXTS]\r\n50=Start\r\n");
  EXPECT_EQ(GetText(kTextSection, 50), L"Start");

  std::filesystem::remove_all(m_folder / "language");
  EXPECT_EQ(GetText(kTextSection, 50), L"");
}

TEST_F(LanguageTextsTest, ReadsUtf16AndLegacyFilesAndBoundsTheLength) {
  const std::wstring text = L"[KL.TEXTS]\r\n331=宏\r\n";
  std::string utf16 = "\xFF\xFE";
  // Each character is written low byte first after a two-byte mark; this suits only characters
  // that fit in 16 bits, as all of these do.
  for (wchar_t c : text) utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  WriteLanguage(2052, utf16);
  SetCurrentLanguage(kLanguageChinese);
  EXPECT_EQ(GetText(kTextSection, 331), L"宏");
  WriteLanguage(2052, "[KL.TEXTS]\r\n331=\xBA\xEA\r\n");  // GBK, as a Chinese system writes it
  EXPECT_EQ(GetText(kTextSection, 331), L"宏");

  SetCurrentLanguage(kLanguageEnglish);
  WriteLanguage(1033, "[KL.TEXTS]\r\n1=" + std::string(300, 'x') + "\r\n");
  // A 300-character value is read back as its first 259 characters.
  EXPECT_EQ(GetText(kTextSection, 1), std::wstring(259, L'x'));
}

TEST(NormaliseLanguage, KeepsChineseAndMakesEverythingElseEnglish) {
  struct Case {
    int language;
    int expected;
  } cases[] = {{2052, 2052}, {1033, 1033}, {0, 1033}, {1031, 1033}, {1028, 1033}, {9999, 1033}, {-1, 1033}};
  for (const Case& c : cases) EXPECT_EQ(NormaliseLanguage(c.language), c.expected) << c.language;
}

// A name that begins with the other language's default prefix gets that prefix replaced and keeps
// the rest, spacing included: "配置方案2" becomes "Profile2". Names in the target language, names
// without a default prefix, a prefix of the other kind, an empty name and language 1041 are left
// unchanged.
TEST(RelabelDefaultName, ReplacesTheOtherLanguagesPrefix) {
  struct Case {
    const wchar_t* name;
    int language;
    DefaultName kind;
    const wchar_t* replacement;
    const wchar_t* expected;
  } cases[] = {
      {L"配置方案2", kLanguageEnglish, DefaultName::Profile, L"Profile", L"Profile2"},
      {L"Profile 3", kLanguageChinese, DefaultName::Profile, L"配置方案", L"配置方案 3"},
      {L"Profile 3", kLanguageEnglish, DefaultName::Profile, L"Profile", L"Profile 3"},
      {L"Gaming", kLanguageEnglish, DefaultName::Profile, L"Profile", L"Gaming"},
      {L"Macro 1", kLanguageChinese, DefaultName::Macro, L"宏", L"宏 1"},
      {L"宏2", kLanguageEnglish, DefaultName::Macro, L"Macro", L"Macro2"},
      {L"Macros", kLanguageChinese, DefaultName::Macro, L"宏", L"宏s"},  // a prefix is a prefix
      {L"宏2", kLanguageEnglish, DefaultName::Profile, L"Profile", L"宏2"},
      {L"", kLanguageChinese, DefaultName::Macro, L"宏", L""},
      {L"Macro 1", 1041, DefaultName::Macro, L"x", L"Macro 1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RelabelDefaultName(c.name, c.language, c.kind, c.replacement), c.expected) << c.name;
}

// The shipped language files: the same numbers in both languages, the exact default-name
// prefixes, a name for every light mode of the shipped layout, nothing too long to show.
TEST(ShippedLanguageFiles, AreCompleteAndConsistent) {
  IniFile english, chinese;
  const std::string englishBytes = test::ReadBytes(KL_DATA_DIR "/language/1033.lan");
  const std::string chineseBytes = test::ReadBytes(KL_DATA_DIR "/language/2052.lan");
  ASSERT_FALSE(englishBytes.empty());
  ASSERT_FALSE(chineseBytes.empty());
  english.Parse(IniFile::Decode(englishBytes));
  chinese.Parse(IniFile::Decode(chineseBytes));
  EXPECT_EQ(english.GetString(kTextSection, L"65"), L"Profile");
  EXPECT_EQ(chinese.GetString(kTextSection, L"65"), L"配置方案");
  EXPECT_EQ(english.GetString(kTextSection, L"331"), L"Macro");
  EXPECT_EQ(chinese.GetString(kTextSection, L"331"), L"宏");

  std::set<int> required = {2, 5, 10, 11, 20, 22, 23, 25, 50, 51, 52, 53, 55, 56, 60, 61, 170, 171, 172, 202, 205,
                            206, 207, 208, 209, 210, 211, 212, 220, 222, 223, 227, 228, 252};
  for (int n = 230; n <= 236; ++n) required.insert(n);
  for (int n = 270; n <= 279; ++n) required.insert(n);
  for (int n = 701; n <= 715; ++n) required.insert(n);
  KeyboardLayout layout;
  ASSERT_TRUE(LoadLayoutFile(LayoutFilePath(KL_DATA_DIR_W, L"TR640"), layout));
  // Light mode names in the layout are text numbers, so each one must be present in both files.
  for (const LightModeInfo& m : layout.lightModes) required.insert(std::stoi(m.name));

  // Every number up to 1999 must be in both files or in neither. A present text must not be empty
  // and must fit the 259 characters that GetText keeps.
  for (int n = 0; n < 2000; ++n) {
    const std::wstring key = std::to_wstring(n);
    const bool inEnglish = english.HasKey(kTextSection, key), inChinese = chinese.HasKey(kTextSection, key);
    EXPECT_EQ(inEnglish, inChinese) << "text " << n << " is in one language only";
    if (required.count(n)) {
      EXPECT_TRUE(inEnglish && inChinese) << "text " << n << " is missing";
    }
    for (const IniFile* file : {&english, &chinese}) {
      const std::wstring text = file->GetString(kTextSection, key);
      EXPECT_LE(text.size(), 259u) << n;
      if (file->HasKey(kTextSection, key)) {
        EXPECT_FALSE(text.empty()) << "text " << n << " is empty";
      }
    }
  }
}

}  // namespace
}  // namespace kl
