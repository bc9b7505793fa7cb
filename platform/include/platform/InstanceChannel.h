// The channel between the running instance of the program and a later start of it: the later
// start sends one message and waits for one answer. The channel carries bytes only; what the
// messages mean is the program's business.
//
// Linux: a Unix stream socket at InstanceChannelPath (next to the single-instance lock). Each
// connection carries one request and one answer, each framed as
//
// | bytes | what                                              |
// |-------|---------------------------------------------------|
// | 0..3  | "KLCH"                                            |
// | 4..7  | length of the payload, unsigned, little-endian    |
// | 8..   | payload (at most kMaxInstanceMessage bytes)       |
//
// Both sides refuse a frame with another tag or a larger length, and close the connection
// (the peer sees its end close); a peer of another user is refused before anything is read.
// Nothing a peer sends can make either side wait without bound: every read and write has a
// deadline. A request whose sender has closed its end by the time it is read (it gave up
// waiting) is dropped unhandled.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kl::platform {

inline constexpr size_t kMaxInstanceMessage = 1 << 20;

// [any] "<runtime folder>/<appName>.channel".
std::wstring InstanceChannelPath(const std::wstring& appName);

// The running instance's end. One thread of its own accepts connections and serves them one
// at a time, in arrival order.
class InstanceChannelServer {
 public:
  // [channel thread] The answer to a request, or nothing: the connection is then closed
  // without an answer. May block; the next connection waits meanwhile.
  using Handler = std::function<std::optional<std::string>(const std::string& request)>;
  // How long a connection may take to deliver its whole request.
  static constexpr int kRequestTimeoutMs = 2000;

  InstanceChannelServer();
  // Stops the thread (waiting for a handler that runs) and removes the socket file.
  ~InstanceChannelServer();
  InstanceChannelServer(const InstanceChannelServer&) = delete;
  InstanceChannelServer& operator=(const InstanceChannelServer&) = delete;

  // [any, once] Listens at `path` (a file left there by an instance that ended is replaced)
  // and starts the thread. False when the socket cannot be made (path too long, folder not
  // writable, another user's file in the way); nothing listens then.
  bool Start(const std::wstring& path, Handler handler, int requestTimeoutMs = kRequestTimeoutMs);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

enum class InstanceAnswer {
  Answered,    // `answer` holds the payload of the instance's answer
  NoInstance,  // nothing listens at the path
  TimedOut,    // no complete answer within the time given
  Refused,     // the listener is another user's, closed without a complete answer, or sent a
               // frame that is not one
};

// [any] Sends `request` (at most kMaxInstanceMessage bytes; a larger one is Refused unsent)
// to the instance listening at `path` and waits at most `timeoutMs` for its answer.
InstanceAnswer AskInstance(const std::wstring& path, const std::string& request, int timeoutMs, std::string& answer);

}  // namespace kl::platform
