// What the profile operations send at once, over the program's device set.
#pragma once

#include "app/device/HidDeviceSet.h"
#include "app/device/StatusCommands.h"
#include "app/keys/Profiles.h"

namespace kl {

class KeyboardProfileDevice : public ProfileDevice {
 public:
  explicit KeyboardProfileDevice(HidDeviceSet& devices) : m_devices(devices) {}
  void ResetKeyAssignments() override { kl::ResetKeyAssignments(m_devices); }
  void SendFnSwitch(int state) override { SetFnSwitch(m_devices, state); }

 private:
  HidDeviceSet& m_devices;
};

}  // namespace kl
