// The window's side of the command line on the headless backend against the virtual keyboard:
// a handed-over command waits behind the pages' tasks and runs on the worker, its answer comes
// back through the channel, the pages show the store again afterwards; a busy worker gets the
// command refused unrun; what is no keyboard command is refused.
#include "app/window/CommandHandover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "app/lighting/LightModel.h"
#include "app/lighting/LiveLighting.h"
#include "app/window/KeyboardDlg.h"
#include "tests/TestSupport.h"
#include "tests/app/device/DeviceTestSupport.h"
#include "tests/velaui/HeadlessFixture.h"

namespace kl::test {
namespace {

using namespace std::chrono_literals;

constexpr int kAnswerMs = 30000;
constexpr int kShortStartLimitMs = 200;

// A page whose key upload (task 6) is held until the test lets it go, and which counts its
// reloads.
class HoldingPage : public Page {
 public:
  void Build(vela::MControl*) override {}
  bool OnMessage(UINT, UINT, WPARAM, LPARAM) override { return false; }
  void ApplyLanguageTexts() override {}
  void Reload() override { ++reloads; }
  bool RunTask(int task) override {
    if (task != kTaskKeyUpload) return false;
    std::unique_lock lock(m_lock);
    held = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_released; });
    held = false;
    return true;
  }
  void WaitHeld() {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return held; });
  }
  void Release() {
    std::lock_guard lock(m_lock);
    m_released = true;
    m_changed.notify_all();
  }

  std::atomic<int> reloads{0};
  bool held = false;

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_released = false;
};

// The light page as the window sees it: its mode from the store on each reload, and the live
// lighting the worker drives (no sound capture, no screen: music frames show the dark picture).
class LightStandIn : public Page, public LiveLight {
 public:
  LightStandIn(DataStore& store, HidDeviceSet& devices, const KeyboardLayout& layout)
      : m_model(store),
        m_commands(devices, store, m_model),
        m_screen(nullptr, [] {}),
        m_live(m_commands, m_model, m_keys, m_music, m_screen, {}),
        m_layout(layout) {}
  void Build(vela::MControl*) override {}
  bool OnMessage(UINT, UINT, WPARAM, LPARAM) override { return false; }
  void ApplyLanguageTexts() override {}
  void Reload() override {
    m_model.SetKeyboard(m_layout, kServedDeviceType);
    m_keys.SetKeys(m_layout.keys);
    m_commands.SetLightIndexMap(m_layout.lightIndexMap);
    m_live.SetLayout(m_layout);
    m_model.LoadCurrentMode();
  }
  bool FollowLiveLighting(bool connected) override {
    ++passes;
    return m_live.Follow(connected);
  }

  std::atomic<int> passes{0};  // the worker's idle passes

 private:
  LightModel m_model;
  LightCommands m_commands;
  KeyColourModel m_keys;
  Visualizer m_music;
  ScreenLight m_screen;
  LiveLighting m_live;
  const KeyboardLayout& m_layout;
};

class CommandHandoverTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    m_folder = ScratchFolder();
    m_path = Wide(m_folder / "Keyloft.channel");
    std::filesystem::create_directories(m_folder / "data" / "db");  // as start-up makes it
    setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_folder / "data").c_str(), 1);
    SetApplicationName(L"Keyloft");
    SetCurrentLanguage(kLanguageEnglish);
    ASSERT_TRUE(m_settings.Open());
  }
  void TearDown() override {
    if (m_page) m_page->Release();
    m_handover.reset();
    m_window.reset();
    HeadlessTest::TearDown();
  }

  // `withLight`: a light page stand-in on the lighting tab.
  void Open(int startLimitMs = CommandHandover::kStartLimitMs, bool withLight = false) {
    m_rig.keyboard.Plug(vkb::Port::Cable);
    auto page = std::make_unique<HoldingPage>();
    m_page = page.get();
    WindowEnvironment env{m_rig.config, KL_DATA_DIR_W, Wide(m_folder / "data"), m_rig.devices, m_store, m_settings,
                          m_rig.clock};
    env.sysfsRoot = Wide(m_folder / "sys");
    env.useTray = false;
    env.watchHotPlug = false;
    m_window = std::make_unique<KeyboardDlg>(std::move(env), PageSet{});
    PageSet pages{std::move(page), nullptr, nullptr, nullptr};
    if (withLight) {
      auto light = std::make_unique<LightStandIn>(m_store, m_rig.devices, m_window->Layout());
      m_light = light.get();
      pages.live = light.get();
      pages.lighting = std::move(light);
    }
    m_window->SetPages(std::move(pages));
    ASSERT_TRUE(m_window->CreateMainWindow());
    m_handover = std::make_unique<CommandHandover>(*m_window, m_rig.config, startLimitMs);
    ASSERT_TRUE(m_handover->Start(m_path));
    // The first scan done and taken in: the keyboard is connected, its pages reloaded.
    ASSERT_TRUE(RunUntil([&] { return m_page->reloads > 0 && m_window->Dispatcher().Queue().Empty(); }));
  }


  // Asks through the channel from another thread, as a second process does.
  std::future<std::optional<CommandAnswer>> Ask(std::vector<std::string> args) {
    return std::async(std::launch::async, [this, args] {
      std::string reply;
      CommandAnswer answer;
      if (platform::AskInstance(m_path, EncodeCommandRequest(args), kAnswerMs, reply) != platform::InstanceAnswer::Answered ||
          !DecodeCommandAnswer(reply, answer))
        return std::optional<CommandAnswer>();
      return std::optional<CommandAnswer>(answer);
    });
  }

  // Waits for a state the worker brings about on its own: its idle passes need nothing of the
  // window thread, whose loop would sleep on without a message.
  template <class F>
  static bool WorkerReaches(F done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  bool Queued(int task) {
    const std::vector<int> numbers = m_window->Dispatcher().Queue().Numbers();
    return std::find(numbers.begin(), numbers.end(), task) != numbers.end();
  }

  std::filesystem::path m_folder;
  std::wstring m_path;
  VirtualRig m_rig;
  DataStore m_store;
  platform::SettingsStore m_settings{L"Keyloft"};
  std::unique_ptr<KeyboardDlg> m_window;
  std::unique_ptr<CommandHandover> m_handover;
  HoldingPage* m_page = nullptr;
  LightStandIn* m_light = nullptr;
};

TEST_F(CommandHandoverTest, ACommandWaitsForThePagesTaskAndRunsOnTheWorker) {
  Open();
  const int reloads = m_page->reloads;
  m_window->QueueTask(kTaskKeyUpload, false);
  m_page->WaitHeld();
  auto asked = Ask({"--sleep-time", "3"});
  ASSERT_TRUE(RunUntil([&] { return Queued(kTaskHandedCommand); }));
  EXPECT_NE(m_rig.keyboard.State().sleepTime, 3) << "ran while the page's upload was under way";
  m_page->Release();
  ASSERT_TRUE(RunUntil([&] { return asked.wait_for(0s) == std::future_status::ready; }));
  const std::optional<CommandAnswer> answer = asked.get();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->code, kExitOk);
  EXPECT_EQ(answer->out, L"Sleep time set to 3\n");
  EXPECT_EQ(answer->err, L"");
  EXPECT_EQ(m_rig.keyboard.State().sleepTime, 3);
  std::wstring stored;
  ASSERT_TRUE(m_store.ReadSetting(L"sleeptime", stored));
  EXPECT_EQ(stored, L"3");
  EXPECT_GT(m_page->reloads, reloads) << "the pages show the store again";
}

TEST_F(CommandHandoverTest, ABusyWorkerGetsTheCommandRefusedAndItNeverRuns) {
  Open(kShortStartLimitMs);
  m_window->QueueTask(kTaskKeyUpload, false);
  m_page->WaitHeld();
  auto asked = Ask({"--sleep-time", "3"});
  ASSERT_TRUE(RunUntil([&] { return asked.wait_for(0s) == std::future_status::ready; }));
  const std::optional<CommandAnswer> answer = asked.get();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->code, kExitNoAnswer);
  EXPECT_EQ(answer->err, L"keyloft: the Keyloft window is busy with other work; the command did not run\n");
  // The handover may go first (its task is still queued): the worker then finds nothing to run.
  m_handover.reset();
  m_page->Release();
  ASSERT_TRUE(RunUntil([&] { return m_window->Dispatcher().Queue().Empty(); }));
  EXPECT_NE(m_rig.keyboard.State().sleepTime, 3) << "a refused command ran after all";
}

// A light mode set by a command drives the keys whatever tab shows, with the window never
// shown: a music mode streams live frames to the keyboard, any other mode stops them.
TEST_F(CommandHandoverTest, ALightModeSetByACommandStartsOrStopsTheLiveFramesOnAnyTab) {
  Open(CommandHandover::kStartLimitMs, true);
  struct Case {
    int tab;
    const char* mode;
    bool streams;
  };
  const Case cases[] = {
      {KeyboardDlg::kTabKeys, "Music", true},      {KeyboardDlg::kTabKeys, "Static", false},
      {KeyboardDlg::kTabLighting, "Music", true},  {KeyboardDlg::kTabMacros, "Wave", false},
      {KeyboardDlg::kTabHome, "Music", true},      {KeyboardDlg::kTabHome, "Static", false},
  };
  for (const Case& c : cases) {
    m_window->SelectTab(c.tab);
    auto asked = Ask({"--set-light", c.mode});
    ASSERT_TRUE(RunUntil([&] { return asked.wait_for(0s) == std::future_status::ready; })) << c.mode;
    const std::optional<CommandAnswer> answer = asked.get();
    ASSERT_TRUE(answer.has_value()) << c.mode;
    ASSERT_EQ(answer->code, kExitOk) << c.mode << ": " << WideToUtf8(answer->err);
    const int frames = m_rig.keyboard.State().liveFrames;
    const int passes = m_light->passes;
    if (c.streams) {
      EXPECT_TRUE(WorkerReaches([&] { return m_rig.keyboard.State().liveFrames > frames + 2; }))
          << c.mode << " on tab " << c.tab;
    } else {
      // The reload came before the answer: no pass from now on streams.
      ASSERT_TRUE(WorkerReaches([&] { return m_light->passes > passes + 2; })) << c.mode;
      EXPECT_EQ(m_rig.keyboard.State().liveFrames, frames) << c.mode << " on tab " << c.tab;
    }
  }
}

TEST_F(CommandHandoverTest, WhatIsNoKeyboardCommandIsRefused) {
  Open();
  struct Case {
    std::vector<std::string> args;
    std::wstring err;
  };
  const Case cases[] = {
      {{}, L"keyloft: not a keyboard command\n"},
      {{"--help"}, L"keyloft: not a keyboard command\n"},
      {{"--virtual-keyboard", "--screenshot", "/tmp/x.png"}, L"keyloft: not a keyboard command\n"},
      {{"--sleep-time", "9"}, L"keyloft: --sleep-time takes a number from 1 to 4\n"},
      {{"--set-light", "Wave", "--brightness"}, L"keyloft: --brightness takes a value\n"},
      {{"--import-profile", "profile.xml"}, L"keyloft: a file name must be absolute\n"},
      {{"--export-profile", "Profile 1", "../profile.xml"}, L"keyloft: a file name must be absolute\n"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> reply = m_handover->OnRequest(EncodeCommandRequest(c.args));
    CommandAnswer answer;
    ASSERT_TRUE(reply && DecodeCommandAnswer(*reply, answer)) << testing::PrintToString(c.args);
    EXPECT_EQ(answer.code, kExitUsage) << testing::PrintToString(c.args);
    EXPECT_EQ(answer.err, c.err) << testing::PrintToString(c.args);
  }
  EXPECT_FALSE(m_handover->OnRequest("--list").has_value()) << "not a request at all: no answer";
  EXPECT_FALSE(Queued(kTaskHandedCommand));
}

}  // namespace
}  // namespace kl::test
