// The macro page on the headless backend: a window that routes its notifications to the page, a
// fake PageHost over a scratch store and the virtual keyboard (a 300-series keyboard on the
// cable), and a fake keyboard capture that the test feeds by hand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "app/pages/macros/MacroPage.h"
#include "platform/Paths.h"
#include "tests/app/device/DeviceTestSupport.h"
#include "tests/app/pages/RoutingDialog.h"
#include "tests/app/uploads/UploadTestSupport.h"
#include "tests/velaui/HeadlessFixture.h"
#include "velaui/controls/MPanel.h"
#include "velaui/core/MDialog.h"
#include "velaui/core/Manager.h"
#include "velaui/core/Notify.h"
#include "vkb/VirtualKeyboard.h"

namespace kl::test {

// Device type the host reports and the device set selects; SetUp also stamps it into every shipped
// mode filter.
constexpr int kDevice300 = 301;
// The page's area in window coordinates, given to the panel the page is built in.
constexpr CRect kPageRect{80, 100, 1279, 719};

// Store, devices and window are borrowed from the fixture; the layout is an empty KeyboardLayout
// the host owns.
class FakeHost : public PageHost {
 public:
  FakeHost(DataStore& store, HidDeviceSet& devices, RoutingDialog& window)
      : m_store(store), m_devices(devices), m_window(window) {}
  // Pairs of task and showWait, recorded only and never run.
  void QueueTask(int task, bool showWait) override { tasks.push_back({task, showWait}); }
  // Only the text id is kept; caption and flags are ignored.
  int ShowMessage(int textId, int, int) override {
    messages.push_back(textId);
    return answer;
  }
  int ShowMessageText(const std::wstring& text, int, int) override {
    texts.push_back(text);
    return answer;
  }
  DataStore& Store() override { return m_store; }
  HidDeviceSet& Devices() override { return m_devices; }
  int DeviceType() const override { return kDevice300; }
  const KeyboardLayout& Layout() const override { return m_layout; }
  vela::MDialog& Window() override { return m_window; }
  // std::optional tells a cancel (unset) apart from a chosen path; each request is recorded either
  // way.
  bool ChooseFile(const FileRequest& request, std::wstring& path) override {
    requests.push_back(request);
    if (!chosen) return false;
    path = *chosen;
    return true;
  }

  std::vector<std::pair<int, bool>> tasks;
  std::vector<int> messages;
  std::vector<std::wstring> texts;  // messages given as text
  int answer = 1;                   // every box's answer: 1 OK / Yes, 2 Cancel / No
  std::vector<FileRequest> requests;
  std::optional<std::wstring> chosen;

 private:
  DataStore& m_store;
  HidDeviceSet& m_devices;
  RoutingDialog& m_window;
  KeyboardLayout m_layout;
};

// Hands out one capture per recording; the test reads the callback and decides the answer.
struct FakeCaptureState {
  // Returned from every Start; the callback is kept only when this is Started, so under any other
  // answer the test has nothing to feed.
  platform::KeyCaptureStart answer = platform::KeyCaptureStart::Started;
  // The test calls this to play keys into a running recording; Stop clears it.
  platform::KeyCapture::Callback callback;
  // Counts over every capture made, since all captures share this state.
  int starts = 0;
  int stops = 0;
};

class FakeKeyCapture : public platform::KeyCapture {
 public:
  // Shared ownership keeps the state readable by the test after the page takes the capture as a
  // unique_ptr.
  explicit FakeKeyCapture(std::shared_ptr<FakeCaptureState> state) : m_state(std::move(state)) {}
  platform::KeyCaptureStart Start(Callback callback) override {
    ++m_state->starts;
    if (m_state->answer == platform::KeyCaptureStart::Started) m_state->callback = std::move(callback);
    return m_state->answer;
  }
  void Stop() override {
    ++m_state->stops;
    m_state->callback = nullptr;
  }

 private:
  std::shared_ptr<FakeCaptureState> m_state;
};

// The keyboard, device set and uploader run on a ScaledClock; the page reads its upload target
// from `rig.profile` each time it asks.
class MacroPageTest : public HeadlessTest {
 protected:
  // Each shipped mode filter is copied with its device type rewritten to kDevice300 before OpenAll
  // and SelectDeviceType run.
  void SetUp() override {
    HeadlessTest::SetUp();
    platform::OverrideModuleFolder(KL_DATA_DIR_W);
    SetCurrentLanguage(kLanguageEnglish);
    for (ModeFilter filter : ShippedConfiguration().ModeFilters()) {
      filter.deviceType = kDevice300;
      devices.AddModeFilter(filter);
    }
    keyboard.Plug(vkb::Port::Cable);
    devices.OpenAll();
    devices.SelectDeviceType(kDevice300);
    // The skin folder is set before the window is created and loads main_bkg.png.
    vela::Manager::SetSkinFolder(Wide(std::filesystem::path(KL_BIN_DIR) / "skins" / "theme1"));
    ASSERT_NE(window.Create(0, L"Keyloft", vela::WS_VISIBLE, 0, CRect(0, 0, 1280, 720)), 0u);
    window.LoadBKImage(L"main_bkg.png");
    layout = new vela::MPanel(&window, 52, kPageRect, 1);
    window.GetPaintManager().AddControl(layout, 1);
    // A panel for the tab strip at the left edge; it is added to the window but not handed to the
    // page.
    tabs = new vela::MPanel(&window, 49, CRect(1, 110, 79, 710), 1);
    window.GetPaintManager().AddControl(tabs, 1);
    // The target lambda reads rig.profile at each call, so a test that changes the profile is seen
    // by later uploads.
    page = std::make_unique<MacroPage>(host, uploader, [this] { return UploadTarget{kDevice300, rig.profile, 0}; },
                                       CaptureFactory());
    // Set before Build so the routing window forwards notifications from the moment the controls
    // exist.
    window.page = page.get();
    page->Build(layout);
    page->Reload();
    m_ws.PumpMessages();
  }
  // The page is detached and destroyed before the window goes, so the window holds no pointer to a
  // destroyed page; the language is reset for tests that switch it.
  void TearDown() override {
    window.page = nullptr;
    page.reset();
    window.DestroyWindow();
    platform::OverrideModuleFolder({});
    SetCurrentLanguage(kLanguageEnglish);
    HeadlessTest::TearDown();
  }

  // Virtual so a derived fixture can hand the page other captures; here each recording gets a new
  // FakeKeyCapture over the shared `capture`.
  virtual MacroPage::KeyCaptureFactory CaptureFactory() {
    return [this] { return std::make_unique<FakeKeyCapture>(capture); };
  }
  template <class T>
  T* Get(UINT id) {
    return dynamic_cast<T*>(window.GetControl(id));
  }
  // Delivers NotifyClick straight to the page's OnMessage, with no hit testing and no window
  // routing.
  void Click(UINT id) { page->OnMessage(id, vela::NotifyClick, 0, 0); }
  // A real click in the middle of a control (the window sits at the screen's origin).
  void MouseClick(UINT id) {
    const CRect r = window.GetControl(id)->GetRect();
    // One second between clicks, so two clicks never make a double click.
    m_ws.AdvanceTime(1000);
    m_ws.Click(CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    m_ws.PumpMessages();
  }
  // The menu command travels as the last argument of kMacroMenuMessage.
  void Menu(int command) { page->OnWindowMessage(kMacroMenuMessage, 0, command); }
  // The events the store holds for `macroId`, in order.
  std::vector<MacroItemRecord> Stored(int macroId) {
    std::vector<MacroItemRecord> events;
    // ListMacroSteps's result is ignored; the caller sees only the list.
    rig.store.ListMacroSteps(macroId, events);
    return events;
  }

  // Order matters: members are built top to bottom, so the clock precedes the keyboard, the
  // keyboard the device set, and store and devices the uploader and host.
  StoreRig rig;
  ScaledClock clock{50.0};
  vkb::VirtualKeyboard keyboard{clock};
  HidDeviceSet devices{keyboard, clock};
  KeyUploader uploader{devices, rig.store, {}};
  RoutingDialog window;
  FakeHost host{rig.store, devices, window};
  std::shared_ptr<FakeCaptureState> capture = std::make_shared<FakeCaptureState>();
  vela::MPanel* layout = nullptr;
  vela::MPanel* tabs = nullptr;
  std::unique_ptr<MacroPage> page;
};

}  // namespace kl::test
