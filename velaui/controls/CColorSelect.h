// CColorSelect: a row of colour swatches (colour buttons 100, 101, ... of one group). Clicking
// one selects it and sends NotifyColor with lParam = its colour (COLORREF).
#pragma once

#include <vector>

#include "velaui/controls/MPanel.h"

namespace kl::vela {

class CColorButton;

class CColorSelect : public MPanel {
 public:
  static constexpr UINT kFirstSwatchId = 100;

  CColorSelect(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  void InitControl(PaintManager* manager) override;
  LRESULT OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) override;

  // Replaces the swatches (before or after the window exists).
  void SetColors(const std::vector<COLORREF>& colors);
  // Selects swatch `index`; 0 outside the swatches.
  int SetColorIndex(int index);
  int GetColorIndex() const { return m_index; }
  COLORREF GetSelectColor() const { return m_color; }
  // Selects the swatch of that colour, or none when no swatch has it; the colour is kept.
  void SetSelectColor(COLORREF color);

 private:
  void BuildSwatches();
  CColorButton* Swatch(int index);

  std::vector<COLORREF> m_colors;
  int m_index = -1;
  COLORREF m_color = 0xFFFFFF;
};

}  // namespace kl::vela
