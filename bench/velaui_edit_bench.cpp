// Typing into a text field on the headless window system: the cost of one typed character (the
// edit, its notification and the repaint it causes) and the area it repaints, next to the full
// repaint of the same 1280 x 720 window as the reference of the run.
#include <benchmark/benchmark.h>

#include "platform/headless/HeadlessWindowSystem.h"
#include "velaui/controls/MEdit.h"
#include "velaui/core/MDialog.h"
#include "velaui/core/MPicture.h"

namespace {

using namespace kl;
using namespace kl::vela;

class EditDialog : public MDialog {
 public:
  MEdit* edit = nullptr;

  void InitUI(CRect client) override {
    PaintManager& pm = GetPaintManager();
    LoadBKImage(L"main_bkg.png");
    auto* caption = new MPicture(this, 2, CRect(0, 0, client.right, 60), 1, 1);
    pm.AddControl(caption, 0);
    caption->SetImage(L"pic_caption.png", 1);
    for (int i = 0; i < 12; ++i) {
      const int y = 80 + i * 50;
      auto* field = new MEdit(this, 100 + i, CRect(40, y, 640, y + 36), L"Type here", 1, 1);
      pm.AddControl(field, 1);
      field->SetImage(L"img_edit.png", 4);
      if (i == 5) edit = field;
    }
  }
};

struct Window {
  platform::HeadlessWindowSystem ws;
  EditDialog dlg;
  Window() {
    platform::SetWindowSystem(&ws);
    dlg.Create(0, L"Bench", WS_VISIBLE, 0, CRect(0, 0, 1280, 720));
    ws.PumpMessages();
    const CRect r = dlg.edit->GetRect();
    ws.Click(CPoint(r.left + 20, r.top + 10));  // the field edits
  }
  ~Window() {
    dlg.DestroyWindow();
    platform::SetWindowSystem(nullptr);
  }
};

// One character typed (or, every other time, taken back so the text stays short).
void BM_TypeOneCharacter(benchmark::State& state) {
  Window w;
  double area = 0;
  int64_t n = 0;
  for (auto _ : state) {
    w.ws.Char(n % 2 ? L'\b' : L'x');
    const CRect dirty = w.ws.LastPresentRect(w.dlg.GetSafeHwnd());
    area += static_cast<double>(dirty.Width()) * dirty.Height();
    ++n;
  }
  state.counters["dirty_px"] = benchmark::Counter(area, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TypeOneCharacter)->Unit(benchmark::kMicrosecond);

// The reference: the whole window repainted.
void BM_FullRepaint(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    w.dlg.GetPaintManager().Invalidate();
    w.ws.PumpMessages();
  }
  state.counters["dirty_px"] = benchmark::Counter(1280.0 * 720.0);
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
