/*
 * Draws and steps a progress bar. SetMaxProgress, SetProgress, SetRun and the timer each change
 * the value and repaint through UpdateControl. DrawControl chooses one of three looks by which
 * pictures are loaded, uses Filled for the covered width, and can overlay centred text.
 */
#include "velaui/controls/MProgress.h"

#include <algorithm>

#include "velaui/core/MRender.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
// Width in pixels of the unstretched left and right ends of the background and foreground
// pictures.
constexpr int kPictureBorder = 12;
// End width kept unstretched when the two-look strip is drawn.
constexpr int kStripBorder = 2;
constexpr int kBarHeight = 14;
// The value advances on every third tick only.
constexpr int kTickDivisor = 3;
constexpr int kPercentMax = 100;
constexpr int kTextBoxWidth = 60;
constexpr int kTextBoxHeight = 20;
}  // namespace

MProgress::MProgress(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {
  m_textColor = 0xFF808080;
  // The strip image is read as two frames: DrawControl takes the track from x 0 and the fill from
  // x m_frameWidth.
  m_frameCount = 2;
}

void MProgress::SetMaxProgress(int max) {
  m_max = max;
  // Keeps the value inside the new maximum: value 80 with a new maximum of 50 becomes 50, and a
  // negative maximum forces 0.
  m_value = std::clamp(m_value, 0, std::max(m_max, 0));
  UpdateControl(1, 0);
}

int MProgress::SetProgress(int v) {
  if (!m_enabled || v < 0) return m_value;
  // 150 with a maximum of 100 is stored as 100; the control repaints only when the stored value
  // changes.
  v = std::min(v, std::max(m_max, 0));
  if (v != m_value) {
    m_value = v;
    UpdateControl(1, 0);
  }
  return m_value;
}

void MProgress::SetRun(int run, int v) {
  if (!m_enabled) return;
  bool changed = (run != 0) != (m_run != 0);
  m_run = run ? 1 : 0;
  // An out-of-range v, such as -1, leaves the value alone, so SetRun(1, -1) only starts the run.
  if (v >= 0 && v <= m_max && v != m_value) {
    m_value = v;
    changed = true;
  }
  m_runTimer = m_run;
  if (changed) UpdateControl(1, 0);
}

int MProgress::OnControlTimer() {
  if (!m_run || !m_visible || m_max <= 0) return 0;
  // m_ticks is never reset, so stopping and restarting the run keeps the phase of the
  // every-third-tick count.
  if (++m_ticks % kTickDivisor != 0) return 0;
  // Wraps before reaching the maximum: with maximum 100 a running bar cycles 0 .. 99 and never
  // shows 100.
  m_value = m_value + 1 >= m_max ? 0 : m_value + 1;
  UpdateControl(0, 0);
  return 1;
}

int MProgress::Filled(int width) const {
  if (m_max <= 0) return 0;
  // Example: width 200, value 30, maximum 100 gives 60 pixels; the clamp stops a value above the
  // maximum from overfilling.
  return static_cast<int>(static_cast<long long>(width) * std::clamp(m_value, 0, m_max) / m_max);
}

int MProgress::SetBackGroundImage(const wchar_t* file) {
  // Without a manager (before InitControl) or with a null file, the picture is cleared and 0 is
  // returned.
  m_back = m_manager && file ? m_manager->AddImgResInfo(file, 1) : nullptr;
  UpdateControl(1, 0);
  return m_back ? 1 : 0;
}

int MProgress::SetForeGroundImage(const wchar_t* file) {
  m_fore = m_manager && file ? m_manager->AddImgResInfo(file, 1) : nullptr;
  UpdateControl(1, 0);
  return m_fore ? 1 : 0;
}

int MProgress::SetBackGroundImage(UINT resId) {
  m_back = m_manager ? m_manager->AddImgResInfo(resId, L"PNG", 1, 0) : nullptr;
  UpdateControl(1, 0);
  return m_back ? 1 : 0;
}

int MProgress::SetForeGroundImage(UINT resId) {
  m_fore = m_manager ? m_manager->AddImgResInfo(resId, L"PNG", 1, 0) : nullptr;
  UpdateControl(1, 0);
  return m_fore ? 1 : 0;
}

void MProgress::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  const int w = m_rect.Width(), h = m_rect.Height();
  const int filled = Filled(w);
  // Both pictures and their images must be loaded; otherwise the strip is used, and without a
  // strip the line look is used.
  if (m_back && m_fore && m_back->image && m_fore->image) {
    const Image& back = *m_back->image;
    const Image& fore = *m_fore->image;
    MRender::DrawImageFrameMID(canvas, back, m_rect, 0, 0, back.Width(), back.Height(), kPictureBorder, 0, kPictureBorder, 0);
    const CRect done(m_rect.left, m_rect.top, m_rect.left + filled, m_rect.bottom);
    // At least one end-width of fill is drawn as a frame with unstretched ends. A narrower fill,
    // such as 8 pixels, is a plain copy of the foreground's first 8 columns at the picture's own
    // height.
    if (filled >= kPictureBorder)
      MRender::DrawImageFrameMID(canvas, fore, done, 0, 0, fore.Width(), fore.Height(), kPictureBorder, 0, kPictureBorder, 0);
    else if (filled > 0)
      canvas.DrawImage(fore, CRect(done.left, done.top, done.right, done.top + fore.Height()), CRect(0, 0, filled, fore.Height()));
  } else if (m_image && m_frameWidth > 0) {
    MRender::DrawImageFrame(canvas, *m_image, CRect(m_rect.left, m_rect.top, m_rect.right, m_rect.top + kBarHeight), 0, 0, m_frameWidth,
                            m_imageHeight, kStripBorder);
    if (filled > 0)
      MRender::DrawImageFrame(canvas, *m_image, CRect(m_rect.left, m_rect.top, m_rect.left + filled, m_rect.top + kBarHeight), m_frameWidth,
                              0, m_frameWidth, m_imageHeight, kStripBorder);
  } else {
    canvas.DrawLine(m_rect.left, m_rect.top + h - 2, m_rect.right, m_rect.top + h - 2, m_lineColor);
    canvas.FillRect(CRect(m_rect.left, m_rect.top + h - 3, m_rect.left + filled, m_rect.top + h), m_barColor);
  }
  if (m_showText) {
    // The title is a prefix, and the percent sign is added only when the maximum is exactly 100:
    // title "Load " with value 42 shows "Load 42%". The 60x20 box is centred horizontally at the
    // top.
    const std::wstring text = m_title + std::to_wstring(m_value) + (m_max == kPercentMax ? L"%" : L"");
    const int x = m_rect.left + (w - kTextBoxWidth) / 2;
    canvas.DrawText(text, CRect(x, m_rect.top, x + kTextBoxWidth, m_rect.top + kTextBoxHeight), GetFont(), m_textColor,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  canvas.Restore();
}

}  // namespace kl::vela
