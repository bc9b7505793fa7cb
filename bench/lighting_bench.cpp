// Live lighting on the real clock: the frame rate the worker reaches against a virtual
// keyboard that takes 1 ms per report, the time from a tone in the sound server's sink to the
// first frame that shows it, the cost of one screen capture-and-reduce next to the bare
// capture, and the program's CPU while streaming screen mode and while idle.
//
// Each figure is given as a ratio to a reference computed or measured in the same run:
//   fps_ratio            frames per second / 62.5 (one frame per 16 ms pass); beside it the
//                        rate of a bare 16 ms metronome thread in the same run
//                        (fps_of_reference), which shows what the shared machine allowed
//   p99_interval_ratio   99th percentile frame interval / 16 ms
//   latency_ratio        median tone-to-keys time / the floor of the parameters (capture
//                        fragment + half the analysis window + one pass + six reports)
//   reduce_ratio         capture-and-reduce / bare XShmGetImage of the same screen
//   cpu_of_one_core      process CPU time / wall time (1 = one core busy)
// Needs the test environment (tests/env/testenv.sh) for the sound and screen figures; they
// are skipped without PULSE_SERVER or DISPLAY. KL_BENCH_SECONDS shortens the 60 s frame run.
#include <benchmark/benchmark.h>
#include <pulse/simple.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "app/config/Configuration.h"
#include "app/lighting/LiveLighting.h"
#include "app/store/DataStore.h"
#include "app/worker/TaskDispatcher.h"
#include "platform/AudioCapture.h"
#include "platform/ScreenCapture.h"
#include "vkb/VirtualKeyboard.h"
#include "QuietView.h"

namespace {

using namespace kl;
using SteadyClock = std::chrono::steady_clock;

constexpr double kPassMs = 16.0;
constexpr double kFramesPerSecond = 1000.0 / kPassMs;
constexpr int kReportCostMs = 1;
constexpr int kFrameReports = 6;
constexpr double kFragmentMs = 10.0;
constexpr int kLightingPage = 3;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int BenchSeconds(int fallback) {
  const char* text = std::getenv("KL_BENCH_SECONDS");
  return text ? std::max(1, std::atoi(text)) : fallback;
}

// The main window as the worker sees it: the light page in `mask` mode; each live frame is
// timed and, when `watch` is set, checked for a lit key.
class Host : public IWorkerHost, public ITaskBodies {
 public:
  Host(LiveLighting& live, KeyColourModel& keys, int mask) : m_live(live), m_keys(keys), m_mask(mask) {}
  void EnableWindow(bool) override {}
  bool IsWindowVisible() const override { return true; }
  int CurrentPageIndex() const override { return kLightingPage; }
  int CurrentLightAttributes() const override { return m_mask; }
  void RunTask(int) override {}
  void StartAudioCapture() override {}
  void SendLiveFrame() override {
    const auto start = SteadyClock::now();
    m_live.SendFrame(m_mask);
    std::lock_guard guard(m_lock);
    m_frameStarts.push_back(start);
    if (watchKey != 0 && m_keys.Colour(watchKey) != 0 && !m_litAt) m_litAt = SteadyClock::now();
  }
  std::vector<SteadyClock::time_point> FrameStarts() const {
    std::lock_guard guard(m_lock);
    return m_frameStarts;
  }
  std::optional<SteadyClock::time_point> LitAt() const {
    std::lock_guard guard(m_lock);
    return m_litAt;
  }
  void ResetLit() {
    std::lock_guard guard(m_lock);
    m_litAt.reset();
  }
  std::atomic<int> watchKey{0};

 private:
  LiveLighting& m_live;
  KeyColourModel& m_keys;
  int m_mask;
  mutable std::mutex m_lock;
  std::vector<SteadyClock::time_point> m_frameStarts;
  std::optional<SteadyClock::time_point> m_litAt;
};

// The worker, the light code and a virtual keyboard that takes 1 ms per report.
struct Rig {
  explicit Rig(int mask, std::unique_ptr<platform::ScreenCapture> screenCapture = nullptr)
      : keyboard(RealClock()),
        devices(keyboard, RealClock()),
        model(store),
        commands(devices, store, model),
        screen(std::move(screenCapture), [] {}),
        live(commands, keys, music, screen),
        host(live, keys, mask) {
    LoadConfiguration(KL_DATA_DIR_W, config);
    LoadLayoutFile(std::wstring(KL_DATA_DIR_W) + L"/layouts/TR640.xml", layout);
    for (const ModeFilter& f : config.ModeFilters()) devices.AddModeFilter(f);
    keyboard.Plug(vkb::Port::Cable);
    keyboard.SetReportCost(kReportCostMs);
    keys.SetKeys(layout.keys);
    commands.SetLightIndexMap(layout.lightIndexMap);
    live.SetLayout(layout);
    connection = std::make_unique<DeviceConnection>(devices, view, config.modes, L"/nonexistent");
    connection->RefreshDeviceList();
    connection->UpdateConnectionStatus();
    live.ModeSelected(mask, 301);
    music.Start();
    worker = std::make_unique<TaskDispatcher>(*connection, host, host, RealClock());
  }
  ~Rig() {
    worker.reset();
    music.Stop();
  }

  Configuration config;
  KeyboardLayout layout;
  vkb::VirtualKeyboard keyboard;
  HidDeviceSet devices;
  DataStore store;  // not opened: the live frames read no records
  LightModel model;
  LightCommands commands;
  KeyColourModel keys;
  Visualizer music;
  ScreenLight screen;
  LiveLighting live;
  bench::QuietView view;
  Host host;
  std::unique_ptr<DeviceConnection> connection;
  std::unique_ptr<TaskDispatcher> worker;
};

// The reference for the frame figures on a shared machine: a thread that does nothing but
// wake every 16 ms start to start, alongside the worker. Its rate and 99th percentile
// interval show what the scheduler allowed during the run.
class Metronome {
 public:
  Metronome() : m_thread([this] {
    while (!m_stop) {
      const auto next = SteadyClock::now() + std::chrono::microseconds(static_cast<int>(kPassMs * 1000));
      ticks.push_back(SteadyClock::now());
      std::this_thread::sleep_until(next);
    }
  }) {}
  ~Metronome() { Stop(); }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  std::vector<SteadyClock::time_point> ticks;  // read after Stop

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

double P99Interval(const std::vector<SteadyClock::time_point>& starts) {
  std::vector<double> intervals;
  for (size_t i = 1; i < starts.size(); ++i)
    intervals.push_back(std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count());
  std::sort(intervals.begin(), intervals.end());
  return intervals.empty() ? 0 : intervals[intervals.size() * 99 / 100];
}

void BM_MusicLiveFrames(benchmark::State& state) {
  const int seconds = BenchSeconds(60);
  for (auto _ : state) {
    Rig rig(kLightMusic);
    Metronome metronome;
    rig.worker->Start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    rig.worker->Stop();
    metronome.Stop();
    const double referenceFps = static_cast<double>(metronome.ticks.size()) / seconds;
    state.counters["reference_fps"] = referenceFps;
    state.counters["reference_p99_interval_ms"] = P99Interval(metronome.ticks);
    const int frames = rig.keyboard.State().liveFrames;
    const double p99 = P99Interval(rig.host.FrameStarts());
    const double fps = frames / static_cast<double>(seconds);
    state.counters["fps"] = fps;
    state.counters["fps_ratio"] = fps / kFramesPerSecond;
    state.counters["fps_of_reference"] = fps / referenceFps;
    state.counters["p99_interval_ms"] = p99;
    state.counters["p99_interval_ratio"] = p99 / kPassMs;
  }
}
BENCHMARK(BM_MusicLiveFrames)->Iterations(1)->Unit(benchmark::kSecond);

// Plays bursts of a low tone (key column 1) into the default sink with a short buffer.
class Bursts {
 public:
  Bursts() {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kRate, 1};
    pa_buffer_attr attr{static_cast<uint32_t>(-1), static_cast<uint32_t>(kRate / 200 * sizeof(float)),
                        static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)};
    int error = 0;
    m_stream = pa_simple_new(nullptr, "keyloft-bench", PA_STREAM_PLAYBACK, nullptr, "tone", &format, nullptr, &attr,
                             &error);
  }
  ~Bursts() {
    if (m_stream) pa_simple_free(m_stream);
  }
  bool Ok() const { return m_stream != nullptr; }
  // Writes `ms` of tone (or silence) in 5 ms pieces; returns when the server took the last
  // one. `onset` gets the moment the first tone sample reaches the sink.
  void Play(double hertz, float peak, int ms, SteadyClock::time_point* onset) {
    std::vector<float> piece(kRate / 200);
    for (int written = 0; written < ms; written += 5) {
      for (float& s : piece) s = peak * static_cast<float>(std::sin(2 * std::numbers::pi * hertz * m_frame++ / kRate));
      if (onset && written == 0) {
        int error = 0;
        const pa_usec_t queued = pa_simple_get_latency(m_stream, &error);
        *onset = SteadyClock::now() + std::chrono::microseconds(queued);
      }
      if (pa_simple_write(m_stream, piece.data(), piece.size() * sizeof(float), nullptr) < 0) return;
    }
  }
  static constexpr int kRate = 48000;

 private:
  pa_simple* m_stream = nullptr;
  long m_frame = 0;
};

void BM_AudioToKeysLatency(benchmark::State& state) {
  if (!std::getenv("PULSE_SERVER")) {
    state.SkipWithError("no PULSE_SERVER (start the test environment)");
    return;
  }
  for (auto _ : state) {
    Rig rig(kLightMusic);
    rig.music.SetForeground(1);
    rig.music.SetBackground(0);
    auto capture = platform::CreateAudioCapture("Keyloft bench");
    capture->Start([&](const float* d, size_t n, int c) { rig.music.PushSamples(d, n, c); });
    for (int i = 0; i < 100 && !capture->IsCapturing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Bursts bursts;
    if (!capture->IsCapturing() || !bursts.Ok()) {
      state.SkipWithError("no capture or no playback stream");
      return;
    }
    const double hertz = 3.0 * capture->Rate() / kSampleWindow;
    constexpr int kWinKey = 0xE3;  // bottom row, column 1
    rig.worker->Start();
    std::vector<double> latencies;
    for (int burst = 0; burst < 20; ++burst) {
      bursts.Play(hertz, 0.0f, 700, nullptr);
      rig.host.ResetLit();
      rig.host.watchKey = kWinKey;
      SteadyClock::time_point onset;
      bursts.Play(hertz, 0.0005f, 300, &onset);
      if (const auto lit = rig.host.LitAt())
        latencies.push_back(std::chrono::duration<double, std::milli>(*lit - onset).count());
      rig.host.watchKey = 0;
    }
    rig.worker->Stop();
    capture->Stop();
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    const double halfWindowMs = kSampleWindow / 2 * 1000.0 / capture->Rate();
    const double floor = kFragmentMs + halfWindowMs + kPassMs + kFrameReports * kReportCostMs;
    state.counters["bursts_seen"] = static_cast<double>(latencies.size());
    state.counters["latency_ms"] = median;
    state.counters["floor_ms"] = floor;
    state.counters["latency_ratio"] = median / floor;
  }
}
BENCHMARK(BM_AudioToKeysLatency)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ScreenCaptureAndReduce(benchmark::State& state) {
  auto capture = platform::CreateScreenCapture();
  if (!std::getenv("DISPLAY") || !capture->Open()) {
    state.SkipWithError("no X display (start the test environment)");
    return;
  }
  double bare = 0, reduced = 0;
  ScreenGrid cells;
  platform::ScreenPixels pixels;
  for (auto _ : state) {
    const auto t0 = SteadyClock::now();
    capture->Grab(pixels);
    const auto t1 = SteadyClock::now();
    capture->Grab(pixels);
    ReduceToGrid(pixels, 21, 6, cells);
    const auto t2 = SteadyClock::now();
    benchmark::DoNotOptimize(cells);
    bare += std::chrono::duration<double, std::milli>(t1 - t0).count();
    reduced += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["width"] = pixels.width;
  state.counters["height"] = pixels.height;
  state.counters["bare_grab_ms"] = bare / n;
  state.counters["grab_and_reduce_ms"] = reduced / n;
  state.counters["reduce_ratio"] = reduced / bare;
}
BENCHMARK(BM_ScreenCaptureAndReduce)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void CpuWhileWorking(benchmark::State& state, int mask, std::unique_ptr<platform::ScreenCapture> capture) {
  const int seconds = std::min(BenchSeconds(10), 10);
  Rig rig(mask, std::move(capture));
  rig.worker->Start();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // settle: the first capture, the first poll
  const double cpu0 = CpuSeconds();
  const auto wall0 = SteadyClock::now();
  const int frames0 = rig.keyboard.State().liveFrames;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = CpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(SteadyClock::now() - wall0).count();
  const int frames = rig.keyboard.State().liveFrames - frames0;
  rig.worker->Stop();
  state.counters["cpu_of_one_core"] = cpu / wall;
  state.counters["fps"] = frames / wall;
  state.counters["captures"] = rig.screen.Captures();
}

void BM_ScreenStreamingCpu(benchmark::State& state) {
  auto capture = platform::CreateScreenCapture();
  if (!std::getenv("DISPLAY") || !capture->Open()) {
    state.SkipWithError("no X display (start the test environment)");
    return;
  }
  capture->Close();
  for (auto _ : state) CpuWhileWorking(state, kLightScreen, platform::CreateScreenCapture());
}
BENCHMARK(BM_ScreenStreamingCpu)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleWorkerCpu(benchmark::State& state) {
  for (auto _ : state) CpuWhileWorking(state, 0, nullptr);
}
BENCHMARK(BM_IdleWorkerCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
