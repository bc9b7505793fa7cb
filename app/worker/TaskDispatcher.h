// The worker's run routine: one pass runs the first queued task, or, with nothing queued,
// drives the live lighting (a music or screen mode streams its frames whatever page shows and
// whether the window is on screen) and polls the keyboard's status.
//
// | task          | needs a keyboard | work                                                   |
// |---------------|------------------|--------------------------------------------------------|
// | 1             | no               | once per process: device scan                          |
// | 2, 3          | no               | device scan (arrival, removal)                         |
// | 4             | yes              | nothing besides disabling and enabling the window      |
// | 5             | yes              | bring the pages in line with the keyboard              |
// | 6, 9, 10, 12  | yes              | key upload, light effect, custom colours, factory      |
// |               |                  | restore; not for device types of 400 and above         |
// | 7, 8          | yes              | 300 series only: macro key reset, profile upload        |
// | 14..19        | no               | version checks, downloads, updaters: handed to the     |
// |               |                  | update worker, never run here (see UpdateWorker.h)     |
// | 20            | no               | the commands the command line handed over (each tells  |
// |               |                  | by itself when it needs a keyboard)                    |
// | anything else | -                | nothing                                                |
//
// "Device scan" is RefreshDeviceList followed by UpdateConnectionStatus. Device tasks run with
// the window disabled; tasks 6..10 and 12 then release their waiter (the wait dialog), wait
// 100 ms and enable the window again. A device task queued while no keyboard is connected is
// dropped: its waiter is released all the same and the task bodies are told.
#pragma once

#include <memory>

#include "app/device/DeviceConnection.h"
#include "app/worker/TaskQueue.h"
#include "app/worker/UpdateWorker.h"
#include "app/worker/WorkerThreadBase.h"

namespace kl {

// The main window as the worker sees it.
class IWorkerHost {
 public:
  virtual ~IWorkerHost() = default;
  virtual void EnableWindow(bool enable) = 0;
};

// The work of the tasks that the key, macro, lighting and update code owns.
class ITaskBodies {
 public:
  virtual ~ITaskBodies() = default;
  // Tasks 5..10, 12 and 20 on the worker; 14..19 on the update worker, at the same time.
  virtual void RunTask(int task) = 0;
  virtual void TaskDropped(int task) = 0;  // a device task dropped unrun: no keyboard
  // Every idle pass: live lighting follows the keyboard's stored light mode (`connected`
  // false: no keyboard, nothing streams or captures). True while a mode streams.
  virtual bool FollowLiveLighting(bool connected) = 0;
};

class TaskDispatcher : public WorkerThreadBase {
 public:
  TaskDispatcher(DeviceConnection& connection, IWorkerHost& host, ITaskBodies& bodies, const Clock& clock);
  ~TaskDispatcher() override;

  // Tasks 14..19 go to the update worker, every other one to this worker's queue.
  void QueueTask(int task, std::shared_ptr<TaskWaiter> waiter = nullptr);
  // Starts the worker and queues the start-up tasks: the first device scan (1) and the
  // software version check (14), which runs beside it. Returns what Start returns.
  int StartWithInitialTasks();
  // Stops this worker and the update worker (see UpdateWorker.h for what that waits for).
  void Stop();
  const TaskQueue& Queue() const { return m_queue; }

 protected:
  void Run() override;

 private:
  void RunTaskNumber(int task);

  DeviceConnection& m_connection;
  IWorkerHost& m_host;
  ITaskBodies& m_bodies;
  TaskQueue m_queue;
  UpdateWorker m_updates;
  bool m_firstScanDone = false;  // worker thread only
};

}  // namespace kl
