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

namespace {

constexpr wchar_t kApp[] = L"keyloft-fuzz";

struct Scratch {
  Scratch() : folder("/tmp/keyloft-settings-fuzz-" + std::to_string(::getpid())) {
    std::filesystem::create_directories(folder + "/keyloft-fuzz");
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~Scratch() {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  std::string folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  FILE* f = std::fopen((scratch.folder + "/keyloft-fuzz/settings.ini").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  kl::platform::SettingsStore settings(kApp);
  if (!settings.Open()) std::abort();
  const std::optional<std::wstring> language = settings.Get(L"LCID");
  if (!settings.Set(L"exit_mode", L"2")) std::abort();
  if (settings.Get(L"exit_mode") != L"2") std::abort();
  if (settings.Get(L"LCID") != language) std::abort();
  return 0;
}
