// A fake main window for the page tests: the virtual keyboard on the cable as an Orvik TR640
// (device type 301), a store in a scratch data folder, the shipped layout, a headless window
// whose client area starts at (0, 0), and scripted answers to questions and file choices.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "app/config/Layout.h"
#include "app/pages/PageHost.h"
#include "platform/Paths.h"
#include "tests/TestSupport.h"
#include "tests/app/device/DeviceTestSupport.h"
#include "tests/app/pages/RoutingDialog.h"
#include "tests/velaui/HeadlessFixture.h"
#include "velaui/controls/MTabLayout.h"
#include "velaui/core/MDialog.h"
#include "velaui/core/MRender.h"
#include "velaui/core/Manager.h"

namespace kl::test {

// Device type the fake host reports and the rig selects in SetUp; kModelName is the name the store
// is opened for.
constexpr int kDeviceTypeTR640 = 301;
constexpr wchar_t kModelName[] = L"Orvik TR640";

// One call to ShowMessage or ShowMessageText; the defaulted == lets tests compare whole vectors
// with EXPECT_EQ.
struct Question {
  int textId;
  int captionId;
  friend bool operator==(const Question&, const Question&) = default;
};

struct QueuedTask {
  int task;
  bool showWait;
  friend bool operator==(const QueuedTask&, const QueuedTask&) = default;
};

class FakePageHost : public PageHost {
 public:
  explicit FakePageHost(VirtualRig& rig) : m_rig(rig) {}

  // Tasks are only recorded, never run; tests read and clear them with TakeTasks.
  void QueueTask(int task, bool showWait) override { tasks.push_back({task, showWait}); }
  // Every question gets the same `answer`; whileAsking runs before the answer returns, so a test
  // can act while the page still waits on the question.
  int ShowMessage(int textId, int captionTextId, int) override {
    questions.push_back({textId, captionTextId});
    if (whileAsking) whileAsking();
    return answer;
  }
  // The text itself is dropped and recorded as textId 0; whileAsking is not run here.
  int ShowMessageText(const std::wstring&, int captionTextId, int) override {
    questions.push_back({0, captionTextId});
    return answer;
  }
  DataStore& Store() override { return store; }
  HidDeviceSet& Devices() override { return m_rig.devices; }
  int DeviceType() const override { return deviceType; }
  const KeyboardLayout& Layout() const override { return layout; }
  vela::MDialog& Window() override { return window; }
  // Each request is recorded even when declined; an empty chosenFile answers as a cancel and
  // leaves `path` unchanged.
  bool ChooseFile(const FileRequest& request, std::wstring& path) override {
    fileRequests.push_back(request);
    if (chosenFile.empty()) return false;
    path = chosenFile;
    return true;
  }

  DataStore store;
  int deviceType = kDeviceTypeTR640;
  KeyboardLayout layout;
  RoutingDialog window;
  int answer = 1;
  std::function<void()> whileAsking;  // runs while a question is shown (the page waits for it)
  std::wstring chosenFile;
  std::vector<Question> questions;
  std::vector<QueuedTask> tasks;
  std::vector<FileRequest> fileRequests;

 private:
  // Held by reference, so the rig must outlive the host.
  VirtualRig& m_rig;
};

// The page fixture: environment, keyboard, store and window; `layout` is the page's tab layout.
class PageTest : public HeadlessTest {
 protected:
  static constexpr int kWindowWidth = 1280;
  static constexpr int kWindowHeight = 720;

  // The XDG variables are overwritten to point into the scratch folder before DataFolder() is used
  // and the store is opened; a failing ASSERT stops the rest of SetUp.
  void SetUp() override {
    HeadlessTest::SetUp();
    m_folder = ScratchFolder();
    setenv("XDG_DATA_HOME", (m_folder / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (m_folder / "system").c_str(), 1);
    platform::OverrideModuleFolder(KL_DATA_DIR_W);
    SetApplicationName(L"Keyloft");
    SetCurrentLanguage(kLanguageEnglish);
    std::filesystem::create_directories(std::filesystem::path(DataFolder()) / "db");
    ASSERT_TRUE(host.store.OpenForDevice(DataFolder(), kModelName));
    ASSERT_TRUE(LoadLayoutFile(LayoutFilePath(KL_DATA_DIR_W, L"TR640"), host.layout));

    // The keyboard is plugged before OpenAll, and the type is selected only after the set is open.
    rig.keyboard.Plug(vkb::Port::Cable);
    rig.devices.OpenAll();
    rig.devices.SelectDeviceType(kDeviceTypeTR640);

    // Create returns 0 on failure.
    ASSERT_NE(host.window.Create(0, L"Keyloft", vela::WS_VISIBLE, 0, CRect(0, 0, kWindowWidth, kWindowHeight)), 0u);
    // The tab layout runs from (80, 100) to the window's last pixel column and row.
    layout = new vela::MTabLayout(&host.window, 50, CRect(80, 100, kWindowWidth - 1, kWindowHeight - 1), 1);
    host.window.GetPaintManager().AddControl(layout, 1);
    // Lets the window handle its pending messages before a test starts.
    m_ws.PumpMessages();
  }
  // Teardown runs roughly in the reverse of SetUp, ending with the module-folder override cleared.
  void TearDown() override {
    host.window.DestroyWindow();
    host.store.Close();
    platform::OverrideModuleFolder({});
    HeadlessTest::TearDown();
  }

  void Click(CPoint windowPoint) {
    m_ws.AdvanceTime(1000);  // never a double click
    m_ws.Click(windowPoint);
    m_ws.PumpMessages();
  }
  // ReadSetting's result is ignored; the caller gets only the text.
  std::wstring Setting(const wchar_t* key) {
    std::wstring value;
    host.store.ReadSetting(key, value);
    return value;
  }
  // std::exchange hands back the recorded list and leaves the host's empty, so each check sees
  // only what happened since the last take.
  std::vector<Question> TakeQuestions() { return std::exchange(host.questions, {}); }
  std::vector<QueuedTask> TakeTasks() { return std::exchange(host.tasks, {}); }

  std::filesystem::path m_folder;
  // Declared before `host` because members are built in declaration order and the host binds to
  // the rig by reference.
  VirtualRig rig;
  FakePageHost host{rig};
  vela::MTabLayout* layout = nullptr;
};

}  // namespace kl::test
