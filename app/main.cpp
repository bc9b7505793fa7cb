// Keyloft's entry point: the command line (see CommandLine.h), or the program's start-up. The
// main window is not built yet: start-up reads the configuration and the keyboard's layout and
// says what it found.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "app/config/Configuration.h"
#include "app/config/Layout.h"
#include "app/store/DataStore.h"
#include "base/Encoding.h"
#include "platform/HidapiBackend.h"
#include "platform/Paths.h"
#include "vkb/VirtualKeyboard.h"

namespace {

void Say(const std::wstring& text) { std::printf("%s\n", kl::WideToUtf8(text).c_str()); }

bool LoadConfigurationOrSay(kl::Configuration& config) {
  if (kl::LoadConfiguration(kl::platform::ModuleFolder(), config)) return true;
  std::fprintf(stderr, "keyloft: config.xml is missing or malformed in %s\n",
               kl::WideToUtf8(kl::platform::ModuleFolder()).c_str());
  return false;
}

int PrintVersion() {
  kl::Configuration config;
  if (!LoadConfigurationOrSay(config) || !config.softwareFound) return kl::kExitFailed;
  Say(kl::ReadApplicationName(kl::platform::ModuleFolder()) + L" " + config.version);
  return kl::kExitOk;
}

// A command runs only while no window does: the window owns the keyboard and the store.
int RunCommand(const kl::CommandLine& command) {
  kl::platform::SingleInstanceLock lock;
  if (kl::PrepareProcess(lock) == kl::StartupResult::AlreadyRunning) {
    std::fprintf(stderr, "keyloft: the Keyloft window is running; close it and run the command again\n");
    return kl::kExitWindowRunning;
  }
  kl::Configuration config;
  if (!LoadConfigurationOrSay(config)) return kl::kExitFailed;
  std::unique_ptr<kl::IHidBackend> backend;
  if (command.virtualKeyboard) {
    auto keyboard = std::make_unique<kl::vkb::VirtualKeyboard>(kl::RealClock());
    keyboard->Plug(kl::vkb::Port::Cable);
    backend = std::move(keyboard);
  } else {
    backend = kl::platform::CreateHidapiBackend();
  }
  std::wstring out, err;
  const int code = kl::RunCommand(command, *backend, kl::RealClock(), config, kl::DataStore::Instance(),
                                  kl::DataFolder(), out, err);
  std::fputs(kl::WideToUtf8(out).c_str(), stdout);
  std::fputs(kl::WideToUtf8(err).c_str(), stderr);
  return code;
}

int StartProgram() {
  kl::platform::SingleInstanceLock lock;
  if (kl::PrepareProcess(lock) == kl::StartupResult::AlreadyRunning) {
    Say(kl::ApplicationName() + L" is already running.");
    return kl::kExitOk;
  }
  const std::wstring moduleFolder = kl::platform::ModuleFolder();
  kl::Configuration config;
  if (!kl::LoadConfiguration(moduleFolder, config))
    Say(L"config.xml is missing or malformed in " + moduleFolder + L"; no keyboard will be recognised.");

  const kl::KeyboardModel model = kl::FindKeyboardModel(config, kl::kServedDeviceType);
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
    Say(L"No layout could be read for device type " + std::to_wstring(kl::kServedDeviceType) + L".");
  }
  Say(L"The main window is not part of this build yet.");
  return kl::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const kl::CommandLine command = kl::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!command.error.empty()) {
    std::fprintf(stderr, "keyloft: %s\n%s", command.error.c_str(), kl::kUsage);
    return kl::kExitUsage;
  }
  switch (command.action) {
    case kl::CommandLine::Action::Window:
      return StartProgram();
    case kl::CommandLine::Action::Help:
      std::fputs(kl::kUsage, stdout);
      return kl::kExitOk;
    case kl::CommandLine::Action::Version:
      return PrintVersion();
    default:
      return RunCommand(command);
  }
}
