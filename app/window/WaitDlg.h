// The wait dialog: a small dark square with the loading animation, shown over the main window
// while the worker runs a device task or an update is downloaded. The user cannot close it; it
// can be dragged. Its window is titled "WaitDlg". A download's dialog, titled
// "DownloadWaitDlg" (so that a connection change, which closes the device tasks' dialogs,
// leaves it up), shows how far the download got and has a Cancel button under the square.
#pragma once

#include <cstdint>
#include <functional>

#include "velaui/core/MDialog.h"

namespace kl {

class WaitDlg : public vela::MDialog {
 public:
  static constexpr int kSize = 102;
  static constexpr UINT kAnimation = 30;
  static constexpr UINT kProgressText = 31;
  static constexpr UINT kCancelButton = 32;
  static constexpr int kCancelBand = 40;  // below the square

  // With `cancel`: a download's dialog, whose Cancel button calls it (the dialog closes when
  // the download has ended).
  explicit WaitDlg(std::function<void()> cancel = nullptr) : m_cancel(std::move(cancel)) {}

  // Runs the dialog modally, centred over `parent`, until it is closed (DoOK or a close
  // request). Returns the close result, (UINT)-1 when the window could not be created.
  UINT ShowOver(platform::WindowId parent);
  // The download's progress as a percentage under the animation; `total` 0 shows nothing.
  void SetDownloadProgress(uint64_t done, uint64_t total);

  void InitUI(CRect client) override;
  int OnInitDialog() override;
  LRESULT OnMessage(UINT controlId, UINT code, UINT wParam, LPARAM lParam) override;
  void OnEscape() override {}  // it closes when its task ends

 private:
  std::function<void()> m_cancel;
};

}  // namespace kl
