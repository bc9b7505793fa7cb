/*
 * Draws a button that, once its progress is above 0, paints the strip's frame 0 over the whole
 * button, frame 1 over the done share and the percentage centred on top; at 0 it draws as a plain
 * MButton.
 */
#include "velaui/controls/DownloadButton.h"

#include <algorithm>

namespace kl::vela {

namespace {
constexpr int kFullPercent = 100;
}  // namespace

DownloadButton::DownloadButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MButton(parent, id, rect, title, visible, enabled) {
  m_frameBorder = 8;
  m_handCursor = false;
}

void DownloadButton::SetDownloadProgress(int percent) {
  percent = std::clamp(percent, 0, kFullPercent);
  // Setting the same clamped value again asks for no repaint.
  if (percent == m_progress) return;
  m_progress = percent;
  UpdateControl(1, 0);
}

void DownloadButton::DrawControl(Canvas& canvas, CRect clip) {
  if (m_progress <= 0) {
    MButton::DrawControl(canvas, clip);
    return;
  }
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  DrawStripFrame(canvas, m_rect, 0);
  CRect done = m_rect;
  // The done width scales with the percent: a 200-pixel button at 37 ends 200 * 37 / 100 = 74
  // pixels past its left edge.
  done.right = m_rect.left + m_rect.Width() * m_progress / kFullPercent;
  DrawStripFrame(canvas, done, 1);
  canvas.DrawText(std::to_wstring(m_progress) + L"%", m_rect, GetFont(), m_textColor, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  canvas.Restore();
}

}  // namespace kl::vela
