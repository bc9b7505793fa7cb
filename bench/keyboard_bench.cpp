// The keyboard view animating a light-mode preview at 60 frames per second on the headless window
// system: the CPU time of one frame (tick, repaint of the keys, presentation) and the area each
// frame puts on the screen, next to a plain-Cairo reference that draws the same frame of the same
// size by hand (the picture copied in, 104 rounded key outlines at their frame's brightness).
//
// Run: build-rel/bin/keyboard_bench  (the ratio to report is BM_PreviewFrame / BM_CairoReferenceFrame)
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/headless/HeadlessWindowSystem.h"
#include "velaui/core/Image.h"
#include "velaui/core/MDialog.h"
#include "velaui/core/Manager.h"
#include "velaui/keyboard/KeyboardCtrl.h"

namespace {

using namespace kl;
using namespace kl::vela;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
constexpr int kPictureWidth = 1090;
constexpr int kPictureHeight = 355;
constexpr CRect kViewRect(95, 80, 95 + kPictureWidth, 80 + kPictureHeight);
constexpr int kFrames = 60;
constexpr UINT kTickMs = 16;  // one frame per tick: 60 frames per second

// 104 keys of a full-size board: six rows of 42-pixel keys, 46 apart, in the picture's grid.
std::vector<CRect> KeyRects() {
  std::vector<CRect> keys;
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 21 && keys.size() < 104; ++col) {
      const int x = 18 + col * 50, y = 38 + row * 46;
      keys.emplace_back(x, y, x + 42, y + 42);
    }
  return keys;
}

std::vector<uint8_t> WaveFrames(const std::vector<CRect>& keys) {
  std::vector<uint8_t> frames;
  for (int f = 0; f < kFrames; ++f)
    for (const CRect& k : keys) frames.push_back(static_cast<uint8_t>(128 + 127 * std::sin(k.left / 150.0 - f * 2 * std::numbers::pi / kFrames)));
  return frames;
}

class PreviewDialog : public MDialog {
 public:
  KeyboardCtrl* keyboard = nullptr;
  void InitUI(CRect) override {
    LoadBKImage(L"main_bkg.png");
    keyboard = new KeyboardCtrl(this, 10, kViewRect, 1, 1);
    GetPaintManager().AddControl(keyboard, 1);
    keyboard->SetKeyboardImage(L"keyboard/TR640.png");
    keyboard->SetWidthAndHeight(kPictureWidth, kPictureHeight);
    for (const CRect& r : KeyRects()) keyboard->AddKeyItem(L"", L"", static_cast<DWORD>(r.left * 8 + r.top), r, L"");
  }
};

void BM_PreviewFrame(benchmark::State& state) {
  platform::HeadlessWindowSystem ws;
  platform::SetWindowSystem(&ws);
  {
    PreviewDialog dlg;
    dlg.Create(0, L"Bench", WS_VISIBLE, 0, CRect(0, 0, kWindowWidth, kWindowHeight));
    KeyboardCtrl& kb = *dlg.keyboard;
    const std::vector<uint8_t> frames = WaveFrames(KeyRects());
    kb.SetKeyboardCtrlMode(KeyboardCtrl::ModeLight);
    kb.SetLightModeData(frames.data(), static_cast<int>(frames.size()));
    kb.SetLightSpeed(7);
    kb.SetRunTimer(1);
    dlg.SetMTimer(kTickMs);
    ws.PumpMessages();
    const int paintsBefore = dlg.GetPaintManager().GetPaintCount();
    double dirty = 0;
    for (auto _ : state) {
      ws.AdvanceTime(kTickMs);
      const CRect r = ws.LastPresentRect(dlg.GetSafeHwnd());
      dirty += static_cast<double>(r.Width()) * r.Height();
    }
    const double frameCount = static_cast<double>(state.iterations());
    state.counters["paints_per_frame"] = (dlg.GetPaintManager().GetPaintCount() - paintsBefore) / frameCount;
    state.counters["dirty_px_per_frame"] = dirty / frameCount;
    state.counters["dirty_share_of_window"] = dirty / frameCount / (kWindowWidth * kWindowHeight);
    dlg.DestroyWindow();
  }
  platform::SetWindowSystem(nullptr);
}
BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMicrosecond);

// The same frame by hand: the picture over the background copied into the window buffer, then
// every key's outline stroked at its brightness.
void BM_CairoReferenceFrame(benchmark::State& state) {
  auto background = Image::LoadFromFile(Manager::SkinPath(L"main_bkg.png"));
  auto picture = Image::LoadFromFile(Manager::SkinPath(L"keyboard/TR640.png"));
  if (!background || !picture) {
    state.SkipWithError("the skins are missing: build keyloft_skins");
    return;
  }
  cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindowWidth, kWindowHeight);
  cairo_surface_t* under = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPictureWidth, kPictureHeight);
  cairo_t* prep = cairo_create(under);
  cairo_set_source_surface(prep, background->Frame(0), -kViewRect.left, -kViewRect.top);
  cairo_paint(prep);
  cairo_set_source_surface(prep, picture->Frame(0), 0, 0);
  cairo_paint(prep);
  cairo_destroy(prep);
  const std::vector<CRect> keys = KeyRects();
  const std::vector<uint8_t> frames = WaveFrames(keys);
  cairo_t* cr = cairo_create(window);
  int frame = 0;
  for (auto _ : state) {
    cairo_save(cr);
    cairo_rectangle(cr, kViewRect.left, kViewRect.top, kPictureWidth, kPictureHeight);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, under, kViewRect.left, kViewRect.top);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_line_width(cr, 2);
    for (size_t i = 0; i < keys.size(); ++i) {
      const CRect& k = keys[i];
      const double x = kViewRect.left + k.left + 1, y = kViewRect.top + k.top + 1, w = k.Width() - 2, h = k.Height() - 2, r = 12;
      cairo_new_sub_path(cr);
      cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
      cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
      cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
      cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
      cairo_close_path(cr);
      cairo_set_source_rgba(cr, 0, 1, 1, frames[static_cast<size_t>(frame) * keys.size() + i] / 255.0);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
    cairo_surface_flush(window);
    frame = (frame + 1) % kFrames;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(under);
  cairo_surface_destroy(window);
}
BENCHMARK(BM_CairoReferenceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
