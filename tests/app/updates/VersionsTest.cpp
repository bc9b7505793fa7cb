#include "app/updates/Versions.h"

#include <gtest/gtest.h>

#include "app/updates/Sha256.h"
#include "tests/TestSupport.h"

namespace kl {
namespace {

// What a server's answer gives: the version without the white space around it (an editor's
// newline, a padded file), nothing for anything else.
TEST(VersionsTest, AServedVersionIsTrimmedAndThenChecked) {
  struct Case {
    const wchar_t* served;
    const wchar_t* version;
  };
  const Case cases[] = {
      {L"1.2.3", L"1.2.3"},         {L"1.2.3\n  ", L"1.2.3"},    {L"1.2.3\r\n", L"1.2.3"},
      {L" \t1.2.3 ", L"1.2.3"},     {L"1.2.3.4.10\n", L"1.2.3.4.10"},  // 10 characters once trimmed
      {L"1 .2", L""},               {L"1.2\n3", L""},           {L"2.0.0.0.0.0\n", L""},  // 11 characters
      {L"1.0/../x\n", L""},         {L"\n", L""},               {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ServedVersion(c.served), c.version) << WideToUtf8(c.served);
}

TEST(VersionsTest, SoftwareUpdateIsFoundOnlyForANewerWellFormedVersion) {
  struct Case {
    const wchar_t* installed;
    const wchar_t* served;
    bool update;
  };
  const Case cases[] = {
      {L"1.0.9", L"1.0.10", true},        // parts compare as numbers, not as text
      {L"1.0.10", L"1.0.9", false},
      {L"1.0.9", L"1.0.9", false},
      {L"1.0.9", L"1.1.0", true},
      {L"2.0.0", L"10.0.0", true},
      {L"1.1", L"1.1.0", false},          // a different number of parts is never compared
      {L"1.1", L"2.0.0", false},
      {L"1.0", L"1.0.0.0.0", false},
      {L"1.0", L"2.0.0.0.0.0", false},    // 11 characters
      {L"1", L"2.0.0.0.10", false},      // 10 characters, but 1 part against 5
      {L"1.2.3.4.5", L"1.2.3.4.10", true},  // 10 characters
      {L"1.0", L"1.0/../x", false},       // hostile texts are no versions at all
      {L"1.0", L"1.0\n", false},
      {L"1.0", L"1.1\n", false},
      {L"1.0", L"1.1 ", false},
      {L"1.0", L" 1.1", false},
      {L"1.0", L"", false},
      {L"1.0", L"1..1", false},
      {L"1.0", L".1.1", false},
      {L"1.0", L"1.1.", false},
      {L"1.0", L"+1.1", false},
      {L"1.0", L"-1.1", false},
      {L"1.0", L"1.1a", false},
      {L"1.0", L"\u0661.\u0662", false},  // digits of another script
      {L"1.0", L"99999999999", false},    // 11 digits
      {L"1.0", L"9999999999", false},     // one part against two
  };
  for (const Case& c : cases)
    EXPECT_EQ(SoftwareUpdateAvailable(c.installed, c.served), c.update)
        << WideToUtf8(c.installed) << " -> \"" << WideToUtf8(c.served) << "\"";
}

TEST(VersionsTest, CompareVersionsDecidesByTheFirstUnequalPart) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int result;
  };
  const Case cases[] = {
      {L"1.2.3", L"1.2.4", 1}, {L"1.3.0", L"1.2.9", -1}, {L"1.2", L"1.2", 0},
      {L"1.2", L"1.2.0", 0},   {L"", L"", 0},            {L"x.1", L"0.2", 1},  // no digits counts as 0
      {L"01.2", L"1.2", 0},    {L"2147483648", L"2147483647", 0},  // both saturate
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareVersions(c.a, c.b), c.result) << WideToUtf8(c.a) << " vs " << WideToUtf8(c.b);
}

TEST(VersionsTest, FirmwareReleaseReadsItsHexDigitsAsDecimal) {
  struct Case {
    int release;
    const wchar_t* served;
    bool update;
  };
  const Case cases[] = {
      {0x0100, L"99", false},   // 100 is not below 99
      {0x0100, L"100", false},
      {0x0100, L"101", true},
      {0x0105, L"106", true},
      {0x0105, L"105", false},
      {0x0099, L"100", true},
      {0x01A0, L"2", true},     // "1a0" reads as 1
      {0x0100, L"101 ", false},  // not a version text
      {0x0100, L"", false},
      {0x0100, L"1.0/../x", false},
      {0x0100, L"200.1", true},  // the leading number decides
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirmwareUpdateAvailable(c.release, c.served), c.update)
        << std::hex << c.release << " -> \"" << WideToUtf8(c.served) << "\"";
  EXPECT_EQ(ReleaseAsDecimal(0x0105), 105);
  EXPECT_EQ(ReleaseAsDecimal(0x1234), 1234);
}

TEST(Sha256Test, KnownDigests) {
  struct Case {
    std::string input;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: padding spills over
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    Sha256 hash;
    // Fed in uneven pieces: block boundaries must not matter.
    for (size_t at = 0; at < c.input.size(); at += 61) hash.Update(std::string_view(c.input).substr(at, 61));
    EXPECT_EQ(hash.FinishHex(), c.hex) << c.input.size() << " bytes";
  }
}

TEST(Sha256Test, HashesFilesAndFailsOnMissingOnes) {
  const auto folder = test::ScratchFolder();
  test::WriteBytes(folder / "abc", "abc");
  std::string hex;
  ASSERT_TRUE(Sha256OfFile(test::Wide(folder / "abc"), hex));
  EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(Sha256OfFile(test::Wide(folder / "absent"), hex));
  EXPECT_TRUE(hex.empty());
  EXPECT_FALSE(Sha256OfFile(test::Wide(folder), hex));  // a folder
}

}  // namespace
}  // namespace kl
