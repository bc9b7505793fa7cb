// The wait dialog: a small dark square with the loading animation, shown over the main window
// while the worker runs a device task or downloads an update. The user cannot close it; it can
// be dragged. Its window is titled "WaitDlg". During a download it shows how far it got.
#pragma once

#include <cstdint>

#include "velaui/core/MDialog.h"

namespace kl {

class WaitDlg : public vela::MDialog {
 public:
  static constexpr int kSize = 102;
  static constexpr UINT kAnimation = 30;
  static constexpr UINT kProgressText = 31;

  // Runs the dialog modally, centred over `parent`, until it is closed (DoOK or a close
  // request). Returns the close result, (UINT)-1 when the window could not be created.
  UINT ShowOver(platform::WindowId parent);
  // The download's progress as a percentage under the animation; `total` 0 shows nothing.
  void SetDownloadProgress(uint64_t done, uint64_t total);

  void InitUI(CRect client) override;
  int OnInitDialog() override;
  void OnEscape() override {}  // it closes when its task ends
};

}  // namespace kl
