/*
 * Drives DeviceConnection against the virtual keyboard rig. The rig is a HidDeviceSet over a
 * simulated cable port and receiver port, on a clock running 20 times faster than real time, with
 * a RecordingView that logs each window change as a name and value. Tests plug and unplug ports,
 * change the receiver's link byte or inject faults. They then call RefreshDeviceList and
 * UpdateConnectionStatus (the scan), StatusPoll (the idle pass), QueryBattery or OnDeviceChange.
 * Finally they compare the recorded events and the keyboard's own log of reports. Table-driven
 * tests build a fresh connection and view per case, so earlier cases leave no events or connection
 * state behind.
 */
#include "app/device/DeviceConnection.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/device/StatusCommands.h"
#include "platform/UpdateDrives.h"
#include "tests/TestSupport.h"
#include "tests/app/device/DeviceTestSupport.h"

namespace kl {
namespace {

using test::RecordingView;
using vkb::Fault;
using vkb::Port;

class DeviceConnectionTest : public ::testing::Test, public test::VirtualRig {
 protected:
  // The rig base is built first. Then sysfs is initialised before connection because it is
  // declared earlier, which lets its scratch path be passed to the connection's constructor; view
  // is likewise ready before the connection receives it.
  DeviceConnectionTest()
      : sysfs(test::ScratchFolder()), connection(devices, view, config.modes, test::Wide(sysfs)) {}

  // A full scan: find the interfaces, then work out which keyboard and mode are connected and tell
  // the view.
  void Scan() {
    connection.RefreshDeviceList();
    connection.UpdateConnectionStatus();
  }
  void PollFor(int64_t ms) { test::PollFor(connection, clock, ms); }
  // Picks out the reports in the keyboard log that use 300-series framing with code 0x0E, the
  // status queries, and returns the keyboard-clock time of each one.
  std::vector<int64_t> StatusQueryTimes() const {
    std::vector<int64_t> times;
    for (const vkb::LogEntry& e : keyboard.Log()) {
      const vkb::DecodedReport d = vkb::DecodeReport(e);
      if (d.framing == vkb::Framing::Series300 && d.code == 0x0E) times.push_back(e.timeMs);
    }
    return times;
  }

  std::filesystem::path sysfs;
  RecordingView view;
  DeviceConnection connection;
};

TEST_F(DeviceConnectionTest, ConnectionDisplayFollowsWhatIsPlugged) {
  struct Case {
    const char* name;
    bool cable, receiver;
    uint8_t receiverLink;
    bool cableRefused;
    int mode, status, tabs;
    std::vector<int> tasks;
    std::wstring icon;
  };
  // Here mode is ConnectionMode (-1 means none, 0 the cable, 2 the receiver, as the icons show),
  // status is the status-text number, tabs says whether tabs are shown, and tasks are the queued
  // tasks in order. With both ports usable, the cable wins.
  const Case cases[] = {
      {"nothing", false, false, 1, false, -1, 61, 0, {}, L""},
      {"cable", true, false, 1, false, 0, 60, 1, {15, 16, 5}, L"icon\\mode_usb.png"},
      {"receiver", false, true, 1, false, 2, 60, 1, {5}, L"icon\\mode_24g.png"},
      {"cable and receiver", true, true, 1, false, 0, 60, 1, {15, 16, 5}, L"icon\\mode_usb.png"},
      {"receiver, keyboard off", false, true, 0, false, -1, 61, 0, {}, L""},
      {"cable refused", true, false, 1, true, -1, 900, 0, {}, L""},
      {"cable refused, receiver fine", true, true, 1, true, 2, 60, 1, {5}, L"icon\\mode_24g.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything is unplugged and the link and access flags are reset first, so each case starts
    // from its own plug state only.
    keyboard.Unplug(Port::Cable);
    keyboard.Unplug(Port::Receiver);
    keyboard.SetLink(Port::Receiver, c.receiverLink);
    keyboard.DenyAccess(Port::Cable, c.cableRefused);
    if (c.cable) keyboard.Plug(Port::Cable);
    if (c.receiver) keyboard.Plug(Port::Receiver);
    RecordingView fresh;
    DeviceConnection conn(devices, fresh, config.modes, test::Wide(sysfs));
    conn.RefreshDeviceList();
    conn.UpdateConnectionStatus();
    // A refused cable does not count as a found interface. A plugged receiver does count, even
    // when its keyboard is off with link 0.
    EXPECT_EQ(conn.InterfacesFound(), (c.cable && !c.cableRefused) || c.receiver);
    EXPECT_EQ(conn.KeyboardConnected(), c.mode != -1);
    EXPECT_EQ(conn.ConnectionMode(), c.mode);
    EXPECT_EQ(fresh.Last("status"), c.status);
    EXPECT_EQ(fresh.Last("tabs"), c.tabs);
    // The battery, mode icon, tab and device name all follow the tabs: all are shown with a
    // keyboard and hidden without one.
    EXPECT_EQ(fresh.Last("battery"), c.tabs);
    EXPECT_EQ(fresh.Last("mode-icon"), c.tabs);
    EXPECT_EQ(fresh.Last("tab"), c.tabs ? 1 : 0);
    EXPECT_EQ(fresh.Last("device-name"), c.tabs ? 51 : 0);
    EXPECT_EQ(fresh.All("task"), c.tasks);
    if (c.tabs) {
      EXPECT_EQ(fresh.ModeIcon(), c.icon);
    }
    EXPECT_EQ(fresh.All("access-advice").size(), c.status == 900 ? 1u : 0u) << "the fix is told with the refusal";
    std::vector<int> states;
    // 3011 is SetDeviceState(301, 1), recorded as type * 10 + state. There is one entry per usable
    // port, so a cable and a linked receiver give two.
    if (c.cable && !c.cableRefused) states.push_back(3011);
    if (c.receiver && c.receiverLink) states.push_back(3011);
    EXPECT_EQ(fresh.All("device-state"), states);
    // Every scan closes the secondary windows exactly once, whatever it found.
    EXPECT_EQ(fresh.All("close-secondary").size(), 1u);
    if (c.receiver && !c.receiverLink) {
      EXPECT_EQ(fresh.Last("page-area"), 0) << "no pages for an absent keyboard";
    }
  }
}

TEST_F(DeviceConnectionTest, StatusQueryRunsAtMostEveryFiveSeconds) {
  keyboard.Plug(Port::Cable);
  Scan();
  keyboard.ClearLog();
  PollFor(12500);
  const std::vector<int64_t> times = StatusQueryTimes();
  // Over 12.5 s with queries at least 5 s apart, no fewer than two queries must fall in the
  // window.
  ASSERT_GE(times.size(), 2u);
  // The period runs from the decision to query, the log holds the moment of the write: on the
  // scaled clock a stall of the loaded machine between the two shows as up to a few hundred
  // milliseconds. Without the period, queries would follow every 16 ms pass.
  constexpr int64_t kStallAllowanceMs = 300;
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 5000 - kStallAllowanceMs);
  EXPECT_EQ(connection.ConnectionMode(), 0);
}

TEST_F(DeviceConnectionTest, LinkChangeFromReceiverToCableRebuildsTheList) {
  keyboard.Plug(Port::Receiver);
  Scan();
  ASSERT_EQ(connection.ConnectionMode(), 2);
  view.Clear();
  // The keyboard goes onto its cable; the receiver reports link 3.
  keyboard.Plug(Port::Cable);
  keyboard.SetLink(Port::Receiver, 3);
  // With the cable now plugged, link 3 from the receiver makes the poll rebuild the list and
  // switch to mode 0, queuing the cable's tasks 15, 16 and 5.
  connection.StatusPoll();
  EXPECT_EQ(view.All("reset-states").size(), 1u) << "the device list was rebuilt";
  EXPECT_EQ(connection.ConnectionMode(), 0);
  EXPECT_EQ(view.All("task"), (std::vector<int>{15, 16, 5}));
}

TEST_F(DeviceConnectionTest, LinkLossFallsBackToNoKeyboard) {
  keyboard.Plug(Port::Receiver);
  Scan();
  view.Clear();
  // Link 0 means the keyboard behind the receiver is gone, so the next poll drops the connection
  // and hides the tabs.
  keyboard.SetLink(Port::Receiver, 0);
  connection.StatusPoll();
  EXPECT_FALSE(connection.KeyboardConnected());
  EXPECT_EQ(connection.ConnectionMode(), -1);
  EXPECT_EQ(view.Last("status"), 61);
  EXPECT_EQ(view.Last("tabs"), 0);
}

TEST_F(DeviceConnectionTest, BatteryShownOnlyWhenKnown) {
  keyboard.Plug(Port::Cable);
  Scan();
  view.Clear();
  // 255 is not a level and is not shown; only the following 55 is recorded.
  keyboard.SetBattery(255);
  connection.StatusPoll();
  keyboard.SetBattery(55);
  connection.StatusPoll();
  EXPECT_EQ(view.All("battery-level"), std::vector<int>{55});
  EXPECT_TRUE(view.All("reset-states").empty()) << "a battery change alone needs no rescan";

  view.Clear();
  connection.QueryBattery();
  EXPECT_EQ(view.All("battery-level"), std::vector<int>{55});
  // 101 is treated like 255, so the gauge keeps showing 55.
  keyboard.SetBattery(101);
  connection.QueryBattery();  // reads the unsolicited report first: still a status, but unknown level
  EXPECT_EQ(view.All("battery-level"), std::vector<int>{55});
}

TEST_F(DeviceConnectionTest, DeviceTypeRangesOfTheStatusChecks) {
  keyboard.Plug(Port::Cable);
  Scan();
  // Battery queries are sent only for types 300 to 400 inclusive; 299 and 401 send nothing.
  const std::pair<int, bool> batteryQueries[] = {{299, false}, {300, true}, {400, true}, {401, false}};
  for (const auto& [type, sent] : batteryQueries) {
    keyboard.ClearLog();
    connection.SetDeviceType(type);
    connection.QueryBattery();
    EXPECT_EQ(!StatusQueryTimes().empty(), sent) << type;
  }
  // Unsolicited reports are only looked for from 300-series keyboards.
  view.Clear();
  keyboard.SetBattery(30);
  // Type 400 is in the query range but does not read unsolicited reports, so the level 30 appears
  // only after the type becomes 301.
  connection.SetDeviceType(400);
  connection.StatusPoll();
  EXPECT_TRUE(view.All("battery-level").empty());
  connection.SetDeviceType(301);
  connection.StatusPoll();
  EXPECT_EQ(view.All("battery-level"), std::vector<int>{30});
}

TEST_F(DeviceConnectionTest, StrayReportDoesNotSetTheBattery) {
  keyboard.Plug(Port::Cable);
  Scan();
  view.Clear();
  // A late reply to 0x09 is waiting when the battery query reads.
  keyboard.InjectFault(Port::Cable, Fault::LateReply, 0);
  // A late reply to this 0x09 command stays pending, and the next write gets no answer. The only
  // report QueryBattery can read is therefore the stray one, and it must not set a level.
  Command start = MakeCommand300(0x09);
  ASSERT_TRUE(devices.WriteCommand(start));
  keyboard.InjectFault(Port::Cable, Fault::NoReply);
  connection.QueryBattery();
  EXPECT_TRUE(view.All("battery-level").empty());
  // Another stray reply is waiting when the idle poll reads: its byte 6 is no link state.
  ASSERT_TRUE(devices.WriteCommand(start));
  // Reading the stray reply's byte 6 as a link state would disconnect the keyboard or force a
  // rebuild; neither may happen.
  connection.StatusPoll();
  EXPECT_TRUE(connection.KeyboardConnected());
  EXPECT_TRUE(view.All("reset-states").empty());
}

TEST_F(DeviceConnectionTest, UnsolicitedStatusReportsCountWhateverTheirCode) {
  keyboard.Plug(Port::Receiver);
  Scan();
  ASSERT_EQ(connection.ConnectionMode(), 2);
  // Both 0x0E and 0x20 are used: the unsolicited report's battery level is taken whatever its
  // code.
  for (const uint8_t code : {uint8_t{0x0E}, uint8_t{0x20}}) {
    SCOPED_TRACE(code);
    view.Clear();
    keyboard.SetUnsolicitedStatusCode(code);
    keyboard.SetBattery(code == 0x0E ? 41 : 42);
    connection.StatusPoll();
    EXPECT_EQ(view.All("battery-level"), std::vector<int>{code == 0x0E ? 41 : 42});
  }
  // The keyboard behind the receiver goes off: the report says link 0.
  view.Clear();
  keyboard.SetLink(Port::Receiver, 0);
  connection.StatusPoll();
  EXPECT_FALSE(connection.KeyboardConnected());
}

// What the idle poll does over many query periods: the device set is rebuilt only when it
// changed, and the window's dialogs, menus and selected tab are touched only when the
// connection state changed.
TEST_F(DeviceConnectionTest, PollRebuildsOnlyForRealChanges) {
  struct Case {
    const char* name;
    Port port;
    uint8_t link;                  // of the port before the scan
    std::function<void()> change;  // after the scan, before polling
    // rebuilds counts reset-states events, closes counts close-secondary events, and tabs lists
    // the tab selections made while polling after the change.
    size_t rebuilds, closes;
    std::vector<int> tabs;
    bool connected;
  };
  const Case cases[] = {
      {"receiver, keyboard away", Port::Receiver, 0, [] {}, 0, 0, {}, false},
      {"keyboard misses one reply", Port::Cable, 3, [&] { keyboard.InjectFault(Port::Cable, Fault::NoReply); }, 0, 0, {},
       true},
      {"keyboard behind the receiver misses one reply", Port::Receiver, 1,
       [&] { keyboard.InjectFault(Port::Receiver, Fault::NoReply); }, 0, 0, {}, true},
      {"keyboard silent for three queries: looked for again, found as it was", Port::Cable, 3,
       [&] {
         // Three missed replies in a row make the poll look for the keyboard again. It is found
         // unchanged, so there is one rebuild but no close and no tab; a single missed reply
         // changes nothing.
         for (int i = 0; i < 3; ++i) keyboard.InjectFault(Port::Cable, Fault::NoReply);
       },
       1, 0, {}, true},
      {"cable unplugged", Port::Cable, 3, [&] { keyboard.Unplug(Port::Cable); }, 1, 1, {0}, false},
      {"cable unplugged and plugged again between two queries: a new keyboard", Port::Cable, 3,
       [&] {
         // Unplugging and replugging between two queries still counts as a change: one rebuild,
         // one close, and tab 1 selected for the keyboard that is now present.
         keyboard.Unplug(Port::Cable);
         keyboard.Plug(Port::Cable);
       },
       1, 1, {1}, true},
      {"receiver unplugged while its keyboard is away", Port::Receiver, 0, [&] { keyboard.Unplug(Port::Receiver); }, 1,
       1, {0}, false},
      {"keyboard behind the receiver goes away", Port::Receiver, 1, [&] { keyboard.SetLink(Port::Receiver, 0); }, 1, 1,
       {0}, false},
      {"keyboard behind the receiver comes back", Port::Receiver, 0, [&] { keyboard.SetLink(Port::Receiver, 1); }, 1, 1,
       {1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keyboard.Unplug(Port::Cable);
    keyboard.Unplug(Port::Receiver);
    // The link is set before plugging so that the scan already sees the starting state.
    keyboard.SetLink(c.port, c.link);
    keyboard.Plug(c.port);
    RecordingView fresh;
    DeviceConnection conn(devices, fresh, config.modes, test::Wide(sysfs));
    conn.RefreshDeviceList();
    conn.UpdateConnectionStatus();
    // The scan's events are cleared, so only what the polling does is counted.
    fresh.Clear();
    c.change();
    // Six query periods.
    const int64_t end = clock.NowMs() + 30000;
    // 30 s of 16 ms passes spans six 5 s query periods, more than the three in a row that a silent
    // keyboard needs to trigger a rescan.
    while (clock.NowMs() < end) {
      conn.StatusPoll();
      clock.SleepMs(16);
    }
    EXPECT_EQ(fresh.All("reset-states").size(), c.rebuilds);
    EXPECT_EQ(fresh.All("close-secondary").size(), c.closes);
    EXPECT_EQ(fresh.All("tab"), c.tabs);
    EXPECT_EQ(conn.KeyboardConnected(), c.connected);
  }
}

// The battery gauge shows the keyboard's own level from the moment it connects, and no level
// once it has gone.
TEST_F(DeviceConnectionTest, BatteryIsAskedAtConnectAndForgottenWhenTheKeyboardGoes) {
  // The level is set before plugging, so the first scan's query reads 37.
  keyboard.SetBattery(37);
  keyboard.Plug(Port::Receiver);
  Scan();
  EXPECT_EQ(view.All("battery-level"), std::vector<int>{37}) << "asked with the first scan";
  view.Clear();
  keyboard.SetLink(Port::Receiver, 0);
  connection.StatusPoll();
  ASSERT_FALSE(connection.KeyboardConnected());
  // Losing the keyboard calls ForgetBattery, which the view records as -1.
  EXPECT_EQ(view.All("battery-level"), std::vector<int>{-1}) << "no level without a keyboard";
  // Unplugged, charged elsewhere (no report reaches the program), plugged in again.
  keyboard.Unplug(Port::Receiver);
  // Scanning while unplugged lets the connection see the receiver gone before it returns with a
  // level of 64 that no report has announced.
  Scan();
  keyboard.SetBattery(64);
  keyboard.Plug(Port::Receiver);
  keyboard.SetLink(Port::Receiver, 1);
  view.Clear();
  Scan();
  ASSERT_TRUE(connection.KeyboardConnected());
  ASSERT_FALSE(view.All("battery-level").empty());
  EXPECT_EQ(view.All("battery-level"), std::vector<int>{64}) << "asked again when it came back";
}

TEST_F(DeviceConnectionTest, HotPlugNamesQueueRescans) {
  keyboard.Plug(Port::Cable);
  Scan();  // marks the cable entry connected
  view.Clear();
  struct Case {
    DeviceChange change;
    std::wstring name;
    int task, kind, value;
  };
  const std::wstring ble = L"\\\\?\\HID#{00001812-0000-1000-8000-00805f9b34fb}_DEV_VID&02FFF0_PID&0640_REV&0001#9";
  // Only MI_02 names with VID_FFF0 act, and matching ignores case, as the lower-case first name
  // shows. Receiver arrival (PID 0641) queues task 2 with pending kind 1, value 301. Removal of
  // the scanned cable (PID 0640) queues task 3 with kind 2. MI_00, the other vendor, the ble name
  // and the repeated removal queue nothing.
  const Case cases[] = {
      {DeviceChange::Arrival, L"\\\\?\\hid#vid_fff0&pid_0641&mi_02#7&2&0&0000#{4d1e55b2}", 2, 1, 301},
      {DeviceChange::Arrival, L"\\\\?\\HID#VID_FFF0&PID_0641&MI_00#7&2&0&0000", -1, 0, 0},
      {DeviceChange::Arrival, L"\\\\?\\HID#VID_046D&PID_C52B&MI_02#1", -1, 0, 0},
      {DeviceChange::Arrival, ble, -1, 0, 0},
      {DeviceChange::Removal, L"\\\\?\\HID#VID_FFF0&PID_0641&MI_02#1", -1, 0, 0},  // receiver was never connected
      {DeviceChange::Removal, ble, -1, 0, 0},
      {DeviceChange::Removal, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#1", 3, 2, 0},
      {DeviceChange::Removal, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#1", -1, 0, 0},  // no longer marked
  };
  for (const Case& c : cases) {
    view.Clear();
    connection.UpdateConnectionStatus();  // clears the pending event
    view.Clear();
    connection.OnDeviceChange(c.change, c.name);
    EXPECT_EQ(view.Last("task"), c.task) << WideToUtf8(c.name);
    EXPECT_EQ(connection.PendingEvent().kind, c.kind) << WideToUtf8(c.name);
    EXPECT_EQ(connection.PendingEvent().value, c.value) << WideToUtf8(c.name);
  }
  // After the cable's removal, mode 0 is no longer marked connected.
  EXPECT_FALSE(connection.IsModeConnected(0));
}

TEST_F(DeviceConnectionTest, UpdateDrivesQueueTheirUpdateOncePerAppearance) {
  const std::filesystem::path root = sysfs;
  ASSERT_TRUE(vkb::VirtualKeyboard::SetUpdateModeDrive(root, 0x2342, true));
  EXPECT_TRUE(platform::ProbeUpdateModeDrives(0x2342, test::Wide(root)));
  // -1 matches the drive whatever its product, while product 0x3442 does not match the 0x2342
  // drive.
  EXPECT_TRUE(platform::ProbeUpdateModeDrives(-1, test::Wide(root)));
  EXPECT_FALSE(platform::ProbeUpdateModeDrives(0x3442, test::Wide(root)));
  connection.RefreshDeviceList();
  // Two refreshes with the same drive present queue task 18 only once.
  connection.RefreshDeviceList();
  EXPECT_EQ(view.All("task"), std::vector<int>{18});

  ASSERT_TRUE(vkb::VirtualKeyboard::SetUpdateModeDrive(root, 0x3442, true));
  ASSERT_TRUE(vkb::VirtualKeyboard::SetUpdateModeDrive(root, 0x2342, false));
  connection.RefreshDeviceList();
  ASSERT_TRUE(vkb::VirtualKeyboard::SetUpdateModeDrive(root, 0x2342, true));
  connection.RefreshDeviceList();
  // The appearance of 0x3442 queues 19. 0x2342 vanishing and then reappearing counts as a new
  // appearance and queues 18 again.
  EXPECT_EQ(view.All("task"), (std::vector<int>{18, 19, 18}));
}

TEST_F(DeviceConnectionTest, UpdateDriveProbeNeedsVendorProductAndStorage) {
  auto write = [&](const std::string& rel, const std::string& text) { test::WriteBytes(sysfs / rel, text); };
  // A drive counts only with both matching IDs and an interface of class 08 (storage). A class 03
  // device, another vendor, unparsable IDs and a missing root all yield false.
  write("bus/usb/devices/1-1/idVendor", "fff0\n");  // right IDs, but a HID device
  write("bus/usb/devices/1-1/idProduct", "2342\n");
  write("bus/usb/devices/1-1/1-1:1.0/bInterfaceClass", "03\n");
  write("bus/usb/devices/1-2/idVendor", "1234\n");  // storage of another vendor
  write("bus/usb/devices/1-2/idProduct", "2342\n");
  write("bus/usb/devices/1-2/1-2:1.0/bInterfaceClass", "08\n");
  write("bus/usb/devices/1-3/idVendor", "zz\n");  // garbage
  EXPECT_FALSE(platform::ProbeUpdateModeDrives(0x2342, test::Wide(sysfs)));
  EXPECT_FALSE(platform::ProbeUpdateModeDrives(0x2342, L"/nonexistent/sysfs"));
}

TEST_F(DeviceConnectionTest, StatusCommandsReachTheKeyboard) {
  keyboard.Plug(Port::Cable);
  Scan();
  EXPECT_TRUE(SetSleepTime(devices, 5));
  EXPECT_TRUE(SetKeyResponseTime(devices, 3));
  EXPECT_EQ(keyboard.State().sleepTime, 5);
  EXPECT_EQ(keyboard.State().keyResponseTime, 3);
  EXPECT_TRUE(ResetKeyAssignments(devices));
  EXPECT_EQ(keyboard.State().keyResets, 1);
  EXPECT_TRUE(RestoreFactorySettings(devices, 301, 0));
  EXPECT_EQ(keyboard.State().factoryResets, 1);
  // The factory restore also resets the sleep time, to -1.
  EXPECT_EQ(keyboard.State().sleepTime, -1);
}

// The restore reports of the older series, byte for byte and with the receiver's pause between
// its two reports.
TEST_F(DeviceConnectionTest, FactoryRestoreOfTheOlderSeriesSendsTheirExactReports) {
  keyboard.Plug(Port::Cable);
  Scan();
  keyboard.ClearLog();
  EXPECT_TRUE(RestoreFactorySettings(devices, 250, 0));
  EXPECT_TRUE(RestoreFactorySettings(devices, 250, 2));
  EXPECT_TRUE(RestoreFactorySettings(devices, 100, 0));
  EXPECT_FALSE(RestoreFactorySettings(devices, 400, 0));
  // The four sent reports are: the first from type 250 with argument 0, the two paused ones from
  // type 250 with argument 2, and the last from type 100. Type 400 sends nothing and returns
  // false.
  std::vector<vkb::LogEntry> sent;
  for (const vkb::LogEntry& e : keyboard.Log())
    if (e.direction != vkb::Direction::In) sent.push_back(e);
  ASSERT_EQ(sent.size(), 4u) << "nothing for the 400 series";
  // Returns the first n bytes and fails the test if any later byte is non-zero; min keeps a report
  // shorter than n within range.
  auto head = [](const vkb::LogEntry& e, size_t n) {
    // Everything after the first n bytes is zero.
    for (size_t i = n; i < e.bytes.size(); ++i)
      if (e.bytes[i] != 0) ADD_FAILURE() << "byte " << i << " is " << int(e.bytes[i]);
    return std::vector<uint8_t>(e.bytes.begin(), e.bytes.begin() + static_cast<ptrdiff_t>(std::min(n, e.bytes.size())));
  };
  using Bytes = std::vector<uint8_t>;
  EXPECT_EQ(head(sent[0], 3), (Bytes{0x07, 0xF0, 0xAA}));
  EXPECT_EQ(head(sent[1], 11), (Bytes{0x00, 0xBB, 0xAA, 0x99, 0x88, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(head(sent[2], 5), (Bytes{0x00, 0xBB, 0xAA, 0x99, 0x88}));
  // At least the 1600 ms pause (the scaled clock adds whatever the machine's own delays come to).
  EXPECT_GE(sent[2].timeMs - sent[1].timeMs, 1600);
  EXPECT_EQ(head(sent[3], 5), (Bytes{0x00, 0xFF, 0xFE, 0xAA, 0xFF}));
}

TEST_F(DeviceConnectionTest, UnplugInTheMiddleOfATaskThenReplug) {
  keyboard.Plug(Port::Cable);
  Scan();
  ASSERT_TRUE(connection.KeyboardConnected());
  // An upload of key functions; the cable is pulled right after the third report.
  int sent = 0;
  for (uint8_t key = 4; key < 24; ++key) {
    // The fault is armed on the write of key 6, the third report after keys 4 and 5. That key
    // lands, and every report from key 7 on fails.
    if (key == 6) keyboard.InjectFault(Port::Cable, Fault::UnplugAfterWrite);
    Command c = MakeCommand300(0x04, {1, key, key});
    sent += devices.SendCommand(c, false);
  }
  EXPECT_EQ(sent, 3) << "the reports after the unplug fail";
  EXPECT_EQ(keyboard.State().keyFunctions[0][6], 6);
  EXPECT_EQ(keyboard.State().keyFunctions[0][7], 0);
  // Six seconds of polling pass one full query period, enough for the poll to notice that the
  // interface is gone.
  PollFor(6000);
  EXPECT_FALSE(connection.InterfacesFound());
  EXPECT_EQ(view.Last("status"), 61);

  keyboard.Plug(Port::Cable);
  // The cable's MI_02 arrival queues task 2. The scan that follows reconnects in mode 0, and
  // commands reach the keyboard again.
  connection.OnDeviceChange(DeviceChange::Arrival, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#X");
  EXPECT_EQ(view.Last("task"), 2);
  Scan();
  EXPECT_TRUE(connection.KeyboardConnected());
  EXPECT_EQ(connection.ConnectionMode(), 0);
  Command c = MakeCommand300(0x04, {1, 30, 31});
  EXPECT_TRUE(devices.SendCommand(c, false));
  EXPECT_EQ(keyboard.State().keyFunctions[0][30], 31);
}

}  // namespace
}  // namespace kl
