/*
 * Tests the music picture. Some tests cover the pattern painter, the hue wheel and where keys
 * sample the image. Others drive the Visualizer through its spectrum. Tone builds interleaved sine
 * samples at a chosen FFT bin, and Feed pushes them and renders repeatedly. The spectrum tests
 * check per-column levels, decay to the background in silence, averaging of channels within a
 * frame, bar drawing from the bottom row, and a render thread that draws only while enabled.
 */
#include "app/lighting/Visualizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/app/lighting/LightingTestSupport.h"

namespace kl {
namespace {

// `frames` frames of a sine completing `cycles` periods per 512 frames (FFT bin `cycles`),
// peak `peak`, the same on every one of `channels` channels.
std::vector<float> Tone(double cycles, float peak, int frames, int channels) {
  // Samples are interleaved: each frame holds one value per channel.
  std::vector<float> data;
  for (int f = 0; f < frames; ++f) {
    const float v = peak * static_cast<float>(std::sin(2 * std::numbers::pi * cycles * f / kSampleWindow));
    for (int c = 0; c < channels; ++c) data.push_back(v);
  }
  return data;
}

// The count passed is frames, not floats; each push is followed by one render, 12 by default.
void Feed(Visualizer& v, const std::vector<float>& data, int channels, int frames = 12) {
  for (int i = 0; i < frames; ++i) {
    v.PushSamples(data.data(), data.size() / static_cast<size_t>(channels), channels);
    v.RenderFrame();
  }
}

TEST(MusicPatternTest, PatternsDrawTheirColours) {
  struct Case {
    int pattern, brightness, angle, row, column;
    uint32_t colour;
  };
  // Brightness 100 is c = int(100 x 2.55) = 254 in double arithmetic: a full channel is 253.
  const Case cases[] = {
      {0, 100, 0, 30, 30, 0x000000},  {2, 100, 0, 30, 30, 0x0000FD},   {2, 50, 0, 0, 0, 0x00007E},
      {8, 100, 0, 5, 200, 0xFD003F},  {9, 100, 0, 63, 10, 0x00FD00},   {9, 100, 0, 1, 10, 0x0000FD},
      {9, 100, 0, 30, 10, 0x00FDFD},  {13, 100, 0, 1, 0, 0xFD00FD},    {19, 100, 120, 40, 40, 0x00FE00},
      {19, 100, 0, 40, 40, 0x0000FE}, {16, 100, 0, 0, 16, 0xFE0000},   {17, 100, 0, 32, 200, 0xFEFE00},
      {99, 100, 0, 10, 10, 0x000000},
  };
  for (const Case& c : cases) {
    MusicImage image;
    // A filler colour catches a pattern that leaves a pixel untouched: patterns 0 and the unknown
    // 99 must draw black.
    image.fill(0xABCDEF);
    DrawPattern(image, c.pattern, c.brightness, c.angle);
    EXPECT_EQ(image[static_cast<size_t>(c.row * kMusicColumns + c.column)], c.colour)
        << "pattern " << c.pattern << " at " << c.row << "," << c.column;
  }
}

TEST(MusicPatternTest, HueWheelIsSixSectorHsv) {
  // Hue wraps around: 360 matches 0 and -120 matches 240.
  const std::pair<int, uint32_t> cases[] = {{0, 0x0000FF},   {60, 0x00FFFF},  {120, 0x00FF00}, {180, 0xFFFF00},
                                            {240, 0xFF0000}, {300, 0xFF00FF}, {360, 0x0000FF}, {-120, 0xFF0000}};
  for (const auto& [hue, colour] : cases) EXPECT_EQ(HsvColour(hue, 255, 255), colour) << hue;
  // With zero saturation the hue is ignored and the value gives a grey.
  EXPECT_EQ(HsvColour(77, 0, 0x40), 0x404040u);
}

TEST(MusicPatternTest, KeysSampleTheirGridCell) {
  std::vector<int> rows, columns;
  for (int i = 0; i < 6; ++i) rows.push_back(SampleRow(i, 6));
  for (int j = 0; j < 21; ++j) columns.push_back(SampleColumn(j, 21));
  // Rows sample 10 apart starting at 7, and columns run from 0 to 240, 12 apart at first.
  EXPECT_EQ(rows, (std::vector<int>{7, 17, 27, 37, 47, 57}));
  EXPECT_EQ(columns.front(), 0);
  EXPECT_EQ(columns[1], 12);
  EXPECT_EQ(columns.back(), 240);
  EXPECT_EQ(SampleRow(7, 8), 7 * 7 + 2 + 3);
}

TEST(VisualizerTest, SilenceShowsTheBackgroundOnEveryKey) {
  const KeyboardLayout layout = test::ShippedLayout();
  Visualizer v;
  v.SetBackground(7);
  v.SetForeground(1);
  // Bin 6 lights x 24; the 30 silent frames that follow must bring every level under 0.01.
  Feed(v, Tone(6, 0.01f, 512, 2), 2, 4);
  EXPECT_GT(v.Level(24), 0.5f);
  Feed(v, std::vector<float>(1024, 0.0f), 2, 30);
  for (int x = 0; x < kMusicColumns; ++x) ASSERT_LT(v.Level(x), 0.01f) << x;
  std::vector<KeyColour> keys;
  v.SampleKeys(layout, keys);
  EXPECT_EQ(keys.size(), layout.keys.size());
  // Background 7 at brightness 100 is 0xFD in the high byte.
  for (const KeyColour& key : keys) EXPECT_EQ(key.colour, 0xFD0000u) << key.keyCode;

  // The new brightness shows only after another render.
  v.SetBackgroundBrightness(0);
  v.RenderFrame();
  v.SampleKeys(layout, keys);
  for (const KeyColour& key : keys) EXPECT_EQ(key.colour, 0u) << key.keyCode;
}

TEST(VisualizerTest, ALowToneLightsTheLeftColumnsOnly) {
  Visualizer v;
  Feed(v, Tone(3, 0.002f, 512, 2), 2);
  EXPECT_GT(v.Level(12), 0.5f);  // key column 1 samples x = 12: FFT bin 3
  // Everything from x 120 up stays nearly dark for a low tone.
  for (int x = 120; x < kMusicColumns; ++x) ASSERT_LT(v.Level(x), 0.05f) << x;
}

TEST(VisualizerTest, EveryChannelCountGivesTheSameSpectrum) {
  Visualizer stereo;
  Feed(stereo, Tone(20, 0.002f, 700, 2), 2);
  for (int channels : {1, 6}) {
    Visualizer other;
    Feed(other, Tone(20, 0.002f, 700, channels), channels);
    for (int x = 0; x < kMusicColumns; ++x) ASSERT_NEAR(other.Level(x), stereo.Level(x), 1e-4) << channels << " " << x;
  }
  // Bin 20 lights x 80, as bin 3 lights x 12 and bin 6 lights x 24: four x per bin.
  EXPECT_GT(stereo.Level(80), 0.5f);
}

TEST(VisualizerTest, ChannelsAreAveragedWithinEachFrame) {
  // Left and right in opposite phase cancel: a frame is one moment of every channel.
  std::vector<float> data = Tone(20, 0.002f, 700, 2);
  // Negating every odd index flips the right channel, so each frame sums to zero.
  for (size_t i = 1; i < data.size(); i += 2) data[i] = -data[i];
  Visualizer v;
  Feed(v, data, 2);
  for (int x = 0; x < kMusicColumns; ++x) ASSERT_LT(v.Level(x), 0.01f) << x;
}

TEST(VisualizerTest, BarsShowTheForegroundUpToTheirLevel) {
  Visualizer v;
  v.SetForeground(2);
  v.SetBackground(0);
  Feed(v, Tone(3, 0.002f, 512, 1), 1);
  const float level = v.Level(12);
  ASSERT_GT(level, 0.3f);
  ASSERT_LT(level, 0.99f);
  // The bar fills from the bottom row up, so this row is the first dark one above its top and the
  // next one down is lit.
  const int lowestDark = static_cast<int>(std::floor(kMusicRows - level * kMusicRows));
  EXPECT_EQ(v.ShownPixel(63, 12), 0x0000FDu);
  EXPECT_EQ(v.ShownPixel(lowestDark, 12), 0u);
  EXPECT_EQ(v.ShownPixel(lowestDark + 1, 12), 0x0000FDu);
  // A high x far from bin 3 shows no bar.
  EXPECT_EQ(v.ShownPixel(63, 250), 0u);
}

TEST(VisualizerTest, RenderThreadRunsOnlyWhileEnabled) {
  const KeyboardLayout layout = test::ShippedLayout();
  Visualizer v;
  v.SetBackground(1);
  v.Start();
  std::vector<KeyColour> keys;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  v.SampleKeys(layout, keys);
  // Started but not enabled, the thread draws nothing, not even the background.
  EXPECT_EQ(keys.front().colour, 0u) << "nothing drawn while disabled";
  v.SetEnabled(true);
  // Polls up to 2 s for the thread to draw after enabling.
  for (int i = 0; i < 200 && keys.front().colour == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    v.SampleKeys(layout, keys);
  }
  EXPECT_EQ(keys.front().colour, 0xFDFDFDu);
  v.Stop();
}

}  // namespace
}  // namespace kl
