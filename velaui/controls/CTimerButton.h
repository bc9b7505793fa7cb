// CTimerButton: a push button (arrow cursor) with a ten-second countdown. Started with
// SetRun(1) it shows "title(Ns)" with the seconds left and, when they run out, clicks itself
// (NotifyClick) and stops. A click by the user stops the countdown too.
#pragma once

#include <cstdint>

#include "velaui/controls/MButton.h"

namespace kl::vela {

class CTimerButton : public MButton {
 public:
  static constexpr UINT kCountdownTimer = 1;
  static constexpr int kCountdownMs = 10000;

  CTimerButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);

  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;
  int OnControlTimer() override;
  int SetControlFocus(int focus) override;

  // Refused (returns the running flag) while disabled.
  int SetRun(int run);
  bool IsRunning() const { return m_running; }
  // The seconds shown while running.
  int SecondsLeft() const;

 private:
  uint64_t Now() const;

  int m_running = 0;
  uint64_t m_start = 0;
  uint64_t m_lastPaint = 0;
  bool m_hasFocus = false;
};

}  // namespace kl::vela
