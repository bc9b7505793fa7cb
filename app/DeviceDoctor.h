// Tells, for every connection mode config.xml lists, whether the keyboard is there, whether
// the program may open it and whether it answers; and what the user does when the system lets
// the program see a keyboard but not open it. Used by `keyloft --doctor` and by the window,
// which says it once instead of showing "no keyboard".
#pragma once

#include <string>
#include <vector>

#include "app/config/Configuration.h"
#include "app/device/HidDeviceSet.h"

namespace kl {

enum class InterfaceState {
  NotFound,      // no such interface is plugged in
  AccessDenied,  // plugged in, but this user may not open it
  NoAnswer,      // opened; no keyboard answered behind it (a receiver whose keyboard is off)
  Connected,     // opened, and a keyboard answered
};

struct InterfaceDiagnosis {
  std::wstring keyboard;  // the model's name
  std::wstring modeText;  // the mode's description ("USB cable", ...)
  int vendorId = 0;
  int productId = 0;
  InterfaceState state = InterfaceState::NotFound;
};

// From the set's last OpenAll: one diagnosis per mode of config.xml, in file order.
std::vector<InterfaceDiagnosis> DiagnoseInterfaces(const HidDeviceSet& devices, const Configuration& config);

// True when something stands in the user's way: an interface that may not be opened, or no
// configured keyboard found at all.
bool NeedsAttention(const std::vector<InterfaceDiagnosis>& diagnoses);

// The name of the rules file the package installs.
inline constexpr const wchar_t* kDeviceRulesName = L"70-keyloft.rules";

// The advice for interfaces that may not be opened, in the interface language: what is wrong,
// then the command that fixes it (with the rules file's path).
std::wstring AccessAdvice();

// One line per diagnosis for the command line ("Orvik TR640, USB cable (fff0:0640): ...").
std::wstring DiagnosisText(const InterfaceDiagnosis& diagnosis);

}  // namespace kl
