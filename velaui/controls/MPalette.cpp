/*
 * A colour picker made of a saturation/value field above a hue bar. HsvToColorRef and
 * ColorRefToHsv convert between the control's HSV state and a COLORREF. A press in either area
 * starts a drag that keeps re-picking from the pointer until release, and each pick rebuilds
 * m_color and sends NotifyColor. Drawing layers cairo gradients over the pure hue so that each
 * pixel shows the colour its position picks.
 */
#include "velaui/controls/MPalette.h"

#include <algorithm>
#include <cmath>

#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
constexpr double kFullHue = 360.0;
constexpr int kHueSector = 60;
constexpr int kThumbMark = 10;
}  // namespace

// Converts hue in degrees, with saturation and value in 0 to 1, to a COLORREF through the six
// 60-degree sectors. Example: hue 90 with saturation 1 and value 1 gives c 1 and x 0.5 in sector
// 1, so the result is (128, 255, 0).
COLORREF HsvToColorRef(double hue, double saturation, double value) {
  hue = std::fmod(std::max(hue, 0.0), kFullHue);
  const double c = value * saturation;
  const double x = c * (1 - std::fabs(std::fmod(hue / kHueSector, 2) - 1));
  const double m = value - c;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue / kHueSector)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  // The offset m lifts all three channels, and rounding maps 0 to 1 onto 0 to 255.
  auto byte = [m](double v) { return static_cast<uint8_t>(std::lround((v + m) * 255)); };
  return MakeColorRef(byte(r), byte(g), byte(b));
}

// Inverse of HsvToColorRef: value is the largest channel, saturation the spread over it, and hue
// comes from the sector of the largest channel. Example: (255, 128, 0) gives value 1, saturation 1
// and a hue of about 30.
void ColorRefToHsv(COLORREF color, double& hue, double& saturation, double& value) {
  const double r = GetRValue(color) / 255.0, g = GetGValue(color) / 255.0, b = GetBValue(color) / 255.0;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), d = hi - lo;
  value = hi;
  saturation = hi > 0 ? d / hi : 0;
  if (d == 0) hue = 0;
  else if (hi == r) hue = kHueSector * std::fmod((g - b) / d + 6, 6);
  else if (hi == g) hue = kHueSector * ((b - r) / d + 2);
  else hue = kHueSector * ((r - g) / d + 4);
}

MPalette::MPalette(MObject* parent, UINT id, CRect rect, int visible, int enabled)
    : MControlFont(parent, id, rect, L"", visible, enabled, 1) {
  // Also sizes the field on construction.
  SetControlRect(rect);
}

void MPalette::SetControlRect(CRect rect) {
  m_rect = rect;
  // The field height is derived from the rectangle only while it is not positive. Later resizes
  // keep it, and only SetPaletteHeight changes it.
  if (m_fieldHeight <= 0) m_fieldHeight = std::max(rect.Height() - kHueBarHeight - kHueBarGap, 1);
}

void MPalette::SetPaletteHeight(int height) {
  m_fieldHeight = std::max(height, 1);
  UpdateControl(1, 0);
}

CRect MPalette::GetFieldRect() const { return CRect(m_rect.left, m_rect.top, m_rect.right, m_rect.top + m_fieldHeight); }

CRect MPalette::GetHueRect() const {
  const int top = m_rect.top + m_fieldHeight + kHueBarGap;
  return CRect(m_rect.left, top, m_rect.right, top + kHueBarHeight);
}

int MPalette::SetThumbImage(const wchar_t* file) {
  // A missing manager or file clears the thumb, and drawing falls back to a white square mark.
  m_thumb = m_manager && file ? m_manager->AddImgResInfo(file, 1) : nullptr;
  return m_thumb ? 1 : 0;
}

void MPalette::SetSelectColor(COLORREF color) {
  m_color = color;
  ColorRefToHsv(color, m_hue, m_saturation, m_value);
  UpdateControl(0, 0);
}

// Every pick goes through here, so the parent gets NotifyColor with the new colour in lParam on
// each drag step.
void MPalette::UpdateColor() {
  m_color = HsvToColorRef(m_hue, m_saturation, m_value);
  UpdateControl(0, 0);
  SendMessageW(NotifyColor, 0, static_cast<LPARAM>(m_color));
}

void MPalette::PickField(CPoint pt) {
  const CRect f = GetFieldRect();
  // Saturation grows to the right and value falls downward, with both clamped so that a drag
  // outside the field pins them to its edges. Example: a 101-pixel-wide field clicked 50 pixels
  // from its left gives saturation 0.5.
  m_saturation = std::clamp(static_cast<double>(pt.x - f.left) / std::max(f.Width() - 1, 1), 0.0, 1.0);
  m_value = 1 - std::clamp(static_cast<double>(pt.y - f.top) / std::max(f.Height() - 1, 1), 0.0, 1.0);
  UpdateColor();
}

void MPalette::PickHue(CPoint pt) {
  const CRect h = GetHueRect();
  // The bar's right end maps to 359, matching its last colour stop and the mark placement in
  // DrawControl.
  m_hue = std::clamp(static_cast<double>(pt.x - h.left) / std::max(h.Width() - 1, 1), 0.0, 1.0) * (kFullHue - 1);
  UpdateColor();
}

int MPalette::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  if (GetFieldRect().PtInRect(pt)) {
    m_drag = Drag::Field;
    PickField(pt);
    return 1;
  }
  if (GetHueRect().PtInRect(pt)) {
    m_drag = Drag::Hue;
    PickHue(pt);
    return 1;
  }
  return 0;
}

int MPalette::OnControlMouseMove(UINT, CPoint pt) {
  // During a drag the pointer keeps picking even outside the control.
  if (m_drag == Drag::Field) PickField(pt);
  else if (m_drag == Drag::Hue) PickHue(pt);
  return m_drag != Drag::None ? 1 : 0;
}

int MPalette::OnControlLButtonUp(UINT, CPoint) {
  // Returns 1 only if this release ended a drag.
  const bool dragging = m_drag != Drag::None;
  m_drag = Drag::None;
  return dragging ? 1 : 0;
}

void MPalette::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  cairo_t* cr = canvas.Cr();
  canvas.Save();
  canvas.ClipRect(part);
  const CRect f = GetFieldRect();
  // The pure hue underneath, then white fading out to the right (low saturation on the left), then
  // black fading in downward (low value at the bottom). This matches how PickField reads
  // positions.
  canvas.FillSolidRect(f, HsvToColorRef(m_hue, 1, 1));
  cairo_pattern_t* white = cairo_pattern_create_linear(f.left, 0, f.right, 0);
  cairo_pattern_add_color_stop_rgba(white, 0, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(white, 1, 1, 1, 1, 0);
  cairo_rectangle(cr, f.left, f.top, f.Width(), f.Height());
  cairo_set_source(cr, white);
  cairo_fill(cr);
  cairo_pattern_destroy(white);
  cairo_pattern_t* black = cairo_pattern_create_linear(0, f.top, 0, f.bottom);
  cairo_pattern_add_color_stop_rgba(black, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(black, 1, 0, 0, 0, 1);
  cairo_rectangle(cr, f.left, f.top, f.Width(), f.Height());
  cairo_set_source(cr, black);
  cairo_fill(cr);
  cairo_pattern_destroy(black);

  const CRect h = GetHueRect();
  cairo_pattern_t* hues = cairo_pattern_create_linear(h.left, 0, h.right, 0);
  // Seven stops at each 60 degrees, with the last at 359, so the bar's colours match what PickHue
  // picks.
  for (int i = 0; i <= 6; ++i) {
    const COLORREF c = HsvToColorRef(i == 6 ? kFullHue - 1 : i * kHueSector, 1, 1);
    cairo_pattern_add_color_stop_rgb(hues, i / 6.0, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
  }
  cairo_rectangle(cr, h.left, h.top, h.Width(), h.Height());
  cairo_set_source(cr, hues);
  cairo_fill(cr);
  cairo_pattern_destroy(hues);

  // The picked point in the field and the hue's place on the bar.
  const int px = f.left + static_cast<int>(m_saturation * (f.Width() - 1));
  const int py = f.top + static_cast<int>((1 - m_value) * (f.Height() - 1));
  if (m_thumb && m_thumb->image) {
    const int w = m_thumb->frameWidth, th = m_thumb->height;
    // The thumb image is centred on the picked point.
    canvas.DrawImage(*m_thumb->image, CRect(px - w / 2, py - th / 2, px - w / 2 + w, py - th / 2 + th), CRect(0, 0, w, th));
  } else {
    canvas.DrawRectOutline(CRect(px - kThumbMark / 2, py - kThumbMark / 2, px + kThumbMark / 2, py + kThumbMark / 2), 0xFFFFFFFF);
  }
  const int hx = h.left + static_cast<int>(m_hue / (kFullHue - 1) * (h.Width() - 1));
  // A 5-pixel-wide outline reaching 2 pixels beyond the bar at the top and bottom.
  canvas.DrawRectOutline(CRect(hx - 2, h.top - 2, hx + 3, h.bottom + 2), 0xFFFFFFFF);
  canvas.Restore();
}

}  // namespace kl::vela
