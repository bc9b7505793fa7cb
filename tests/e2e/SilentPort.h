// A server or proxy that takes connections and never answers, for the end-to-end test of the
// update checks and the start-up benchmark.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace kl::test {

// A TCP port on 127.0.0.1 that is listened on but never served: the kernel completes each
// connection and no byte ever comes back. Contacted() takes a waiting connection (and keeps
// it, unanswered).
class SilentPort {
 public:
  SilentPort() {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(m_socket, kBacklog) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    m_port = ntohs(address.sin_port);
  }
  ~SilentPort() {
    for (int fd : m_taken) ::close(fd);
    if (m_socket >= 0) ::close(m_socket);
  }
  int Port() const { return m_port; }
  bool Contacted() {
    const int fd = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) m_taken.push_back(fd);
    return !m_taken.empty();
  }

 private:
  static constexpr int kBacklog = 16;
  int m_socket = -1;
  int m_port = 0;
  std::vector<int> m_taken;
};

}  // namespace kl::test
