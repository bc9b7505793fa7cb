// What the update tasks need from the main window and the device layer. The main window
// implements it; every call comes from the worker thread, so the implementation marshals UI
// work to the window thread.
#pragma once

#include <cstdint>

namespace kl {

// The answer of the two-button message box that means "go on" (its first button). Cancel (2),
// a window that could not be shown (-1) and anything else start nothing.
inline constexpr int kAnswerFirstButton = 1;

class IUpdateHost {
 public:
  virtual ~IUpdateHost() = default;
  // Marks the update button of the settings page (SetUpgradeStatus(1)).
  virtual void MarkSoftwareUpdate() = 0;  // button 197
  virtual void MarkFirmwareUpdate() = 0;  // button 198
  virtual void QueueTask(int task) = 0;
  // The firmware release of the keyboard / the receiver; false when there is none.
  virtual bool GetFirmwareRelease(int& release) = 0;
  virtual bool GetReceiverRelease(int& release) = 0;
  // Shows the two-button message box with language texts `message` and `title` and returns
  // its answer (kAnswerFirstButton, 2 cancel, -1 no window).
  virtual int AskQuestion(int message, int title) = 0;
  // How far the package download is; `total` is 0 while unknown. For the wait dialog.
  virtual void ReportDownloadProgress(uint64_t done, uint64_t total) = 0;
  // Ends the program with `code` after an updater was started.
  virtual void ExitProgram(int code) = 0;
};

}  // namespace kl
