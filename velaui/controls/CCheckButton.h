// CCheckButton: a check box; the base of CRadioButton.
//
// Eight looks: 0-3 unchecked normal/hover/pressed/disabled, 4-7 the same checked. A click
// (press and release inside) toggles the check and sends NotifyClick (0, 0). With the focus,
// Space (or the hotkey) toggles it and sends NotifyCheck with lParam = the new check.
// SetCheck is refused while disabled.
#pragma once

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class CCheckButton : public MControlFont {
 public:
  CCheckButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);

  void DrawControl(Canvas& canvas, CRect clip) override;
  void SetControlEnabled(int enabled) override;
  int SetControlFocus(int focus) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;
  int OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) override;

  int GetCheck() const { return m_check; }
  // Returns the check state after the call (unchanged while disabled).
  virtual int SetCheck(int check);
  int GetState() const { return m_state; }

 protected:
  // The check a click or Space leads to; a check box toggles.
  virtual void CheckByUser() { m_check = m_check ? 0 : 1; }
  // The look for the pointer inside or not (hover or normal), by the check.
  int RestingState(bool inside) const { return (inside ? 1 : 0) + (m_check ? 4 : 0); }
  void SetState(int state);
  // Frame `frame` of the strip at its own size, at x, vertically centred.
  void DrawBox(Canvas& canvas, int x) const;

  int m_check = 0;
  int m_state = 0;
  bool m_pressing = false;
  bool m_hasFocus = false;
};

}  // namespace kl::vela
