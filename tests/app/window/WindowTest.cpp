// The main window on the headless backend against the virtual keyboard: the connection display,
// the worker's hand-over to the pages (through a recording page), the wait dialog, the message
// box, the tab strip and what the close button does for each stored "exit_mode".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "app/lighting/LightCommands.h"
#include "app/lighting/LightModel.h"
#include "app/pages/settings/SettingsPage.h"
#include "app/window/ExitChoiceDlg.h"
#include "app/window/KeyboardDlg.h"
#include "app/window/KeyboardsWithVirtual.h"
#include "app/window/MessageBoxDlg.h"
#include "app/window/WaitDlg.h"
#include "tests/TestSupport.h"
#include "tests/app/device/DeviceTestSupport.h"
#include "tests/app/updates/ArchiveFixtures.h"
#include "tests/app/updates/UpdateServer.h"
#include "tests/velaui/HeadlessFixture.h"
#include "velaui/controls/MTabCtrl.h"
#include "velaui/keyboard/CDeviceCtrl.h"
#include "velaui/controls/MText.h"
#include "velaui/controls/UpgradeButton.h"
#include "velaui/core/Notify.h"

namespace kl::test {
namespace {

using namespace std::chrono_literals;

// A page that writes down what the window asked of it, and on which thread.
class RecordingPage : public Page {
 public:
  void Build(vela::MControl* layout) override { built = layout != nullptr; }
  bool OnMessage(UINT controlId, UINT code, WPARAM, LPARAM) override {
    if (controlId != kOwnControl) return false;
    std::lock_guard g(lock);
    messages.push_back(code);
    return true;
  }
  void ApplyLanguageTexts() override { ++languageTexts; }
  void WindowHidden() override { ++windowHiddens; }
  void Reload() override {
    std::lock_guard g(lock);
    reloadsOnUi += platform::IsUiThread() ? 1 : 0;
    reloadsOff += platform::IsUiThread() ? 0 : 1;
    order += 'R';
  }
  bool RunTask(int task) override {
    if (task == kTaskSyncPages) {
      std::lock_guard g(lock);
      order += platform::IsUiThread() ? 's' : 'S';
      return true;
    }
    if (task != 6) return false;
    if (duringTask) duringTask();
    std::lock_guard g(lock);
    tasksOffUi += platform::IsUiThread() ? 0 : 1;
    return true;
  }
  int Get(int RecordingPage::*field) {
    std::lock_guard g(lock);
    return this->*field;
  }
  std::string Order() {
    std::lock_guard g(lock);
    return order;
  }

  static constexpr UINT kOwnControl = 193;
  std::function<void()> duringTask;  // [worker] runs inside task 6
  std::mutex lock;
  bool built = false;
  std::vector<UINT> messages;
  int languageTexts = 0;
  int windowHiddens = 0;
  int reloadsOnUi = 0;
  int reloadsOff = 0;
  int tasksOffUi = 0;
  std::string order;  // R a reload; S task 5 on the worker, s on the window thread
};

class WindowTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    m_folder = ScratchFolder();
    setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_folder / "data").c_str(), 1);
    SetApplicationName(L"Keyloft");
    SetCurrentLanguage(kLanguageEnglish);
    ASSERT_TRUE(m_settings.Open());
  }
  void TearDown() override {
    if (m_boxCloser) m_ws.StopTick(m_boxCloser);
    m_window.reset();
    HeadlessTest::TearDown();
  }

  // `withSettings`: the real settings page on its tab, restoring through light commands of
  // the served model.
  void Open(bool plugged, bool withSettings = false) {
    if (plugged) m_rig.keyboard.Plug(vkb::Port::Cable);
    auto page = std::make_unique<RecordingPage>();
    m_page = page.get();
    WindowEnvironment env{m_rig.config, m_moduleFolder, Wide(m_folder / "data"), m_rig.devices, m_store, m_settings,
                          m_rig.clock};
    env.sysfsRoot = Wide(m_folder / "sys");
    env.exitProcess = [this](int code) { m_exitCodes.push_back(code); };
    env.useTray = false;
    env.watchHotPlug = false;
    env.startVirtualKeyboard = m_startVirtual;
    m_window = std::make_unique<KeyboardDlg>(std::move(env), PageSet{});
    PageSet pages{std::move(page), nullptr, nullptr, nullptr};
    if (withSettings) {
      m_lightModel.SetKeyboard(m_window->Layout(), kServedDeviceType);
      pages.settings = std::make_unique<SettingsPage>(*m_window, [] {}, m_lightCommands, *m_window);
    }
    m_window->SetPages(std::move(pages));
    ASSERT_TRUE(m_window->CreateMainWindow());
    m_window->ShowWindow(vela::SW_SHOW);
  }

  // Until the first device scan has run and the window has taken in what it found (the scan
  // closes secondary windows, so dialogs are shown only after it).
  void Settle() {
    ASSERT_TRUE(RunUntil([&] {
      return m_rig.devices.IsOpened() && m_window->Dispatcher().Queue().Empty();
    }));
    m_ws.RunMessageLoop(nullptr);
  }
  std::wstring StatusText() {
    return static_cast<vela::MText*>(m_window->GetControl(KeyboardDlg::kStatusText))->GetTitle();
  }
  // Runs `act` with a modal dialog titled `title` up: `act` gets its window.
  void WhenShown(const wchar_t* title, std::function<void(platform::WindowId)> act) {
    m_ws.PostTask([this, title, act] {
      const auto found = m_ws.FindWindows(L"VelaClient", title);
      ASSERT_EQ(found.size(), 1u) << "no window " << WideToUtf8(title);
      act(found[0]);
    });
  }
  // From now on, every notice box the window shows is closed and counted. The boxes are
  // modal: the window thread sits in a box's own loop until it closes, so the closing is a
  // tick, which that loop runs too.
  void CloseMessageBoxes() {
    m_boxCloser = m_ws.StartTick(kBoxCloserMs, [this](platform::TickId) {
      for (platform::WindowId box : m_ws.FindWindows(L"VelaClient", kNoticeBoxTitle))
        if (m_closedBoxes.insert(box).second) m_ws.Post(box, WM_CLOSE, IDCANCEL, 0);
    });
  }
  // A left click at client point `pt` of `window`.
  void ClickAt(platform::WindowId window, CPoint pt) {
    const CRect bounds = m_ws.GetWindowBounds(window);
    m_ws.Click(CPoint(bounds.left + pt.x, bounds.top + pt.y));
  }

  std::filesystem::path m_folder;
  std::wstring m_moduleFolder = KL_DATA_DIR_W;  // where the layouts and language texts are read
  VirtualRig m_rig;
  DataStore m_store;
  LightModel m_lightModel{m_store};
  LightCommands m_lightCommands{m_rig.devices, m_store, m_lightModel};
  platform::SettingsStore m_settings{L"Keyloft"};
  std::unique_ptr<KeyboardDlg> m_window;
  RecordingPage* m_page = nullptr;
  std::vector<int> m_exitCodes;
  std::function<void()> m_startVirtual;
  static constexpr UINT kBoxCloserMs = 10;
  platform::TickId m_boxCloser = 0;
  std::set<platform::WindowId> m_closedBoxes;
};

TEST_F(WindowTest, FirstScanShowsTheKeyboardAndReloadsThePagesOnTheWindowThread) {
  Open(true);
  ASSERT_TRUE(RunUntil([&] { return m_page->Get(&RecordingPage::reloadsOnUi) > 0; }));
  EXPECT_TRUE(m_page->built);
  EXPECT_EQ(m_page->Get(&RecordingPage::reloadsOff), 0);
  // The page reads the keyboard (a 200-series keyboard's slots) on the worker, then the store.
  EXPECT_EQ(m_page->Order().substr(0, 2), "SR");
  EXPECT_EQ(StatusText(), L"Keyboard connected");
  EXPECT_EQ(m_window->CurrentTab(), KeyboardDlg::kTabKeys);
  EXPECT_TRUE(m_window->GetControl(KeyboardDlg::kTabStrip)->IsVisible());
  EXPECT_TRUE(m_window->GetControl(KeyboardDlg::kModeIcon)->IsVisible());
}

TEST_F(WindowTest, NoKeyboardKeepsTheHomePageWithItsNotice) {
  Open(false);
  Settle();
  EXPECT_EQ(StatusText(), L"No keyboard connected");
  EXPECT_EQ(m_window->CurrentTab(), KeyboardDlg::kTabHome);
  EXPECT_FALSE(m_window->GetControl(KeyboardDlg::kTabStrip)->IsVisible());
  EXPECT_EQ(m_page->Get(&RecordingPage::reloadsOnUi), 0);
}

TEST_F(WindowTest, WithoutAKeyboardTheHomePageOffersTheVirtualOneAndTakingItConnects) {
  m_startVirtual = [this] { m_rig.keyboard.Plug(vkb::Port::Cable); };
  Open(false);
  Settle();
  auto* devices = static_cast<vela::CDeviceCtrl*>(m_window->GetControl(KeyboardDlg::kDeviceList));
  EXPECT_EQ(devices->GetConnectCount(), 1);
  EXPECT_EQ(devices->GetCurDeviceType(), KeyboardDlg::kVirtualOfferType);
  EXPECT_EQ(StatusText(), L"No keyboard connected");

  m_window->OnMessage(KeyboardDlg::kDeviceList, vela::NotifyPress, 0, 0);
  ASSERT_TRUE(RunUntil([&] { return m_page->Get(&RecordingPage::reloadsOnUi) == 1; }));
  EXPECT_EQ(StatusText(), L"Keyboard connected");
  EXPECT_EQ(devices->GetCurDeviceType(), kServedDeviceType);
  EXPECT_EQ(devices->GetConnectCount(), 1);  // the offer is gone
}

TEST_F(WindowTest, UnplugAndReplugSwitchTheStatusAndThePages) {
  Open(true);
  ASSERT_TRUE(RunUntil([&] { return m_page->Get(&RecordingPage::reloadsOnUi) == 1; }));
  m_rig.keyboard.Unplug(vkb::Port::Cable);
  m_window->Connection().OnDeviceChange(DeviceChange::Removal, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#0005");
  ASSERT_TRUE(RunUntil([&] {
    return StatusText() == L"No keyboard connected" && !m_window->GetControl(KeyboardDlg::kTabStrip)->IsVisible();
  }));
  EXPECT_EQ(m_window->CurrentTab(), KeyboardDlg::kTabHome);

  m_rig.keyboard.Plug(vkb::Port::Cable);
  m_window->Connection().OnDeviceChange(DeviceChange::Arrival, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#0006");
  ASSERT_TRUE(RunUntil([&] { return m_page->Get(&RecordingPage::reloadsOnUi) == 2; }));
  EXPECT_EQ(StatusText(), L"Keyboard connected");
  EXPECT_EQ(m_window->CurrentTab(), KeyboardDlg::kTabKeys);
}

// The keyboard options live in the keyboard too: one plugged in again gets the stored ones.
TEST_F(WindowTest, ReplugSendsTheStoredKeyboardOptions) {
  std::filesystem::create_directories(m_folder / "data" / "db");
  Open(true, true);
  ASSERT_TRUE(m_store.IsOpen());
  ASSERT_TRUE(RunUntil([&] { return m_page->Get(&RecordingPage::reloadsOnUi) == 1; }));
  m_rig.keyboard.Unplug(vkb::Port::Cable);
  m_window->Connection().OnDeviceChange(DeviceChange::Removal, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#0005");
  ASSERT_TRUE(RunUntil([&] { return StatusText() == L"No keyboard connected"; }));
  ASSERT_TRUE(m_store.InsertDefaultSettings());  // the keys page's part, which this window lacks
  ASSERT_TRUE(m_store.WriteSetting(L"sleeptime", L"3"));
  ASSERT_TRUE(m_store.WriteSetting(L"key_responsetime", L"2"));

  m_rig.keyboard.Plug(vkb::Port::Cable);
  m_window->Connection().OnDeviceChange(DeviceChange::Arrival, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#0006");
  ASSERT_TRUE(RunUntil([&] { return m_page->Get(&RecordingPage::reloadsOnUi) == 2; }));
  // The worker runs one task at a time: once a later one is done, the connection's is too.
  m_window->QueueTask(6, true);
  const vkb::FirmwareState state = m_rig.keyboard.State();
  EXPECT_EQ(state.sleepTime, 3);
  EXPECT_EQ(state.keyResponseTime, 2);
}

// The layout's menu decides which of the keyboard's pages get a tab; the settings tab is
// always there.
TEST_F(WindowTest, LayoutMenuChoosesTheTabs) {
  struct Case {
    const char* menu;
    bool macros, lighting;
  };
  const Case cases[] = {
      {R"(<menu macro="1" light_mode="1"/>)", true, true},
      {R"(<menu macro="0" light_mode="1"/>)", false, true},
      {R"(<menu macro="1" light_mode="0"/>)", true, false},
  };
  const std::filesystem::path modules = m_folder / "modules";
  std::filesystem::copy(KL_DATA_DIR, modules, std::filesystem::copy_options::recursive);
  m_moduleFolder = Wide(modules);
  const std::filesystem::path layout = modules / "layouts" / "TR640.xml";
  std::ifstream in(layout);
  const std::string shipped((std::istreambuf_iterator<char>(in)), {});
  const std::string shippedMenu = R"(<menu macro="1" light_mode="1"/>)";
  const size_t at = shipped.find(shippedMenu);
  ASSERT_NE(at, std::string::npos) << "the served layout has no full menu";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    WriteBytes(layout, std::string(shipped).replace(at, shippedMenu.size(), c.menu));
    m_window.reset();
    m_rig.keyboard.Unplug(vkb::Port::Cable);
    Open(true);
    // The page set is applied before the strip shows.
    ASSERT_TRUE(RunUntil([&] { return m_window->GetControl(KeyboardDlg::kTabStrip)->IsVisible(); }));
    auto* tabs = static_cast<vela::MTabCtrl*>(m_window->GetControl(KeyboardDlg::kTabStrip));
    std::map<int, bool> shown;
    for (int i = 0; i < tabs->GetItemCount(); ++i) shown[static_cast<int>(tabs->GetItemID(i))] = tabs->GetItemVisible(i) != 0;
    EXPECT_TRUE(shown[KeyboardDlg::kTabKeys]);
    EXPECT_EQ(shown[KeyboardDlg::kTabMacros], c.macros);
    EXPECT_EQ(shown[KeyboardDlg::kTabLighting], c.lighting);
    EXPECT_TRUE(shown[KeyboardDlg::kTabSettings]);
  }
}

TEST_F(WindowTest, DeviceTaskRunsOnTheWorkerWhileTheWaitDialogShowsAndThenClosesIt) {
  Open(true);
  ASSERT_TRUE(RunUntil([&] { return m_page->Get(&RecordingPage::reloadsOnUi) == 1; }));
  // Returns once the wait dialog's modal loop has ended.
  m_window->QueueTask(6, true);
  EXPECT_EQ(m_page->Get(&RecordingPage::tasksOffUi), 1);
  ASSERT_NE(m_window->CurrentWaitDialog(), nullptr);
  EXPECT_FALSE(m_window->CurrentWaitDialog()->IsWindow());
  EXPECT_TRUE(RunUntil([&] { return m_window->IsWindowEnabled(); }));

  // A second one replaces the first object; a device task without a keyboard is dropped and
  // its wait dialog closes all the same.
  m_rig.keyboard.Unplug(vkb::Port::Cable);
  m_window->Connection().OnDeviceChange(DeviceChange::Removal, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#0005");
  ASSERT_TRUE(RunUntil([&] { return StatusText() == L"No keyboard connected"; }));
  m_window->QueueTask(6, true);
  EXPECT_EQ(m_page->Get(&RecordingPage::tasksOffUi), 1);
  EXPECT_FALSE(m_window->CurrentWaitDialog()->IsWindow());
}

TEST_F(WindowTest, UnplugDuringADeviceTaskClosesTheWaitDialogAndShowsNoKeyboard) {
  Open(true);
  ASSERT_TRUE(RunUntil([&] { return m_page->Get(&RecordingPage::reloadsOnUi) == 1; }));
  m_page->duringTask = [this] {
    m_rig.keyboard.Unplug(vkb::Port::Cable);
    m_ws.PostTask([this] {
      m_window->Connection().OnDeviceChange(DeviceChange::Removal, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#0005");
    });
  };
  m_window->QueueTask(6, true);  // returns only once the wait dialog is gone
  EXPECT_FALSE(m_window->CurrentWaitDialog()->IsWindow());
  ASSERT_TRUE(RunUntil([&] {
    return StatusText() == L"No keyboard connected" && !m_window->GetControl(KeyboardDlg::kTabStrip)->IsVisible();
  }));
  EXPECT_TRUE(m_ws.FindWindows(L"VelaClient", L"WaitDlg").empty());
  EXPECT_TRUE(RunUntil([&] { return m_window->IsWindowEnabled(); }));
}

// The update checks run on the worker and mark the settings page's buttons; a factory restore
// resets the keyboard and then has the pages show the fresh store, on the window thread.
TEST_F(WindowTest, SettingsPageCarriesTheUpdateMarksAndTheFactoryRestore) {
  Open(true, true);
  ASSERT_TRUE(RunUntil([&] { return m_page->Get(&RecordingPage::reloadsOnUi) == 1; }));
  auto mark = [&](UINT id) { return static_cast<vela::UpgradeButton*>(m_window->GetControl(id))->GetUpgradeStatus(); };
  ASSERT_NE(m_window->GetControl(SettingsPage::kSoftwareButton), nullptr);
  EXPECT_EQ(mark(SettingsPage::kSoftwareButton), 0);
  EXPECT_EQ(mark(SettingsPage::kFirmwareButton), 0);
  std::thread([&] { m_window->MarkFirmwareUpdate(); }).join();
  EXPECT_TRUE(RunUntil([&] { return mark(SettingsPage::kFirmwareButton) == 1; }));
  EXPECT_EQ(mark(SettingsPage::kSoftwareButton), 0);
  std::thread([&] { m_window->MarkSoftwareUpdate(); }).join();
  EXPECT_TRUE(RunUntil([&] { return mark(SettingsPage::kSoftwareButton) == 1; }));

  m_window->QueueTask(12, true);  // returns once the wait dialog is gone
  EXPECT_EQ(m_rig.keyboard.State().factoryResets, 1);
  EXPECT_TRUE(RunUntil([&] { return m_page->Get(&RecordingPage::reloadsOnUi) == 2; })) << "the keys page was not reloaded";
  EXPECT_EQ(m_page->Get(&RecordingPage::reloadsOff), 0);
}

// A newer version found at the start is downloaded under a wait dialog of its own (the first
// scan, which closes the device tasks' dialogs, leaves it up); its Cancel ends the download
// with nothing left, nothing asked and nothing started.
TEST_F(WindowTest, ADownloadsWaitDialogCancelsIt) {
  const std::filesystem::path server = m_folder / "server";
  MakeArchives(m_folder / "archives", m_folder / "outside", "KeyloftSetup-9.0.0");
  WriteBytes(server / "sw/version", "9.0.0\n");
  std::filesystem::copy_file(m_folder / "archives/KeyloftSetup-9.0.0.zip", server / "sw/KeyloftSetup-9.0.0.zip");
  UpdateServer updates;
  ASSERT_TRUE(updates.Start(server));
  m_rig.config.upgradeUrl = updates.Base("pkg-drip") + L"sw/";  // the package comes a byte a second
  Open(true);
  // The dialog is modal: the window thread sits in its loop, which runs this tick too. A
  // dialog still up long after the click (the download would only fail by itself after 30 s
  // of crawling) is closed, and the test fails.
  constexpr auto kCancelBound = 5s;
  bool clicked = false;
  bool stuck = false;
  std::chrono::steady_clock::time_point clickedAt;
  const platform::TickId clicker = m_ws.StartTick(kBoxCloserMs, [&](platform::TickId) {
    const auto found = m_ws.FindWindows(L"VelaClient", L"DownloadWaitDlg");
    if (found.empty()) return;
    if (!clicked) {
      ClickAt(found[0], CPoint(WaitDlg::kSize / 2, WaitDlg::kSize + WaitDlg::kCancelBand / 2 - 4));
      clicked = true;
      clickedAt = std::chrono::steady_clock::now();
    } else if (!stuck && std::chrono::steady_clock::now() - clickedAt > kCancelBound) {
      stuck = true;
      m_ws.Post(found[0], WM_CLOSE, IDCANCEL, 0);
    }
  });
  EXPECT_TRUE(RunUntil([&] {
    return clicked && m_window->CurrentDownloadDialog() && !m_window->CurrentDownloadDialog()->IsWindow();
  })) << "no download dialog";
  EXPECT_FALSE(stuck) << "the Cancel did not end the download";
  m_ws.StopTick(clicker);
  EXPECT_TRUE(Walk(m_folder / "data" / "temp").empty());
  EXPECT_TRUE(m_ws.FindWindows(L"VelaClient", kMessageBoxTitle).empty()) << "nothing is asked";
  EXPECT_TRUE(m_exitCodes.empty());
}

TEST_F(WindowTest, KeyboardThatMayNotBeOpenedIsToldOnceWithItsFix) {
  m_rig.keyboard.DenyAccess(vkb::Port::Cable, true);
  Open(true);
  CloseMessageBoxes();
  ASSERT_TRUE(RunUntil([&] { return m_closedBoxes.size() == 1; }));
  EXPECT_EQ(StatusText(), GetText(kTextSection, 900)) << "not \"no keyboard\"";
  EXPECT_FALSE(m_window->GetControl(KeyboardDlg::kTabStrip)->IsVisible());

  // Another scan finds the same refusal: the status stays, the advice is not repeated.
  m_window->Connection().OnDeviceChange(DeviceChange::Arrival, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#0007");
  ASSERT_TRUE(RunUntil([&] { return m_window->Dispatcher().Queue().Empty(); }));
  m_ws.RunMessageLoop(nullptr);
  EXPECT_EQ(StatusText(), GetText(kTextSection, 900));
  EXPECT_EQ(m_closedBoxes.size(), 1u);

  // Once the rules let the user in, the keyboard connects as usual.
  m_rig.keyboard.DenyAccess(vkb::Port::Cable, false);
  m_window->Connection().OnDeviceChange(DeviceChange::Arrival, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#0008");
  ASSERT_TRUE(RunUntil([&] { return StatusText() == L"Keyboard connected"; }));
}

TEST_F(WindowTest, DamagedStoreIsSetAsideAndToldAfterTheFirstScan) {
  const std::wstring path = DataStore::StorePath(Wide(m_folder / "data"), FindKeyboardModel(m_rig.config, kServedDeviceType).name);
  WriteBytes(WideToUtf8(path), std::string(4096, 'x'));
  Open(true);
  CloseMessageBoxes();
  ASSERT_TRUE(RunUntil([&] { return m_closedBoxes.size() == 1 && m_page->Get(&RecordingPage::reloadsOnUi) == 1; }));
  EXPECT_TRUE(std::filesystem::exists(WideToUtf8(path) + ".damaged-1")) << "the user's file is kept";
  EXPECT_TRUE(m_store.IsOpen()) << "a fresh store in its place";
  // The next scan does not tell it again.
  m_rig.keyboard.Unplug(vkb::Port::Cable);
  m_window->Connection().OnDeviceChange(DeviceChange::Removal, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#0005");
  m_rig.keyboard.Plug(vkb::Port::Cable);
  m_window->Connection().OnDeviceChange(DeviceChange::Arrival, L"\\\\?\\HID#VID_FFF0&PID_0640&MI_02#0006");
  ASSERT_TRUE(RunUntil([&] { return m_page->Get(&RecordingPage::reloadsOnUi) == 2; }));
  EXPECT_EQ(m_closedBoxes.size(), 1u) << "told once";
}

TEST_F(WindowTest, ControlNotificationsGoToTheFrameOrThePages) {
  Open(false);
  Settle();
  EXPECT_EQ(m_window->OnMessage(RecordingPage::kOwnControl, vela::NotifyClick, 0, 0), 1);
  EXPECT_EQ(m_page->messages, std::vector<UINT>{vela::NotifyClick});
  EXPECT_EQ(m_window->OnMessage(999, vela::NotifyClick, 0, 0), 0);

  // The strip reports positions; the window works with item ids (there is no item 4).
  auto* tabs = static_cast<vela::MTabCtrl*>(m_window->GetControl(KeyboardDlg::kTabStrip));
  ASSERT_EQ(tabs->GetItemCount(), 5);
  EXPECT_EQ(tabs->GetItemInfo(3)->rect.bottom, 110 + 4 * 81 - 1) << "the first four stack from the top";
  EXPECT_EQ(tabs->GetItemInfo(4)->rect.bottom, KeyboardDlg::kHeight - 36) << "settings stands at the foot";
  m_window->OnMessage(KeyboardDlg::kTabStrip, vela::NotifyClick, 4, 0);
  EXPECT_EQ(m_window->CurrentTab(), KeyboardDlg::kTabSettings);
  EXPECT_EQ(static_cast<vela::MText*>(m_window->GetControl(KeyboardDlg::kPageTitle))->GetTitle(), L"Settings");
  m_window->OnMessage(KeyboardDlg::kTabStrip, vela::NotifyClick, 0, 0);
  EXPECT_EQ(m_window->CurrentTab(), KeyboardDlg::kTabHome);
  EXPECT_FALSE(tabs->IsVisible());

  m_window->OnMessage(KeyboardDlg::kWebsiteButton, vela::NotifyClick, 0, 0);
  EXPECT_EQ(m_ws.OpenedUrls(), std::vector<std::wstring>{m_rig.config.websiteUrl});

  SetCurrentLanguage(kLanguageChinese);
  m_window->SendMessageW(2022, 0, 0);
  EXPECT_EQ(m_page->languageTexts, 1);
  EXPECT_EQ(tabs->GetItemInfo(4)->title, GetText(kTextSection, 56));
  SetCurrentLanguage(kLanguageEnglish);
}

TEST_F(WindowTest, CloseButtonFollowsTheStoredExitMode) {
  Open(false);
  Settle();
  // 2: ends at once.
  m_settings.Set(L"exit_mode", L"2");
  m_window->OnMessage(KeyboardDlg::kCloseButton, vela::NotifyClick, 0, 0);
  EXPECT_EQ(m_exitCodes, std::vector<int>{0});

  // 1 without a tray: minimised, never hidden to a tray nobody shows.
  m_settings.Set(L"exit_mode", L"1");
  m_window->OnMessage(KeyboardDlg::kCloseButton, vela::NotifyClick, 0, 0);
  EXPECT_TRUE(m_ws.IsMinimized(m_window->GetSafeHwnd()));
  EXPECT_EQ(m_exitCodes.size(), 1u);

  // Menu item 100 of the tray menu ends the program.
  m_window->SendMessageW(WM_COMMAND, KeyboardDlg::kCommandExit, 0);
  EXPECT_EQ(m_exitCodes.size(), 2u);
}

// The pages hear of every way the window leaves the screen (a recording on the macro page gives
// the keyboard back then), and of nothing else.
TEST_F(WindowTest, PagesHearWhenTheWindowHidesMinimisesOrEnds) {
  Open(false);
  Settle();
  struct Step {
    const char* what;
    std::function<void()> act;
    int heard;
  };
  const Step steps[] = {
      {"shown again", [&] { m_window->ShowWindow(vela::SW_SHOW); }, 0},
      {"hidden", [&] { m_window->ShowWindow(vela::SW_HIDE); }, 1},
      {"shown", [&] { m_window->ShowWindow(vela::SW_SHOW); }, 1},
      {"minimised", [&] { m_window->OnMinimize(); }, 2},
      {"ended", [&] { m_window->ExitProgram(0); }, 3},
  };
  for (const Step& step : steps) {
    step.act();
    m_ws.RunMessageLoop(nullptr);
    EXPECT_EQ(m_page->windowHiddens, step.heard) << step.what;
  }
  EXPECT_EQ(m_exitCodes, std::vector<int>{0});
}

TEST_F(WindowTest, TheWindowsOwnTrayMenuOffersExitOptionsThenExit) {
  Open(false);
  Settle();
  m_window->ShowTrayMenu(CPoint(300, 300));
  const auto menus = m_ws.FindWindows(L"VelaClient", L"Menu Window");
  ASSERT_EQ(menus.size(), 1u);
  // Items of 35 pixels, in order: exit options (200), then exit (100).
  ClickAt(menus[0], CPoint(40, 35 + 17));
  ASSERT_TRUE(RunUntil([&] { return !m_exitCodes.empty(); }));
  EXPECT_EQ(m_exitCodes, std::vector<int>{0});
  EXPECT_TRUE(m_ws.FindWindows(L"VelaClient", L"Menu Window").empty());
}

TEST_F(WindowTest, ExitChoiceClosedByACloseRequestStoresNothingAndKeepsTheProgram) {
  Open(false);
  Settle();
  m_ws.ActivateWindow(m_window->GetSafeHwnd());
  WhenShown(L"ExitChoiceDlg", [this](platform::WindowId dialog) { m_ws.Post(dialog, WM_CLOSE, IDCANCEL, 0); });
  m_window->OnMessage(KeyboardDlg::kCloseButton, vela::NotifyClick, 0, 0);
  EXPECT_TRUE(m_exitCodes.empty());
  EXPECT_FALSE(m_settings.Get(L"exit_mode").has_value());
  EXPECT_TRUE(m_window->IsWindowVisible());
}

TEST_F(WindowTest, ExitChoiceWithoutATrayOffersOnlyExitAndApplyEnds) {
  Open(false);
  Settle();
  WhenShown(L"ExitChoiceDlg", [this](platform::WindowId dialog) {
    ClickAt(dialog, CPoint(60, 75));    // the hide choice: disabled, so nothing changes
    ClickAt(dialog, CPoint(290, 165));  // apply
  });
  m_window->OnMessage(KeyboardDlg::kCloseButton, vela::NotifyClick, 0, 0);
  EXPECT_EQ(m_exitCodes, std::vector<int>{0});
  EXPECT_EQ(m_settings.Get(L"exit_mode"), std::optional<std::wstring>(L"2"));
  EXPECT_EQ(m_window->GetControl(KeyboardDlg::kCloseButton)->GetTooltip(), GetText(kTextSection, 172));
}

TEST_F(WindowTest, MessageBoxAnswers) {
  Open(false);
  Settle();
  // Client points of the buttons in the 380 x 200 box.
  const CPoint first(120, 175), second(260, 175), single(190, 175);
  enum class Act { Click, CloseRequest, Escape };
  struct Case {
    int style;
    Act act;
    CPoint press;
    int answer;
  } cases[] = {
      {kMessageYesNo, Act::Click, first, 1},
      {kMessageYesNo, Act::Click, second, 2},
      {kMessageYesNo, Act::CloseRequest, {}, 2},
      {kMessageYesNo, Act::Escape, {}, 2},
      {kMessageOk, Act::Click, single, 1},
      {kMessageOk, Act::Escape, {}, 2},
  };
  for (const Case& c : cases) {
    WhenShown(L"MessageBox", [this, c](platform::WindowId box) {
      switch (c.act) {
        case Act::Click: ClickAt(box, c.press); break;
        case Act::CloseRequest: m_ws.Post(box, WM_CLOSE, IDCANCEL, 0); break;
        case Act::Escape:
          m_ws.ActivateWindow(box);
          m_ws.Key(VK_ESCAPE, true);
          m_ws.Key(VK_ESCAPE, false);
          // A box that Escape left open answers the first button, after Escape's own close
          // (two posts away) had its turn.
          m_ws.PostTask([this, box] { m_ws.PostTask([this, box] { m_ws.Post(box, WM_CLOSE, IDOK, 0); }); });
          break;
      }
    });
    EXPECT_EQ(m_window->ShowMessage(61, 60, c.style), c.answer) << c.style << " act " << static_cast<int>(c.act);
  }
}

TEST_F(WindowTest, EscapeLeavesTheWaitDialogAndTheMainWindowOpenAndClosesTheExitChoiceWithoutStoring) {
  Open(false);
  Settle();
  auto escape = [this](platform::WindowId window) {
    m_ws.ActivateWindow(window);
    m_ws.Key(VK_ESCAPE, true);
    m_ws.Key(VK_ESCAPE, false);
    m_ws.RunMessageLoop(nullptr);
  };
  WaitDlg wait;
  ASSERT_NE(wait.Create(m_window->GetSafeHwnd(), L"WaitDlg", vela::WS_VISIBLE, 0, CRect(0, 0, WaitDlg::kSize, WaitDlg::kSize)), 0u);
  escape(wait.GetSafeHwnd());
  EXPECT_TRUE(wait.IsWindow()) << "the wait dialog closes when its task ends";
  wait.DestroyWindow();
  escape(m_window->GetSafeHwnd());
  EXPECT_TRUE(m_window->IsWindowVisible());
  EXPECT_TRUE(m_exitCodes.empty());

  bool closedByEscape = false;
  WhenShown(L"ExitChoiceDlg", [&](platform::WindowId dialog) {
    escape(dialog);
    closedByEscape = m_ws.FindWindows(L"VelaClient", L"ExitChoiceDlg").empty();
    if (!closedByEscape) m_ws.Post(dialog, WM_CLOSE, IDCANCEL, 0);
  });
  m_window->OnMessage(KeyboardDlg::kCloseButton, vela::NotifyClick, 0, 0);
  EXPECT_TRUE(closedByEscape);
  EXPECT_TRUE(m_exitCodes.empty());
  EXPECT_FALSE(m_settings.Get(L"exit_mode").has_value());
}

TEST(KeyboardsWithVirtualTest, TheVirtualKeyboardJoinsTheSystemsOnlyWhenAdded) {
  ScaledClock clock(20.0);
  auto system = std::make_unique<vkb::VirtualKeyboard>(clock);  // plays the system's keyboards
  system->Plug(vkb::Port::Receiver);
  const size_t systemCount = system->Enumerate().size();
  ASSERT_GT(systemCount, 0u);
  vkb::VirtualKeyboard offered(clock);
  KeyboardsWithVirtual backend(std::move(system), offered);

  EXPECT_EQ(backend.Enumerate().size(), systemCount);
  backend.AddVirtual();
  const std::vector<HidDeviceInfo> all = backend.Enumerate();
  ASSERT_GT(all.size(), systemCount);
  // Each path opens on the backend it came from.
  for (const HidDeviceInfo& info : all) EXPECT_NE(backend.Open(info.path).device, nullptr) << info.path;
  EXPECT_EQ(backend.Open("\\\\?\\HID#NOWHERE").device, nullptr);
}

}  // namespace
}  // namespace kl::test
