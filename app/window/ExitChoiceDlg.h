// The exit-choice dialog: whether the close button hides the window to the tray ("exit_mode"
// 1) or ends the program (2). The choice is stored only when the apply button is pressed; a
// close request (a connection change closes the program's secondary windows) stores nothing.
// Without a tray the hide choice is not offered: the exit choice is checked and the other one
// is disabled.
#pragma once

#include "platform/Settings.h"
#include "velaui/core/MDialog.h"

namespace kl {

// The stored close-button behaviour: 0 ask, 1 hide to the tray, 2 exit. Absent or unreadable
// reads as 0.
enum ExitMode : int { kExitModeAsk = 0, kExitModeHide = 1, kExitModeExit = 2 };
int ReadExitMode(platform::SettingsStore& settings);

class ExitChoiceDlg : public vela::MDialog {
 public:
  ExitChoiceDlg(platform::SettingsStore& settings, bool trayAvailable);

  static constexpr int kWidth = 360;
  static constexpr int kHeight = 200;
  static constexpr UINT kHideChoice = 31;
  static constexpr UINT kExitChoice = 32;
  static constexpr UINT kApply = 33;

  // Runs the dialog modally over `parent`. The choice applied (kExitModeHide or kExitModeExit;
  // also when storing it failed), or kExitModeAsk when the dialog was closed without one.
  int ShowOver(platform::WindowId parent);

  void InitUI(CRect client) override;
  int OnInitDialog() override;
  LRESULT OnMessage(UINT controlId, UINT code, UINT wParam, LPARAM lParam) override;

 private:
  platform::SettingsStore& m_settings;
  bool m_trayAvailable;
  int m_chosen = kExitModeAsk;
};

}  // namespace kl
