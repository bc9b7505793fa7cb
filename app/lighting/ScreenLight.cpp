#include "app/lighting/ScreenLight.h"

#include <algorithm>

namespace kl {

namespace {

constexpr uint32_t kChannelMask = 0xFF;
constexpr uint32_t kRedBlueMask = 0x00FF00FF;
constexpr int kPackedRun = 256;  // 256 x 255 fits in 16 bits
// Every fourth pixel row of a cell is read. The picture arrives fresh from the X server for
// every frame, so reading it is memory-bound: all of a 1920 x 1080 picture 60 times a second
// costs the program about a fifth of a core, every second row still a seventh. A key's colour
// is the mean of some 4000 pixels of its cell either way.
constexpr int kRowStep = 4;

}  // namespace

void ReduceToGrid(const platform::ScreenPixels& screen, int columns, int rows, ScreenGrid& cells) {
  cells.fill(0);
  columns = std::min(columns, kGridColumns);
  rows = std::min(rows, kGridRows);
  if (!screen.pixels || columns <= 0 || rows <= 0 || screen.width < columns || screen.height < rows) return;
  for (int r = 0; r < rows; ++r) {
    const int y0 = r * screen.height / rows;
    const int y1 = (r + 1) * screen.height / rows;
    for (int c = 0; c < columns; ++c) {
      const int x0 = c * screen.width / columns;
      const int x1 = (c + 1) * screen.width / columns;
      uint64_t red = 0, green = 0, blue = 0;
      int lines = 0;
      for (int y = y0; y < y1; y += kRowStep, ++lines) {
        const uint32_t* line = screen.pixels + static_cast<ptrdiff_t>(y) * screen.stride;
        // Red and blue are summed side by side in one 32-bit word (16 bits each), green in
        // another: two additions a pixel, which the compiler vectorises. A run of at most
        // kPackedRun pixels cannot carry one lane into the next.
        for (int run = x0; run < x1; run += kPackedRun) {
          const int end = std::min(x1, run + kPackedRun);
          uint32_t redBlue = 0, greens = 0;
          for (int x = run; x < end; ++x) {
            redBlue += line[x] & kRedBlueMask;
            greens += line[x] >> 8 & kChannelMask;
          }
          blue += redBlue & 0xFFFF;
          red += redBlue >> 16;
          green += greens;
        }
      }
      const uint64_t n = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(lines);
      cells[static_cast<size_t>(r * kGridColumns + c)] =
          static_cast<uint32_t>(red / n | (green / n) << 8 | (blue / n) << 16);
    }
  }
}

ScreenLight::ScreenLight(std::unique_ptr<platform::ScreenCapture> capture, std::function<void()> unavailableNotice)
    : m_capture(std::move(capture)), m_notice(std::move(unavailableNotice)) {}

ScreenLight::~ScreenLight() {
  {
    std::lock_guard guard(m_lock);
    m_running = false;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  if (m_capture) m_capture->Close();
}

void ScreenLight::SetGrid(int columns, int rows) {
  std::lock_guard guard(m_lock);
  m_columns = std::clamp(columns, 0, kGridColumns);
  m_rows = std::clamp(rows, 0, kGridRows);
  m_haveCells = false;
  if (m_columns > 0 && m_rows > 0 && !m_running && m_capture) {
    m_running = true;
    m_thread = std::thread([this] { ThreadBody(); });
  }
}

void ScreenLight::SetEnabled(bool enabled) {
  std::lock_guard guard(m_lock);
  m_enabled = enabled;
  m_requested = false;  // a request from before belongs to no frame of this mode
  m_wake.notify_all();
}

bool ScreenLight::SampleKeys(const KeyboardLayout& layout, std::vector<KeyColour>& out) {
  out.clear();
  std::lock_guard guard(m_lock);
  m_requested = m_enabled;
  m_wake.notify_all();
  if (!m_haveCells) return false;
  const int rows = std::min(layout.rowCount, m_rows);
  const int columns = std::min(layout.columnCount, m_columns);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      const uint8_t code = layout.grid[static_cast<size_t>(i)][static_cast<size_t>(j)];
      if (code != kNoKey) out.push_back({code, m_cells[static_cast<size_t>(i * kGridColumns + j)]});
    }
  return true;
}

bool ScreenLight::CaptureOnce() {
  if (!m_opened) m_opened = m_capture->Open();
  if (!m_opened) return false;
  platform::ScreenPixels pixels;
  if (!m_capture->Grab(pixels)) {
    m_capture->Close();  // reopened for the next request: the monitor may have changed
    m_opened = false;
    return false;
  }
  int columns = 0, rows = 0;
  {
    std::lock_guard guard(m_lock);
    columns = m_columns;
    rows = m_rows;
  }
  ScreenGrid cells;
  ReduceToGrid(pixels, columns, rows, cells);
  std::lock_guard guard(m_lock);
  if (columns == m_columns && rows == m_rows) {
    m_cells = cells;
    m_haveCells = true;
  }
  ++m_captures;
  return true;
}

void ScreenLight::ThreadBody() {
  std::unique_lock guard(m_lock);
  while (m_running) {
    m_wake.wait(guard, [this] { return !m_running || (m_requested && m_enabled); });
    if (!m_running) break;
    m_requested = false;
    guard.unlock();
    const bool captured = CaptureOnce();
    if (!captured && !m_opened && !m_noticeGiven) {
      m_noticeGiven = true;
      if (m_notice) m_notice();
    }
    guard.lock();
  }
}

}  // namespace kl
