// The running window's side of the command line: a later `keyloft --list`, `--set-light`, ...
// hands its command over (app/CommandLine.h) instead of opening the keyboards and the store a
// second time. The channel's thread takes the request and queues worker task 20; the worker
// runs the command between the pages' tasks, so it never interleaves with an upload or a
// light apply; the channel's thread waits for the outcome and answers with it.
//
// | the request                              | the answer                                       |
// |------------------------------------------|--------------------------------------------------|
// | not a well-formed request                | none: the connection closes                      |
// | arguments that are no keyboard command,  | exit code 2 and the reason                       |
// | or name a file by a relative path        |                                                  |
// | not started within the start limit (the  | exit code 4, "busy"; the command is dropped and  |
// | worker is busy, e.g. with a download)    | never runs                                       |
// | run                                      | its exit code and texts; the pages show the      |
// |                                          | store again after a command that changed it, and |
// |                                          | a light page on screen streams (or stops) as the |
// |                                          | mode set needs                                   |
// | started, not done within kRunLimitMs     | none: the connection closes                      |
//
// A command runs on the window's keyboards, store and layout, whatever --virtual-keyboard the
// command line was given. File names arrive absolute (the command line resolves them).
//
// Threads: Start on the window thread; OnRequest on the channel's thread; the commands run on
// the worker (task 20). The worker's part lives in a queue the window's task keeps: the
// handover may go before the window (closing the channel first); the window must outlive it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "platform/InstanceChannel.h"

namespace kl {

class KeyboardDlg;

class CommandHandover {
 public:
  static constexpr int kStartLimitMs = 10000;
  static constexpr int kRunLimitMs = 20000;

  // `startLimitMs`: how long a request waits for the worker to take it.
  CommandHandover(KeyboardDlg& window, Configuration config, int startLimitMs = kStartLimitMs);
  // Closes the channel: no request arrives afterwards, and one still waiting gets no answer.
  ~CommandHandover();

  // Listens at `path` and makes the queue's runner the window's task 20. False when the
  // channel cannot be opened: a later command line then finds no window to hand over to and
  // says so.
  bool Start(const std::wstring& path);

  // [channel thread] One request's answer, or nothing (see the table).
  std::optional<std::string> OnRequest(const std::string& request);

 private:
  struct Queue;

  KeyboardDlg& m_window;
  const int m_startLimitMs;
  std::shared_ptr<Queue> m_queue;
  std::unique_ptr<platform::InstanceChannelServer> m_channel;
};

}  // namespace kl
