#include "app/worker/TaskDispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/device/StatusCommands.h"
#include "tests/TestSupport.h"
#include "tests/app/device/DeviceTestSupport.h"

namespace kl {
namespace {

using vkb::Port;

// The window and the task bodies, recorded in one sequence so that order shows. The update
// tasks (14..19), which run on their own thread, are recorded apart; task 14 can be made to
// stall like a server that never answers, until `stalling` is cleared (as the program's
// running flag ends a transfer).
class RecordingHost : public IWorkerHost, public ITaskBodies {
 public:
  void EnableWindow(bool enable) override { Add(enable ? "enable" : "disable"); }
  void RunTask(int task) override {
    if (task >= 14 && task <= 19) {
      if (task == 14) {
        stalled = true;
        while (stallCheck && stalling) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      {
        std::lock_guard g(m_lock);
        m_updates.push_back(task);
      }
      if (task == throwingTask) throw std::runtime_error("task failed");
      return;
    }
    Add("task " + std::to_string(task));
    if (task == throwingTask) throw std::runtime_error("task failed");
  }
  std::vector<int> Updates() const {
    std::lock_guard g(m_lock);
    return m_updates;
  }
  void TaskDropped(int task) override { Add("dropped " + std::to_string(task)); }
  // The live lighting as the stored mode has it: it streams with a keyboard connected.
  bool FollowLiveLighting(bool connected) override {
    keyboardSeen = connected;
    if (!connected || !streams) return false;
    Add("frame");
    return true;
  }

  std::vector<std::string> Events() const {
    std::lock_guard g(m_lock);
    return m_events;
  }
  void Add(const std::string& event) {
    std::lock_guard g(m_lock);
    m_events.push_back(event);
  }

  std::atomic<bool> streams{false};
  std::atomic<bool> keyboardSeen{false};
  std::atomic<int> throwingTask{-1};
  std::atomic<bool> stallCheck{false};  // task 14 stalls
  std::atomic<bool> stalling{true};
  std::atomic<bool> stalled{false};  // task 14 has begun

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_events;
  std::vector<int> m_updates;
};

// Waits a bounded time (real time: other threads are at work) for `condition`.
template <class F>
bool WaitFor(F condition) {
  for (int i = 0; i < 3000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return condition();
}

// The connection view, forwarding queued tasks to the dispatcher as the main window does.
class ForwardingView : public test::RecordingView {
 public:
  void QueueTask(int task) override {
    RecordingView::QueueTask(task);
    if (dispatcher) dispatcher->QueueTask(task);
  }
  TaskDispatcher* dispatcher = nullptr;
};

// Runs single passes on the test thread.
class SteppedDispatcher : public TaskDispatcher {
 public:
  using TaskDispatcher::TaskDispatcher;
  using TaskDispatcher::Run;
};

class WorkerTest : public ::testing::Test, public test::VirtualRig {
 protected:
  WorkerTest()
      : sysfs(test::ScratchFolder()),
        connection(devices, view, config.modes, test::Wide(sysfs)),
        dispatcher(connection, host, host, clock) {
    view.dispatcher = &dispatcher;
  }
  void RunUntilEmpty() {
    for (int pass = 0; pass < 100 && !dispatcher.Queue().Empty(); ++pass) dispatcher.Run();
    ASSERT_TRUE(dispatcher.Queue().Empty());
  }
  void Connect() {
    keyboard.Plug(Port::Cable);
    dispatcher.QueueTask(2);
    dispatcher.Run();
    // The scan queued 5 here, and 15 and 16 on the update worker; let them run.
    RunUntilEmpty();
    ASSERT_TRUE(connection.KeyboardConnected());
    ASSERT_TRUE(WaitFor([&] { return host.Updates().size() >= 2; }));
  }

  std::filesystem::path sysfs;
  RecordingHost host;
  ForwardingView view;
  DeviceConnection connection;
  SteppedDispatcher dispatcher;
};

TEST_F(WorkerTest, DeviceTasksWithoutKeyboardAreDroppedAndReleaseTheirWaiter) {
  auto waiter6 = std::make_shared<TaskWaiter>();
  auto waiter9 = std::make_shared<TaskWaiter>();
  dispatcher.QueueTask(6, waiter6);
  dispatcher.QueueTask(9, waiter9);
  dispatcher.Run();
  dispatcher.Run();
  EXPECT_TRUE(dispatcher.Queue().Empty());
  EXPECT_EQ(host.Events(), (std::vector<std::string>{"dropped 6", "dropped 9"}))
      << "no body ran and the window was not disabled; the bodies learn of the drop";
  EXPECT_TRUE(waiter6->IsReleased());
  EXPECT_TRUE(waiter9->IsReleased());
  EXPECT_TRUE(keyboard.Log().empty());
  // A dialog that opens after the drop is closed at once.
  bool closed = false;
  waiter6->OnRelease([&] { closed = true; });
  EXPECT_TRUE(closed);
}

TEST_F(WorkerTest, DeviceTaskRunsInsideTheDisabledWindow) {
  Connect();
  const size_t before = host.Events().size();
  auto waiter = std::make_shared<TaskWaiter>();
  std::vector<std::string> atRelease;
  waiter->OnRelease([&] { atRelease = host.Events(); });
  dispatcher.QueueTask(6, waiter);
  dispatcher.Run();
  const std::vector<std::string> all = host.Events();
  const std::vector<std::string> events(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  EXPECT_EQ(events, (std::vector<std::string>{"disable", "task 6", "enable"}));
  ASSERT_TRUE(waiter->IsReleased());
  EXPECT_EQ(atRelease.back(), "task 6") << "the wait dialog closes before the window is enabled";
}

TEST_F(WorkerTest, TaskTableBySeries) {
  Connect();
  struct Case {
    int deviceType, task;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {301, 4, {"disable", "enable"}},
      {301, 5, {"disable", "task 5", "enable"}},
      {301, 7, {"disable", "task 7", "enable"}},
      {201, 7, {"disable", "enable"}},
      {201, 8, {"disable", "enable"}},
      {201, 9, {"disable", "task 9", "enable"}},
      {400, 9, {"disable", "enable"}},
      {400, 12, {"disable", "enable"}},
      {301, 11, {}},
      {301, 13, {}},
      {301, 42, {}},
  };
  for (const Case& c : cases) {
    connection.SetDeviceType(c.deviceType);
    const size_t before = host.Events().size();
    dispatcher.QueueTask(c.task);
    dispatcher.Run();
    const std::vector<std::string> all = host.Events();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.events)
        << "type " << c.deviceType << " task " << c.task;
    EXPECT_TRUE(dispatcher.Queue().Empty());
  }
}

TEST_F(WorkerTest, FirstScanRunsOnceAndAThrowingTaskDoesNotBlockTheQueue) {
  keyboard.Plug(Port::Cable);
  dispatcher.QueueTask(1);
  dispatcher.QueueTask(1);
  dispatcher.Run();
  dispatcher.Run();
  EXPECT_EQ(view.All("reset-states").size(), 1u);
  EXPECT_TRUE(host.Events().empty()) << "the first scan starts nothing else (no sound capture)";
  RunUntilEmpty();  // 5 from the scan

  host.throwingTask = kTaskHandedCommand;
  auto waiter = std::make_shared<TaskWaiter>();
  dispatcher.QueueTask(kTaskHandedCommand, waiter);
  dispatcher.Run();
  EXPECT_TRUE(waiter->IsReleased());
  EXPECT_TRUE(dispatcher.Queue().Empty());
  // The update worker goes on after a task that throws, too.
  host.throwingTask = 17;
  auto updateWaiter = std::make_shared<TaskWaiter>();
  dispatcher.QueueTask(17, updateWaiter);
  EXPECT_TRUE(updateWaiter->WaitReleased(10000));
  dispatcher.QueueTask(18);
  EXPECT_TRUE(WaitFor([&] { return !host.Updates().empty() && host.Updates().back() == 18; }));
  host.throwingTask = 6;
  dispatcher.QueueTask(6);
  dispatcher.Run();
  EXPECT_EQ(host.Events().back(), "enable") << "the window comes back after a failed task";
}

// The idle pass asks the live lighting whatever the window shows: it is told whether a
// keyboard is connected, and streams by the stored mode alone.
TEST_F(WorkerTest, IdlePassDrivesTheLiveLightingWhileAKeyboardIsConnected) {
  host.streams = true;
  dispatcher.Run();
  EXPECT_FALSE(host.keyboardSeen);
  EXPECT_TRUE(host.Events().empty()) << "no keyboard: nothing streams";
  Connect();
  dispatcher.Run();
  EXPECT_TRUE(host.keyboardSeen);
  ASSERT_FALSE(host.Events().empty());
  EXPECT_EQ(host.Events().back(), "frame");
  keyboard.Unplug(Port::Cable);
  connection.OnDeviceChange(DeviceChange::Removal, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#1");
  RunUntilEmpty();
  dispatcher.Run();
  EXPECT_FALSE(host.keyboardSeen) << "an unplugged keyboard stops the live lighting";
}

TEST_F(WorkerTest, StreamingPassStillTakesAWaitingStatusReport) {
  Connect();
  host.streams = true;
  keyboard.SetBattery(47);  // the keyboard announces it at once
  clock.SleepMs(5);         // and it is readable 0 ms later on the keyboard's clock
  dispatcher.Run();
  EXPECT_EQ(host.Events().back(), "frame");
  EXPECT_EQ(view.Last("battery-level"), 47);
}

TEST_F(WorkerTest, ThreadRunsStartupTasksInOrderAndServesTheWindowThread) {
  keyboard.Plug(Port::Cable);
  // Lets the window-thread traffic below run on the real worker.
  SteppedDispatcher& worker = dispatcher;
  ASSERT_EQ(worker.StartWithInitialTasks(), 1);
  EXPECT_EQ(worker.Start(), 0) << "already running";
  auto settled = [&] {
    for (int i = 0; i < 2000; ++i) {
      if (connection.KeyboardConnected() && worker.Queue().Empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  ASSERT_TRUE(settled());
  const std::vector<std::string> events = host.Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "task 5"), events.end()) << "the first scan's page sync";
  EXPECT_TRUE(WaitFor([&] { return !host.Updates().empty() && host.Updates().front() == 14; }))
      << "the version check, beside it";

  // The window thread sends single reports directly and queues tasks, while the worker polls
  // and hot-plug rescans rebuild the set. A direct write that meets a rescan finds no write
  // interface and reports false; it never reaches a closed handle.
  std::vector<std::shared_ptr<TaskWaiter>> waiters;
  for (int i = 0; i < 10; ++i) {
    SetSleepTime(devices, i);
    auto w = std::make_shared<TaskWaiter>();
    waiters.push_back(w);
    worker.QueueTask(i % 2 ? 6 : 2, w);
    connection.OnDeviceChange(DeviceChange::Arrival, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#1");
  }
  for (auto& w : waiters) EXPECT_TRUE(w->WaitReleased(10000));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(SetSleepTime(devices, 42));
  worker.Stop();
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(keyboard.State().sleepTime, 42);
}

// A version server or proxy that takes the connection and never answers: the first scan, the
// page sync and the device tasks run all the same, the other update tasks wait their turn, and
// stopping waits only for the stalled task to see the running flag.
TEST_F(WorkerTest, DeviceTasksRunWhileAnUpdateTaskStalls) {
  keyboard.Plug(Port::Cable);
  host.stallCheck = true;
  ASSERT_EQ(dispatcher.StartWithInitialTasks(), 1);
  ASSERT_TRUE(WaitFor([&] { return connection.KeyboardConnected() && dispatcher.Queue().Empty(); }))
      << "the keyboard waits for the version check";
  EXPECT_TRUE(WaitFor([&] { return host.stalled.load(); }));
  auto waiter = std::make_shared<TaskWaiter>();
  dispatcher.QueueTask(6, waiter);
  EXPECT_TRUE(waiter->WaitReleased(10000)) << "a key upload waits for the version check";
  const std::vector<std::string> events = host.Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "task 5"), events.end()) << "the page sync ran";
  EXPECT_NE(std::find(events.begin(), events.end(), "task 6"), events.end());
  EXPECT_TRUE(host.Updates().empty()) << "the firmware checks wait behind the stalled one";

  host.stalling = false;  // what the program's running flag does to a transfer
  dispatcher.Stop();
  EXPECT_FALSE(dispatcher.IsRunning());
  EXPECT_EQ(host.Updates().front(), 14);
  // Nothing runs after the stop; a waiter given then is released at once.
  auto late = std::make_shared<TaskWaiter>();
  dispatcher.QueueTask(17, late);
  EXPECT_TRUE(late->IsReleased());
}

TEST_F(WorkerTest, UnplugDuringATaskOnTheWorker) {
  keyboard.Plug(Port::Cable);
  host.throwingTask = -1;
  // Task 6's body: an upload of 40 key functions through the transport.
  class UploadBodies : public ITaskBodies {
   public:
    explicit UploadBodies(HidDeviceSet& d) : devices(d) {}
    void RunTask(int task) override {
      if (task != 6) return;
      for (uint8_t key = 4; key < 44; ++key) {
        Command c = MakeCommand300(0x04, {1, key, 1});
        devices.SendCommand(c, false);
        devices.GetClock().SleepMs(50);
      }
    }
    void TaskDropped(int) override {}
    bool FollowLiveLighting(bool) override { return false; }
    HidDeviceSet& devices;
  } bodies(devices);
  TaskDispatcher worker(connection, host, bodies, clock);
  view.dispatcher = &worker;
  worker.QueueTask(2);
  worker.Start();
  auto waitFor = [](auto condition) {
    for (int i = 0; i < 3000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return condition();
  };
  ASSERT_TRUE(waitFor([&] { return connection.KeyboardConnected() && worker.Queue().Empty(); }));
  auto waiter = std::make_shared<TaskWaiter>();
  worker.QueueTask(6, waiter);
  ASSERT_TRUE(waitFor([&] { return keyboard.State().keyFunctions[0][10] != 0; }));
  keyboard.Unplug(Port::Cable);
  connection.OnDeviceChange(DeviceChange::Removal, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#1");
  ASSERT_TRUE(waiter->WaitReleased(10000)) << "the task ends although the keyboard is gone";
  ASSERT_TRUE(waitFor([&] { return !connection.InterfacesFound(); }));

  keyboard.Plug(Port::Cable);
  connection.OnDeviceChange(DeviceChange::Arrival, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#2");
  ASSERT_TRUE(waitFor([&] { return connection.KeyboardConnected() && connection.ConnectionMode() == 0; }));
  worker.Stop();
  EXPECT_EQ(view.Last("status"), 60);
}

}  // namespace
}  // namespace kl
