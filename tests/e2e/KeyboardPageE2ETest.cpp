// The keyboard family's gallery page under a real X server, driven with XTest: clicking keys of
// the keyboard view (the colour on the screen follows), drag-selecting a row of keys, and editing
// a macro step's delay in place with the keyboard. Skipped without DISPLAY.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Xlib's macros (None, Bool, Status) clash with GoogleTest's names: X comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace kl::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

class KeyboardPageE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: the end-to-end tests need an X server";
    // Every test moves the one pointer of the display: take turns with other test processes.
    const std::string lockPath = "/tmp/kl-e2e-" + std::string(std::getenv("DISPLAY")).substr(1) + ".lock";
    m_lock = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(m_lock, 0);
    const auto until = Clock::now() + std::chrono::seconds(240);
    while (flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
      ASSERT_LT(Clock::now(), until) << "another test kept the display";
      usleep(50000);
    }
    const auto connectUntil = Clock::now() + std::chrono::seconds(5);
    while (!(m_dpy = XOpenDisplay(nullptr)) && Clock::now() < connectUntil) usleep(100000);
    ASSERT_NE(m_dpy, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(m_dpy, &event, &error, &major, &minor)) << "XTest is needed";
    MovePointer(1, 1);
    Start();
  }

  void TearDown() override {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
    if (m_out >= 0) close(m_out);
    if (m_dpy) XCloseDisplay(m_dpy);
    if (m_lock >= 0) close(m_lock);
  }

  void Start() {
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> args = {KL_GALLERY, "--page", "keyboard", "--still", "--exit-after", "60000"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&m_pid, KL_GALLERY, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    m_out = pipeFds[0];
    ASSERT_FALSE(WaitFor("ready").empty());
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
        ADD_FAILURE() << "the page did not report \"" << prefix << "\"";
        return {};
      }
      pollfd p{m_out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(m_out, buffer, sizeof buffer);
      if (n <= 0) {
        ADD_FAILURE() << "the page ended before reporting \"" << prefix << "\"";
        return {};
      }
      m_partial.append(buffer, static_cast<size_t>(n));
      for (size_t nl; (nl = m_partial.find('\n')) != std::string::npos;) {
        m_lines.push_back(m_partial.substr(0, nl));
        m_partial.erase(0, nl + 1);
      }
    }
  }

  // "<what> <index> <x> <y> <w> <h>" as reported after "ready".
  Rect Reported(const std::string& what, int index) {
    const std::vector<std::string> w = Words(WaitFor(what + " " + std::to_string(index) + " "));
    if (w.size() != 6) return {};
    return {std::stoi(w[2]), std::stoi(w[3]), std::stoi(w[4]), std::stoi(w[5])};
  }

  void MovePointer(int x, int y) {
    XTestFakeMotionEvent(m_dpy, -1, x, y, 0);
    XSync(m_dpy, False);
    usleep(30000);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(m_dpy, 1, down ? True : False, 0);
    XSync(m_dpy, False);
    usleep(30000);
  }
  void Click(int x, int y) {
    MovePointer(x, y);
    Button(true);
    Button(false);
  }
  void Type(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(m_dpy, sym);
    ASSERT_NE(code, 0) << "no key for keysym " << sym;
    XTestFakeKeyEvent(m_dpy, code, True, 0);
    XTestFakeKeyEvent(m_dpy, code, False, 0);
    XSync(m_dpy, False);
    usleep(30000);
  }
  // The screen's colour at a point as 0xRRGGBB, once the page had time to paint.
  unsigned ScreenColor(int x, int y) {
    usleep(150000);
    XImage* shot = XGetImage(m_dpy, DefaultRootWindow(m_dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!shot) return 0;
    const unsigned color = static_cast<unsigned>(XGetPixel(shot, 0, 0)) & 0xFFFFFF;
    XDestroyImage(shot);
    return color;
  }

  Display* m_dpy = nullptr;
  pid_t m_pid = -1;
  int m_out = -1;
  int m_lock = -1;
  std::vector<std::string> m_lines;
  std::string m_partial;
};

// The page's custom colour, the one clicks give in user light mode.
constexpr unsigned kAccent = 0x10A8FD;

TEST_F(KeyboardPageE2ETest, ClickingAKeyReportsItAndTogglesItsColourOnTheScreen) {
  const Rect esc = Reported("key", 0);
  const Rect a = Reported("key", 59);
  ASSERT_GT(esc.w, 0);
  // The outline runs along the key's left edge, 2 pixels wide.
  EXPECT_NE(ScreenColor(esc.x + 1, esc.cy()), kAccent);
  Click(esc.cx(), esc.cy());
  EXPECT_EQ(WaitFor("key-click"), "key-click 0 41 0");  // Esc: key code 0x29
  EXPECT_EQ(ScreenColor(esc.x + 1, esc.cy()), kAccent);
  Click(a.cx(), a.cy());
  EXPECT_EQ(WaitFor("key-click"), "key-click 59 4 0");
  Click(esc.cx(), esc.cy());
  EXPECT_EQ(WaitFor("key-click"), "key-click 0 41 0");
  EXPECT_EQ(ScreenColor(esc.x + 1, esc.cy()), 0u) << "a second click takes the colour away";
  Click(esc.x + esc.w + 20, esc.cy());  // between Esc and F1
  EXPECT_EQ(WaitFor("key-click"), "key-click -1 0 0");
}

TEST_F(KeyboardPageE2ETest, DraggingAcrossARowSelectsAndColoursTheKeysItTouches) {
  const Rect a = Reported("key", 59);
  const Rect s = Reported("key", 60);
  const Rect f = Reported("key", 62);
  ASSERT_GT(a.w, 0);
  MovePointer(a.cx(), a.cy());
  Button(true);
  // Steps larger than the 20 pixels a drag must move before the band is recalculated.
  for (int x = a.cx() + 30; x <= f.cx(); x += 30) MovePointer(x, a.cy() + 12);
  MovePointer(f.cx(), a.cy() + 12);
  Button(false);
  // A, S, D and F are checked; the release over F reports the key the press was on.
  EXPECT_EQ(WaitFor("key-click"), "key-click 59 4 4");
  for (const Rect& key : {a, s, f}) EXPECT_EQ(ScreenColor(key.x + 1, key.cy()), kAccent);
}

TEST_F(KeyboardPageE2ETest, TypingADelayIntoAMacroStepStoresIt) {
  const Rect cell = Reported("delay", 3);
  ASSERT_GT(cell.w, 0);
  Click(cell.cx(), cell.cy());
  for (KeySym sym : {XK_2, XK_5, XK_0, XK_Return}) Type(sym);
  EXPECT_EQ(WaitFor("record-delay"), "record-delay 3 250");
  // The field opens with its text selected: typing replaces it; an emptied field stores 10.
  Click(cell.cx(), cell.cy());
  for (KeySym sym : {XK_BackSpace, XK_Return}) Type(sym);
  EXPECT_EQ(WaitFor("record-delay"), "record-delay 3 10");
}

}  // namespace
}  // namespace kl::test
