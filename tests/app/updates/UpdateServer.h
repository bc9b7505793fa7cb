// The loopback update server of the update tests (update_server.py), started for one test and
// stopped with it. Its standard input is a pipe from this process: if the test dies, the pipe
// closes and the server exits by itself.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/Encoding.h"

extern char** environ;

namespace kl::test {

class UpdateServer {
 public:
  // Serves the files of `root`; true when the server is up and its port is known.
  bool Start(const std::filesystem::path& root) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const std::string script = std::string(KL_SOURCE_DIR) + "/tests/app/updates/update_server.py";
    const std::string folder = root.string();
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                    const_cast<char*>(folder.c_str()), nullptr};
    const int spawned = posix_spawnp(&m_pid, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_stdin = input[1];
    if (spawned != 0) {
      ::close(output[0]);
      m_pid = 0;
      return false;
    }
    FILE* out = ::fdopen(output[0], "r");
    char line[32] = {};
    const bool read = out && std::fgets(line, sizeof line, out);
    if (out) std::fclose(out);
    m_port = read ? std::atoi(line) : 0;
    return m_port > 0;
  }

  ~UpdateServer() {
    if (m_stdin >= 0) ::close(m_stdin);
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }

  // "http://127.0.0.1:<port>/<mode>/" as a wide base address.
  std::wstring Base(const std::string& mode) const { return Utf8ToWide(Url(mode + "/")); }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path; }
  int Port() const { return m_port; }

 private:
  pid_t m_pid = 0;
  int m_stdin = -1;
  int m_port = 0;
};

}  // namespace kl::test
