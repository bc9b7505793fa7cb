// CTextArea: a box filled with its fill colour, with an optional one-pixel frame, and its title
// drawn inside (wrapped).
#pragma once

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class CTextArea : public MControlFont {
 public:
  static constexpr COLORREF kFill = 0xFFFFFF;
  static constexpr ARGB kFrameColor = 0xFF050505;
  static constexpr int kInset = 4;

  CTextArea(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
      : MControlFont(parent, id, rect, title, visible, enabled, 1) {}
  const wchar_t* GetClassNameW() const override { return L"CTextArea"; }

  // The two percentages are kept for callers that pass them; they do not change the drawing.
  void SetTransparent(int startPercent, int endPercent, COLORREF fill);
  void SetFrame(bool show, ARGB color = kFrameColor);
  COLORREF GetFillColor() const { return m_fill; }
  void DrawControl(Canvas& canvas, CRect clip) override;

 private:
  COLORREF m_fill = kFill;
  bool m_frame = false;
  ARGB m_frameColor = kFrameColor;
};

}  // namespace kl::vela
