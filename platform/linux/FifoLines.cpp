/*
 * Reads newline-terminated lines from a named pipe on a background thread and passes each line,
 * without its ending, to a callback. Start creates the pipe if needed, opens it and an eventfd,
 * then starts a thread running Impl::Run, which polls both descriptors. The destructor writes to
 * the eventfd to end that loop and joins the thread before Impl closes the descriptors. A second
 * Start on the same object is refused.
 */
#include "platform/FifoLines.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

namespace kl::platform {

struct FifoLines::Impl {
  int fifo = -1;
  int stopEvent = -1;
  std::thread thread;

  ~Impl() {
    if (fifo >= 0) close(fifo);
    if (stopEvent >= 0) close(stopEvent);
  }

  void Run(const Callback& callback) {
    std::string pending;
    bool dropping = false;  // inside a line that grew past kMaxLine
    for (;;) {
      pollfd fds[2] = {{fifo, POLLIN, 0}, {stopEvent, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The stop request is checked first, so it ends the loop even while pipe data is still
      // waiting.
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      char buffer[512];
      const ssize_t n = read(fifo, buffer, sizeof buffer);
      if (n <= 0) continue;  // no writer, or nothing yet: poll again
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\n') {
          if (!dropping) pending.push_back(buffer[i]);
          // Once a line passes kMaxLine its bytes are thrown away up to the next newline, so the
          // callback never receives a cut-off fragment as a line.
          if (pending.size() > kMaxLine) {
            pending.clear();
            dropping = true;
          }
          continue;
        }
        if (!dropping) {
          // A CRLF ending loses its carriage return as well.
          if (!pending.empty() && pending.back() == '\r') pending.pop_back();
          try {
            callback(pending);
          } catch (...) {
            // a failing receiver must not end the reader
          }
        }
        pending.clear();
        dropping = false;
      }
    }
  }
};

FifoLines::FifoLines() = default;

FifoLines::~FifoLines() {
  if (!m_impl) return;
  const uint64_t one = 1;
  // An eventfd write of 1 fails only on counter overflow, which one stop cannot reach.
  [[maybe_unused]] const ssize_t written = write(m_impl->stopEvent, &one, sizeof one);
  if (m_impl->thread.joinable()) m_impl->thread.join();
}

bool FifoLines::Start(const std::string& path, Callback callback) {
  if (m_impl || !callback) return false;
  if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return false;
  auto impl = std::make_unique<Impl>();
  // Opening read-write keeps this process attached as a writer, so open does not wait for an
  // outside writer and the pipe does not report end-of-file between writers; O_NONBLOCK makes a
  // read with nothing to read return at once.
  impl->fifo = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (impl->fifo < 0) return false;
  struct stat info {};
  // mkfifo accepts an existing path, so this rejects a path that is not a pipe; the early return
  // destroys impl and closes the descriptor.
  if (fstat(impl->fifo, &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
  impl->stopEvent = eventfd(0, EFD_CLOEXEC);
  if (impl->stopEvent < 0) return false;
  // The thread uses the raw pointer; m_impl keeps the object alive until the destructor has joined
  // the thread.
  Impl* raw = impl.get();
  m_impl = std::move(impl);
  raw->thread = std::thread([raw, callback = std::move(callback)] { raw->Run(callback); });
  return true;
}

}  // namespace kl::platform
