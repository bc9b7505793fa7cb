// KeyboardDlg: the program's main window. It builds the frame (title band, system buttons,
// battery and connection indicators, the tab strip and its five pages, the home page's status
// line and device list), routes control notifications and window messages to the pages, owns
// the worker and the connection logic, keeps the tray icon and decides what closing means.
//
// Threads: the window, its controls and the pages belong to the window thread. The worker
// calls the IWorkerHost, ITaskBodies, IConnectionView, IUpdateHost and IFactoryReloads
// operations, the update worker ITaskBodies (tasks 14..19) and IUpdateHost; every one of
// them that touches the window marshals to the window thread (PostTask), and those that need
// an answer (the update question and settings, the pages' Reload) wait for it without holding
// any device or store lock. No window is created on either worker.
//
// Close button ("exit_mode" in the settings):
//
// | exit_mode | tray shown | close button does                                          |
// |-----------|------------|------------------------------------------------------------|
// | 0         | -          | asks (exit-choice dialog); nothing more when not applied   |
// | 1         | yes        | hides the window; the tray icon or a second start restores |
// | 1         | no         | minimises (hiding would lose the window)                   |
// | 2         | -          | ends the program with code 0                               |
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/config/Configuration.h"
#include "app/config/Layout.h"
#include "app/device/DeviceConnection.h"
#include "app/lighting/LightCommands.h"
#include "app/pages/PageHost.h"
#include "app/pages/settings/SettingsPage.h"
#include "app/updates/IUpdateHost.h"
#include "app/updates/Updater.h"
#include "app/window/WaitDlg.h"
#include "app/worker/TaskDispatcher.h"
#include "base/Clock.h"
#include "platform/HidMonitor.h"
#include "platform/Settings.h"
#include "platform/Tray.h"
#include "velaui/core/MDialog.h"

namespace kl {

namespace vela {
class MTabCtrl;
}

// Everything the window works with, made by main (or a test): what it cannot do without is
// given to the constructor; the rest has defaults that callers change as they need.
struct WindowEnvironment {
  WindowEnvironment(Configuration configuration, std::wstring modules, std::wstring data, HidDeviceSet& deviceSet,
                    DataStore& dataStore, platform::SettingsStore& settingsStore, const Clock& timeSource)
      : config(std::move(configuration)),
        moduleFolder(std::move(modules)),
        dataFolder(std::move(data)),
        devices(deviceSet),
        store(dataStore),
        settings(settingsStore),
        clock(timeSource) {}

  Configuration config;
  std::wstring moduleFolder;  // layouts/ and language/ live here
  std::wstring dataFolder;    // updates download below it
  HidDeviceSet& devices;      // the process-wide device set, its mode filters added
  DataStore& store;
  platform::SettingsStore& settings;
  const Clock& clock;
  std::wstring sysfsRoot = L"/sys";
  // Ends the process at once with the code (the worker may be in the middle of a task).
  std::function<void(int code)> exitProcess;
  // Not empty: with no keyboard found, the home page offers the virtual keyboard, and taking
  // the offer calls this to make it one of the keyboards the device set finds.
  std::function<void()> startVirtualKeyboard;
  bool useTray = true;       // false: behave as on a desktop without a tray
  bool watchHotPlug = true;  // false: rely on the status poll alone
};

// The pages, by tab: keys (1), macros (2), lighting (3), settings (5). A missing page leaves
// its tab empty.
struct PageSet {
  std::unique_ptr<Page> keys;
  std::unique_ptr<Page> macros;
  std::unique_ptr<Page> lighting;
  std::unique_ptr<SettingsPage> settings;  // also carries the update marks
  LiveLight* live = nullptr;  // the live lighting the worker drives (the lighting page's)
};

class KeyboardDlg : public vela::MDialog,
                    public PageHost,
                    public IWorkerHost,
                    public ITaskBodies,
                    public IConnectionView,
                    public IUpdateHost,
                    public IFactoryReloads {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 720;

  // Control ids of the frame.
  enum ControlId : UINT {
    kBackground = 30,
    kTitleBand = 35,
    kCaptionPicture = 36,
    kLogo = 37,
    kCaption = 38,
    kPageTitle = 39,
    kPageIcon = 40,
    kCloseButton = 41,
    kMinimiseButton = 42,
    kWebsiteButton = 44,
    kBattery = 46,
    kModeIcon = 47,
    kLeftColumn = 48,
    kTabStrip = 49,
    kHomePage = 50,  // 51 keys, 52 macros, 53 lighting, 54 settings
    kStatusText = 55,
    kDeviceList = 56,
    kNotice = 57,
    kVersion = 58,
  };
  // The device list's entry that offers the virtual keyboard (no real device type is negative).
  static constexpr int kVirtualOfferType = -kServedDeviceType;
  // Tab item ids (there is no item 4).
  enum TabId : int { kTabHome = 0, kTabKeys = 1, kTabMacros = 2, kTabLighting = 3, kTabSettings = 5 };
  // Menu commands of the tray menu (WM_COMMAND).
  static constexpr UINT kCommandExit = 100;
  static constexpr UINT kCommandExitOptions = 200;

  KeyboardDlg(WindowEnvironment env, PageSet pages);
  ~KeyboardDlg() override;
  // The pages need the window (their PageHost) and its model, store and layout, which exist
  // once it is constructed: they are handed over here, before CreateMainWindow.
  void SetPages(PageSet pages) { m_pages = std::move(pages); }
  // The body of worker task 20 (the commands the command line hands over); window thread,
  // before anything queues that task.
  void SetCommandTask(std::function<void()> body) { m_commandTask = std::move(body); }

  // Creates the window (hidden until Show) centred on the screen; false when it cannot be made.
  bool CreateMainWindow();

  // ---- window operations ----
  void ShowPage(int tabId);
  void OpenDevicePage();
  void CloseOrHide();
  void ExitProgram(int code) override;
  // Shows, restores and activates the window (tray activation, a second start).
  void Raise();
  // The tray menu drawn by the window itself, for a tray that shows none (XEmbed), at `screen`.
  void ShowTrayMenu(CPoint screen);
  // The exit-choice dialog from the tray menu; updates the close button's tooltip.
  void ShowExitOptions();
  int CurrentTab() const { return m_pageIndex; }
  bool TrayAvailable() const;
  DeviceConnection& Connection() { return m_connection; }
  TaskDispatcher& Dispatcher() { return m_dispatcher; }
  // The wait dialog last shown for a device task / a download, or null; window thread.
  WaitDlg* CurrentWaitDialog() { return m_wait.dialog.get(); }
  WaitDlg* CurrentDownloadDialog() { return m_downloadWait.dialog.get(); }

  // ---- MDialog ----
  int OnInitDialog() override;
  void InitUI(CRect client) override;
  LRESULT OnMessage(UINT controlId, UINT code, UINT wParam, LPARAM lParam) override;
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnEscape() override {}  // the main window closes only through its close button

  // ---- PageHost ----
  void QueueTask(int task, bool showWait) override;
  int ShowMessage(int textId, int captionTextId, int style) override;
  int ShowMessageText(const std::wstring& text, int captionTextId, int style) override;
  DataStore& Store() override { return m_env.store; }
  HidDeviceSet& Devices() override { return m_env.devices; }
  int DeviceType() const override { return m_connection.DeviceType(); }
  const KeyboardLayout& Layout() const override { return m_layout; }
  vela::MDialog& Window() override { return *this; }
  bool ChooseFile(const FileRequest& request, std::wstring& path) override;

  // ---- IWorkerHost (worker) ----
  void EnableWindow(bool enable) override;

  // ---- ITaskBodies (worker) ----
  void RunTask(int task) override;
  void TaskDropped(int task) override;
  bool FollowLiveLighting(bool connected) override { return m_pages.live && m_pages.live->FollowLiveLighting(connected); }

  // ---- IConnectionView (worker) ----
  void CloseSecondaryWindows() override;
  void SetStatusText(int textNumber) override;
  void SelectTab(int tabId) override;
  void ShowTabs(bool show) override;
  void ShowPageArea(bool show) override;
  void ShowBattery(bool show) override;
  void SetModeIcon(const std::wstring& image) override;
  void ShowModeIcon(bool show) override;
  void SetDeviceName(int textNumber) override;
  void SetPicture(const std::wstring& image) override;
  void ApplyPageSet(int deviceType) override;
  void ResetAllDeviceStates() override;
  void SetDeviceState(int deviceType, int state) override;
  void SetBatteryInfo(int level) override;
  void ForgetBattery() override;
  void QueueTask(int task) override;
  void ShowAccessAdvice() override;

  // ---- IUpdateHost (worker) ----
  void MarkSoftwareUpdate() override;
  void MarkFirmwareUpdate() override;
  bool GetFirmwareRelease(int& release) override { return m_env.devices.GetFirmwareRelease(release); }
  bool GetReceiverRelease(int& release) override { return m_env.devices.GetReceiverRelease(release); }
  int AskQuestion(int message, int title) override;
  void DownloadStarted() override;
  void DownloadEnded() override;
  void ReportDownloadProgress(uint64_t done, uint64_t total) override;
  std::wstring ReadSetting(const std::wstring& name) override;
  void WriteSetting(const std::wstring& name, const std::wstring& value) override;

  // ---- IFactoryReloads (worker, inside task 12) ----
  void ReloadMacroList() override;
  void ReloadProfile() override;
  void ReloadLightPage() override;
  void ResendKeySettings() override;

 private:
  std::wstring LoadModel();  // the served model's name; fills m_layout
  // Runs `work` on the window thread: now when called there, else queued. Dropped once the
  // window object is gone.
  void OnUi(std::function<void()> work);
  // Runs `work` on the window thread and waits for it; gives up when the worker is stopping.
  void WaitOnUi(std::function<void()> work);
  Page* PageOfTab(int tabId) const;
  // Task 12's reload of one page: on the window thread, waited for; nothing without the page.
  void ReloadPage(Page* page);
  template <class F>
  void ForEachPage(F&& f) const;
  int TabIndexOf(int tabId) const;
  void SelectTabNow(int tabId);
  // A wait dialog and which one it is: a late release must not close a later dialog.
  struct WaitSlot {
    std::unique_ptr<WaitDlg> dialog;
    uint64_t generation = 0;
  };
  // Shows a wait dialog in `slot` until `waiter` is released; `cancel`: a download's dialog.
  void ShowWait(WaitSlot& slot, std::shared_ptr<TaskWaiter> waiter, std::function<void()> cancel = nullptr);
  void ApplyLanguageTexts();
  void UpdateCloseTooltip();
  void UpdateTrayTip();
  void CreateTray();
  void SetTrayIcon();
  void StartHotPlugWatch();
  bool VirtualOffered() const { return m_env.startVirtualKeyboard && !m_virtualTaken; }
  void TakeVirtualOffer();
  vela::MTabCtrl* TabStrip();

  WindowEnvironment m_env;
  PageSet m_pages;
  std::function<void()> m_commandTask;
  KeyboardLayout m_layout;
  // The damaged store set aside at start (LoadModel fills it, so it comes before
  // m_deviceName), told once the window is up (at the first status); window thread.
  std::wstring m_storeNotice;
  std::wstring m_deviceName;  // the keyboard model's display name
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // weak copies tell posted work the window is gone
  std::atomic<bool> m_running{true};                         // cleared when the window goes
  std::atomic<int> m_pageIndex{kTabHome};
  std::atomic<int> m_batteryLevel{-1};
  int m_statusText = 61;
  bool m_virtualTaken = false;  // window thread
  bool m_accessAdviceShown = false;  // window thread: the permission fix is told once per run
  DeviceConnection m_connection;
  TaskDispatcher m_dispatcher;
  Updater m_updater;
  // Window thread. Apart: a download's dialog may come up while a device task's is open.
  WaitSlot m_wait;
  WaitSlot m_downloadWait;
  uint64_t m_waitGeneration = 0;
  std::shared_ptr<TaskWaiter> m_downloadDone;  // update worker only: closes the download's dialog
  std::unique_ptr<platform::Tray> m_tray;
  std::unique_ptr<platform::HidMonitor> m_monitor;
};

}  // namespace kl
