// MPalette: a colour field with a hue bar under it. The field shows the current hue with
// saturation growing to the right and brightness falling downwards; the bar runs through the
// hues left to right. Pressing or dragging in either picks a colour and sends NotifyColor with
// lParam = the colour (COLORREF).
#pragma once

#include "velaui/core/MControlFont.h"

namespace kl::vela {

struct ImgResInfo;

class MPalette : public MControlFont {
 public:
  static constexpr int kHueBarHeight = 14;
  static constexpr int kHueBarGap = 8;

  MPalette(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  void SetControlRect(CRect rect) override;
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;

  int SetThumbImage(const wchar_t* file);
  // Height of the colour field; the hue bar sits below it.
  void SetPaletteHeight(int height);
  int GetPaletteHeight() const { return m_fieldHeight; }
  COLORREF GetSelectColor() const { return m_color; }
  // Shows a colour: the hue bar and the field's point move to it. No notification.
  void SetSelectColor(COLORREF color);
  CRect GetFieldRect() const;
  CRect GetHueRect() const;

 private:
  enum class Drag { None, Field, Hue };
  void PickField(CPoint pt);
  void PickHue(CPoint pt);
  void UpdateColor();

  const ImgResInfo* m_thumb = nullptr;
  int m_fieldHeight = 0;
  double m_hue = 0;         // 0 .. 360
  double m_saturation = 1;  // 0 .. 1
  double m_value = 1;       // 0 .. 1
  COLORREF m_color = 0x0000FF;
  Drag m_drag = Drag::None;
};

// HSV (hue 0 .. 360, saturation and value 0 .. 1) to a COLORREF, and back.
COLORREF HsvToColorRef(double hue, double saturation, double value);
void ColorRefToHsv(COLORREF color, double& hue, double& saturation, double& value);

}  // namespace kl::vela
