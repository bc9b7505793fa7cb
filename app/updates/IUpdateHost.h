// What the update tasks need from the main window and the device layer. The main window
// implements it; every call comes from the update worker, so the implementation marshals UI
// work to the window thread.
#pragma once

#include <cstdint>
#include <string>

namespace kl {

// The answer of the two-button message box that means "go on" (its first button). Cancel (2),
// a window that could not be shown (-1) and anything else start nothing.
inline constexpr int kAnswerFirstButton = 1;
// The answer that says no: the second button, or the box closed. Only this one is remembered
// as the user's no to a version.
inline constexpr int kAnswerNo = 2;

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
  // A package download begins: the window shows its wait dialog, whose Cancel button calls
  // Updater::CancelDownload. DownloadEnded closes it (the package is then unpacked or gone).
  virtual void DownloadStarted() = 0;
  virtual void DownloadEnded() = 0;
  // How far the package download is; `total` is 0 while unknown. For the wait dialog.
  virtual void ReportDownloadProgress(uint64_t done, uint64_t total) = 0;
  // The program setting `name` (empty when there is none), and storing one.
  virtual std::wstring ReadSetting(const std::wstring& name) = 0;
  virtual void WriteSetting(const std::wstring& name, const std::wstring& value) = 0;
  // Ends the program with `code` after an updater was started.
  virtual void ExitProgram(int code) = 0;
};

}  // namespace kl
