// MSpinButton: a number box with up and down buttons (children 30 and 31).
//
// The buttons, Up/numpad + and Down/numpad - step the value by one, wrapping past either end of
// the range. With the focus, digits are typed onto the end of the value (a number longer than
// the digit limit starts over with the typed digit; one beyond the range wraps like a step) and
// Backspace drops the last digit. Every such input sends NotifySpin with wParam = the value.
#pragma once

#include "velaui/controls/MPanel.h"

namespace kl::vela {

class MSpinButton : public MPanel {
 public:
  static constexpr UINT kUpId = 30;
  static constexpr UINT kDownId = 31;

  MSpinButton(MObject* parent, UINT id, CRect rect, int visible, int enabled);

  void InitControl(PaintManager* manager) override;
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) override;
  LRESULT OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) override;

  // Sets the value and repaints, without a notification; the next step or digit brings a value
  // outside the range back into it.
  void SetCurValue(int value);
  int GetCurValue() const { return m_value; }
  void SetRange(int min, int max);
  void SetDigitLimit(int digits) { m_digits = digits; }

 private:
  // Brings a value back into the range the way a step does: above -> minimum, below -> maximum.
  int Wrap(int value) const;
  void Input(int value);

  int m_value = 0;
  int m_min = 1;
  int m_max = 100;
  int m_digits = 3;
};

}  // namespace kl::vela
