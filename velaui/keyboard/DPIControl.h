// DPIControl: a checkable swatch of one pointer-speed level: its colour above, its title below
// it, outlined in the selection colour while checked. A click checks it and sends NotifyClick
// (2), wParam 0, lParam 0. It is made directly, never by class name.
#pragma once

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class DPIControl : public MControlFont {
 public:
  DPIControl(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);

  const wchar_t* GetClassNameW() const override { return L"DPIControl"; }
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;

  void SetColor(COLORREF color);
  COLORREF GetColor() const { return m_color; }
  void SetCheck(bool check);
  bool GetCheck() const { return m_check; }

 private:
  COLORREF m_color = 0xFFFFFF;
  bool m_check = false;
  bool m_pressed = false;
};

}  // namespace kl::vela
