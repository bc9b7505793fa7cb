/*
 * Lays out one CColorButton per entry of m_colors as a row of squares with IDs from 100, and
 * tracks the selected swatch in m_index and m_color. The swatches exist only once a manager does
 * (after InitControl); SetColors rebuilds them from scratch. A swatch's NotifyClick becomes
 * SetColorIndex, then NotifyColor to the parent.
 */
#include "velaui/controls/CColorSelect.h"

#include <algorithm>

#include "velaui/controls/CColorButton.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {
constexpr int kSwatchGap = 6;
const std::vector<COLORREF> kDefaultColors = {0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0xFFFFFF};
}  // namespace

CColorSelect::CColorSelect(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MPanel(parent, id, rect, visible), m_colors(kDefaultColors) {
  m_enabled = enabled;
}

void CColorSelect::InitControl(PaintManager* manager) {
  MPanel::InitControl(manager);
  BuildSwatches();
}

void CColorSelect::SetColors(const std::vector<COLORREF>& colors) {
  m_colors = colors;
  m_index = -1;
  BuildSwatches();
}

CColorButton* CColorSelect::Swatch(int index) {
  // Bounds come from m_colors, so -1 (no selection) and indexes past the end give null.
  return index >= 0 && index < static_cast<int>(m_colors.size()) ? dynamic_cast<CColorButton*>(GetControl(kFirstSwatchId + index)) : nullptr;
}

void CColorSelect::BuildSwatches() {
  // Before InitControl there is no manager, so SetColors only stores the list and InitControl
  // builds it later.
  if (!m_manager) return;
  // Removes consecutive IDs from 100 up to the first gap, so swatches beyond the new count go as
  // well.
  for (UINT id = kFirstSwatchId; MControl* old = GetControl(id); ++id) RemoveControl(old);
  const int count = static_cast<int>(m_colors.size());
  // Each square takes the smaller of the height and its share of the width: 8 colours in a 230x30
  // rect give min(30, 188/8) = 23. An empty list gives no swatches.
  const int side = std::min(m_rect.Height(), count > 0 ? (m_rect.Width() - (count - 1) * kSwatchGap) / count : 0);
  for (int i = 0; i < count; ++i) {
    const int x = m_rect.left + i * (side + kSwatchGap);
    auto* swatch = new CColorButton(this, kFirstSwatchId + i, CRect(x, m_rect.top, x + side, m_rect.top + side), 1, m_enabled);
    swatch->SetColor(m_colors[static_cast<size_t>(i)]);
    AddControl(swatch);
  }
  UpdateControl(1, 0);
}

int CColorSelect::SetColorIndex(int index) {
  CColorButton* swatch = Swatch(index);
  if (!swatch) return 0;
  m_index = index;
  m_color = m_colors[static_cast<size_t>(index)];
  // The new swatch is checked first, then its group reset clears the others.
  swatch->SetControlCheck(1);
  swatch->ResetGroupCheck();
  return 1;
}

void CColorSelect::SetSelectColor(COLORREF color) {
  m_color = color;
  // With duplicate colours, the first matching swatch is selected.
  const auto it = std::find(m_colors.begin(), m_colors.end(), color);
  if (it != m_colors.end()) {
    SetColorIndex(static_cast<int>(it - m_colors.begin()));
    return;
  }
  // With no match, the old selection is unchecked, and m_color keeps the given colour even though
  // no swatch shows it.
  if (CColorButton* swatch = Swatch(m_index)) swatch->SetControlCheck(0);
  m_index = -1;
}

LRESULT CColorSelect::OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) {
  // IDs below 100 give a negative index and fall through to MPanel.
  const int index = static_cast<int>(childId) - static_cast<int>(kFirstSwatchId);
  if (index >= 0 && index < static_cast<int>(m_colors.size())) {
    // Any code from a swatch is consumed, but only NotifyClick selects and reports.
    if (code == NotifyClick && SetColorIndex(index)) SendMessageW(NotifyColor, 0, static_cast<LPARAM>(m_color));
    return 1;
  }
  return MPanel::OnBaseMessage(childId, code, wParam, lParam);
}

}  // namespace kl::vela
