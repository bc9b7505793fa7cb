#include "app/window/CommandHandover.h"

#include <chrono>

#include "app/window/KeyboardDlg.h"
#include "base/Encoding.h"

namespace kl {

namespace {

// Commands after which a page may show something else: they are followed by the pages' reload.
bool ChangesWhatPagesShow(CommandLine::Action action) {
  return action == CommandLine::Action::ImportProfile || action == CommandLine::Action::SleepTime ||
         action == CommandLine::Action::SetLight;
}

bool IsKeyboardCommand(CommandLine::Action action) {
  return action != CommandLine::Action::Window && action != CommandLine::Action::Help &&
         action != CommandLine::Action::Version;
}

}  // namespace

CommandHandover::CommandHandover(KeyboardDlg& window, const Configuration& config, int startLimitMs)
    : m_window(window), m_config(config), m_startLimitMs(startLimitMs) {}

CommandHandover::~CommandHandover() {
  {
    std::lock_guard lock(m_lock);
    m_closing = true;
  }
  m_changed.notify_all();
  m_channel.reset();
}

bool CommandHandover::Start(const std::wstring& path) {
  m_window.SetCommandTask([this] { RunWaiting(); });
  m_channel = std::make_unique<platform::InstanceChannelServer>();
  if (m_channel->Start(path, [this](const std::string& request) { return OnRequest(request); })) return true;
  m_channel.reset();
  return false;
}

std::optional<std::string> CommandHandover::OnRequest(const std::string& request) {
  std::vector<std::string> args;
  if (!DecodeCommandRequest(request, args)) return std::nullopt;
  auto waiting = std::make_shared<Waiting>();
  waiting->command = ParseCommandLine(args);
  std::string refused = waiting->command.error;
  if (refused.empty() && !IsKeyboardCommand(waiting->command.action)) refused = "not a keyboard command";
  // This process's working directory means nothing to the command line that asks.
  if (refused.empty() && !waiting->command.file.empty() && waiting->command.file[0] != L'/')
    refused = "a file name must be absolute";
  if (!refused.empty()) return EncodeCommandAnswer({kExitUsage, L"", L"keyloft: " + Utf8ToWide(refused) + L"\n"});
  std::unique_lock lock(m_lock);
  m_waiting.push_back(waiting);
  m_window.QueueTask(kTaskHandedCommand);
  if (!m_changed.wait_for(lock, std::chrono::milliseconds(m_startLimitMs), [&] { return waiting->started || m_closing; })) {
    // Not taken by the worker: it never runs, so the answer can say so.
    std::erase(m_waiting, waiting);
    return EncodeCommandAnswer(
        {kExitNoAnswer, L"", L"keyloft: the Keyloft window is busy with other work; the command did not run\n"});
  }
  if (!m_changed.wait_for(lock, std::chrono::milliseconds(kRunLimitMs), [&] { return waiting->done || m_closing; }) ||
      !waiting->done)
    return std::nullopt;
  return EncodeCommandAnswer(waiting->answer);
}

void CommandHandover::RunWaiting() {
  for (;;) {
    std::shared_ptr<Waiting> waiting;
    {
      std::lock_guard lock(m_lock);
      if (m_waiting.empty() || m_closing) return;
      waiting = m_waiting.front();
      m_waiting.pop_front();
      waiting->started = true;
    }
    m_changed.notify_all();
    CommandAnswer answer;
    answer.code = RunKeyboardCommand(waiting->command,
                                     CommandTarget{m_window.Devices(), m_window.Store(), m_config, m_window.Layout()},
                                     answer.out, answer.err);
    if (answer.code == kExitOk && ChangesWhatPagesShow(waiting->command.action)) m_window.RunTask(kTaskSyncPages);
    {
      std::lock_guard lock(m_lock);
      waiting->answer = std::move(answer);
      waiting->done = true;
    }
    m_changed.notify_all();
  }
}

}  // namespace kl
