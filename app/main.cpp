// Keyloft's entry point: the command line (see CommandLine.h), or the main window.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "app/config/Configuration.h"
#include "app/store/DataStore.h"
#include "app/lighting/ScreenLight.h"
#include "app/lighting/Visualizer.h"
#include "app/pages/keys/KeysPage.h"
#include "app/pages/lighting/LightPage.h"
#include "app/pages/macros/MacroPage.h"
#include "app/pages/settings/SettingsPage.h"
#include "app/uploads/KeyUploader.h"
#include "app/window/CommandHandover.h"
#include "app/window/KeyboardDlg.h"
#include "app/window/KeyboardsWithVirtual.h"
#include "base/Encoding.h"
#include "platform/FifoLines.h"
#include "platform/HidapiBackend.h"
#include "platform/InstanceChannel.h"
#include "platform/Paths.h"
#include "platform/ScreenCapture.h"
#include "platform/x11/X11KeyCapture.h"
#include "platform/x11/X11SingleInstance.h"
#include "platform/x11/X11WindowSystem.h"
#include "velaui/core/MRender.h"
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

// The real keyboards, or the built-in virtual keyboard on its cable.
std::unique_ptr<kl::IHidBackend> MakeBackend(bool virtualKeyboard) {
  if (!virtualKeyboard) return kl::platform::CreateHidapiBackend();
  auto keyboard = std::make_unique<kl::vkb::VirtualKeyboard>(kl::RealClock());
  keyboard->Plug(kl::vkb::Port::Cable);
  return keyboard;
}

int Print(const kl::CommandAnswer& answer) {
  std::fputs(kl::WideToUtf8(answer.out).c_str(), stdout);
  std::fputs(kl::WideToUtf8(answer.err).c_str(), stderr);
  return answer.code;
}

// How long a command waits for a running window's channel (a window that is starting opens it
// once its window exists; an instance that is ending lets go of the lock), and then for the
// window's answer: longer than the window takes to answer "busy" or to run a command.
constexpr int kChannelWaitMs = 5000;
constexpr int kChannelRetryMs = 100;
constexpr int kAnswerWaitMs = kl::CommandHandover::kStartLimitMs + kl::CommandHandover::kRunLimitMs + 5000;

// Runs the command in this process while no window runs; otherwise hands it to the window,
// which owns the keyboards and the store (one writer to the keyboard at a time).
int RunCommand(kl::CommandLine command) {
  // The window resolves nothing against its own working directory.
  command.file = kl::platform::AbsolutePath(command.file);
  const std::string request = kl::EncodeCommandRequest(kl::CommandArguments(command));
  kl::platform::SingleInstanceLock lock;
  const auto until = kl::RealClock().RealDeadline(kChannelWaitMs);
  kl::platform::InstanceAnswer asked = kl::platform::InstanceAnswer::NoInstance;
  bool windowRuns = false;
  while ((windowRuns = kl::PrepareProcess(lock) == kl::StartupResult::AlreadyRunning)) {
    std::string reply;
    asked = kl::platform::AskInstance(kl::platform::InstanceChannelPath(kl::ApplicationName()), request, kAnswerWaitMs,
                                      reply);
    if (asked == kl::platform::InstanceAnswer::Answered) {
      kl::CommandAnswer answer;
      if (kl::DecodeCommandAnswer(reply, answer)) return Print(answer);
      break;
    }
    if (asked != kl::platform::InstanceAnswer::NoInstance || std::chrono::steady_clock::now() >= until) break;
    kl::RealClock().SleepMs(kChannelRetryMs);
  }
  if (windowRuns) {
    const char* why = asked == kl::platform::InstanceAnswer::TimedOut ? "did not answer in time"
                      : asked == kl::platform::InstanceAnswer::NoInstance ? "does not take commands"
                                                                          : "gave no answer";
    std::fprintf(stderr, "keyloft: the Keyloft window is running but %s; the command may not have run\n", why);
    return kl::kExitNoAnswer;
  }
  kl::Configuration config;
  if (!LoadConfigurationOrSay(config)) return kl::kExitFailed;
  std::unique_ptr<kl::IHidBackend> backend = MakeBackend(command.virtualKeyboard);
  kl::CommandAnswer answer;
  answer.code = kl::RunCommand(command, *backend, kl::RealClock(), config, kl::DataStore::Instance(), kl::DataFolder(),
                               answer.out, answer.err);
  return Print(answer);
}

// Ends the process at once: the worker may be in the middle of a task and open dialogs have
// nested loops, so nothing is unwound.
[[noreturn]] void EndProcess(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

constexpr int kCableMode = 0;  // config.xml's mode values
constexpr int kReceiverMode = 2;

// The virtual keyboard's test aid: lines from the pipe named by KL_VKB_CONTROL plug and unplug
// its ports or write its report log. The window hears of a cable moved as of a real keyboard:
// through a hot-plug event with the interface name of the port's connection mode.
void ListenToVirtualCable(kl::platform::FifoLines& control, const std::string& path, kl::vkb::VirtualKeyboard& keyboard,
                          const kl::Configuration& config, kl::KeyboardDlg& window) {
  const bool started = control.Start(path, [&keyboard, &config, &window](const std::string& line) {
    if (!keyboard.RunControlLine(line)) {
      std::fprintf(stderr, "keyloft: the virtual keyboard does not know \"%s\"\n", line.c_str());
      return;
    }
    const bool plug = line.rfind("plug", 0) == 0;
    if (!plug && line.rfind("unplug", 0) != 0) return;  // a line that moves no cable
    const int mode = line.find("receiver") != std::string::npos ? kReceiverMode : kCableMode;
    for (const kl::DeviceEntry& entry : config.modes) {
      if (entry.mode != mode) continue;
      const std::wstring name = L"\\\\?\\HID#" + entry.interfacePattern + L"#0000";
      kl::platform::GetWindowSystem()->PostTask([&window, plug, name] {
        window.Connection().OnDeviceChange(plug ? kl::DeviceChange::Arrival : kl::DeviceChange::Removal, name);
      });
      return;
    }
  });
  if (!started) std::fprintf(stderr, "keyloft: cannot read the virtual keyboard's control pipe %s\n", path.c_str());
}

// Screen lighting on a desktop whose picture cannot be read (a Wayland session without X11
// access): the message, under the light page's "Screen color" caption.
constexpr int kTextScreenUnavailable = 907;
constexpr int kTextScreenColour = 819;

// How long the window runs before a screenshot is taken: the first device scan and the pages'
// reload finish well within it.
constexpr unsigned kScreenshotSettleMs = 1500;
// A page's own work on showing (the light page sends its mode) before its picture is taken.
constexpr unsigned kPageSettleMs = 400;

int StartWindow(const kl::CommandLine& command) {
  kl::platform::SingleInstanceLock lock;
  if (kl::PrepareProcess(lock) == kl::StartupResult::AlreadyRunning) {
    if (kl::platform::RequestInstanceRaise(kl::ApplicationName()) != kl::platform::RaiseResult::Sent)
      std::fprintf(stderr, "keyloft: Keyloft is already running\n");
    return kl::kExitOk;
  }
  const std::wstring moduleFolder = kl::platform::ModuleFolder();
  kl::Configuration config;
  if (!kl::LoadConfiguration(moduleFolder, config))
    std::fprintf(stderr, "keyloft: config.xml is missing or malformed in %s; no keyboard will be recognised\n",
                 kl::WideToUtf8(moduleFolder).c_str());

  auto ws = kl::platform::X11WindowSystem::Open();
  if (!ws) {
    std::fprintf(stderr, "keyloft: cannot open the display (is DISPLAY set?)\n");
    return kl::kExitFailed;
  }
  // The desktop entry's StartupWMClass names this class.
  ws->SetProgramClass("keyloft", kl::WideToUtf8(kl::ApplicationName()));
  kl::platform::SetWindowSystem(ws.get());

  // The one device set of the process: over the virtual keyboard, or over the system's
  // keyboards, which the virtual one joins when the user takes the home page's offer.
  std::unique_ptr<kl::IHidBackend> backend = MakeBackend(command.virtualKeyboard);
  kl::vkb::VirtualKeyboard offered(kl::RealClock());
  std::unique_ptr<kl::KeyboardsWithVirtual> withOffer;
  if (!command.virtualKeyboard) {
    withOffer = std::make_unique<kl::KeyboardsWithVirtual>(std::move(backend), offered);
    backend = nullptr;
  }
  kl::IHidBackend& hid = withOffer ? static_cast<kl::IHidBackend&>(*withOffer) : *backend;
  kl::HidDeviceSet devices(hid, kl::RealClock());
  for (const kl::ModeFilter& filter : config.ModeFilters()) devices.AddModeFilter(filter);

  kl::platform::SettingsStore settings(kl::ApplicationName());
  settings.Open();
  const bool screenshot = !command.screenshot.empty();
  kl::WindowEnvironment env{config, moduleFolder, kl::DataFolder(), devices, kl::DataStore::Instance(), settings,
                            kl::RealClock()};
  env.exitProcess = EndProcess;
  if (withOffer) env.startVirtualKeyboard = [&withOffer] { withOffer->AddVirtual(); };
  env.useTray = !screenshot;
  env.watchHotPlug = !command.virtualKeyboard;
  kl::KeyboardDlg window(std::move(env), kl::PageSet{});
  // The pages, made once the window has opened the model's store and read its layout.
  kl::KeyUploader uploader(devices, kl::DataStore::Instance(), window.Layout().keyIndexMap);
  kl::Visualizer music;
  kl::ScreenLight screen(kl::platform::CreateScreenCapture(), [&window] {
    kl::platform::GetWindowSystem()->PostTask([&window] {
      window.ShowMessage(kTextScreenUnavailable, kTextScreenColour, kl::kMessageOk);
    });
  });
  auto keys = std::make_unique<kl::KeysPage>(window, uploader);
  kl::KeysPage& keysPage = *keys;
  music.Start();  // its render thread idles until a music mode turns it on
  auto light = std::make_unique<kl::LightPage>(window, music, screen, [] {
    return kl::platform::CreateAudioCapture(kl::WideToUtf8(kl::ApplicationName()));
  });
  kl::PageSet pages;
  pages.live = light.get();
  pages.macros = std::make_unique<kl::MacroPage>(
      window, uploader,
      [&keysPage] {
        const kl::Profiles& profiles = keysPage.ProfileList();
        return kl::UploadTarget{kl::kServedDeviceType, profiles.CurrentProfile(), profiles.CurrentLayer()};
      },
      [] { return kl::platform::CreateX11KeyCapture(); });
  pages.settings =
      std::make_unique<kl::SettingsPage>(window, [&keysPage] { keysPage.ResetProfileKeys(); }, light->Commands(), window);
  pages.lighting = std::move(light);
  pages.keys = std::move(keys);
  window.SetPages(std::move(pages));
  if (!window.CreateMainWindow()) {
    std::fprintf(stderr, "keyloft: cannot create the main window\n");
    return kl::kExitFailed;
  }
  kl::platform::PublishInstanceWindow(*ws, window.GetSafeHwnd(), kl::ApplicationName());
  // A screenshot run is no instance a command could be handed to.
  kl::CommandHandover handover(window, config);
  if (!screenshot && !handover.Start(kl::platform::InstanceChannelPath(kl::ApplicationName())))
    std::fprintf(stderr, "keyloft: cannot open the channel for commands; the command line cannot reach this window\n");
  kl::platform::FifoLines control;
  const char* controlPath = std::getenv("KL_VKB_CONTROL");
  if (command.virtualKeyboard && controlPath && *controlPath)
    ListenToVirtualCable(control, controlPath, static_cast<kl::vkb::VirtualKeyboard&>(*backend), config, window);
  window.ShowWindow(kl::vela::SW_SHOW);
  if (screenshot) {
    // The home page at the path given, then every page beside it ("<name>-keys.png", ...).
    const auto settle = [&ws](unsigned ms) {
      bool settled = false;
      const kl::platform::TickId tick = ws->StartTick(ms, [&](kl::platform::TickId) { settled = true; });
      ws->RunMessageLoop([&] { return !settled; });
      ws->StopTick(tick);
    };
    settle(kScreenshotSettleMs);
    std::wstring stem = command.screenshot;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, L".png") == 0) stem.resize(stem.size() - 4);
    const std::pair<int, std::wstring> shots[] = {
        {kl::KeyboardDlg::kTabHome, command.screenshot},           {kl::KeyboardDlg::kTabKeys, stem + L"-keys.png"},
        {kl::KeyboardDlg::kTabMacros, stem + L"-macros.png"},       {kl::KeyboardDlg::kTabLighting, stem + L"-lighting.png"},
        {kl::KeyboardDlg::kTabSettings, stem + L"-settings.png"},
    };
    for (const auto& [tab, path] : shots) {
      window.ShowTabs(tab != kl::KeyboardDlg::kTabHome);  // as a click on the keyboard would
      window.SelectTab(tab);
      settle(kPageSettleMs);
      auto canvas = window.GetPaintManager().RenderToCanvas();
      if (!canvas || !kl::vela::MRender::SavePng(*canvas, path)) {
        std::fprintf(stderr, "keyloft: cannot write %s\n", kl::WideToUtf8(path).c_str());
        EndProcess(kl::kExitFailed);
      }
      std::printf("%s\n", kl::WideToUtf8(path).c_str());
    }
    EndProcess(kl::kExitOk);
  }
  ws->RunMessageLoop(nullptr);
  EndProcess(ws->QuitCode());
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
      return StartWindow(command);
    case kl::CommandLine::Action::Help:
      std::fputs(kl::kUsage, stdout);
      return kl::kExitOk;
    case kl::CommandLine::Action::Version:
      return PrintVersion();
    default:
      return RunCommand(command);
  }
}
