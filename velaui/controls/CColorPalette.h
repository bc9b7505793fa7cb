// CColorPalette: a complete colour picker: an MPalette (child 620), a row of preset swatches
// (group "clr_palette_group"), a swatch of the current colour (group "clr_sel_group"), labels
// R, G, B and # (650-653), spin boxes for red, green and blue (654-656) and an edit with the hex
// value (657). The parts keep each other up to date; every change of colour is reported to the
// parent as NotifyColor with lParam = the colour (COLORREF).
#pragma once

#include "velaui/controls/MPanel.h"

namespace kl::vela {

class MPalette;

class CColorPalette : public MPanel {
 public:
  static constexpr UINT kPaletteId = 620;
  static constexpr UINT kFirstPresetId = 630;
  static constexpr UINT kCurrentId = 640;
  static constexpr UINT kFirstLabelId = 650;
  static constexpr UINT kRedId = 654;
  static constexpr UINT kGreenId = 655;
  static constexpr UINT kBlueId = 656;
  static constexpr UINT kHexId = 657;

  CColorPalette(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  void InitControl(PaintManager* manager) override;
  LRESULT OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) override;

  COLORREF GetSelectColor() const { return m_color; }
  // Shows a colour in every part; no notification.
  void SetSelectColor(COLORREF color);

 private:
  void Build();
  // Brings every part except `source` to the colour, then tells the parent when asked to.
  void ShowColor(COLORREF color, UINT source, bool notify);

  COLORREF m_color = 0x0000FF;
};

}  // namespace kl::vela
