// Keyloft's entry point. The main window is not built yet: the program runs its start-up,
// reads the configuration and the keyboard's layout, and says what it found.
//
//   keyloft             start-up, then what was found
//   keyloft --version   the program's name and version from config.xml
//   keyloft --help      the options
//   keyloft --doctor [--virtual-keyboard]
//                       for every keyboard connection config.xml lists: found, may be opened,
//                       answers; and how to get access when it may not be opened
//
// Exit codes: 0 done (or another instance runs), 1 config.xml unreadable, or --doctor found
// something in the way, 2 an unknown option.
#include <cstdio>
#include <cstring>

#include <memory>
#include <vector>

#include "app/DeviceDoctor.h"
#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "app/config/Configuration.h"
#include "app/config/Layout.h"
#include "base/Encoding.h"
#include "platform/HidapiBackend.h"
#include "platform/Paths.h"
#include "vkb/VirtualKeyboard.h"

namespace {

void Say(const std::wstring& text) { std::printf("%s\n", kl::WideToUtf8(text).c_str()); }

constexpr const char* kUsage =
    "usage: keyloft [--version | --help | --doctor [--virtual-keyboard]]\n"
    "  --version           print the program's name and version\n"
    "  --help              print this text\n"
    "  --doctor            check that every configured keyboard can be reached\n"
    "  --virtual-keyboard  use the built-in virtual keyboard instead of real ones\n";

int PrintVersion() {
  kl::Configuration config;
  if (!kl::LoadConfiguration(kl::platform::ModuleFolder(), config) || !config.softwareFound) {
    std::fprintf(stderr, "keyloft: config.xml is missing or malformed in %s\n",
                 kl::WideToUtf8(kl::platform::ModuleFolder()).c_str());
    return 1;
  }
  Say(kl::ReadApplicationName(kl::platform::ModuleFolder()) + L" " + config.version);
  return 0;
}

int RunDoctor(bool virtualKeyboard) {
  kl::LoadApplicationName();
  kl::LoadLanguage();
  kl::Configuration config;
  if (!kl::LoadConfiguration(kl::platform::ModuleFolder(), config)) {
    std::fprintf(stderr, "keyloft: config.xml is missing or malformed in %s\n",
                 kl::WideToUtf8(kl::platform::ModuleFolder()).c_str());
    return 1;
  }
  std::unique_ptr<kl::IHidBackend> backend;
  if (virtualKeyboard) {
    auto keyboard = std::make_unique<kl::vkb::VirtualKeyboard>(kl::RealClock());
    keyboard->Plug(kl::vkb::Port::Cable);
    backend = std::move(keyboard);
  } else {
    backend = kl::platform::CreateHidapiBackend();
  }
  kl::HidDeviceSet devices(*backend, kl::RealClock());
  for (const kl::ModeFilter& filter : config.ModeFilters()) devices.AddModeFilter(filter);
  devices.OpenAll();
  const std::vector<kl::InterfaceDiagnosis> diagnoses = kl::DiagnoseInterfaces(devices, config);
  bool denied = false;
  for (const kl::InterfaceDiagnosis& d : diagnoses) {
    Say(kl::DiagnosisText(d));
    denied = denied || d.state == kl::InterfaceState::AccessDenied;
  }
  if (denied) Say(L"\n" + kl::AccessAdvice());
  return kl::NeedsAttention(diagnoses) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const auto is = [&](int i, const char* option) { return i < argc && std::strcmp(argv[i], option) == 0; };
    if (is(1, "--doctor") && (argc == 2 || (argc == 3 && is(2, "--virtual-keyboard")))) return RunDoctor(argc == 3);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return PrintVersion();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "keyloft: unknown option %s\n%s", argv[1], kUsage);
    return 2;
  }
  kl::platform::SingleInstanceLock lock;
  if (kl::PrepareProcess(lock) == kl::StartupResult::AlreadyRunning) {
    Say(kl::ApplicationName() + L" is already running.");
    return 0;
  }

  const std::wstring moduleFolder = kl::platform::ModuleFolder();
  kl::Configuration config;
  if (!kl::LoadConfiguration(moduleFolder, config))
    Say(L"config.xml is missing or malformed in " + moduleFolder + L"; no keyboard will be recognised.");

  const kl::KeyboardModel model = kl::FindKeyboardModel(config, 301);
  kl::KeyboardLayout layout;
  const bool layoutLoaded = kl::LoadLayoutFile(kl::LayoutFilePath(moduleFolder, model.layoutName), layout);

  Say(L"Application: " + kl::ApplicationName() + L" " + config.version);
  Say(L"Language: " + std::to_wstring(kl::CurrentLanguage()) + L" (" + kl::GetText(kl::kTextSection, 56) + L")");
  Say(L"Data folder: " + kl::DataFolder());
  Say(L"Keyboards: " + std::to_wstring(config.keyboards.size()) + L", connection modes: " +
      std::to_wstring(config.modes.size()));
  if (layoutLoaded) {
    Say(L"Layout " + model.layoutName + L" (" + model.name + L"): " + std::to_wstring(layout.keys.size()) +
        L" keys, " + std::to_wstring(layout.lightModes.size()) + L" light modes");
  } else {
    Say(L"No layout could be read for device type 301.");
  }
  Say(L"The main window is not part of this build yet.");
  return 0;
}
