// Tests that move the display's one pointer or take its keyboard take turns with the other test
// processes on the same display: a lock file per display, held for the life of this object.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace kl::test {

class DisplayTurn {
 public:
  // Waits up to four minutes for the turn; Held() tells whether it came.
  DisplayTurn() {
    const char* display = std::getenv("DISPLAY");
    const std::string path = "/tmp/kl-e2e-" + std::string(display ? display : ":none").substr(1) + ".lock";
    m_fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
      if (std::chrono::steady_clock::now() > until) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_held = true;
  }
  ~DisplayTurn() {
    if (m_fd >= 0) close(m_fd);
  }
  DisplayTurn(const DisplayTurn&) = delete;
  DisplayTurn& operator=(const DisplayTurn&) = delete;
  bool Held() const { return m_held; }

 private:
  int m_fd = -1;
  bool m_held = false;
};

}  // namespace kl::test
