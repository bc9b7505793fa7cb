// Takes turns with other test processes on a shared server of the test environment (the X
// display, the sound server): a lock file per server, held for the life of the object.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace kl::test {

class EnvLock {
 public:
  // `name` names the server, e.g. "e2e-<display>"; the lock file is /tmp/kl-<name>.lock.
  explicit EnvLock(const std::string& name) {
    const std::string path = "/tmp/kl-" + name + ".lock";
    m_fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
      if (std::chrono::steady_clock::now() > until) {
        close(m_fd);
        m_fd = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~EnvLock() {
    if (m_fd >= 0) close(m_fd);
  }
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// Repeats `step` until `done` holds or `seconds` pass; true when it held.
template <typename Step, typename Done>
bool Until(int seconds, Step step, Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  return false;
}

}  // namespace kl::test
