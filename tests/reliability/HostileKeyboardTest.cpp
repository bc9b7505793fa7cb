// The device operations against a keyboard that answers with nonsense, floods the computer
// with reports or stops answering in the middle of a block: each must come back, never take a
// bad reply for a good one, never write anything but well-formed 300-series commands, and
// leave the connection at "the keyboard does not answer" without rescanning over and over.
// Once the keyboard behaves again, the same operation succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "app/device/DeviceConnection.h"
#include "app/device/StatusCommands.h"
#include "app/lighting/LightCommands.h"
#include "app/lighting/LightModel.h"
#include "app/uploads/KeyUploader.h"
#include "tests/TestSupport.h"
#include "tests/app/device/DeviceTestSupport.h"
#include "tests/app/lighting/LightingTestSupport.h"
#include "tests/app/uploads/UploadTestSupport.h"
#include "vkb/VirtualKeyboard.h"

namespace kl {
namespace {

using vkb::Hostile;
using vkb::Port;

constexpr int kDeviceType = 301;
constexpr int kBattery = 80;  // the virtual keyboard's level
constexpr int kTextNoKeyboard = 61;
// Real seconds a single call may take before it counts as hung (the calls take well under one).
constexpr auto kHangLimit = std::chrono::seconds(5);
// Keyboard time the idle poll runs after an operation: long enough for three missed periodic
// queries (15 s) and the rescan they cause.
constexpr int64_t kPollAfterMs = 25000;
// Keyboard time the idle poll gets to find the keyboard again once it behaves.
constexpr int64_t kRecoverMs = 12000;
constexpr int kMuteAfterWrites = 1;  // a key block's first piece goes in, the second does not

// The 300-series codes the program's operations here may send.
const std::set<int> kKnownCodes = {0x00, 0x01, 0x02, 0x04, 0x07, 0x09, 0x0B, 0x0C,
                                   0x0E, 0x0F, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB};

class HostileRig : public test::StoreRig {
 public:
  HostileRig()
      : keyboard(clock), devices(keyboard, clock), connection(devices, view, config.modes, test::Wide(test::ScratchFolder())),
        uploader(devices, store, {}), model(store), lights(devices, store, model) {
    for (const ModeFilter& filter : config.ModeFilters()) devices.AddModeFilter(filter);
    model.SetKeyboard(layout, kDeviceType);
    EXPECT_TRUE(model.EnsureRecords());
    EXPECT_TRUE(model.SelectMode(test::kModeCustom));  // 0x07, 0x0B, 0x09 with a reply, frame
    lights.SetLightIndexMap(layout.lightIndexMap);
    Assign(0, test::kKeyA, kAssignMacro, AddMacro(6, 1));  // a key block of three reports
    keyboard.Plug(Port::Cable);
    connection.RefreshDeviceList();
    connection.UpdateConnectionStatus();
  }

  void PollFor(int64_t ms) { test::PollFor(connection, clock, ms); }
  // Idle worker passes until one has sent the periodic status query (and read its reply).
  void PollUntilStatusQuery() {
    const auto queries = [&] { return std::ranges::count(vkb::Commands300(keyboard.Log()), 0x0E); };
    const auto before = queries();
    while (queries() == before) {
      connection.StatusPoll();
      clock.SleepMs(16);
    }
  }
  int Rescans() const { return static_cast<int>(view.All("reset-states").size()); }

  ScaledClock clock{50.0};
  Configuration config = test::ShippedConfiguration();
  KeyboardLayout layout = test::ShippedLayout();
  vkb::VirtualKeyboard keyboard;
  HidDeviceSet devices;
  test::RecordingView view;
  DeviceConnection connection;
  KeyUploader uploader;
  LightModel model;
  LightCommands lights;
};

// Runs `call` on a thread of its own. A call that has not returned within kHangLimit hangs:
// the program stops there with the case's name, since the call still uses the rig.
void WithinHangLimit(const std::string& what, const std::function<void()>& call) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread thread(std::move(task));
  if (done.wait_for(kHangLimit) != std::future_status::ready) {
    std::fprintf(stderr, "hung: %s\n", what.c_str());
    std::abort();
  }
  thread.join();
}

struct Operation {
  const char* name;
  // True when the operation reports that it worked; for the status operations, when a battery
  // level was taken from the keyboard's answer.
  std::function<bool(HostileRig&)> run;
};

const Operation kOperations[] = {
    {"status poll",
     [](HostileRig& rig) {
       rig.view.Clear();
       rig.PollUntilStatusQuery();
       return rig.view.Last("battery-level") == kBattery;
     }},
    {"battery query",
     [](HostileRig& rig) {
       rig.view.Clear();
       rig.connection.QueryBattery();
       return rig.view.Last("battery-level") == kBattery;
     }},
    {"key upload",
     [](HostileRig& rig) {
       rig.uploader.MarkSingleKey(test::kKeyA);
       return rig.uploader.UploadKeyAssignments(UploadTarget{kDeviceType, rig.profile, 0});
     }},
    {"light apply", [](HostileRig& rig) { return rig.lights.ApplyLight(); }},
    {"sleep time", [](HostileRig& rig) { return SetSleepTime(rig.devices, 3); }},
};

struct Kind {
  const char* name;
  Hostile hostile;
  // Whether the status query still gets its answer (the connection stays as it is).
  bool answers;
  // Whether each operation of kOperations, in order, works against this keyboard.
  bool works[std::size(kOperations)];
};

// A reply that is not a status reply gives no battery; the commands that wait for no reply
// (or ignore it) work as long as the keyboard takes their reports.
const Kind kKinds[] = {
    {"garbage", Hostile::Garbage, false, {false, false, true, true, true}},
    {"short", Hostile::Short, false, {false, false, true, true, true}},
    {"magic", Hostile::Magic, false, {false, false, true, true, true}},
    {"other", Hostile::Other, false, {false, false, true, true, true}},
    // The replies come behind the flood, and are found there.
    {"flood", Hostile::Flood, true, {true, true, true, true, true}},
    // The status query goes in and is answered, then nothing more: the key block and the light
    // apply are cut after their first report.
    {"mute-after", Hostile::MuteAfter, false, {true, true, false, false, true}},
};

// Every report that reached the keyboard is a well-formed 300-series command on its command
// interface.
void ExpectOnlyProtocol(const std::vector<vkb::LogEntry>& log) {
  for (const vkb::LogEntry& e : log) {
    if (e.direction == vkb::Direction::In) continue;
    EXPECT_EQ(e.direction, vkb::Direction::Out) << "no feature reports in the 300 series";
    EXPECT_EQ(e.interfaceNumber, vkb::kCommandInterface);
    EXPECT_EQ(e.bytes.size(), sizeof(Report));
    const vkb::DecodedReport d = vkb::DecodeReport(e);
    EXPECT_EQ(d.framing, vkb::Framing::Series300);
    EXPECT_TRUE(kKnownCodes.count(d.code)) << "code " << d.code;
  }
}

TEST(HostileKeyboardTest, EveryOperationCopesWithEveryKind) {
  for (const Kind& kind : kKinds) {
    for (size_t op = 0; op < std::size(kOperations); ++op) {
      const Operation& operation = kOperations[op];
      const std::string name = std::string(kind.name) + " / " + operation.name;
      SCOPED_TRACE(name);
      HostileRig rig;
      ASSERT_TRUE(rig.connection.KeyboardConnected());
      rig.keyboard.ClearLog();
      rig.view.Clear();
      rig.keyboard.SetHostile(kind.hostile, kMuteAfterWrites);

      bool worked = false;
      WithinHangLimit(name, [&] { worked = operation.run(rig); });
      EXPECT_EQ(worked, kind.works[op]);

      // The idle poll finds that the keyboard does not answer, and rescans once or twice, not
      // on every pass; a keyboard that answers stays connected without a rescan.
      const int rescansBefore = rig.Rescans();
      WithinHangLimit(name + ", poll", [&] { rig.PollFor(kPollAfterMs); });
      const int rescans = rig.Rescans() - rescansBefore;
      EXPECT_EQ(rig.connection.KeyboardConnected(), kind.answers);
      if (kind.answers) {
        EXPECT_EQ(rescans, 0);
      } else {
        EXPECT_EQ(rig.view.Last("status"), kTextNoKeyboard);
        EXPECT_GE(rescans, 1);
        EXPECT_LE(rescans, 2);
      }
      ExpectOnlyProtocol(rig.keyboard.Log());

      // Behaving again, the keyboard is found by the poll and the operation works.
      rig.keyboard.SetHostile(Hostile::Off);
      WithinHangLimit(name + ", poll after off", [&] { rig.PollFor(kRecoverMs); });
      EXPECT_TRUE(rig.connection.KeyboardConnected());
      WithinHangLimit(name + ", after off", [&] { worked = operation.run(rig); });
      EXPECT_TRUE(worked);
      ExpectOnlyProtocol(rig.keyboard.Log());
    }
  }
}

// The control pipe's lines reach the same modes.
TEST(HostileKeyboardTest, ControlLinesSetTheModes) {
  struct Case {
    const char* line;
    bool taken;
  };
  const Case cases[] = {
      {"hostile garbage", true}, {"hostile short", true},        {"hostile magic", true},
      {"hostile other", true},   {"hostile flood", true},        {"hostile mute-after 3", true},
      {"hostile off", true},     {"hostile mute-after", false},  {"hostile mute-after -1", false},
      {"hostile", false},        {"hostile noise", false},       {"hostile mute-after 2x", false},
  };
  ScaledClock clock{50.0};
  vkb::VirtualKeyboard keyboard(clock);
  for (const Case& c : cases) EXPECT_EQ(keyboard.RunControlLine(c.line), c.taken) << c.line;

  // "mute-after 1": one write is taken, the next refused.
  keyboard.Plug(Port::Cable);
  ASSERT_TRUE(keyboard.RunControlLine("hostile mute-after 1"));
  HidDeviceSet devices(keyboard, clock);
  for (const ModeFilter& filter : test::ShippedConfiguration().ModeFilters()) devices.AddModeFilter(filter);
  devices.OpenAll();  // the probe is the one write taken
  devices.SelectDeviceType(kDeviceType);
  Command command = MakeCommand300(0x0C, {1});
  EXPECT_FALSE(devices.SendCommand(command, false));
  ASSERT_TRUE(keyboard.RunControlLine("hostile off"));
  EXPECT_TRUE(devices.SendCommand(command, false));
  EXPECT_EQ(keyboard.State().sleepTime, 1);
}

}  // namespace
}  // namespace kl
