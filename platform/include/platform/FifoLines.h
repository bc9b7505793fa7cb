// Lines written to a named pipe (FIFO), handed to a callback one by one. The virtual keyboard's
// test aid uses it: a test writes "unplug cable" to the pipe named by KL_VKB_CONTROL and the
// virtual keyboard of a running `keyloft --virtual-keyboard` acts on it.
//
// The pipe is opened for reading and writing, so it stays open while writers come and go and
// opening never waits for a writer. Lines end with '\n'; a trailing '\r' is dropped; a line
// longer than kMaxLine is dropped whole.
//
// Threads: Start and the destructor belong to the thread that owns the reader; the callback
// runs on the reader's own thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kl::platform {

class FifoLines {
 public:
  static constexpr size_t kMaxLine = 256;
  using Callback = std::function<void(const std::string& line)>;

  FifoLines();
  ~FifoLines();  // stops the thread; no callback runs afterwards
  FifoLines(const FifoLines&) = delete;
  FifoLines& operator=(const FifoLines&) = delete;

  // Opens `path` (creating the FIFO when nothing exists there) and starts reading. False when
  // the path cannot be opened as a FIFO; nothing is read then.
  bool Start(const std::string& path, Callback callback);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace kl::platform
