// The gallery as a separate X client for the end-to-end tests: started with options, its report
// lines read from its stdout, and real input sent with XTest. Skipped without DISPLAY.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/DisplayTurn.h"

// Xlib's macros (None, Bool, Status) clash with GoogleTest's names: X comes last.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace kl::test {

using Clock = std::chrono::steady_clock;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};

inline Rect ParseRect(const std::string& line, size_t skipWords) {
  std::istringstream in(line);
  std::string word;
  for (size_t i = 0; i < skipWords; ++i) in >> word;
  Rect r;
  in >> r.x >> r.y >> r.w >> r.h;
  return r;
}

class GalleryE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: the end-to-end tests need an X server";
    // Every test moves the one pointer of the display: take turns with other test processes.
    m_turn = std::make_unique<DisplayTurn>();
    ASSERT_TRUE(m_turn->Held()) << "another test kept the display";
    // A server started without -noreset refuses connections for a moment while it resets.
    const auto connectUntil = Clock::now() + std::chrono::seconds(5);
    while (!(m_dpy = XOpenDisplay(nullptr)) && Clock::now() < connectUntil) usleep(100000);
    ASSERT_NE(m_dpy, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(m_dpy, &event, &error, &major, &minor)) << "XTest is needed";
    MovePointer(1, 1);
  }

  void TearDown() override {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
    if (m_out >= 0) close(m_out);
    if (m_dpy) XCloseDisplay(m_dpy);
  }

  void Start(std::vector<std::string> extra = {}) {
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> args = {KL_GALLERY, "--still", "--exit-after", "60000"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&m_pid, KL_GALLERY, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    m_out = pipeFds[0];
    m_window = ParseRect(WaitFor("ready"), 1);
    ASSERT_GT(m_window.w, 0);
  }

  // The next line starting with `prefix` (earlier lines are kept for later waits); fails after 15 s.
  std::string WaitFor(const std::string& prefix) {
    const auto until = Clock::now() + std::chrono::seconds(15);
    for (;;) {
      for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].rfind(prefix, 0) == 0) {
          std::string line = m_lines[i];
          m_lines.erase(m_lines.begin() + static_cast<ptrdiff_t>(i));
          return line;
        }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) {
        ADD_FAILURE() << "the gallery did not report \"" << prefix << "\"";
        return {};
      }
      pollfd p{m_out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(m_out, buffer, sizeof buffer);
      if (n <= 0) {
        ADD_FAILURE() << "the gallery ended before reporting \"" << prefix << "\"";
        return {};
      }
      m_partial.append(buffer, static_cast<size_t>(n));
      for (size_t nl; (nl = m_partial.find('\n')) != std::string::npos;) {
        m_lines.push_back(m_partial.substr(0, nl));
        m_partial.erase(0, nl + 1);
      }
    }
  }

  Rect ButtonRect(int id) { return ParseRect(WaitFor("button " + std::to_string(id) + " "), 2); }

  void MovePointer(int x, int y) {
    XTestFakeMotionEvent(m_dpy, -1, x, y, 0);
    XSync(m_dpy, False);
    usleep(30000);
  }
  // A press and release of `button` (1 left, 3 right) at a screen point.
  void Click(int x, int y, unsigned button = 1) {
    MovePointer(x, y);
    XTestFakeButtonEvent(m_dpy, button, True, 0);
    XSync(m_dpy, False);
    usleep(30000);
    XTestFakeButtonEvent(m_dpy, button, False, 0);
    XSync(m_dpy, False);
    usleep(30000);
  }

  // Our top-level window titled `title`, searched among the root's children.
  ::Window FindWindow(const std::string& title) {
    ::Window root = DefaultRootWindow(m_dpy), parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!XQueryTree(m_dpy, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(m_dpy, children[i], &name) && name) {
        if (title == name) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }

  Rect ScreenRect(::Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(m_dpy, w, &a);
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(m_dpy, w, DefaultRootWindow(m_dpy), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
  }

  Display* m_dpy = nullptr;
  pid_t m_pid = -1;
  int m_out = -1;
  std::unique_ptr<DisplayTurn> m_turn;
  Rect m_window;
  std::vector<std::string> m_lines;
  std::string m_partial;
};

}  // namespace kl::test
