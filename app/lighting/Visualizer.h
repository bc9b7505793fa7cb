// Music lighting: the sound the computer plays, as a 64 x 256 picture of spectrum bars that the
// worker samples at one point per key.
//
// Per frame (render thread, every 15 ms while enabled):
//   1. spectrum slots x decay / 100;
//   2. the captured samples enter a 512-sample window: each audio frame's channels are
//      averaged, scaled by 2 x amplitude, and take one place (the window shifts left by one);
//   3. the window's first 256 samples are weighted by the window table (Hanning
//      (1 - cos(2 pi i / 256)) / 2), a 512-point real FFT runs, element 0 takes element 2, and
//      elements 0..255 (re, im interleaved) are scaled by n[i] = i / 256 x 0.5 + 0.04;
//   4. bin k = 0..63: m = |bin k|, v = min(1, 0.5 log10(1.1 m) + 0.9 m); slot 4k keeps the
//      larger of itself and v (at least 0), slots 4k+1..4k+3 copy it;
//   5. moving average of half-width 8 in place; 6. level += (slot - level) x 1.0;
//   7. the background pattern at the background brightness and the foreground pattern at 100;
//      pixel (row r, column x) is foreground where (64 - r) / 64 < level[x].
// Key (row i, column j) of a rows x columns grid samples image row
// int((62 div rows) i + 2 + (62 div rows) / 2) and column (255 div columns) j.
//
// Threads: the capture thread hands samples over through PushSamples (a small lock, fixed
// buffer); the render thread draws into its own image and swaps it with the shown one under
// the image lock; the worker samples the shown image under that lock. Parameters are atomics.
// Nothing is allocated per frame.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "app/config/Layout.h"
#include "app/lighting/KeyColourModel.h"

namespace kl {

constexpr int kMusicRows = 64;
constexpr int kMusicColumns = 256;
constexpr int kSampleWindow = 512;
constexpr int kSpectrumSlots = 256;
constexpr int kPatternCount = 21;
using MusicImage = std::array<uint32_t, kMusicRows * kMusicColumns>;

enum class WindowKind { Hanning = 1, Hamming = 2, Blackman = 3 };

// Draws pattern `number` (0..20; others draw black) at `brightness` percent, for animation
// angle `angle` in degrees.
void DrawPattern(MusicImage& image, int number, int brightness, int angle);
// Six-sector HSV to a colour value (red in the low byte); hue in degrees (wrapped), s and v
// 0..255.
uint32_t HsvColour(int hue, int saturation, int value);

// Where the key of grid cell (row, column) samples the image.
int SampleRow(int row, int rows);
int SampleColumn(int column, int columns);

class Visualizer {
 public:
  Visualizer();
  ~Visualizer();
  Visualizer(const Visualizer&) = delete;
  Visualizer& operator=(const Visualizer&) = delete;

  // Any thread (the capture thread): interleaved float frames of `channels` channels.
  void PushSamples(const float* data, size_t frames, int channels);

  // Parameters, any thread.
  void SetAmplitude(int amplitude) { m_amplitude = amplitude; }
  void SetForeground(int pattern) { m_foreground = pattern; }
  void SetBackground(int pattern) { m_background = pattern; }
  void SetBackgroundBrightness(int percent) { m_backgroundBrightness = percent; }
  void SetWindow(WindowKind kind) { m_window = kind; }
  void SetEnabled(bool enabled);
  bool Enabled() const { return m_enabled; }
  int Amplitude() const { return m_amplitude; }
  int Foreground() const { return m_foreground; }
  int Background() const { return m_background; }
  int BackgroundBrightness() const { return m_backgroundBrightness; }

  // The render thread: started once, stopped by the destructor.
  void Start();
  void Stop();

  // One frame of the render loop (steps 1..7 and the swap); the thread calls it, tests may
  // call it directly instead of starting the thread.
  void RenderFrame();

  // Worker: the shown image's colour for every key of the grid.
  void SampleKeys(const KeyboardLayout& layout, std::vector<KeyColour>& out) const;
  uint32_t ShownPixel(int row, int column) const;
  // Render thread (or a test driving RenderFrame): the displayed level of column x.
  float Level(int column) const { return m_levels[static_cast<size_t>(column)]; }

 private:
  void UpdateSpectrum();
  void Compose();
  void ThreadBody();

  // Samples handed over by the capture thread, oldest first; full means the oldest go.
  static constexpr size_t kPendingCapacity = 16384;
  std::mutex m_pendingLock;
  std::array<float, kPendingCapacity> m_pending{};
  size_t m_pendingStart = 0;
  size_t m_pendingCount = 0;

  std::atomic<int> m_amplitude{270};
  std::atomic<int> m_foreground{15};
  std::atomic<int> m_background{0};
  std::atomic<int> m_backgroundBrightness{100};
  std::atomic<WindowKind> m_window{WindowKind::Hanning};
  std::atomic<bool> m_enabled{false};

  // Render thread only.
  std::array<std::array<float, kSampleWindow / 2>, 3> m_windowTables{};
  std::array<float, kSpectrumSlots> m_normalisation{};
  std::array<float, kSampleWindow> m_samples{};
  std::array<float, kSpectrumSlots> m_spectrum{};
  std::array<float, kSpectrumSlots> m_levels{};
  std::array<float, kSampleWindow> m_drained{};
  float* m_fftIn = nullptr;
  void* m_fftOut = nullptr;
  void* m_plan = nullptr;
  MusicImage m_backgroundImage{};
  MusicImage m_foregroundImage{};
  int m_angle = 0;

  mutable std::mutex m_imageLock;  // the swap and the worker's reads of the shown image
  std::array<MusicImage, 2> m_images{};
  int m_shown = 0;

  std::mutex m_threadLock;
  std::condition_variable m_wake;
  std::atomic<bool> m_running{false};
  std::thread m_thread;
};

}  // namespace kl
