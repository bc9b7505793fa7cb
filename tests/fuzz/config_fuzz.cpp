// Fuzzes config.xml as start-up reads it: the bytes are written as config.xml into a scratch
// program folder and loaded. A hostile file must never crash the program; a refused file gives
// nothing at all, and whatever an accepted one gives is consistent.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/config/Configuration.h"
#include "base/Encoding.h"

namespace {

struct Scratch {
  Scratch() : folder("/tmp/keyloft-config-fuzz-" + std::to_string(::getpid())) {
    std::filesystem::create_directories(folder);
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
  FILE* f = std::fopen((scratch.folder + "/config.xml").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::wstring folder = kl::Utf8ToWide(scratch.folder);

  kl::Configuration config;
  if (!kl::LoadConfiguration(folder, config)) {
    if (!config.keyboards.empty() || !config.modes.empty() || config.softwareFound) std::abort();
  }
  if (config.ModeFilters().size() != config.modes.size()) std::abort();
  for (const kl::DeviceEntry& keyboard : config.keyboards) {
    const kl::DeviceEntry* found = config.FindKeyboard(keyboard.deviceType);
    if (!found || found->deviceType != keyboard.deviceType) std::abort();
  }
  kl::ReadApplicationName(folder);
  return 0;
}
