// A connection view for benchmarks that run the connection logic without a window: it shows
// nothing, and the tasks a scan queues have no bodies here.
#pragma once

#include <string>

#include "app/device/ConnectionView.h"

namespace kl::bench {

class QuietView : public IConnectionView {
 public:
  void CloseSecondaryWindows() override {}
  void SetStatusText(int) override {}
  void SelectTab(int) override {}
  void ShowTabs(bool) override {}
  void ShowPageArea(bool) override {}
  void ShowBattery(bool) override {}
  void SetModeIcon(const std::wstring&) override {}
  void ShowModeIcon(bool) override {}
  void SetDeviceName(int) override {}
  void SetPicture(const std::wstring&) override {}
  void ApplyPageSet(int) override {}
  void ResetAllDeviceStates() override {}
  void SetDeviceState(int, int) override {}
  void SetBatteryInfo(int) override {}
  void ForgetBattery() override {}
  void QueueTask(int) override {}
  void ShowAccessAdvice() override {}
};

}  // namespace kl::bench
