/*
 * Runs queued tasks one at a time on a thread that the first queued task starts. A task stays at
 * the front of the queue while its body runs and is popped only afterwards, so Stop, which joins
 * the thread before emptying the queue, releases only the waiters of tasks that never started.
 */
#include "app/worker/UpdateWorker.h"

#include "app/worker/TaskDispatcher.h"

namespace kl {

void UpdateWorker::QueueTask(QueuedTask task) {
  {
    std::lock_guard guard(m_lock);
    if (!m_stopping) {
      m_tasks.push_back(std::move(task));
      if (!m_thread.joinable()) m_thread = std::thread([this] { ThreadBody(); });
      m_wake.notify_one();
      return;
    }
  }
  // After Stop, a task is never run; its waiter is released at once.
  if (task.waiter) task.waiter->Release();
}

void UpdateWorker::Stop() {
  std::deque<QueuedTask> dropped;
  {
    std::lock_guard guard(m_lock);
    m_stopping = true;
    m_wake.notify_one();
  }
  // A call from the worker's own thread skips the join, since a thread cannot join itself.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
  {
    std::lock_guard guard(m_lock);
    dropped.swap(m_tasks);
  }
  for (QueuedTask& task : dropped)
    if (task.waiter) task.waiter->Release();
}

void UpdateWorker::ThreadBody() {
  std::unique_lock lock(m_lock);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
    // Stopping is checked first, so queued tasks are left for Stop to drop.
    if (m_stopping) return;
    const QueuedTask task = m_tasks.front();
    lock.unlock();
    // The thread's top level: a task that throws is abandoned and the next one runs.
    try {
      m_bodies.RunTask(task.number);
    } catch (...) {
    }
    if (task.waiter) task.waiter->Release();
    lock.lock();
    m_tasks.pop_front();
  }
}

}  // namespace kl
