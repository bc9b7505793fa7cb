// What key text and input-method commits become (WM_CHAR code units), and how a dropped URI
// list becomes paths and text.
#include <gtest/gtest.h>

#include "platform/DropData.h"
#include "platform/TextInput.h"

namespace kl::test {
namespace {

// Each case pairs UTF-8 bytes with the UTF-16 units expected: a character above U+FFFF becomes a
// surrogate pair, a combining mark stays apart from its base, backspace, tab, carriage return and
// escape pass through, and other controls, newline and delete give nothing.
TEST(TextInputTest, Utf8BecomesUtf16UnitsWithoutStrayControlCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string units;
  };
  const Case cases[] = {
      {"ascii", "ab", u"ab"},
      {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", u"\x4E2D\x6587"},
      {"outside the BMP: a surrogate pair", "\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
      {"combining mark stays a separate unit", "e\xCC\x81", u"e\x0301"},
      {"editing controls kept", "\b\t\r\x1B", u"\b\t\r\x1B"},
      {"other controls and delete dropped", std::string("\x01\x7F\n", 3), u""},
  };
  for (const Case& k : cases) EXPECT_EQ(platform::CharUnitsFromUtf8(k.utf8), k.units) << k.name;
}

// File URIs with an empty host or localhost become percent-decoded paths; comment lines and file
// URIs on another host are dropped, and any other URI ends up in the text.
TEST(TextInputTest, UriListBecomesPathsAndText) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::wstring> files;
    std::wstring text;
  };
  const Case cases[] = {
      {"two files, CRLF, escapes", "file:///tmp/a%20b.png\r\nfile:///home/u/%E4%B8%AD.txt\r\n", {L"/tmp/a b.png", L"/home/u/\x4E2D.txt"}, L""},
      {"comments skipped", "# from a file manager\r\nfile:///x\r\n", {L"/x"}, L""},
      {"localhost is local", "file://localhost/etc/hosts", {L"/etc/hosts"}, L""},
      {"another host is not a path", "file://server/share/x", {}, L""},
      {"web address kept as text", "https://example.org/\r\n", {}, L"https://example.org/"},
      {"a broken escape stays as it is", "file:///a%2", {L"/a%2"}, L""},
  };
  for (const Case& k : cases) {
    // A fresh DropData for each case, so nothing carries over from an earlier body.
    platform::DropData drop;
    platform::ParseUriList(k.body, drop);
    EXPECT_EQ(drop.files, k.files) << k.name;
    EXPECT_EQ(drop.text, k.text) << k.name;
  }
}

}  // namespace
}  // namespace kl::test
