#include "app/window/CommandHandover.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "app/window/KeyboardDlg.h"
#include "base/Encoding.h"

namespace kl {

namespace {

// Commands after which a page may show something else: they are followed by the pages' reload
// (a light mode set so becomes the live lighting's mode there).
bool ChangesWhatPagesShow(CommandLine::Action action) {
  return action == CommandLine::Action::ImportProfile || action == CommandLine::Action::SleepTime ||
         action == CommandLine::Action::SetLight;
}

bool IsKeyboardCommand(CommandLine::Action action) {
  return action != CommandLine::Action::Window && action != CommandLine::Action::Help &&
         action != CommandLine::Action::Version;
}

}  // namespace

// The commands waiting for the worker, shared by the channel's thread and the worker.
struct CommandHandover::Queue {
  struct Waiting {
    CommandLine command;
    bool started = false;
    bool done = false;
    CommandAnswer answer;
  };

  explicit Queue(Configuration c) : config(std::move(c)) {}

  // [worker] Runs the commands waiting, oldest first, on the window's keyboards and store.
  void RunWaiting(KeyboardDlg& window) {
    for (;;) {
      std::shared_ptr<Waiting> next;
      {
        std::lock_guard hold(lock);
        if (waiting.empty() || closing) return;
        next = waiting.front();
        waiting.pop_front();
        next->started = true;
      }
      changed.notify_all();
      CommandAnswer answer;
      answer.code = RunKeyboardCommand(next->command, CommandTarget{window.Devices(), window.Store(), config, window.Layout()},
                                       answer.out, answer.err);
      if (answer.code == kExitOk && ChangesWhatPagesShow(next->command.action)) window.RunTask(kTaskSyncPages);
      {
        std::lock_guard hold(lock);
        next->answer = std::move(answer);
        next->done = true;
      }
      changed.notify_all();
    }
  }

  const Configuration config;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::shared_ptr<Waiting>> waiting;
  bool closing = false;
};

CommandHandover::CommandHandover(KeyboardDlg& window, Configuration config, int startLimitMs)
    : m_window(window), m_startLimitMs(startLimitMs), m_queue(std::make_shared<Queue>(std::move(config))) {}

CommandHandover::~CommandHandover() {
  {
    std::lock_guard lock(m_queue->lock);
    m_queue->closing = true;
  }
  m_queue->changed.notify_all();
  m_channel.reset();
}

bool CommandHandover::Start(const std::wstring& path) {
  // The task keeps the queue: a task 20 still queued when this object goes finds it closed.
  m_window.SetCommandTask([queue = m_queue, &window = m_window] { queue->RunWaiting(window); });
  m_channel = std::make_unique<platform::InstanceChannelServer>();
  if (m_channel->Start(path, [this](const std::string& request) { return OnRequest(request); })) return true;
  m_channel.reset();
  return false;
}

std::optional<std::string> CommandHandover::OnRequest(const std::string& request) {
  std::vector<std::string> args;
  if (!DecodeCommandRequest(request, args)) return std::nullopt;
  auto waiting = std::make_shared<Queue::Waiting>();
  waiting->command = ParseCommandLine(args);
  std::string refused = waiting->command.error;
  if (refused.empty() && !IsKeyboardCommand(waiting->command.action)) refused = "not a keyboard command";
  // This process's working directory means nothing to the command line that asks.
  if (refused.empty() && !waiting->command.file.empty() && waiting->command.file[0] != L'/')
    refused = "a file name must be absolute";
  if (!refused.empty()) return EncodeCommandAnswer({kExitUsage, L"", L"keyloft: " + Utf8ToWide(refused) + L"\n"});
  Queue& queue = *m_queue;
  std::unique_lock lock(queue.lock);
  queue.waiting.push_back(waiting);
  m_window.QueueTask(kTaskHandedCommand);
  if (!queue.changed.wait_for(lock, std::chrono::milliseconds(m_startLimitMs),
                              [&] { return waiting->started || queue.closing; })) {
    // Not taken by the worker: it never runs, so the answer can say so.
    std::erase(queue.waiting, waiting);
    return EncodeCommandAnswer(
        {kExitNoAnswer, L"", L"keyloft: the Keyloft window is busy with other work; the command did not run\n"});
  }
  if (!queue.changed.wait_for(lock, std::chrono::milliseconds(kRunLimitMs), [&] { return waiting->done || queue.closing; }) ||
      !waiting->done)
    return std::nullopt;
  return EncodeCommandAnswer(waiting->answer);
}

}  // namespace kl
