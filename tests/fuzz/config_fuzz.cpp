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
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kl::fuzz::FuzzFolder scratch("config");
  if (!scratch.Write("config.xml", data, size)) return 0;
  const std::wstring folder = kl::Utf8ToWide(scratch.path);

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
