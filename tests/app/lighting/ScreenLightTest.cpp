/*
 * Tests screen and live lighting over fakes. FakeScreen hands out test-painted pixels and counts
 * opens and grabs. FakeAudio only moves a shared running count. LiveRig wires both into
 * LiveLighting on LightRig's virtual keyboard. The tests check grid averaging, that grabs happen
 * only in screen mode and once per Follow, and that an unreadable screen gives one notice and no
 * reports. They also check a table deciding capture and streaming by mode, connection and device
 * type, and that a rendered tone reaches the keyboard and the key colour model.
 */
#include "app/lighting/ScreenLight.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "app/lighting/LiveLighting.h"
#include "platform/AudioCapture.h"
#include "tests/app/lighting/LightingTestSupport.h"

namespace kl {
namespace {

// The keyboard frames below show this red as 0x0000FF: the byte order is reversed on the way.
constexpr uint32_t kXRed = 0xFF0000;   // as the X server keeps pixels: blue in the low byte
constexpr uint32_t kXBlue = 0x0000FF;

// A screen of `width` x `height` whose pixels a test sets; counts opens and grabs.
class FakeScreen : public platform::ScreenCapture {
 public:
  // Pixels start black until Paint sets them.
  FakeScreen(int width, int height, bool available) : m_width(width), m_height(height), m_available(available) {
    m_pixels.assign(static_cast<size_t>(width * height), 0);
  }
  bool Open() override {
    ++opens;
    return m_available;
  }
  bool Grab(platform::ScreenPixels& out) override {
    // Paint takes the same lock, so a grab never copies a half-painted screen.
    std::lock_guard guard(m_lock);
    ++grabs;
    // The copy lets the pointer handed out stay unchanged by later Paint calls until the next
    // grab; the stride equals the width.
    m_shown = m_pixels;
    out = {m_shown.data(), m_width, m_height, m_width};
    return true;
  }
  void Close() override {}
  // Left `split` columns of pixels one colour, the rest another.
  void Paint(int split, uint32_t left, uint32_t right) {
    std::lock_guard guard(m_lock);
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x) m_pixels[static_cast<size_t>(y * m_width + x)] = x < split ? left : right;
  }
  // Atomic because the test thread reads these while captures may run elsewhere.
  std::atomic<int> opens{0};
  std::atomic<int> grabs{0};

 private:
  std::mutex m_lock;
  int m_width, m_height;
  bool m_available;
  std::vector<uint32_t> m_pixels, m_shown;
};

// Polls up to 500 times at 5 ms, about 2.5 s, before giving up.
template <typename Done>
bool WaitFor(Done done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(ScreenGridTest, CellsAverageTheirPixelsOverTheWholeGrid) {
  // 42 x 12 pixels on a 21 x 6 grid: cells of 2 x 2; the right three columns have a colour
  // of their own, which they must keep.
  std::vector<uint32_t> pixels(42 * 12, kXRed);
  // Grid column 10 covers pixels x 20 and 21, here two dark shades; x 36..41 is grid columns
  // 18..20.
  for (int y = 0; y < 12; ++y) {
    for (int x = 36; x < 42; ++x) pixels[static_cast<size_t>(y * 42 + x)] = kXBlue;
    pixels[static_cast<size_t>(y * 42 + 20)] = 0x000010;
    pixels[static_cast<size_t>(y * 42 + 21)] = 0x000030;
  }
  ScreenGrid cells;
  ReduceToGrid({pixels.data(), 42, 12, 42}, 21, 6, cells);
  // Rows of the result are 32 entries apart; only the first 21 of each are grid columns.
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(cells[static_cast<size_t>(r * 32 + 0)], 0x0000FFu);
    // The cell averages low bytes 0x10 and 0x30 to 0x20, which comes out in the high byte, swapped
    // like every cell.
    EXPECT_EQ(cells[static_cast<size_t>(r * 32 + 10)], 0x200000u) << "mixed cell";
    EXPECT_EQ(cells[static_cast<size_t>(r * 32 + 17)], 0x0000FFu);
    for (int c = 18; c < 21; ++c) EXPECT_EQ(cells[static_cast<size_t>(r * 32 + c)], 0xFF0000u) << c;
  }
  EXPECT_EQ(cells[6 * 32], 0u) << "outside the grid";

  // Zero rows, and below too few pixels, both clear the grid that the first call filled.
  ReduceToGrid({pixels.data(), 42, 12, 42}, 21, 0, cells);
  EXPECT_EQ(cells, ScreenGrid{});
  ReduceToGrid({pixels.data(), 4, 2, 42}, 21, 6, cells);  // fewer pixels than cells
  EXPECT_EQ(cells, ScreenGrid{});
}

// A sound capture that only says whether it runs.
class FakeAudio : public platform::AudioCapture {
 public:
  explicit FakeAudio(std::atomic<int>& running) : m_running(running) {}
  ~FakeAudio() override { Stop(); }
  bool Start(Sink) override {
    m_started = true;
    ++m_running;
    return true;
  }
  // Decrements only after a Start, so Stop followed by the destructor counts once.
  void Stop() override {
    if (m_started) --m_running;
    m_started = false;
  }
  bool IsCapturing() const override { return m_started; }
  std::string OutputName() const override { return "fake"; }
  int Rate() const override { return 48000; }
  int Channels() const override { return 2; }

 private:
  std::atomic<int>& m_running;
  bool m_started = false;
};

// Live lighting over a fake screen and a fake sound capture.
struct LiveRig : test::LightRig {
  // 84 x 24 pixels give each of the 21 x 6 grid cells 4 x 4 pixels. The raw `screen` pointer stays
  // usable after ScreenLight takes ownership. Members are built in declared order, so `music` and
  // `light` exist before `live` takes them.
  explicit LiveRig(bool available)
      : LightRig(301),
        screen(new FakeScreen(84, 24, available)),
        light(std::unique_ptr<platform::ScreenCapture>(screen), [this] { ++notices; }),
        live(commands, model, keys, music, light, [this] { return std::make_unique<FakeAudio>(capturing); }) {
    live.SetLayout(layout);
  }
  FakeScreen* screen;
  std::atomic<int> notices{0};
  std::atomic<int> capturing{0};  // captures running
  Visualizer music;
  ScreenLight light;
  LiveLighting live;
};

TEST(ScreenLightTest, CapturesOnlyWhenEnabledAndAtMostOncePerFrame) {
  LiveRig rig(true);
  rig.screen->Paint(40, kXRed, kXBlue);
  ASSERT_TRUE(rig.model.SelectMode(test::kModeStatic));
  // In a non-screen mode Follow streams nothing.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(rig.live.Follow(true));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(rig.screen->grabs, 0) << "screen mode is off";

  ASSERT_TRUE(rig.model.SelectMode(test::kModeScreen));
  EXPECT_TRUE(rig.live.Follow(true));
  ASSERT_TRUE(WaitFor([&] { return rig.light.Captures() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Waiting 50 ms after one Follow adds no grab: capture is paced by Follow calls.
  EXPECT_EQ(rig.screen->grabs, 1) << "one capture per frame, none in between";
  // The first Follow only asked for a picture; the next one sends it.
  EXPECT_EQ(rig.keyboard.State().liveFrames, 0) << "no frame before the first picture";
  EXPECT_TRUE(rig.live.Follow(true));

  // Keys left of the split (columns 0..9 of 21 on 84 pixels: x < 40) show red, right blue.
  const vkb::FirmwareState state = rig.keyboard.State();
  EXPECT_EQ(state.frameStarts, 1);
  EXPECT_EQ(state.liveFrames, 1);
  for (const KeyItem& key : rig.layout.keys) {
    if (key.column < 0) continue;
    const int64_t colour = vkb::FrameColour(state.liveFrame, key.lightIndex);
    EXPECT_EQ(colour, key.column < 10 ? 0x0000FF : 0xFF0000) << key.code << " column " << key.column;
  }

  // Leaving screen mode must stop grabbing even when Follow is called again.
  ASSERT_TRUE(rig.model.SelectMode(test::kModeMusic));
  const int grabs = rig.screen->grabs;
  rig.live.Follow(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(rig.screen->grabs, grabs) << "no captures outside screen mode";
}

TEST(ScreenLightTest, UnreadableScreenIsToldOnceAndSendsNoFrames) {
  LiveRig rig(false);
  ASSERT_TRUE(rig.model.SelectMode(test::kModeScreen));
  for (int i = 0; i < 5; ++i) {
    // Follow still reports streaming although the screen cannot be opened.
    EXPECT_TRUE(rig.live.Follow(true));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(WaitFor([&] { return rig.notices == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(rig.notices, 1);
  EXPECT_GE(rig.screen->opens, 1);
  // Not even an empty frame reaches the keyboard.
  EXPECT_TRUE(rig.Received().empty()) << "no black frames";
}

// The sound is captured only while a music mode is the stored one of a connected keyboard
// that takes live frames; every other state stops the capture and the frames.
TEST(LiveLightingTest, SoundIsCapturedOnlyWhileAMusicModeIsStoredAndAKeyboardIsConnected) {
  LiveRig rig(true);
  struct Step {
    int mode;
    bool connected;
    int deviceType;
    bool capturing, streams;
  };
  // Device types 301 and 150 capture and stream in music mode, type 250 does neither. Screen mode
  // streams without sound, and custom mode or a disconnected keyboard stops both.
  const Step steps[] = {
      {test::kModeStatic, true, 301, false, false}, {test::kModeMusic, true, 301, true, true},
      {test::kModeMusic, false, 301, false, false}, {test::kModeMusic, true, 301, true, true},
      {test::kModeScreen, true, 301, false, true},  {test::kModeMusic, true, 150, true, true},
      {test::kModeMusic, true, 250, false, false},  {test::kModeMusic, true, 301, true, true},
      {test::kModeCustom, true, 301, false, false},
  };
  for (const Step& s : steps) {
    // Switching device type before each step re-evaluates the stored mode for that keyboard.
    rig.model.SetKeyboard(rig.layout, s.deviceType);
    ASSERT_TRUE(rig.model.SelectMode(s.mode));
    const int framesBefore = rig.keyboard.State().liveFrames;
    EXPECT_EQ(rig.live.Follow(s.connected), s.streams) << s.mode << " " << s.connected << " " << s.deviceType;
    EXPECT_EQ(rig.capturing, s.capturing ? 1 : 0) << s.mode << " " << s.connected << " " << s.deviceType;
    EXPECT_EQ(rig.music.Enabled(), s.capturing) << "the picture renders only with the sound";
    if (s.mode == test::kModeMusic) {
      EXPECT_EQ(rig.keyboard.State().liveFrames > framesBefore, s.streams) << s.deviceType;
    }
  }
}

TEST(MusicFrameTest, ToneLightsItsKeyColumnAtTheKeyboard) {
  LiveRig rig(true);
  ASSERT_TRUE(rig.model.SelectMode(test::kModeMusic));
  rig.music.SetForeground(1);
  rig.music.SetBackground(0);
  std::vector<float> tone;
  // Three periods per 512 samples is FFT bin 3, which key column 1 samples; the amplitude is small
  // enough that other columns stay dark.
  for (int f = 0; f < 512; ++f) tone.push_back(0.002f * static_cast<float>(std::sin(2 * 3.14159265 * 3 * f / 512)));
  for (int i = 0; i < 12; ++i) {
    rig.music.PushSamples(tone.data(), tone.size(), 1);
    rig.music.RenderFrame();
  }
  ASSERT_TRUE(rig.live.Follow(true));
  const vkb::FirmwareState state = rig.keyboard.State();
  ASSERT_EQ(state.liveFrames, 1);
  for (const KeyItem& key : rig.layout.keys) {
    if (key.column < 0) continue;
    const int64_t colour = vkb::FrameColour(state.liveFrame, key.lightIndex);
    if (key.column == 1) {
      // Foreground pattern 1 fills full channels, 0xFD each.
      EXPECT_EQ(colour, 0xFDFDFD) << key.code;
    }
    if (key.column >= 10) {
      EXPECT_EQ(colour, 0) << key.code;
    }
  }
  // Follow also writes the sent colours into the key colour model, here read by key code 0xE3.
  EXPECT_EQ(rig.keys.Colour(0xE3), 0xFDFDFDu) << "the view's model shows what was sent (Win, column 1)";
}

}  // namespace
}  // namespace kl
