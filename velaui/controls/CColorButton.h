// CColorButton: a swatch of one colour; checking one unchecks the others of its group
// (ButtonGroup.h; invisible and disabled members are left alone).
//
// Looks: 0 normal, 1 hover (light outline), 2 pressed or checked (light outline), 3 disabled
// (grey outline). With the visible border the swatch sits in a light frame around a dark line.
// A press inside checks it and sends NotifyPress; the release inside sends NotifyClick.
#pragma once

#include <string>

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class CColorButton : public MControlFont {
 public:
  CColorButton(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  const wchar_t* GetClassNameW() const override { return L"ColorButton"; }
  void DrawControl(Canvas& canvas, CRect clip) override;
  void SetControlEnabled(int enabled) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;

  void SetColor(COLORREF color);
  COLORREF GetColor() const { return m_color; }
  void SetVisibleBorder(bool visible) { m_border = visible; }
  void SetGroupName(const wchar_t* name) { m_group = name ? name : L""; }
  const std::wstring& GetGroupName() const { return m_group; }
  int GetCheck() const { return m_check; }
  // Refused (returns the check) while disabled; a change unchecks the group and repaints.
  int SetCheck(int check);
  // Sets the check without the enabled test and without the group.
  void SetControlCheck(int check);
  int ResetGroupCheck();
  int GetState() const { return m_state; }

 private:
  void SetState(int state);

  COLORREF m_color = 0xFFFFFF;
  bool m_border = false;
  std::wstring m_group;
  int m_check = 0;
  int m_state = 0;
};

}  // namespace kl::vela
