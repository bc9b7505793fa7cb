// keyloft's main window as a user gets it, measured from outside the process under the X
// server named by DISPLAY (run it with bench/run_window_bench.sh):
//
//   FirstFrame/BareXlib   a process that maps one plain window, from its start until the
//   FirstFrame/Keyloft    window's pixels are on the screen; keyloft (virtual keyboard) until
//                         its logo is drawn. The ratio of the two is the figure to report.
//   KeyboardListed/NoServer        keyloft (virtual keyboard) from its start until the first
//   KeyboardListed/StallingServer  scan shows the keyboard (its pages' tab strip is drawn):
//                         with no update server (the update address does not resolve), and
//                         with the update address behind a proxy that takes the connection and
//                         never answers. The ratio of the two is the figure to report.
//   IdleMinute/Keyloft    keyloft left alone for 60 s after its start: image transfers to the
//                         X server (repaints, recorded by the server's RECORD extension),
//                         CPU time of the whole process (worker, window thread and all) as a
//                         percentage of one core, and resident memory after start.
//   MusicMinute/Keyloft   keyloft's light page in music mode for 60 s while a tone plays into
//                         the sound server's default output (needs PULSE_SERVER: run it inside
//                         the test environment, tests/env/testenv.sh): CPU time of the whole
//                         process as a ratio to one core, and the area of each image transfer
//                         (one per repaint) as a ratio to the window's area; only the keys of
//                         the keyboard view should change.
//   ScreenMinute/Keyloft  the same in screen mode with no sound: the screen changes only where
//                         keyloft's own keys change colour.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros clash with everything: X comes last.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/extensions/shmproto.h>

#include "tests/e2e/SilentPort.h"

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

// `extra`: "NAME=value" lines added to keyloft's environment.
pid_t SpawnKeyloft(const Scratch& scratch, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env = {"DISPLAY=" + std::string(std::getenv("DISPLAY")),
                                  "XDG_CONFIG_HOME=" + (scratch.folder / "config").string(),
                                  "XDG_DATA_HOME=" + (scratch.folder / "data").string(),
                                  "XDG_RUNTIME_DIR=" + (scratch.folder / "run").string(),
                                  "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (scratch.folder / "no-bus").string()};
  if (const char* sound = std::getenv("PULSE_SERVER")) env.push_back(std::string("PULSE_SERVER=") + sound);
  env.insert(env.end(), extra.begin(), extra.end());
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

// keyloft's side tab strip, shown once a keyboard is connected: bare background has a few
// shades of its radial shading, the strip's icons and text many colours.
bool TabStripShown(Display* dpy) {
  constexpr int kLeft = 2, kTop = 112, kSize = 76;
  constexpr size_t kBareColours = 12;
  const int x = (DisplayWidth(dpy, DefaultScreen(dpy)) - kWidth) / 2 + kLeft;
  const int y = (DisplayHeight(dpy, DefaultScreen(dpy)) - kHeight) / 2 + kTop;
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, kSize, kSize, AllPlanes, ZPixmap);
  if (!image) return false;
  std::set<unsigned long> colours;
  for (int row = 0; row < kSize; ++row)
    for (int column = 0; column < kSize; ++column) colours.insert(XGetPixel(image, column, row));
  XDestroyImage(image);
  return colours.size() > kBareColours;
}

void KeyboardListedKeyloft(benchmark::State& state, bool stallingServer) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return state.SkipWithError("no X display");
  for (auto _ : state) {
    Scratch scratch;
    kl::test::SilentPort proxy;
    if (proxy.Port() <= 0) return state.SkipWithError("no loopback port");
    std::vector<std::string> extra;
    if (stallingServer) extra.push_back("https_proxy=http://127.0.0.1:" + std::to_string(proxy.Port()));
    const auto start = Clock::now();
    const pid_t pid = SpawnKeyloft(scratch, extra);
    const bool listed = pid > 0 && WaitFor([&] { return TabStripShown(dpy); });
    state.SetIterationTime(MsSince(start) / 1000.0);
    End(pid);
    if (!listed) return state.SkipWithError("keyloft never showed the keyboard");
    if (stallingServer && !proxy.Contacted()) return state.SkipWithError("keyloft never asked the update server");
    WaitFor([&] { return !KeyloftLogoShown(dpy); });
  }
  XCloseDisplay(dpy);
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

// Image transfers to the X server (core PutImage and MIT-SHM's ShmPutImage), recorded through
// the RECORD extension from Start to Stop: how many, and the rectangle each one covered.
class ImagePuts {
 public:
  struct Put {
    int x, y, w, h;
  };

  ImagePuts() : m_control(XOpenDisplay(nullptr)), m_recording(XOpenDisplay(nullptr)) {
    int major = 0, minor = 0, event = 0, error = 0;
    m_usable = m_control && m_recording && XRecordQueryVersion(m_control, &major, &minor);
    m_shm = m_usable && XQueryExtension(m_control, "MIT-SHM", &m_shmMajor, &event, &error);
  }
  ~ImagePuts() {
    if (m_recording) XCloseDisplay(m_recording);
    if (m_control) XCloseDisplay(m_control);
  }
  bool Usable() const { return m_usable; }
  Display* Control() const { return m_control; }

  void Start() {
    m_puts.clear();
    m_range = XRecordAllocRange();
    m_range->core_requests.first = m_range->core_requests.last = X_PutImage;
    if (m_shm) {
      m_range->ext_requests.ext_major.first = m_range->ext_requests.ext_major.last = static_cast<unsigned char>(m_shmMajor);
      m_range->ext_requests.ext_minor.first = m_range->ext_requests.ext_minor.last = kShmPutImage;
    }
    XRecordClientSpec clients = XRecordAllClients;
    m_context = XRecordCreateContext(m_control, 0, &clients, 1, &m_range, 1);
    XSync(m_control, False);
    XRecordEnableContextAsync(m_recording, m_context, &ImagePuts::Take, reinterpret_cast<XPointer>(this));
  }
  // Takes what the server recorded so far; call it often while recording.
  void Process() { XRecordProcessReplies(m_recording); }
  const std::vector<Put>& Stop() {
    XRecordDisableContext(m_control, m_context);
    XRecordFreeContext(m_control, m_context);
    XSync(m_control, False);
    XFree(m_range);
    return m_puts;
  }

 private:
  static void Take(XPointer self, XRecordInterceptData* data) {
    auto* puts = reinterpret_cast<ImagePuts*>(self);
    if (data->category == XRecordFromClient && data->data) {
      if (data->data[0] == X_PutImage) {
        const auto* r = reinterpret_cast<const xPutImageReq*>(data->data);
        puts->m_puts.push_back({r->dstX, r->dstY, r->width, r->height});
      } else {
        const auto* r = reinterpret_cast<const xShmPutImageReq*>(data->data);
        puts->m_puts.push_back({r->dstX, r->dstY, r->srcWidth, r->srcHeight});
      }
    }
    XRecordFreeData(data);
  }

  Display* m_control;
  Display* m_recording;
  bool m_usable = false;
  bool m_shm = false;
  int m_shmMajor = 0;
  XRecordRange* m_range = nullptr;
  XRecordContext m_context = 0;
  std::vector<Put> m_puts;
};

void IdleMinuteKeyloft(benchmark::State& state) {
  ImagePuts recorder;
  if (!recorder.Usable()) return state.SkipWithError("no X display with the RECORD extension");
  Display* control = recorder.Control();
  for (auto _ : state) {
    Scratch scratch;
    const pid_t pid = SpawnKeyloft(scratch);
    if (pid <= 0 || !WaitFor([&] { return KeyloftLogoShown(control); })) {
      End(pid);
      return state.SkipWithError("keyloft's window never showed");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    const long rss = ResidentKb(pid);

    recorder.Start();
    const long ticksBefore = CpuTicks(pid);
    const std::map<std::string, long> threadsBefore = ThreadTicks(pid);
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(kIdleSeconds)) {
      recorder.Process();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const long ticks = CpuTicks(pid) - ticksBefore;
    long busiest = 0;  // the worker polls every 16 ms: it is the busiest thread when idle
    for (const auto& [tid, now] : ThreadTicks(pid)) {
      const auto before = threadsBefore.find(tid);
      busiest = std::max(busiest, now - (before == threadsBefore.end() ? 0 : before->second));
    }
    const double seconds = MsSince(start) / 1000.0;
    const size_t puts = recorder.Stop().size();
    End(pid);

    state.SetIterationTime(seconds);
    state.counters["repaints"] = static_cast<double>(puts);
    const double tickRate = static_cast<double>(sysconf(_SC_CLK_TCK));
    state.counters["cpu_percent"] = 100.0 * static_cast<double>(ticks) / tickRate / seconds;
    state.counters["busiest_thread_cpu_percent"] = 100.0 * static_cast<double>(busiest) / tickRate / seconds;
    state.counters["rss_mb"] = static_cast<double>(rss) / 1024.0;
  }
}

// ---- the light page in music mode ----

// Places in keyloft's window (client coordinates): the way from the home page to the light
// page's music mode, and the keyboard view, inside which every repaint of a live mode belongs.
struct Spot {
  int x, y;
};
// The mode list scrolled to its end shows music and screen last; the left end of a row is bare
// background, the selection's blue once the row is chosen.
constexpr Spot kHomeTab{40, 150}, kDeviceRow{640, 337}, kLightTab{38, 393}, kModeList{194, 600};
constexpr Spot kMusicRow{190, 656}, kScreenRow{190, 688};
constexpr int kRowLeft = 110;
constexpr int kViewLeft = 90, kViewTop = 110, kViewRight = 1269, kViewBottom = 478;
constexpr int kLiveSeconds = 60;
constexpr int kToneRate = 48000;
constexpr double kToneHertz = 440, kTonePeak = 0.5 * 32767;

void ClickAt(Display* dpy, int x, int y, unsigned button = 1) {
  XTestFakeMotionEvent(dpy, -1, x, y, 0);
  XTestFakeButtonEvent(dpy, button, True, 0);
  XTestFakeButtonEvent(dpy, button, False, 0);
  XSync(dpy, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// A mono 16-bit WAV file with a sine tone long enough for the run.
bool WriteTone(const std::filesystem::path& path) {
  const int samples = kToneRate * (kLiveSeconds + 30);
  auto le = [](uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  std::string wav = "RIFF" + le(36 + 2 * samples, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(kToneRate, 4) +
                    le(2 * kToneRate, 4) + le(2, 2) + le(16, 2) + "data" + le(2 * samples, 4);
  for (int i = 0; i < samples; ++i)
    wav += le(static_cast<uint16_t>(static_cast<int16_t>(kTonePeak * std::sin(2 * M_PI * kToneHertz * i / kToneRate))), 2);
  std::ofstream out(path, std::ios::binary);
  out << wav;
  return static_cast<bool>(out.flush());
}

// A live mode's minute: `mode` is the row of the mode list; with `tone` a tone plays meanwhile.
void LiveMinuteKeyloft(benchmark::State& state, Spot mode, bool tone) {
  if (tone && !std::getenv("PULSE_SERVER")) return state.SkipWithError("no PULSE_SERVER (run inside tests/env/testenv.sh)");
  ImagePuts recorder;
  if (!recorder.Usable()) return state.SkipWithError("no X display with the RECORD extension");
  Display* control = recorder.Control();
  const int left = (DisplayWidth(control, DefaultScreen(control)) - kWidth) / 2;
  const int top = (DisplayHeight(control, DefaultScreen(control)) - kHeight) / 2;
  auto click = [&](Spot s, unsigned button = 1) { ClickAt(control, left + s.x, top + s.y, button); };
  for (auto _ : state) {
    Scratch scratch;
    pid_t playing = -1;
    if (tone) {
      const std::filesystem::path wav = scratch.folder / "tone.wav";
      if (!WriteTone(wav)) return state.SkipWithError("the tone could not be written");
      std::string player = "paplay", file = wav.string();
      char* playerArgs[] = {player.data(), file.data(), nullptr};
      if (posix_spawnp(&playing, "paplay", nullptr, nullptr, playerArgs, environ) != 0)
        return state.SkipWithError("paplay did not start");
    }
    const pid_t pid = SpawnKeyloft(scratch);
    if (pid <= 0 || !WaitFor([&] { return KeyloftLogoShown(control); })) {
      End(pid);
      End(playing);
      return state.SkipWithError("keyloft's window never showed");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    click(kHomeTab);
    click(kDeviceRow);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    click(kLightTab);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int notch = 0; notch < 20; ++notch) click(kModeList, Button5);
    click(mode);
    const unsigned long row = PixelAt(control, left + kRowLeft, top + mode.y);
    if ((row & 0xFF) < 0xC0) {
      End(pid);
      End(playing);
      return state.SkipWithError("the mode could not be chosen");
    }
    click(Spot{kWidth / 2, 40});  // the pointer rests on the title bar: no hover changes
    std::this_thread::sleep_for(std::chrono::seconds(2));

    recorder.Start();
    const long ticksBefore = CpuTicks(pid);
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(kLiveSeconds)) {
      recorder.Process();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const long ticks = CpuTicks(pid) - ticksBefore;
    const double seconds = MsSince(start) / 1000.0;
    const std::vector<ImagePuts::Put> puts = recorder.Stop();
    End(pid);
    End(playing);

    double area = 0, outside = 0;
    for (const ImagePuts::Put& p : puts) {
      area += static_cast<double>(p.w) * p.h;
      const int inLeft = std::max(p.x, kViewLeft), inRight = std::min(p.x + p.w, kViewRight);
      const int inTop = std::max(p.y, kViewTop), inBottom = std::min(p.y + p.h, kViewBottom);
      const double inside = inRight > inLeft && inBottom > inTop ? static_cast<double>(inRight - inLeft) * (inBottom - inTop) : 0;
      outside += static_cast<double>(p.w) * p.h - inside;
    }
    const double windowArea = static_cast<double>(kWidth) * kHeight;
    const double tickRate = static_cast<double>(sysconf(_SC_CLK_TCK));
    state.SetIterationTime(seconds);
    state.counters["cores"] = static_cast<double>(ticks) / tickRate / seconds;  // 1 = one core busy
    state.counters["repaints_per_s"] = static_cast<double>(puts.size()) / seconds;
    state.counters["repaint_area_to_window"] = puts.empty() ? 0 : area / static_cast<double>(puts.size()) / windowArea;
    state.counters["view_area_to_window"] =
        static_cast<double>(kViewRight - kViewLeft) * (kViewBottom - kViewTop) / windowArea;
    state.counters["area_outside_view"] = area > 0 ? outside / area : 0;
  }
}

}  // namespace

BENCHMARK(FirstFrameBareXlib)->Name("FirstFrame/BareXlib")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FirstFrameKeyloft)->Name("FirstFrame/Keyloft")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(KeyboardListedKeyloft, NoServer, false)
    ->Name("KeyboardListed/NoServer")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(KeyboardListedKeyloft, StallingServer, true)
    ->Name("KeyboardListed/StallingServer")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(IdleMinuteKeyloft)->Name("IdleMinute/Keyloft")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(LiveMinuteKeyloft, Music, kMusicRow, true)
    ->Name("MusicMinute/Keyloft")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(LiveMinuteKeyloft, Screen, kScreenRow, false)
    ->Name("ScreenMinute/Keyloft")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
