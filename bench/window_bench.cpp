// keyloft's main window as a user gets it, measured from outside the process under the X
// server named by DISPLAY (run it with bench/run_window_bench.sh):
//
//   FirstFrame/BareXlib   a process that maps one plain window, from its start until the
//   FirstFrame/Keyloft    window's pixels are on the screen; keyloft (virtual keyboard) until
//                         its logo is drawn. The ratio of the two is the figure to report.
//   IdleMinute/Keyloft    keyloft left alone for 60 s after its start: image transfers to the
//                         X server (repaints, recorded by the server's RECORD extension),
//                         CPU time of the whole process (worker, window thread and all) as a
//                         percentage of one core, and resident memory after start.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros clash with everything: X comes last.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/record.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280, kHeight = 720;
constexpr auto kGiveUp = std::chrono::seconds(20);
constexpr int kIdleSeconds = 60;
constexpr int kSettleMs = 10000;  // the first scan, the version checks (network time-outs) and the page reload
constexpr uint8_t kShmPutImage = 3;  // MIT-SHM's request number of ShmPutImage

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

unsigned long PixelAt(Display* dpy, int x, int y) {
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

// Waits until `ready` holds, polling the screen; false after kGiveUp.
template <class F>
bool WaitFor(F ready) {
  const auto until = Clock::now() + kGiveUp;
  while (!ready()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The reference: one window, white, mapped at the top-left corner; it lives until killed.
[[noreturn]] void BareWindowProcess() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) _exit(1);
  const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, kWidth, kHeight, 0, 0,
                                       WhitePixel(dpy, DefaultScreen(dpy)));
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // placed where asked, with or without a window manager
  XChangeWindowAttributes(dpy, w, CWOverrideRedirect, &attributes);
  XMapWindow(dpy, w);
  XFlush(dpy);
  for (;;) pause();
}

struct Scratch {
  Scratch() {
    folder = std::filesystem::temp_directory_path() / ("kl-window-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "run");
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
  }
  ~Scratch() { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

pid_t SpawnKeyloft(const Scratch& scratch) {
  std::vector<std::string> env = {"DISPLAY=" + std::string(std::getenv("DISPLAY")),
                                  "XDG_CONFIG_HOME=" + (scratch.folder / "config").string(),
                                  "XDG_DATA_HOME=" + (scratch.folder / "data").string(),
                                  "XDG_RUNTIME_DIR=" + (scratch.folder / "run").string(),
                                  "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (scratch.folder / "no-bus").string()};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = KL_KEYLOFT, flag = "--virtual-keyboard";
  char* argv[] = {program.data(), flag.data(), nullptr};
  pid_t pid = -1;
  return posix_spawn(&pid, KL_KEYLOFT, nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// keyloft centres its window in the work area; its logo's blue sits 17 pixels in and down.
bool KeyloftLogoShown(Display* dpy) {
  const int x = (DisplayWidth(dpy, DefaultScreen(dpy)) - kWidth) / 2 + 17;
  const int y = (DisplayHeight(dpy, DefaultScreen(dpy)) - kHeight) / 2 + 27;
  const unsigned long p = PixelAt(dpy, x, y);
  return (p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x60;
}

void FirstFrameBareXlib(benchmark::State& state) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return state.SkipWithError("no X display");
  const unsigned long white = WhitePixel(dpy, DefaultScreen(dpy));
  for (auto _ : state) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) BareWindowProcess();
    const bool shown = WaitFor([&] { return PixelAt(dpy, kWidth / 2, kHeight / 2) == white; });
    state.SetIterationTime(MsSince(start) / 1000.0);
    End(pid);
    XSync(dpy, False);
    if (!shown) return state.SkipWithError("the bare window never showed");
  }
  XCloseDisplay(dpy);
}

void FirstFrameKeyloft(benchmark::State& state) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return state.SkipWithError("no X display");
  for (auto _ : state) {
    Scratch scratch;
    const auto start = Clock::now();
    const pid_t pid = SpawnKeyloft(scratch);
    const bool shown = pid > 0 && WaitFor([&] { return KeyloftLogoShown(dpy); });
    state.SetIterationTime(MsSince(start) / 1000.0);
    End(pid);
    if (!shown) return state.SkipWithError("keyloft's window never showed");
    // Let the screen go back to the root's black before the next start.
    WaitFor([&] { return !KeyloftLogoShown(dpy); });
  }
  XCloseDisplay(dpy);
}

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// User and system time of a process ("<pid>") or one of its threads ("<pid>/task/<tid>").
long CpuTicks(const std::string& which) {
  std::ifstream stat("/proc/" + which + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {  // fields 14 and 15: user and system time
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

long CpuTicks(pid_t pid) { return CpuTicks(std::to_string(pid)); }

// Each thread's ticks so far, by thread id.
std::map<std::string, long> ThreadTicks(pid_t pid) {
  std::map<std::string, long> ticks;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const std::string tid = entry.path().filename().string();
    ticks[tid] = CpuTicks(std::to_string(pid) + "/task/" + tid);
  }
  return ticks;
}

void CountImagePut(XPointer counter, XRecordInterceptData* data) {
  if (data->category == XRecordFromClient) ++*reinterpret_cast<long*>(counter);
  XRecordFreeData(data);
}

void IdleMinuteKeyloft(benchmark::State& state) {
  Display* control = XOpenDisplay(nullptr);
  Display* recording = XOpenDisplay(nullptr);
  int major = 0, minor = 0, shmMajor = 0, event = 0, error = 0;
  if (!control || !recording || !XRecordQueryVersion(control, &major, &minor))
    return state.SkipWithError("no X display with the RECORD extension");
  const bool shm = XQueryExtension(control, "MIT-SHM", &shmMajor, &event, &error);
  for (auto _ : state) {
    Scratch scratch;
    const pid_t pid = SpawnKeyloft(scratch);
    if (pid <= 0 || !WaitFor([&] { return KeyloftLogoShown(control); })) {
      End(pid);
      return state.SkipWithError("keyloft's window never showed");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    const long rss = ResidentKb(pid);

    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = range->core_requests.last = X_PutImage;
    if (shm) {
      range->ext_requests.ext_major.first = range->ext_requests.ext_major.last = static_cast<unsigned char>(shmMajor);
      range->ext_requests.ext_minor.first = range->ext_requests.ext_minor.last = kShmPutImage;
    }
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XSync(control, False);
    long puts = 0;
    XRecordEnableContextAsync(recording, context, CountImagePut, reinterpret_cast<XPointer>(&puts));
    const long ticksBefore = CpuTicks(pid);
    const std::map<std::string, long> threadsBefore = ThreadTicks(pid);
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(kIdleSeconds)) {
      XRecordProcessReplies(recording);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const long ticks = CpuTicks(pid) - ticksBefore;
    long busiest = 0;  // the worker polls every 16 ms: it is the busiest thread when idle
    for (const auto& [tid, now] : ThreadTicks(pid)) {
      const auto before = threadsBefore.find(tid);
      busiest = std::max(busiest, now - (before == threadsBefore.end() ? 0 : before->second));
    }
    const double seconds = MsSince(start) / 1000.0;
    XRecordDisableContext(control, context);
    XRecordFreeContext(control, context);
    XSync(control, False);
    XFree(range);
    End(pid);

    state.SetIterationTime(seconds);
    state.counters["repaints"] = static_cast<double>(puts);
    const double tickRate = static_cast<double>(sysconf(_SC_CLK_TCK));
    state.counters["cpu_percent"] = 100.0 * static_cast<double>(ticks) / tickRate / seconds;
    state.counters["busiest_thread_cpu_percent"] = 100.0 * static_cast<double>(busiest) / tickRate / seconds;
    state.counters["rss_mb"] = static_cast<double>(rss) / 1024.0;
  }
  XCloseDisplay(recording);
  XCloseDisplay(control);
}

}  // namespace

BENCHMARK(FirstFrameBareXlib)->Name("FirstFrame/BareXlib")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FirstFrameKeyloft)->Name("FirstFrame/Keyloft")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(IdleMinuteKeyloft)->Name("IdleMinute/Keyloft")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
