/*
 * Works out, for each connection mode the configuration lists, whether its interface is present
 * and answering, present and silent, or refused, and turns the findings into text.
 * DiagnoseInterfaces matches each mode's vendor and product ids against the interfaces the device
 * set lists and those it was denied. NeedsAttention judges the whole list, while DiagnosisText and
 * AccessAdvice phrase one finding and the fix through the language texts.
 */
#include "app/DeviceDoctor.h"

#include <algorithm>

#include "app/LanguageTexts.h"
#include "base/CString.h"
#include "platform/DeviceAccess.h"

namespace kl {

namespace {

// Numbers of the texts looked up in kTextSection.
constexpr int kTextAccessDenied = 900;    // the program sees the keyboard but may not open it
constexpr int kTextInstallRules = 901;    // install the rules, apply them, re-plug
constexpr int kTextApplyRules = 902;      // the rules are installed: apply them, re-plug
constexpr int kTextStateNotFound = 903;
constexpr int kTextStateDenied = 904;
constexpr int kTextStateNoAnswer = 905;
constexpr int kTextStateConnected = 906;

// Maps a state to its text; a value outside the switch falls back to the not-found text.
int StateText(InterfaceState state) {
  switch (state) {
    case InterfaceState::NotFound: return kTextStateNotFound;
    case InterfaceState::AccessDenied: return kTextStateDenied;
    case InterfaceState::NoAnswer: return kTextStateNoAnswer;
    case InterfaceState::Connected: return kTextStateConnected;
  }
  return kTextStateNotFound;
}

}  // namespace

std::vector<InterfaceDiagnosis> DiagnoseInterfaces(const HidDeviceSet& devices, const Configuration& config) {
  std::vector<DeviceInterface> listed;
  devices.ListInterfaces(listed);
  const auto denied = devices.DeniedInterfaces();
  std::vector<InterfaceDiagnosis> out;
  for (const DeviceEntry& mode : config.modes) {
    InterfaceDiagnosis d;
    const DeviceEntry* keyboard = config.FindKeyboard(mode.deviceType);
    d.keyboard = keyboard ? keyboard->name : std::wstring();
    d.modeText = mode.desc;
    d.vendorId = mode.vendorId;
    d.productId = mode.productId;
    auto same = [&](const DeviceInterface& i) { return i.vendorId == mode.vendorId && i.productId == mode.productId; };
    // A listed mode counts as Connected when any interface with its ids is online, and as NoAnswer
    // otherwise. An unlisted one counts as AccessDenied when its ids are among the denied pairs;
    // otherwise d keeps its default state.
    const auto found = std::find_if(listed.begin(), listed.end(), same);
    if (found != listed.end()) {
      const bool online = std::any_of(listed.begin(), listed.end(), [&](const DeviceInterface& i) { return same(i) && i.online; });
      d.state = online ? InterfaceState::Connected : InterfaceState::NoAnswer;
    } else if (std::find(denied.begin(), denied.end(), std::pair<uint16_t, uint16_t>(mode.vendorId, mode.productId)) !=
               denied.end()) {
      d.state = InterfaceState::AccessDenied;
    }
    out.push_back(d);
  }
  return out;
}

bool NeedsAttention(const std::vector<InterfaceDiagnosis>& diagnoses) {
  auto is = [&](InterfaceState s) {
    return std::any_of(diagnoses.begin(), diagnoses.end(), [s](const InterfaceDiagnosis& d) { return d.state == s; });
  };
  // Attention is needed when any interface is denied, or when none is Connected or NoAnswer, which
  // also covers an empty list.
  return is(InterfaceState::AccessDenied) || (!is(InterfaceState::Connected) && !is(InterfaceState::NoAnswer));
}

std::wstring AccessAdvice() {
  // The second advice line depends on whether the rules are already installed, and the command to
  // run follows it.
  const platform::DeviceAccessFix fix = platform::FindDeviceAccessFix(kDeviceRulesName);
  return GetText(kTextSection, kTextAccessDenied) + L"\n" +
         GetText(kTextSection, fix.installed ? kTextApplyRules : kTextInstallRules) + L"\n" + fix.command;
}

std::wstring DiagnosisText(const InterfaceDiagnosis& d) {
  CString ids;
  // Each id is masked to 16 bits and printed as four lower-case hexadecimal digits.
  ids.Format(L" (%04x:%04x): ", d.vendorId & 0xFFFF, d.productId & 0xFFFF);
  return d.keyboard + L", " + d.modeText + ids.Str() + GetText(kTextSection, StateText(d.state));
}

}  // namespace kl
