// The update worker: a thread of its own for the version checks and the update downloads
// (tasks 14..19), so that a server or proxy that stalls never holds the keyboard's tasks. It
// runs its tasks one at a time in queue order and sleeps while there is none.
//
// Stopping waits for the task in hand: the transfers end within 50 ms once the program's
// running flag is cleared, and so does a wait for the window thread, so the owner clears that
// flag before it stops this worker.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "app/worker/TaskQueue.h"

namespace kl {

class ITaskBodies;

class UpdateWorker {
 public:
  explicit UpdateWorker(ITaskBodies& bodies) : m_bodies(bodies) {}
  ~UpdateWorker() { Stop(); }
  UpdateWorker(const UpdateWorker&) = delete;
  UpdateWorker& operator=(const UpdateWorker&) = delete;

  // Any thread, the worker's own included. The thread starts with the first task; after
  // Stop nothing runs any more.
  void QueueTask(QueuedTask task);
  // Ends the thread after the task in hand and waits for it; queued tasks are dropped and
  // their waiters released.
  void Stop();

 private:
  void ThreadBody();

  ITaskBodies& m_bodies;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<QueuedTask> m_tasks;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace kl
