// Music lighting end to end through the test environment's sound server: a tone played into
// its null sink reaches the virtual keyboard as lit key columns.
#include <gtest/gtest.h>
#include <pulse/simple.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <thread>

#include "app/lighting/LiveLighting.h"
#include "platform/AudioCapture.h"
#include "tests/app/lighting/EnvLock.h"
#include "tests/app/lighting/LightingTestSupport.h"

namespace kl {
namespace {

constexpr int kPlayRate = 48000;
// Quiet enough that the spectrum's leakage stays below what lights a key: louder tones light
// every column (the levels saturate at 1 from magnitude 0.6 on).
constexpr float kQuietPeak = 0.0005f;

// Plays a sine into the default sink until destroyed.
class TonePlayer {
 public:
  explicit TonePlayer(double hertz, float peak) {
    m_thread = std::thread([this, hertz, peak] {
      const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kPlayRate, 2};
      int error = 0;
      pa_simple* s = pa_simple_new(nullptr, "keyloft-test", PA_STREAM_PLAYBACK, nullptr, "tone", &format, nullptr,
                                   nullptr, &error);
      if (!s) return;
      std::vector<float> chunk(2 * kPlayRate / 100);
      long frame = 0;
      while (!m_stop) {
        for (size_t i = 0; i < chunk.size(); i += 2, ++frame)
          chunk[i] = chunk[i + 1] = peak * static_cast<float>(std::sin(2 * std::numbers::pi * hertz * frame / kPlayRate));
        if (pa_simple_write(s, chunk.data(), chunk.size() * sizeof(float), &error) < 0) break;
      }
      pa_simple_free(s);
    });
  }
  ~TonePlayer() {
    m_stop = true;
    m_thread.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

struct MusicRig : test::LightRig {
  MusicRig()
      : LightRig(301),
        screen(nullptr, [] {}),
        live(commands, model, keys, music, screen, [this] {
          std::unique_ptr<platform::AudioCapture> made = platform::CreateAudioCapture("Keyloft test");
          capture = made.get();
          return made;
        }) {
    live.SetLayout(layout);
    music.SetForeground(1);
    music.SetBackground(0);
    music.Start();
    EXPECT_TRUE(model.SelectMode(test::kModeMusic));
    EXPECT_TRUE(live.Follow(true));
    EXPECT_NE(capture, nullptr) << "a music mode starts the capture";
  }

  // Key colours at the keyboard after one more frame, by grid column.
  std::map<int, std::vector<int64_t>> FrameColumns() {
    live.Follow(true);
    const vkb::FirmwareState state = keyboard.State();
    std::map<int, std::vector<int64_t>> columns;
    for (const KeyItem& key : layout.keys)
      if (key.column >= 0) columns[key.column].push_back(vkb::FrameColour(state.liveFrame, key.lightIndex));
    return columns;
  }
  // The bottom key of a column (the row that lights first) shows the bar.
  bool BottomLit(int column) {
    live.Follow(true);
    const vkb::FirmwareState state = keyboard.State();
    for (const KeyItem& key : layout.keys)
      if (key.column == column && key.row == layout.rowCount - 1)
        return vkb::FrameColour(state.liveFrame, key.lightIndex) != 0;
    return false;
  }
  bool AllDark() {
    const auto columns = FrameColumns();
    for (const auto& [column, colours] : columns)
      for (int64_t c : colours)
        if (c != 0) return false;
    return true;
  }
  // The frequency of FFT bin `bin` at the capture's rate: key column j samples bin 3j.
  double BinHertz(int bin) const { return bin * static_cast<double>(capture->Rate()) / kSampleWindow; }

  Visualizer music;
  ScreenLight screen;
  platform::AudioCapture* capture = nullptr;  // owned by the live lighting, which stops it
  LiveLighting live;
};

class MusicCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* server = std::getenv("PULSE_SERVER");
    if (!server) GTEST_SKIP() << "no PULSE_SERVER: the music tests need the test environment's sound server";
    m_lock = std::make_unique<test::EnvLock>("sound");
    ASSERT_TRUE(m_lock->Held());
  }
  std::unique_ptr<test::EnvLock> m_lock;
};

TEST_F(MusicCaptureTest, ToneLightsItsColumnsSilenceDecaysAndANewDefaultOutputIsFollowed) {
  MusicRig rig;
  ASSERT_TRUE(test::Until(10, [] {}, [&] { return rig.capture->IsCapturing(); })) << "capture never started";
  EXPECT_EQ(rig.capture->OutputName(), "keyloft_null");
  {
    TonePlayer tone(rig.BinHertz(3), kQuietPeak);  // key column 1
    ASSERT_TRUE(test::Until(10, [] {}, [&] { return rig.BottomLit(1); }));
    // The onset is a click across the spectrum; once it has decayed only the tone is left.
    test::Until(1, [&] { rig.FrameColumns(); }, [] { return false; });
    EXPECT_TRUE(rig.BottomLit(1));
    const auto columns = rig.FrameColumns();
    for (int c = 10; c < 21; ++c)
      for (int64_t colour : columns.at(c)) EXPECT_EQ(colour, 0) << "column " << c;
  }
  ASSERT_TRUE(test::Until(5, [] {}, [&] { return rig.AllDark(); })) << "silence must decay to the background";

  // A second output becomes the default: capture moves to its monitor and the music goes on.
  ASSERT_EQ(std::system("pactl load-module module-null-sink sink_name=keyloft_null2 >/tmp/kl-null2.id"), 0);
  ASSERT_EQ(std::system("pactl set-default-sink keyloft_null2"), 0);
  const bool moved = test::Until(10, [] {}, [&] { return rig.capture->OutputName() == "keyloft_null2"; });
  bool lit = false;
  if (moved) {
    TonePlayer tone(rig.BinHertz(6), kQuietPeak);  // key column 2
    lit = test::Until(10, [] {}, [&] { return rig.BottomLit(2); });
  }
  std::system("pactl set-default-sink keyloft_null; pactl unload-module $(cat /tmp/kl-null2.id)");
  EXPECT_TRUE(moved) << "capture stayed on " << rig.capture->OutputName();
  EXPECT_TRUE(lit);
}

// A sound server of its own on a private socket, started and stopped by the test.
class PrivateServer {
 public:
  explicit PrivateServer(const std::filesystem::path& folder) : m_folder(folder) {}
  ~PrivateServer() { Stop(); }
  std::string Address() const { return "unix:" + (m_folder / "native").string(); }
  bool Start() {
    const std::string runtime = "PULSE_RUNTIME_PATH=" + m_folder.string();
    const std::string state = "PULSE_STATE_PATH=" + m_folder.string();
    const std::string socket = "module-native-protocol-unix socket=" + (m_folder / "native").string() +
                               " auth-anonymous=1";
    std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                     "--use-pid-file=no", "--disable-shm=yes", "--load=" + socket,
                                     "--load=module-null-sink sink_name=keyloft_back"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {runtime, state, "HOME=" + m_folder.string()};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    return posix_spawnp(&m_pid, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) == 0;
  }
  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = 0;
  }

 private:
  std::filesystem::path m_folder;
  pid_t m_pid = 0;
};

TEST_F(MusicCaptureTest, CaptureComesBackWithTheServer) {
  // A short folder name: a socket path has little room.
  const std::filesystem::path folder = std::filesystem::path("/tmp") / ("kl-snd-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  PrivateServer server(folder);
  const char* before = std::getenv("PULSE_SERVER");
  const std::string saved = before ? before : "";
  setenv("PULSE_SERVER", server.Address().c_str(), 1);
  {
    MusicRig rig;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(rig.capture->IsCapturing());
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(test::Until(15, [] {}, [&] { return rig.capture->IsCapturing(); })) << "capture did not come back";
    EXPECT_EQ(rig.capture->OutputName(), "keyloft_back");
    server.Stop();
    EXPECT_TRUE(test::Until(10, [] {}, [&] { return !rig.capture->IsCapturing(); }));
  }
  setenv("PULSE_SERVER", saved.c_str(), 1);
  std::filesystem::remove_all(folder);
}

TEST(MusicWithoutServerTest, ShowsTheBackgroundAndKeepsStreaming) {
  const char* before = std::getenv("PULSE_SERVER");
  const std::string saved = before ? before : "";
  setenv("PULSE_SERVER", "unix:/nonexistent/keyloft/native", 1);
  {
    MusicRig rig;
    rig.music.SetBackground(2);  // red
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(rig.capture->IsCapturing());
    ASSERT_TRUE(test::Until(5, [] {}, [&] { return rig.FrameColumns()[0].front() == 0x0000FD; }));
    EXPECT_EQ(rig.keyboard.State().liveFrames > 0, true);
  }
  if (before) setenv("PULSE_SERVER", saved.c_str(), 1);
  else unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace kl
