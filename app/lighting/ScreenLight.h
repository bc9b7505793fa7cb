// Screen lighting: the keys show the colours of the primary monitor. The monitor's picture is
// reduced to the layout's own grid (columns x rows of the key grid) by averaging the pixels of
// every fourth row of each cell, and each key takes the colour of its cell.
//
// The capture thread takes a picture only while screen mode is on and only when the worker
// asks for one: each live frame uses the last finished capture and asks for the next, so there
// is at most one capture per frame and none while nothing streams. When the screen cannot be
// read at all (no X server the program may read, as in a Wayland session without X11
// access), the notice runs once and no frame is sent instead of black ones.
//
// Threads: SetGrid, SetEnabled and SampleKeys from any thread; the notice runs on the capture
// thread. One lock guards the grid.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/config/Layout.h"
#include "app/lighting/KeyColourModel.h"
#include "platform/ScreenCapture.h"

namespace kl {

using ScreenGrid = std::array<uint32_t, kGridColumns * kGridRows>;  // cell (c, r) at r * 32 + c

// The average colour (red in the low byte) of each of columns x rows cells of `screen`, read
// from every fourth pixel row of the cell.
void ReduceToGrid(const platform::ScreenPixels& screen, int columns, int rows, ScreenGrid& cells);

class ScreenLight {
 public:
  ScreenLight(std::unique_ptr<platform::ScreenCapture> capture, std::function<void()> unavailableNotice);
  ~ScreenLight();
  ScreenLight(const ScreenLight&) = delete;
  ScreenLight& operator=(const ScreenLight&) = delete;

  // The layout's grid size; the first call with a non-empty grid starts the capture thread.
  void SetGrid(int columns, int rows);
  void SetEnabled(bool enabled);
  bool Enabled() const { return m_enabled; }

  // Worker: the colour of every key of the layout's grid from the last capture, and a request
  // for the next one. False (and `out` empty) while no capture has succeeded.
  bool SampleKeys(const KeyboardLayout& layout, std::vector<KeyColour>& out);
  int Captures() const { return m_captures; }

 private:
  void ThreadBody();
  bool CaptureOnce();

  std::unique_ptr<platform::ScreenCapture> m_capture;
  std::function<void()> m_notice;
  bool m_opened = false;        // capture thread only
  bool m_noticeGiven = false;   // capture thread only

  std::mutex m_lock;
  std::condition_variable m_wake;
  int m_columns = 0;
  int m_rows = 0;
  ScreenGrid m_cells{};
  bool m_haveCells = false;
  bool m_requested = false;
  bool m_running = false;
  std::atomic<bool> m_enabled{false};
  std::atomic<int> m_captures{0};
  std::thread m_thread;
};

}  // namespace kl
