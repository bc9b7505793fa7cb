/*
 * Sends single settings and factory-restore reports through HidDeviceSet, choosing the report
 * layout by keyboard series and connection mode. The 300-series settings use SendCommand without a
 * reply wait, so success means only that the write went out. The resets pause on the set's clock
 * after sending; the pause runs after the send has returned, so the set's lock is not held and the
 * other thread may use the set meanwhile.
 */
#include "app/device/StatusCommands.h"

namespace kl {

namespace {

constexpr int kResetSettleMs = 100;
constexpr int kReceiverRestoreGapMs = 1600;

// Clamps to one byte: -5 sends 0, 300 sends 255, 12 sends 12.
uint8_t CodeByte(int code) { return static_cast<uint8_t>(code < 0 ? 0 : code > 255 ? 255 : code); }

}  // namespace

bool SetSleepTime(HidDeviceSet& devices, int code) {
  Command command = MakeCommand300(0x0C, {CodeByte(code)});
  return devices.SendCommand(command, false);
}

bool SetKeyResponseTime(HidDeviceSet& devices, int code) {
  Command command = MakeCommand300(0x0D, {CodeByte(code)});
  return devices.SendCommand(command, false);
}

bool SetFnSwitch(HidDeviceSet& devices, int state) {
  // Any nonzero state sends 1, e.g. state 2 sends 1.
  Command command = MakeCommand300(0x10, {static_cast<uint8_t>(state != 0)});
  return devices.SendCommand(command, false);
}

bool ResetKeyAssignments(HidDeviceSet& devices) {
  Command command = MakeCommand300(0x0F);
  const bool sent = devices.SendCommand(command, false);
  // The pause happens even when the send failed; the send's result is still what is returned.
  devices.GetClock().SleepMs(kResetSettleMs);
  return sent;
}

bool RestoreFactorySettings(HidDeviceSet& devices, int deviceType, int connectionMode) {
  const Clock& clock = devices.GetClock();
  switch (SeriesOf(deviceType)) {
    case Series::S300: {
      Command command = MakeCommand300(0x08);
      const bool sent = devices.SendCommand(command, false);
      clock.SleepMs(kResetSettleMs);
      return sent;
    }
    case Series::S200: {
      // Only mode 0 takes the cable path; every other value goes through the receiver.
      if (connectionMode == 0) {
        const bool sent = devices.SendFeatureReport(MakeFeature200(0xF0, {0xAA}));
        clock.SleepMs(kResetSettleMs);
        return sent;
      }
      const bool first = devices.WriteCommand(MakeReceiverCommand200(0xAA, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
      clock.SleepMs(kReceiverRestoreGapMs);
      const bool second = devices.WriteCommand(MakeReceiverCommand200(0x00));
      // Both writes are always tried and the gap is slept even when the first failed; true needs
      // both.
      return first && second;
    }
    case Series::S100:
      return devices.WriteRawReport(MakeReset100());
    // No report is sent for this series, and false is returned.
    case Series::None:
      break;
  }
  return false;
}

}  // namespace kl
