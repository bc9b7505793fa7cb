// The main window's view of the keyboard: which interfaces were found, whether a keyboard is
// connected and how, and what follows from it (status text, icons, tabs, device list, tasks).
//
// Threads: RefreshDeviceList, UpdateConnectionStatus, StatusPoll and QueryBattery run on the
// worker; OnDeviceChange runs on the window thread. The flags are atomics and the mode list
// with its connected marks and the pending hot-plug event sit under a small lock that is
// never held during device traffic.
//
// Connection display after a refresh:
//
// | interfaces | connection mode | keyboard | status | tabs, battery, mode icon | tasks      |
// |------------|-----------------|----------|--------|--------------------------|------------|
// | none       | -               | -        | 61     | hidden                   | -          |
// | found      | 0 (cable)       | -        | 60     | shown, USB icon          | 15, 16, 5  |
// | found      | 2 (receiver)    | yes      | 60     | shown, 2.4G icon         | 5          |
// | found      | 2 (receiver)    | no       | 61     | hidden                   | -          |
// | found      | -1 (none)       | -        | 61     | hidden                   | -          |
//
// The display changes only when the connection state does (interfaces found, keyboard
// connected, connection mode, device type, access refused, the interface written to, which is
// another one after an unplug and replug): only then are the secondary windows
// closed, the tab selected, the page set applied and the tasks queued. A rescan that finds
// what is shown already (several arrivals of one plug, a rescan after missed replies) leaves
// open dialogs, menus and the selected page alone. A keyboard that becomes connected has its
// battery asked at once; one that goes leaves no battery level behind.
//
// When the status poll rescans (every 5 s the status query 0x0E goes to the write interface):
//
// | what happened                                        | rescan                          |
// |------------------------------------------------------|---------------------------------|
// | the keyboard reports another link or mode            | at once                         |
// | the query's write fails (the interface is gone)      | at once                         |
// | no reply, or a reply that is no status reply         | after 3 queries in a row        |
// |                                                      | (about 15 s), or at once when   |
// |                                                      | the system lists other          |
// |                                                      | interfaces than the open ones   |
// | nothing to write to (no keyboard, or a receiver      | when the system lists other     |
// | whose keyboard is off or away)                       | interfaces, or one of the open  |
// |                                                      | ones answers with a link again  |
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/Configuration.h"
#include "app/device/ConnectionView.h"
#include "app/device/HidDeviceSet.h"

namespace kl {

// The worker's task numbers (app/worker/TaskDispatcher.h tells what each does); the device
// layer, the window and the pages queue them. There are no tasks 11 and 13.
enum WorkerTask : int {
  kTaskFirstScan = 1,
  kTaskDeviceArrival = 2,
  kTaskDeviceRemoval = 3,
  kTaskOtherDeviceType = 4,
  kTaskSyncPages = 5,
  kTaskKeyUpload = 6,
  kTaskMacroKeysReset = 7,
  kTaskProfileUpload = 8,
  kTaskApplyLight = 9,
  kTaskCustomColours = 10,
  kTaskFactoryRestore = 12,
  kTaskSoftwareCheck = 14,
  kTaskFirmwareCheck = 15,
  kTaskReceiverFirmwareCheck = 16,
  kTaskSoftwareUpdate = 17,
  kTaskKeyboardFirmwareUpdate = 18,
  kTaskReceiverFirmwareUpdate = 19,
  kTaskHandedCommand = 20,  // a command the command line handed to the running window
};

enum class DeviceChange { Arrival, Removal };

// The last hot-plug event that matched a configured interface; cleared by
// UpdateConnectionStatus. Kind 1 arrival (value: device type), 2 removal (value: mode).
struct HotPlugEvent {
  int kind = 0;
  int value = 0;
};

class DeviceConnection {
 public:
  // `modes`: config.xml's mode entries in file order. `sysfsRoot`: where update-mode drives
  // are looked for ("/sys" on a real system).
  DeviceConnection(HidDeviceSet& devices, IConnectionView& view, std::vector<DeviceEntry> modes,
                   std::wstring sysfsRoot);

  // Worker thread.
  void RefreshDeviceList();
  void UpdateConnectionStatus();
  // `readTimeoutMs`: how long to wait for a report the keyboard sends on its own; the worker
  // passes 0 while it streams live frames, so the poll does not stretch the frame cadence.
  void StatusPoll(int readTimeoutMs = HidDeviceSet::kPollTimeoutMs);
  void QueryBattery();

  // Window thread: a HID interface appeared or went away. `interfaceName` is the
  // Windows-style interface name; the match is made on its upper-cased form.
  void OnDeviceChange(DeviceChange change, std::wstring_view interfaceName);

  bool InterfacesFound() const { return m_interfacesFound; }
  bool KeyboardConnected() const { return m_keyboardConnected; }
  int ConnectionMode() const { return m_connectionMode; }
  int DeviceType() const { return m_deviceType; }
  void SetDeviceType(int deviceType) { m_deviceType = deviceType; }
  HotPlugEvent PendingEvent() const;
  bool IsModeConnected(size_t index) const;

 private:
  // What the display shows; it is redrawn only when this changes.
  struct ShownState {
    bool interfacesFound = false;
    bool keyboardConnected = false;
    int mode = -1;
    int deviceType = 0;
    bool refused = false;
    std::string writePath;  // the interface writes go to: a replugged keyboard is a new one
    bool operator==(const ShownState&) const = default;
  };

  void ShowNoKeyboard(bool refused, bool hidePageArea);
  void Rescan();
  // The periodic status query and what its outcome means (see the table above).
  void QueryStatus();
  // Applies a status report: link and battery. Returns true when the device list must be
  // rebuilt because the connected flag or the mode changed.
  bool TakeStatus(int link, int battery, bool linkZeroDisconnects);

  HidDeviceSet& m_devices;
  IConnectionView& m_view;
  std::wstring m_sysfsRoot;

  mutable std::mutex m_lock;  // m_modes' connected marks and m_pending
  std::vector<DeviceEntry> m_modes;
  HotPlugEvent m_pending;

  std::atomic<bool> m_interfacesFound{false};
  std::atomic<bool> m_keyboardConnected{false};
  std::atomic<int> m_connectionMode{-1};
  std::atomic<int> m_deviceType{301};

  // Worker-only state.
  bool m_pollStarted = false;
  int64_t m_lastQueryMs = 0;
  bool m_updateDrivePresent[2] = {false, false};  // keyboard, receiver
  int m_missedReplies = 0;                         // periodic queries in a row without reply
  std::optional<ShownState> m_shown;               // nothing shown before the first scan
};

}  // namespace kl
