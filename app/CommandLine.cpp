#include "app/CommandLine.h"

#include <algorithm>

#include "app/DeviceDoctor.h"
#include "app/device/HidDeviceSet.h"
#include "app/device/Protocol.h"
#include "app/device/StatusCommands.h"
#include "app/keys/KeyboardProfileDevice.h"
#include "app/keys/Profiles.h"
#include "app/uploads/KeyUploader.h"
#include "base/Encoding.h"

namespace kl {

const char kUsage[] =
    "usage: keyloft [option]\n"
    "  --help                      print this text\n"
    "  --version                   print the program's name and version\n"
    "  --doctor                    check that every configured keyboard can be reached\n"
    "  --list                      list the configured keyboards and which are connected\n"
    "  --export-profile NAME FILE  write the profile NAME to FILE\n"
    "  --import-profile FILE       add the profile in FILE, make it current, send it to the keyboard\n"
    "  --sleep-time N              set the keyboard's sleep time (1 to 4)\n"
    "  --virtual-keyboard          run the command against the built-in virtual keyboard\n"
    "  --screenshot FILE           the window: write its home page to a PNG file once the\n"
    "                              keyboard scan has settled, then end\n"
    "exit codes: 0 done, 1 failed, 2 usage, 3 no keyboard connected, 4 the Keyloft window is running\n";

namespace {

constexpr int kMinSleepTime = 1;
constexpr int kMaxSleepTime = 4;

struct Option {
  const char* name;
  CommandLine::Action action;
  int operands;
};
constexpr Option kOptions[] = {
    {"--help", CommandLine::Action::Help, 0},
    {"--version", CommandLine::Action::Version, 0},
    {"--doctor", CommandLine::Action::Doctor, 0},
    {"--list", CommandLine::Action::List, 0},
    {"--export-profile", CommandLine::Action::ExportProfile, 2},
    {"--import-profile", CommandLine::Action::ImportProfile, 1},
    {"--sleep-time", CommandLine::Action::SleepTime, 1},
};

bool ParseSleepTime(const std::string& text, int& value) {
  if (text.empty() || text.size() > 2 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  value = std::stoi(text);
  return value >= kMinSleepTime && value <= kMaxSleepTime;
}

// The keyboards of the served model, opened and asked whether they answer.
class Keyboards {
 public:
  Keyboards(IHidBackend& backend, const Clock& clock, const Configuration& config) : m_devices(backend, clock) {
    for (const ModeFilter& filter : config.ModeFilters()) m_devices.AddModeFilter(filter);
    m_devices.OpenAll();
    m_devices.SelectDeviceType(kServedDeviceType);
  }
  HidDeviceSet& Set() { return m_devices; }
  bool Connected() { return m_devices.GetWriteInterface() >= 0; }

 private:
  HidDeviceSet m_devices;
};

std::wstring ImportStatusText(ImportStatus status) {
  switch (status) {
    case ImportStatus::Imported: return L"imported";
    case ImportStatus::CannotRead: return L"the file cannot be read";
    case ImportStatus::TooLarge: return L"the file is too large to be a profile";
    case ImportStatus::NotXml: return L"the file is not XML";
    case ImportStatus::WrongRoot: return L"the file is not a profile";
    case ImportStatus::TooDeep:
    case ImportStatus::TooManyItems:
    case ImportStatus::TextTooLong:
    case ImportStatus::BadValue: return L"the file holds values no profile has";
    case ImportStatus::ProfileLimit: return L"the store already holds the most profiles allowed";
    case ImportStatus::StoreFailed: return L"the store refused the profile; nothing was changed";
  }
  return L"the file was refused";
}

int Doctor(Keyboards& keyboards, const Configuration& config, std::wstring& out) {
  const std::vector<InterfaceDiagnosis> diagnoses = DiagnoseInterfaces(keyboards.Set(), config);
  bool denied = false;
  for (const InterfaceDiagnosis& d : diagnoses) {
    out += DiagnosisText(d) + L"\n";
    denied = denied || d.state == InterfaceState::AccessDenied;
  }
  if (denied) out += L"\n" + AccessAdvice() + L"\n";
  return NeedsAttention(diagnoses) ? kExitFailed : kExitOk;
}

int List(Keyboards& keyboards, const Configuration& config, std::wstring& out) {
  HidDeviceSet& devices = keyboards.Set();
  for (const DeviceEntry& keyboard : config.keyboards) {
    devices.SelectDeviceType(keyboard.deviceType);
    const int mode = devices.GetConnectionMode();
    std::wstring line = keyboard.name + L": ";
    if (mode < 0) {
      out += line + L"not connected\n";
      continue;
    }
    const auto modeEntry = std::find_if(config.modes.begin(), config.modes.end(), [&](const DeviceEntry& m) {
      return m.deviceType == keyboard.deviceType && m.mode == mode;
    });
    line += L"connected by " + (modeEntry != config.modes.end() ? modeEntry->desc : std::wstring(L"USB"));
    Command query = MakeCommand300(0x0E);
    if (mode != 0 && devices.QueryCommand(query)) {
      const auto status = ParseStatusReply(query.data(), query.size());
      if (status && status->battery <= 100) line += L", battery " + std::to_wstring(status->battery) + L" %";
    }
    out += line + L"\n";
  }
  devices.SelectDeviceType(kServedDeviceType);
  return kExitOk;
}

// The profile list of the store, restored as the window restores it.
bool LoadProfiles(DataStore& store, const std::wstring& dataFolder, const Configuration& config, Profiles& profiles,
                  std::wstring& err) {
  const DeviceEntry* keyboard = config.FindKeyboard(kServedDeviceType);
  if (!keyboard || !store.OpenForDevice(dataFolder, keyboard->name)) {
    err += L"keyloft: the profile store cannot be opened in " + dataFolder + L"\n";
    return false;
  }
  profiles.LoadProfileList();
  return true;
}

int ExportProfileCommand(const CommandLine& command, Profiles& profiles, std::wstring& out, std::wstring& err) {
  const auto& rows = profiles.Rows();
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const Profiles::Row& r) { return r.text == command.profileName; });
  if (row == rows.end()) {
    err += L"keyloft: there is no profile named \"" + command.profileName + L"\"\n";
    return kExitFailed;
  }
  if (!profiles.ExportProfile(static_cast<int>(row - rows.begin()), command.file)) {
    err += L"keyloft: the profile could not be written to " + command.file + L"\n";
    return kExitFailed;
  }
  out += L"Profile \"" + command.profileName + L"\" written to " + command.file + L"\n";
  return kExitOk;
}

int ImportProfileCommand(const CommandLine& command, Keyboards& keyboards, DataStore& store, Profiles& profiles,
                         std::wstring& out, std::wstring& err) {
  const ProfileImport result = profiles.ImportProfile(command.file);
  if (result.status != ImportStatus::Imported) {
    err += L"keyloft: " + command.file + L": " + ImportStatusText(result.status) + L"\n";
    return kExitFailed;
  }
  out += L"Profile \"" + profiles.Rows()[static_cast<size_t>(profiles.SelectedRow())].text + L"\" imported";
  if (result.unmappedMacroKeys > 0)
    out += L" (" + std::to_wstring(result.unmappedMacroKeys) + L" macro keys without their macro keep their default function)";
  out += L"\n";
  if (!keyboards.Connected()) {
    out += L"No keyboard is connected: the profile reaches it when Keyloft next sends the keys.\n";
    return kExitOk;
  }
  KeyUploader uploader(keyboards.Set(), store, {});
  if (!uploader.UploadKeyAssignments(UploadTarget{kServedDeviceType, result.profile, 0})) {
    err += L"keyloft: the keyboard did not take the profile's keys\n";
    return kExitFailed;
  }
  out += L"Sent to the keyboard.\n";
  return kExitOk;
}

int SleepTimeCommand(const CommandLine& command, Keyboards& keyboards, DataStore& store, std::wstring& out,
                     std::wstring& err) {
  if (!keyboards.Connected()) {
    err += L"keyloft: no keyboard is connected\n";
    return kExitNoKeyboard;
  }
  if (!SetSleepTime(keyboards.Set(), command.number)) {
    err += L"keyloft: the keyboard did not take the sleep time\n";
    return kExitFailed;
  }
  if (!store.WriteSetting(L"sleeptime", std::to_wstring(command.number))) {
    err += L"keyloft: the keyboard took the sleep time, but the store could not keep it\n";
    return kExitFailed;
  }
  out += L"Sleep time set to " + std::to_wstring(command.number) + L"\n";
  return kExitOk;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine command;
  std::vector<std::string> rest = args;
  const auto virtualFlag = std::find(rest.begin(), rest.end(), "--virtual-keyboard");
  if (virtualFlag != rest.end()) {
    command.virtualKeyboard = true;
    rest.erase(virtualFlag);
  }
  const auto screenshotFlag = std::find(rest.begin(), rest.end(), "--screenshot");
  if (screenshotFlag != rest.end()) {
    if (screenshotFlag + 1 == rest.end()) {
      command.error = "--screenshot takes 1 operand(s)";
      return command;
    }
    command.screenshot = Utf8ToWide(*(screenshotFlag + 1));
    rest.erase(screenshotFlag, screenshotFlag + 2);
    if (!rest.empty()) {
      command.error = "--screenshot goes with the window only";
      return command;
    }
  }
  if (rest.empty()) return command;  // the window, perhaps with the virtual keyboard
  const auto option = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const Option& o) { return rest[0] == o.name; });
  if (option == std::end(kOptions)) {
    command.error = "unknown option " + rest[0];
    return command;
  }
  if (static_cast<int>(rest.size()) != 1 + option->operands) {
    command.error = std::string(option->name) + " takes " + std::to_string(option->operands) + " operand(s)";
    return command;
  }
  command.action = option->action;
  switch (command.action) {
    case CommandLine::Action::ExportProfile:
      command.profileName = Utf8ToWide(rest[1]);
      command.file = Utf8ToWide(rest[2]);
      break;
    case CommandLine::Action::ImportProfile:
      command.file = Utf8ToWide(rest[1]);
      break;
    case CommandLine::Action::SleepTime:
      if (!ParseSleepTime(rest[1], command.number)) command.error = "--sleep-time takes a number from 1 to 4";
      break;
    default:
      break;
  }
  return command;
}

int RunCommand(const CommandLine& command, IHidBackend& backend, const Clock& clock, const Configuration& config,
               DataStore& store, const std::wstring& dataFolder, std::wstring& out, std::wstring& err) {
  Keyboards keyboards(backend, clock, config);
  KeyboardProfileDevice profileDevice(keyboards.Set());
  Profiles profiles(store, profileDevice);
  switch (command.action) {
    case CommandLine::Action::Doctor:
      return Doctor(keyboards, config, out);
    case CommandLine::Action::List:
      return List(keyboards, config, out);
    case CommandLine::Action::ExportProfile:
      if (!LoadProfiles(store, dataFolder, config, profiles, err)) return kExitFailed;
      return ExportProfileCommand(command, profiles, out, err);
    case CommandLine::Action::ImportProfile:
      if (!LoadProfiles(store, dataFolder, config, profiles, err)) return kExitFailed;
      return ImportProfileCommand(command, keyboards, store, profiles, out, err);
    case CommandLine::Action::SleepTime:
      if (!LoadProfiles(store, dataFolder, config, profiles, err)) return kExitFailed;
      return SleepTimeCommand(command, keyboards, store, out, err);
    case CommandLine::Action::Window:
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
      break;
  }
  err += L"keyloft: nothing to run\n";
  return kExitUsage;
}

}  // namespace kl
