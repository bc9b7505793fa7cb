// Version texts from the update server and how they compare with what is installed.
//
// A served version text, without the white space around it (a file written by an editor ends
// with a newline), is used only when it is 1 to 10 characters of decimal numbers separated by
// dots ("1.0.10"): it becomes part of file names and addresses, so anything else ("1.0/../x",
// "1 .0", "") is ignored like an empty answer.
#pragma once

#include <string>
#include <string_view>

namespace kl {

inline constexpr size_t kMaxVersionLength = 10;

bool IsVersionText(std::wstring_view text);

// The version a server's answer gives: `served` without surrounding white space when that is
// a version text, else empty.
std::wstring ServedVersion(std::wstring_view served);

// Compares dotted versions part by part as decimal numbers (a part without digits counts as
// 0). -1 when `a` is newer, 1 when `b` is newer, 0 when they are equal or have a different
// number of parts ("1.1" and "1.1.0" are not compared).
int CompareVersions(std::wstring_view a, std::wstring_view b);

// The software check: the served text is a version and newer than the installed one.
bool SoftwareUpdateAvailable(std::wstring_view installed, std::wstring_view served);

// The keyboard reports its firmware release as BCD-like hex (0x0105 for version 105): its hex
// digits read as a decimal number.
int ReleaseAsDecimal(int release);

// The firmware checks: the served text is a version whose leading number is above the
// device's release read as decimal.
bool FirmwareUpdateAvailable(int release, std::wstring_view served);

}  // namespace kl
