// The lighting code over a virtual keyboard on a fast clock, with a store in a scratch folder
// and the shipped full-size layout (6 x 21 grid, custom mode 24, music 25, screen 26).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/config/Layout.h"
#include "app/device/HidDeviceSet.h"
#include "app/lighting/KeyColourModel.h"
#include "app/lighting/LightCommands.h"
#include "app/lighting/LightModel.h"
#include "app/store/DataStore.h"
#include "tests/TestSupport.h"
#include "tests/app/device/DeviceTestSupport.h"
#include "vkb/VirtualKeyboard.h"

namespace kl::test {

inline KeyboardLayout ShippedLayout() {
  KeyboardLayout layout;
  EXPECT_TRUE(LoadLayoutFile(std::wstring(KL_DATA_DIR_W) + L"/layouts/TR640.xml", layout));
  return layout;
}

constexpr int kKeyW = 26;
constexpr int kKeyA = 4;
constexpr int kKeyEsc = 0x29;
constexpr int kModeStatic = 16;  // no parameter at all
constexpr int kModeCustom = 24;
constexpr int kModeMusic = 25;
constexpr int kModeScreen = 26;

struct LightRig {
  // A keyboard of `deviceType` on `port`.
  explicit LightRig(int deviceType, vkb::Port port = vkb::Port::Cable)
      : keyboard(clock), devices(keyboard, clock), model(store), commands(devices, store, model) {
    for (ModeFilter filter : ShippedConfiguration().ModeFilters()) {
      filter.deviceType = deviceType;
      devices.AddModeFilter(filter);
    }
    const std::filesystem::path folder = ScratchFolder();
    std::filesystem::create_directories(folder / "db");
    EXPECT_TRUE(store.OpenForDevice(Wide(folder), L"Light Test"));
    keyboard.Plug(port);
    devices.OpenAll();
    devices.SelectDeviceType(deviceType);
    model.SetKeyboard(layout, deviceType);
    EXPECT_TRUE(model.EnsureRecords());
    keys.SetKeys(layout.keys);
    commands.SetLightIndexMap(layout.lightIndexMap);
    keyboard.ClearLog();
  }

  // Output and feature reports the keyboard received, whole, in order.
  std::vector<std::vector<uint8_t>> Received() const {
    std::vector<std::vector<uint8_t>> out;
    for (const vkb::LogEntry& e : keyboard.Log())
      if (e.direction == vkb::Direction::Out || e.direction == vkb::Direction::FeatureSet) out.push_back(e.bytes);
    return out;
  }
  void Edit(int mode, const std::function<void(LightModeRecord&)>& change) {
    LightModeRecord record;
    ASSERT_TRUE(model.Read(mode, record));
    change(record);
    ASSERT_TRUE(model.Update(mode, record));
  }

  ScaledClock clock{50.0};
  KeyboardLayout layout = ShippedLayout();
  vkb::VirtualKeyboard keyboard;
  HidDeviceSet devices;
  DataStore store;
  LightModel model;
  LightCommands commands;
  KeyColourModel keys;
};

// A 65-byte report: the given leading bytes, zero after them.
inline std::vector<uint8_t> Wire(std::initializer_list<uint8_t> head) {
  std::vector<uint8_t> bytes(head);
  bytes.resize(65, 0);
  return bytes;
}

}  // namespace kl::test
