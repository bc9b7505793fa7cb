/*
 * Lets another process of the same application pass a request to the running instance over a Unix
 * stream socket and wait for its answer. The server binds the socket in the runtime folder and
 * serves one connection at a time on its own thread, and a byte written to a pipe wakes that
 * thread to end. The asking side connects, writes one frame and reads one back, and a single
 * deadline bounds all of it. A frame is a four-byte tag and a little-endian 32-bit length followed
 * by the payload, capped at kMaxInstanceMessage. Both sides check that the peer runs as the same
 * user.
 */
#include "platform/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/Path.h"
#include "platform/Paths.h"

namespace kl::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char kTag[4] = {'K', 'L', 'C', 'H'};
// Four tag bytes followed by four length bytes.
constexpr size_t kHeaderBytes = 8;
constexpr int kBacklog = 8;
constexpr int kConnectRetryMs = 10;

enum class Io { Done, Closed, TimedOut, Failed };

int MsLeft(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  // Gives zero once the deadline has passed, so poll returns at once instead of blocking or
  // receiving a negative, endless timeout.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline. Done when ready.
Io WaitFor(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, MsLeft(deadline));
    if (rc > 0) return Io::Done;  // readiness, hang-up or error: the next call tells which
    if (rc == 0) return Io::TimedOut;
    if (errno != EINTR) return Io::Failed;
  }
}

// Reads with non-blocking recv and polls only when nothing is waiting. A peer that closes part-way
// gives Closed, even if some bytes had already arrived.
Io ReadExact(int fd, char* data, size_t size, SteadyClock::time_point deadline) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::recv(fd, data + done, size - done, MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return Io::Closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Io::Failed;
    if (const Io waited = WaitFor(fd, POLLIN, deadline); waited != Io::Done) return waited;
  }
  return Io::Done;
}

Io WriteAll(int fd, const char* data, size_t size, SteadyClock::time_point deadline) {
  size_t done = 0;
  while (done < size) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error, where it would otherwise
    // raise SIGPIPE and end the process.
    const ssize_t n = ::send(fd, data + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte send is treated like EAGAIN: it waits for the socket to become writable.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Io::Failed;
    if (const Io waited = WaitFor(fd, POLLOUT, deadline); waited != Io::Done) return waited;
  }
  return Io::Done;
}

Io WriteFrame(int fd, const std::string& payload, SteadyClock::time_point deadline) {
  std::string frame(kTag, sizeof kTag);
  const auto size = static_cast<uint32_t>(payload.size());
  // The length is sent low byte first: a 300-byte payload gives 0x2C, 0x01, 0x00, 0x00.
  for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<char>((size >> shift) & 0xFF));
  frame += payload;
  return WriteAll(fd, frame.data(), frame.size(), deadline);
}

enum class FrameRead { Done, Closed, TimedOut, Bad };

FrameRead ReadFrame(int fd, std::string& payload, SteadyClock::time_point deadline) {
  char header[kHeaderBytes];
  // A timeout and an orderly close keep their own meaning, and every other failure counts as a bad
  // frame.
  const auto fail = [](Io io) { return io == Io::TimedOut ? FrameRead::TimedOut : io == Io::Closed ? FrameRead::Closed : FrameRead::Bad; };
  if (const Io io = ReadExact(fd, header, sizeof header, deadline); io != Io::Done) return fail(io);
  if (std::memcmp(header, kTag, sizeof kTag) != 0) return FrameRead::Bad;
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(static_cast<unsigned char>(header[4 + i])) << (8 * i);
  // The length is checked before the payload is allocated, so a bad header cannot make the reader
  // reserve up to 4 GiB.
  if (size > kMaxInstanceMessage) return FrameRead::Bad;
  payload.assign(size, '\0');
  if (const Io io = ReadExact(fd, payload.data(), size, deadline); io != Io::Done) return fail(io);
  return FrameRead::Done;
}

bool SameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // SO_PEERCRED gives the credentials of the process at the other end. A failed query counts as a
  // different user.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// The socket address of a path. A path longer than an address holds is reached through its
// folder's descriptor ("/proc/self/fd/N/name"), which the kernel resolves like the path.
class SocketAddress {
 public:
  explicit SocketAddress(const std::wstring& path) : m_native(NativePath(path)) {
    m_address.sun_family = AF_UNIX;
    std::string reach = m_native;
    const size_t slash = m_native.rfind('/');
    // The route through the folder is taken only when the plain path does not fit and has a folder
    // other than the root. A path over the 108 bytes of sun_path becomes /proc/self/fd/ plus the
    // descriptor number and the last component.
    if (reach.size() >= sizeof m_address.sun_path && slash != std::string::npos && slash > 0) {
      m_folder = ::open(m_native.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      // If the folder cannot be opened, the address stays invalid.
      if (m_folder < 0) return;
      reach = "/proc/self/fd/" + std::to_string(m_folder) + m_native.substr(slash);
    }
    // The check keeps at least one zeroed byte at the end of sun_path, so the copied name is
    // always terminated.
    if (m_native.empty() || reach.size() >= sizeof m_address.sun_path) return;
    std::memcpy(m_address.sun_path, reach.data(), reach.size());
    m_valid = true;
  }
  ~SocketAddress() {
    if (m_folder >= 0) ::close(m_folder);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  bool Valid() const { return m_valid; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
  // The full structure size is passed, which works because the name inside it is zero-terminated.
  socklen_t Size() const { return sizeof m_address; }
  const std::string& Native() const { return m_native; }

 private:
  std::string m_native;
  sockaddr_un m_address{};
  int m_folder = -1;
  bool m_valid = false;
};

}  // namespace

std::wstring InstanceChannelPath(const std::wstring& appName) {
  return JoinPath(RuntimeFolder(), appName + L".channel");
}

struct InstanceChannelServer::Impl {
  int listenFd = -1;
  int wake[2] = {-1, -1};  // a byte written to wake[1] ends the thread
  std::string path;
  Handler handler;
  int requestTimeoutMs = kRequestTimeoutMs;
  std::thread thread;

  void Run() {
    for (;;) {
      pollfd p[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The wake pipe is checked first, so shutdown wins over connections still waiting in the
      // queue.
      if (p[1].revents != 0) return;
      // Accepted sockets are non-blocking so that the deadlines in ReadExact and WriteAll apply to
      // them.
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;  // the connecting side went away already
      // Connections are served one after another, so a slow handler delays later askers, who wait
      // in the listen queue.
      Serve(fd);
      ::close(fd);
    }
  }

  void Serve(int fd) {
    if (!SameUser(fd)) return;
    std::string request;
    // One deadline covers reading the whole request, header and payload together.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(requestTimeoutMs);
    if (ReadFrame(fd, request, deadline) != FrameRead::Done) return;
    // An asking side that gave up while this instance could not serve it (it was stopped, or
    // busy with earlier connections) has closed its end: its request is not run late.
    pollfd p{fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return;
    const std::optional<std::string> answer = handler(request);
    // With no answer, or one too large to frame, the connection is closed without a reply. The
    // asking side then sees Closed and reports Refused.
    if (!answer || answer->size() > kMaxInstanceMessage) return;
    // The asking side waits for the answer; one that has gone away is not waited for.
    WriteFrame(fd, *answer, SteadyClock::now() + std::chrono::milliseconds(requestTimeoutMs));
  }

  void Close() {
    for (int* fd : {&listenFd, &wake[0], &wake[1]}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
};

InstanceChannelServer::InstanceChannelServer() : m_impl(std::make_unique<Impl>()) {}

InstanceChannelServer::~InstanceChannelServer() {
  // The wake byte, the join and the unlink happen only if Start succeeded. The descriptors are
  // closed either way.
  if (m_impl->thread.joinable()) {
    const char byte = 0;
    while (::write(m_impl->wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    m_impl->thread.join();
    ::unlink(m_impl->path.c_str());
  }
  m_impl->Close();
}

bool InstanceChannelServer::Start(const std::wstring& path, Handler handler, int requestTimeoutMs) {
  // Refused while a thread is already running, or when the handler is empty.
  if (m_impl->thread.joinable() || !handler) return false;
  const SocketAddress address(path);
  if (!address.Valid()) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  m_impl->listenFd = fd;
  // The single-instance lock makes this process the only instance: a socket file still there
  // belongs to one that ended without removing it.
  ::unlink(address.Native().c_str());
  // chmod limits the socket file to its owner, in addition to the peer check made on each
  // connection.
  if (::bind(fd, address.Get(), address.Size()) != 0 || ::chmod(address.Native().c_str(), S_IRUSR | S_IWUSR) != 0 ||
      ::listen(fd, kBacklog) != 0 ||
      ::pipe2(m_impl->wake, O_CLOEXEC) != 0) {
    m_impl->Close();
    return false;
  }
  m_impl->path = address.Native();
  m_impl->handler = std::move(handler);
  m_impl->requestTimeoutMs = requestTimeoutMs;
  // The thread gets a raw Impl pointer. This is sound because the destructor joins the thread
  // before m_impl is released.
  m_impl->thread = std::thread([impl = m_impl.get()] { impl->Run(); });
  return true;
}

InstanceAnswer AskInstance(const std::wstring& path, const std::string& request, int timeoutMs, std::string& answer) {
  answer.clear();
  // An oversized request is refused before any connection is made.
  if (request.size() > kMaxInstanceMessage) return InstanceAnswer::Refused;
  const SocketAddress address(path);
  if (!address.Valid()) return InstanceAnswer::NoInstance;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return InstanceAnswer::NoInstance;
  // Refused remains the result for a peer of another user and for a write that fails for any
  // reason other than a timeout.
  InstanceAnswer result = InstanceAnswer::Refused;
  for (;;) {
    if (::connect(fd, address.Get(), address.Size()) == 0) break;
    if (errno == EINTR) continue;
    // A full queue of waiting connections: the instance is busy with earlier ones.
    if (errno == EAGAIN && MsLeft(deadline) > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kConnectRetryMs));
      continue;
    }
    ::close(fd);
    return errno == EAGAIN ? InstanceAnswer::TimedOut : InstanceAnswer::NoInstance;
  }
  if (SameUser(fd)) {
    Io sent = WriteFrame(fd, request, deadline);
    if (sent == Io::Done) {
      switch (ReadFrame(fd, answer, deadline)) {
        case FrameRead::Done: result = InstanceAnswer::Answered; break;
        case FrameRead::TimedOut: result = InstanceAnswer::TimedOut; break;
        case FrameRead::Closed:
        case FrameRead::Bad: result = InstanceAnswer::Refused; break;
      }
    } else if (sent == Io::TimedOut) {
      result = InstanceAnswer::TimedOut;
    }
  }
  // A partly read answer is never handed back with a failing result.
  if (result != InstanceAnswer::Answered) answer.clear();
  ::close(fd);
  return result;
}

}  // namespace kl::platform
