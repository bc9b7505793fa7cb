/*
 * Turns captured audio into a 64 x 256 picture of spectrum bars over a chosen background, and lets
 * the keyboard worker read one pixel per key. PushSamples fills a drop-oldest ring buffer under a
 * small lock. On the render thread, RenderFrame drains that buffer into a 512-sample window, runs
 * one FFT, and turns the result into 256 decaying, smoothed column levels. Compose then draws the
 * background and foreground patterns into the hidden image and flips it with the shown one under
 * the image lock. SampleKeys and ShownPixel read only the shown image, under the same lock.
 */
#include "app/lighting/Visualizer.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kl {

namespace {

constexpr int kBins = 64;
constexpr int kSlotsPerBin = 4;
constexpr int kAverageHalfWidth = 8;
constexpr float kDecayPercent = 80.0f;
constexpr float kFilterConstant = 1.0f;
constexpr float kNormalisationOffset = 0.04f;
constexpr float kNormalisationScale = 0.5f;
constexpr int kAngleStep = 5;  // background speed 500 / 100
constexpr int kFullCircle = 360;
constexpr int kIdleWaitMs = 500;
constexpr int kFramePauseMs = 15;
constexpr int kForegroundBrightness = 100;
constexpr int kHalfWindow = kSampleWindow / 2;
constexpr int kFftBins = kSampleWindow / 2 + 1;
// The sine rainbow: columns to degrees, and the phase of green and blue.
constexpr double kRainbowStep = 1.4117647;
constexpr double kRainbowPhase = 2.0933335;
constexpr double kRainbowPi = 3.14;
constexpr int kWheelCentreColumn = 128;

// The FFTW planner is not safe to call from two threads at once.
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

// Each channel is multiplied by c / 256, so full brightness (c = 255) turns 0xFF into 254, not
// 255.
uint32_t Scale(uint32_t colour, int c) {
  const uint32_t r = (colour & 0xFF) * static_cast<uint32_t>(c) / 256;
  const uint32_t g = (colour >> 8 & 0xFF) * static_cast<uint32_t>(c) / 256;
  const uint32_t b = (colour >> 16 & 0xFF) * static_cast<uint32_t>(c) / 256;
  return r | g << 8 | b << 16;
}

// Each channel is (sin + 1) x 127, so 0..254 before brightness; green and blue are offset from red
// by kRainbowPhase radians either side.
uint32_t Rainbow(int x, int angle, int c) {
  const double theta =
      static_cast<double>(static_cast<int>(x * kRainbowStep - angle) % kFullCircle) / kFullCircle * 2 * kRainbowPi;
  const auto channel = [&](double t) {
    return static_cast<uint32_t>(c * static_cast<int>((std::sin(t) + 1) * 127) / 256);
  };
  return channel(theta) | channel(theta - kRainbowPhase) << 8 | channel(theta + kRainbowPhase) << 16;
}

struct Bands {
  int count;
  uint32_t colours[6];
};
const Bands kBandPatterns[] = {
    {3, {0x00FF00, 0x00FFFF, 0x0000FF}},                                // 9
    {3, {0x00FF00, 0xFFFFFF, 0x0000FF}},                                // 10
    {3, {0xFF0000, 0xFFFF00, 0xFFFFFF}},                                // 11
    {3, {0x0000FF, 0xFFFFFF, 0xFF0000}},                                // 12
    {6, {0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF}},  // 13
    {6, {0xFF00FF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF}},  // 14
};
constexpr uint32_t kSolidPatterns[] = {0x000000, 0xFFFFFF, 0x0000FF, 0x0040FF, 0x00FFFF,
                                       0x00FF00, 0xFFFF00, 0xFF0000, 0xFF0040};  // 0..8
constexpr int kFirstBandPattern = 9;
constexpr int kRainbowPattern = 15;
constexpr int kHueSweepPattern = 16;
constexpr int kWheelMiddlePattern = 17;
constexpr int kWheelBottomPattern = 18;
constexpr int kTurningHuePattern = 19;
constexpr int kRainbowColourPattern = 20;

void Fill(MusicImage& image, uint32_t colour) { image.fill(colour); }

// The colour depends on the column only, so each column is one colour from row 0 to row 63.
void ForEachColumn(MusicImage& image, const auto& colourOf) {
  for (int x = 0; x < kMusicColumns; ++x) {
    const uint32_t colour = colourOf(x);
    for (int r = 0; r < kMusicRows; ++r) image[static_cast<size_t>(r * kMusicColumns + x)] = colour;
  }
}

// Each pixel's hue is its direction from (centreRow, column 128), shifted into 0..360, plus the
// animation angle; HsvColour wraps the sum. With centreRow = 64, the centre lies below the last
// row, so only the upper half of the wheel shows.
void DrawWheel(MusicImage& image, int centreRow, int angle, int c) {
  for (int r = 0; r < kMusicRows; ++r)
    for (int x = 0; x < kMusicColumns; ++x) {
      const double degrees = std::atan2(r - centreRow, x - kWheelCentreColumn) * 180.0 / std::numbers::pi;
      const int hue = static_cast<int>(degrees + 180) % kFullCircle + angle;
      image[static_cast<size_t>(r * kMusicColumns + x)] = HsvColour(hue, 255, c);
    }
}

}  // namespace

uint32_t HsvColour(int hue, int saturation, int value) {
  // Negative hues wrap too: -30 becomes 330.
  hue = (hue % kFullCircle + kFullCircle) % kFullCircle;
  if (saturation == 0) return static_cast<uint32_t>(value | value << 8 | value << 16);
  const int sector = hue / 60;
  // Position within the 60-degree sector, scaled to 0..255. For example, hue 90 at s = v = 255
  // gives sector 1, remainder 127, q = 128, so red 128, green 255, blue 0.
  const int remainder = (hue - sector * 60) * 255 / 60;
  const int p = value * (255 - saturation) / 255;
  const int q = value * (255 - saturation * remainder / 255) / 255;
  const int t = value * (255 - saturation * (255 - remainder) / 255) / 255;
  int r = 0, g = 0, b = 0;
  switch (sector) {
    case 0: r = value, g = t, b = p; break;
    case 1: r = q, g = value, b = p; break;
    case 2: r = p, g = value, b = t; break;
    case 3: r = p, g = q, b = value; break;
    case 4: r = t, g = p, b = value; break;
    default: r = value, g = p, b = q; break;
  }
  return static_cast<uint32_t>(r | g << 8 | b << 16);
}

void DrawPattern(MusicImage& image, int number, int brightness, int angle) {
  // Percent to 0..255: 100 gives 255, 50 gives 127.
  const int c = static_cast<int>(brightness * 2.55);
  if (number >= 0 && number < kFirstBandPattern) {
    Fill(image, Scale(kSolidPatterns[number], c));
    return;
  }
  if (number >= kFirstBandPattern && number < kRainbowPattern) {
    const Bands& bands = kBandPatterns[number - kFirstBandPattern];
    const int k = bands.count;
    for (int x = 0; x < kMusicColumns; ++x)  // row 0: the bands laid out across
      image[static_cast<size_t>(x)] = Scale(bands.colours[k * x / kMusicColumns], c);
    for (int r = 1; r < kMusicRows; ++r) {
      // Rows 1..63 each take one band, counting down from the last colour. With k = 3, rows 1..21
      // get colour 2, rows 22..42 get colour 1, and rows 43..63 get colour 0.
      const int index = std::clamp(static_cast<int>(k - k * r / 63.0), 0, k - 1);
      std::fill_n(image.begin() + r * kMusicColumns, kMusicColumns, Scale(bands.colours[index], c));
    }
    return;
  }
  switch (number) {
    case kRainbowPattern:
      ForEachColumn(image, [&](int x) { return Rainbow(x, angle, c); });
      return;
    case kHueSweepPattern:
      ForEachColumn(image, [&](int x) { return HsvColour(256 - x + angle, 255, c); });
      return;
    case kWheelMiddlePattern:
      DrawWheel(image, kMusicRows / 2, angle, c);
      return;
    case kWheelBottomPattern:
      DrawWheel(image, kMusicRows, angle, c);
      return;
    case kTurningHuePattern:
      Fill(image, HsvColour(angle, 255, c));
      return;
    case kRainbowColourPattern:
      Fill(image, Rainbow(1, angle, c));
      return;
    default:
      Fill(image, 0);
      return;
  }
}

int SampleRow(int row, int rows) {
  // For example, with 6 rows the band is 62 / 6 = 10, so key row i samples image row 10i + 7 (7 ..
  // 57). A zero row count yields row 2 rather than dividing by zero.
  const int band = rows > 0 ? 62 / rows : 0;
  return static_cast<int>(band * row + 2 + band * 0.5);
}

// Integer step: 22 columns give a step of 11, so the last key column samples image column 231, not
// 255.
int SampleColumn(int column, int columns) { return columns > 0 ? 255 / columns * column : 0; }

Visualizer::Visualizer() {
  // The three tables cover only the first half-window (256 entries). They are indexed by
  // WindowKind - 1: Hanning, Hamming, Blackman.
  for (int i = 0; i < kHalfWindow; ++i) {
    const double a = 2 * std::numbers::pi * i / kHalfWindow;
    m_windowTables[0][static_cast<size_t>(i)] = static_cast<float>((1 - std::cos(a)) / 2);
    m_windowTables[1][static_cast<size_t>(i)] = static_cast<float>(0.54 - 0.46 * std::cos(a));
    m_windowTables[2][static_cast<size_t>(i)] = static_cast<float>(0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a));
  }
  for (int i = 0; i < kSpectrumSlots; ++i)
    m_normalisation[static_cast<size_t>(i)] =
        static_cast<float>(i) / kSpectrumSlots * kNormalisationScale + kNormalisationOffset;
  // The planner lock is held for allocation and planning. With FFTW_ESTIMATE the plan is made
  // without measuring runs, so it is quick to build.
  std::lock_guard guard(PlannerLock());
  m_fftIn = fftwf_alloc_real(kSampleWindow);
  fftwf_complex* out = fftwf_alloc_complex(kFftBins);
  m_fftOut = out;
  m_plan = fftwf_plan_dft_r2c_1d(kSampleWindow, m_fftIn, out, FFTW_ESTIMATE);
}

Visualizer::~Visualizer() {
  // The render thread must be joined before the plan and buffers it executes on are freed.
  Stop();
  std::lock_guard guard(PlannerLock());
  fftwf_destroy_plan(static_cast<fftwf_plan>(m_plan));
  fftwf_free(m_fftOut);
  fftwf_free(m_fftIn);
}

void Visualizer::PushSamples(const float* data, size_t frames, int channels) {
  if (!data || channels < 1) return;
  // The amplitude is read once per call, so one batch of samples always shares one scale.
  const float scale = 2.0f * static_cast<float>(m_amplitude.load());
  std::lock_guard guard(m_pendingLock);
  for (size_t f = 0; f < frames; ++f) {
    float sum = 0;
    for (int ch = 0; ch < channels; ++ch) sum += data[f * static_cast<size_t>(channels) + static_cast<size_t>(ch)];
    const float value = sum / static_cast<float>(channels) * scale;
    // With 16384 held and one more arriving, the start moves on by one, so the newest 16384
    // samples stay.
    if (m_pendingCount == kPendingCapacity) {  // the render thread is behind: the oldest go
      m_pendingStart = (m_pendingStart + 1) % kPendingCapacity;
      --m_pendingCount;
    }
    m_pending[(m_pendingStart + m_pendingCount) % kPendingCapacity] = value;
    ++m_pendingCount;
  }
}

void Visualizer::UpdateSpectrum() {
  // Decay happens before new data is added, so a slot with no fresh peak falls to 0.8 of its value
  // each frame.
  for (float& slot : m_spectrum) slot *= kDecayPercent / 100.0f;

  // Only the newest 512 samples can stay in the window.
  size_t taken = 0;
  {
    std::lock_guard guard(m_pendingLock);
    taken = std::min<size_t>(m_pendingCount, kSampleWindow);
    // Older samples beyond the newest 512 are skipped and discarded. The buffer is emptied, and
    // start is reset to 0 because nothing is left in it.
    const size_t skip = m_pendingCount - taken;
    for (size_t i = 0; i < taken; ++i)
      m_drained[i] = m_pending[(m_pendingStart + skip + i) % kPendingCapacity];
    m_pendingStart = 0;
    m_pendingCount = 0;
  }
  // The window slides left by the number of new samples. With taken = 100, samples 100..511 move
  // to 0..411, and the new ones fill 412..511.
  std::move(m_samples.begin() + static_cast<std::ptrdiff_t>(taken), m_samples.end(), m_samples.begin());
  std::copy_n(m_drained.begin(), taken, m_samples.end() - static_cast<std::ptrdiff_t>(taken));

  const auto& table = m_windowTables[static_cast<size_t>(static_cast<int>(m_window.load()) - 1)];
  for (int i = 0; i < kSampleWindow; ++i)
    m_fftIn[i] = m_samples[static_cast<size_t>(i)] * (i < kHalfWindow ? table[static_cast<size_t>(i)] : 1.0f);
  fftwf_execute(static_cast<fftwf_plan>(m_plan));
  // Interleaved re, im of the first 128 bins; element 0 takes element 2.
  const auto* out = static_cast<const fftwf_complex*>(m_fftOut);
  std::array<float, kSpectrumSlots> e{};
  for (int k = 0; k < kSpectrumSlots / 2; ++k) {
    e[static_cast<size_t>(2 * k)] = out[k][0];
    e[static_cast<size_t>(2 * k + 1)] = out[k][1];
  }
  e[0] = e[2];
  for (size_t i = 0; i < e.size(); ++i) e[i] *= m_normalisation[i];

  for (int k = 0; k < kBins; ++k) {
    const float re = e[static_cast<size_t>(2 * k)];
    const float im = e[static_cast<size_t>(2 * k + 1)];
    const float m = std::sqrt(re * re + im * im);
    // The result is at most 1. For m = 0 the log is minus infinity, so v cannot raise the slot in
    // the next line, and the max with 0 keeps every slot non-negative.
    const float v = std::min(1.0f, 0.5f * std::log10(1.1f * m) + 0.9f * m);
    float& slot = m_spectrum[static_cast<size_t>(kSlotsPerBin * k)];
    // Peak hold: a slot of 0.5 decayed to 0.4 stays 0.4 when v is 0.3, and jumps to v when v is
    // higher.
    slot = std::max(0.0f, std::max(slot, v));
    for (int j = 1; j < kSlotsPerBin; ++j) m_spectrum[static_cast<size_t>(kSlotsPerBin * k + j)] = slot;
  }

  // Moving average in place: each step reads what the earlier steps already replaced.
  const int s = kAverageHalfWidth;
  auto slot = [&](int i) -> float& { return m_spectrum[static_cast<size_t>(i)]; };
  for (int i = 0; i < s; ++i) {
    // Near each edge there are fewer neighbours. Slot i (i < 8) averages slots 0..i+8 over i + 9
    // values, and the top end is mirrored.
    float low = 0;
    for (int j = 0; j <= i + s; ++j) low += slot(j);
    slot(i) = low / static_cast<float>(i + s + 1);
    float high = 0;
    for (int j = kSpectrumSlots - 1 - (i + s); j < kSpectrumSlots; ++j) high += slot(j);
    slot(kSpectrumSlots - 1 - i) = high / static_cast<float>(i + s + 1);
  }
  for (int i = s; i < kSpectrumSlots - s; ++i) {
    float sum = slot(i);
    for (int j = 1; j <= s; ++j) sum += slot(i - j) + slot(i + j);
    // Interior slots average 17 values: themselves and 8 on each side.
    slot(i) = sum / static_cast<float>(2 * s + 1);
  }
  // With a filter constant of 1.0, each level takes its slot's value outright every frame.
  for (size_t i = 0; i < m_levels.size(); ++i) m_levels[i] += (m_spectrum[i] - m_levels[i]) * kFilterConstant;
}

void Visualizer::Compose() {
  DrawPattern(m_backgroundImage, m_background, m_backgroundBrightness, m_angle);
  DrawPattern(m_foregroundImage, m_foreground, kForegroundBrightness, m_angle);
  // Only the render thread changes m_shown, so it can draw into the hidden image without the lock.
  MusicImage& render = m_images[static_cast<size_t>(1 - m_shown)];
  for (int r = 0; r < kMusicRows; ++r) {
    // Row 0 is the top of the picture: its height is 1, and row 63 has height 1/64. A column level
    // of 0.5 therefore shows the foreground in rows 33..63.
    const float height = static_cast<float>(kMusicRows - r) / kMusicRows;
    for (int x = 0; x < kMusicColumns; ++x) {
      const size_t at = static_cast<size_t>(r * kMusicColumns + x);
      render[at] = height < m_levels[static_cast<size_t>(x)] ? m_foregroundImage[at] : m_backgroundImage[at];
    }
  }
  std::lock_guard guard(m_imageLock);
  m_shown = 1 - m_shown;
}

void Visualizer::RenderFrame() {
  UpdateSpectrum();
  // The angle is wrapped before drawing, so patterns see 0..355 in steps of 5.
  m_angle %= kFullCircle;
  Compose();
  m_angle += kAngleStep;
}

uint32_t Visualizer::ShownPixel(int row, int column) const {
  if (row < 0 || row >= kMusicRows || column < 0 || column >= kMusicColumns) return 0;
  std::lock_guard guard(m_imageLock);
  return m_images[static_cast<size_t>(m_shown)][static_cast<size_t>(row * kMusicColumns + column)];
}

void Visualizer::SampleKeys(const KeyboardLayout& layout, std::vector<KeyColour>& out) const {
  out.clear();
  // Layouts larger than the grid are cut to kGridRows x kGridColumns; kNoKey cells give no entry,
  // and the output is in row-major order.
  const int rows = std::min(layout.rowCount, kGridRows);
  const int columns = std::min(layout.columnCount, kGridColumns);
  std::lock_guard guard(m_imageLock);
  const MusicImage& image = m_images[static_cast<size_t>(m_shown)];
  for (int i = 0; i < rows; ++i) {
    const int y = SampleRow(i, rows);
    for (int j = 0; j < columns; ++j) {
      const uint8_t code = layout.grid[static_cast<size_t>(i)][static_cast<size_t>(j)];
      if (code == kNoKey) continue;
      out.push_back({code, image[static_cast<size_t>(y * kMusicColumns + SampleColumn(j, columns))]});
    }
  }
}

void Visualizer::SetEnabled(bool enabled) {
  m_enabled = enabled;
  m_wake.notify_all();
}

void Visualizer::Start() {
  std::lock_guard guard(m_threadLock);
  if (m_running) return;
  m_running = true;
  m_thread = std::thread([this] { ThreadBody(); });
}

void Visualizer::Stop() {
  {
    std::lock_guard guard(m_threadLock);
    m_running = false;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void Visualizer::ThreadBody() {
  std::unique_lock guard(m_threadLock);
  while (m_running) {
    if (!m_enabled) {
      // While disabled, the thread wakes on enable or stop, or after at most 500 ms to check the
      // flags again.
      m_wake.wait_for(guard, std::chrono::milliseconds(kIdleWaitMs), [this] { return !m_running || m_enabled; });
      continue;
    }
    // The lock is released while rendering so Stop can take it and clear m_running without waiting
    // a whole frame.
    guard.unlock();
    RenderFrame();
    guard.lock();
    // The pause between frames ends early only when stopping.
    m_wake.wait_for(guard, std::chrono::milliseconds(kFramePauseMs), [this] { return !m_running.load(); });
  }
}

}  // namespace kl
