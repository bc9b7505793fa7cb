// Fuzzes the settings file: the bytes are the settings.ini the program finds at start-up.
// Whatever it holds, reading must not crash, storing a value must succeed and read back, and
// a value that was there before must survive the rewrite unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/Settings.h"
#include "tests/fuzz/FuzzFolder.h"

namespace {

constexpr wchar_t kApp[] = L"keyloft-fuzz";

// The settings file's folder is "<XDG_CONFIG_HOME>/<application>".
struct SettingsHome {
  SettingsHome() : home("settings") {
    std::filesystem::create_directories(home.path + "/keyloft-fuzz");
    ::setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
  }
  kl::fuzz::FuzzFolder home;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SettingsHome scratch;
  if (!scratch.home.Write("keyloft-fuzz/settings.ini", data, size)) return 0;

  kl::platform::SettingsStore settings(kApp);
  if (!settings.Open()) std::abort();
  const std::optional<std::wstring> language = settings.Get(L"LCID");
  if (!settings.Set(L"exit_mode", L"2")) std::abort();
  if (settings.Get(L"exit_mode") != L"2") std::abort();
  if (settings.Get(L"LCID") != language) std::abort();
  return 0;
}
