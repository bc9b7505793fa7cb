/*
 * Drives a real SettingsPage, wired to a test host, a simulated keyboard rig, a light model and
 * recording reloads, by sending it the same click notifications its controls would send. Each test
 * then checks what reached the keyboard's firmware state, the data store, the platform settings
 * and autostart entry, and the host's queues of questions and tasks. Work that the page hands off
 * as numbered tasks is run on purpose with RunTask, and messages the page posts to the window run
 * only when PumpMessages is called. That lets the tests check state before and after each step.
 * The keyboard and the store both start from defaults in SetUp.
 */
#include "app/pages/settings/SettingsPage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/device/StatusCommands.h"
#include "app/lighting/LightCommands.h"
#include "app/lighting/LightModel.h"

#include "platform/Autostart.h"
#include "platform/Settings.h"
#include "tests/app/lighting/RecordingReloads.h"
#include "tests/app/pages/keys/PageTestSupport.h"
#include "velaui/controls/CCheckButton.h"
#include "velaui/controls/MComboBox.h"
#include "velaui/controls/MText.h"
#include "velaui/controls/UpgradeButton.h"
#include "velaui/core/Notify.h"

namespace kl {
namespace {

using test::QueuedTask;
using test::Question;

class SettingsPageTest : public test::PageTest {
 protected:
  // The order matters: the base fixture makes the host, the rig and the store, and the page can
  // only be built once the store has its settings rows.
  void SetUp() override {
    PageTest::SetUp();
    // Gives the light model the host's key layout for the TR640 test device type before the page
    // or the light commands use it.
    lightModel.SetKeyboard(host.layout, test::kDeviceTypeTR640);
    // The keys page gives a new store its settings rows before this page reads them.
    ASSERT_TRUE(host.store.InsertDefaultSettings());
    page.Build(layout);
    // Points the host window at this page, so the window side of the test host can reach it.
    host.window.page = &page;
    // Drains whatever Build posted, so each test starts with empty queues and a settled page.
    m_ws.PumpMessages();
  }
  void TearDown() override {
    // The language test switches the current language to Chinese, so it is set back here to keep
    // the next test's texts in English.
    SetCurrentLanguage(kLanguageEnglish);
    PageTest::TearDown();
  }
  template <class T>
  T* Control(UINT id) {
    // Yields null when the id is unknown or the control is not of type T, which is why Choose
    // asserts on the result.
    return dynamic_cast<T*>(layout->GetControl(id));
  }
  // Chooses the row of a combo box as the drop-down does: the box changes, then tells the window.
  void Choose(UINT id, int row) {
    auto* box = Control<vela::MComboBox>(id);
    ASSERT_NE(box, nullptr);
    box->SetCurSel(row);
    page.OnMessage(id, vela::NotifyClick, static_cast<WPARAM>(row), 0);
  }
  void Press(UINT id) { page.OnMessage(id, vela::NotifyClick, 0, 0); }

  // Counts calls to the reset callback handed to the page, which stands in for handing over to the
  // keys page.
  int resets = 0;
  // Members are built in declaration order, so the light model exists before the light commands
  // that take it, and the page comes last because it takes both the light commands and the
  // reloads.
  LightModel lightModel{host.store};
  LightCommands lightCommands{rig.devices, host.store, lightModel};
  test::RecordingReloads reloads{rig.keyboard};
  SettingsPage page{host, [this] { ++resets; }, lightCommands, reloads};
};

// Each row of a box stores and sends one more than its index: sleep row 2 gives 3, row 3 gives 4,
// and response row 1 gives 2.
TEST_F(SettingsPageTest, KeyboardOptionsGoToTheKeyboardAndTheStore) {
  struct Case {
    UINT box;
    int row;
    const wchar_t* setting;
    int expected;
  };
  for (const Case& c : {Case{SettingsPage::kSleepBox, 2, L"sleeptime", 3}, Case{SettingsPage::kSleepBox, 3, L"sleeptime", 4},
                        Case{SettingsPage::kResponseBox, 1, L"key_responsetime", 2}}) {
    Choose(c.box, c.row);
    const vkb::FirmwareState state = rig.keyboard.State();
    EXPECT_EQ(c.box == SettingsPage::kSleepBox ? state.sleepTime : state.keyResponseTime, c.expected) << c.row;
    EXPECT_EQ(Setting(c.setting), std::to_wstring(c.expected));
  }
  // A keyboard option is written at once, so nothing is left in the task queue.
  EXPECT_TRUE(host.tasks.empty());
}

// The write and its one retry both fail: the keyboard has not taken the report.
TEST_F(SettingsPageTest, OptionTheKeyboardRefusesIsNeitherStoredNorShown) {
  struct Case {
    UINT box;
    int row;
    const wchar_t* setting;
    int caption;
  };
  for (const Case& c : {Case{SettingsPage::kSleepBox, 2, L"sleeptime", 178}, Case{SettingsPage::kResponseBox, 1, L"key_responsetime", 183}}) {
    // Two faults cover the first write and its retry. With only one, the retry would succeed and
    // nothing would be refused.
    rig.keyboard.InjectFault(vkb::Port::Cable, vkb::Fault::FailWrite);
    rig.keyboard.InjectFault(vkb::Port::Cable, vkb::Fault::FailWrite);
    Choose(c.box, c.row);
    const vkb::FirmwareState state = rig.keyboard.State();
    // -1 is the simulated keyboard's value for an option it never received.
    EXPECT_EQ(c.box == SettingsPage::kSleepBox ? state.sleepTime : state.keyResponseTime, -1) << c.setting;
    // The store keeps its default of 1, and the box goes back to the item whose data is 1, so the
    // screen never shows a choice the keyboard lacks.
    EXPECT_EQ(Setting(c.setting), L"1") << c.setting;
    EXPECT_EQ(Control<vela::MComboBox>(c.box)->GetCurData(), 1) << c.setting;
    EXPECT_EQ(TakeQuestions(), (std::vector<Question>{{1530, c.caption}})) << c.setting;
  }
  // The keyboard takes the next choice, without a message.
  Choose(SettingsPage::kSleepBox, 1);
  // Sleep row 1 maps to 2. The faults were used up in the loop, so this write goes through on the
  // first try.
  EXPECT_EQ(rig.keyboard.State().sleepTime, 2);
  EXPECT_EQ(Setting(L"sleeptime"), L"2");
  EXPECT_TRUE(TakeQuestions().empty());
}

// A keyboard plugged in again gets the stored options when the pages are brought in line with
// it (task 5: the window's Reload, then the worker's part).
TEST_F(SettingsPageTest, StoredOptionsReachTheKeyboardAfterAReplug) {
  // Rows 3 and 2 store 4 and 3, the values the keyboard must hold again after task 5 runs.
  Choose(SettingsPage::kSleepBox, 3);
  Choose(SettingsPage::kResponseBox, 2);
  rig.keyboard.Unplug(vkb::Port::Cable);
  rig.keyboard.Plug(vkb::Port::Cable);
  rig.devices.OpenAll();
  rig.devices.SelectDeviceType(test::kDeviceTypeTR640);
  // Meanwhile another computer gave the keyboard other options.
  ASSERT_TRUE(SetSleepTime(rig.devices, 1));
  ASSERT_TRUE(SetKeyResponseTime(rig.devices, 1));
  // Reload alone only refreshes the page, and the options reach the keyboard when task 5 runs.
  page.Reload();
  EXPECT_TRUE(page.RunTask(5));
  EXPECT_EQ(rig.keyboard.State().sleepTime, 4);
  EXPECT_EQ(rig.keyboard.State().keyResponseTime, 3);
  // Task 5 runs to the end here and queues no further work.
  EXPECT_TRUE(TakeTasks().empty());
}

// A model without an adjustable sleep time neither shows the option nor gets it sent.
TEST_F(SettingsPageTest, SleepTimeIsHiddenAndNotSentWhereTheModelHasNone) {
  host.store.WriteSetting(L"sleeptime", L"3");
  host.store.WriteSetting(L"key_responsetime", L"2");
  // Unsupported goes first so that -1 for the sleep time proves nothing was sent. Had the
  // supported pass run first, the 3 it sent would stay on the keyboard.
  for (bool supported : {false, true}) {
    host.layout.sleepTimeSupported = supported;
    page.Reload();
    EXPECT_EQ(Control<vela::MText>(SettingsPage::kSleepLabel)->IsVisible(), supported);
    EXPECT_EQ(Control<vela::MComboBox>(SettingsPage::kSleepBox)->IsVisible(), supported);
    EXPECT_TRUE(Control<vela::MComboBox>(SettingsPage::kResponseBox)->IsVisible());
    page.RunTask(5);
    // The stored 3 goes out only when the model has an adjustable sleep time, while the response
    // time of 2 goes out in both passes.
    EXPECT_EQ(rig.keyboard.State().sleepTime, supported ? 3 : -1);
    EXPECT_EQ(rig.keyboard.State().keyResponseTime, 2);
  }
}

TEST_F(SettingsPageTest, StoredOptionsAreShownAfterReloadAndOutOfRangeValuesAreIgnored) {
  host.store.WriteSetting(L"sleeptime", L"4");
  // 9 is outside the response box's items, so the box keeps showing data 1 instead of a value it
  // cannot list.
  host.store.WriteSetting(L"key_responsetime", L"9");
  page.Reload();
  EXPECT_EQ(Control<vela::MComboBox>(SettingsPage::kSleepBox)->GetCurData(), 4);
  EXPECT_EQ(Control<vela::MComboBox>(SettingsPage::kResponseBox)->GetCurData(), 1);
}

TEST_F(SettingsPageTest, StartAtLoginFollowsTheCheckBox) {
  auto* box = Control<vela::CCheckButton>(SettingsPage::kAutostartBox);
  ASSERT_EQ(box->GetCheck(), 0);
  // The entry is a desktop file under the fixture's config folder, so the test never touches the
  // real user's autostart folder.
  const std::filesystem::path entry = WideToUtf8(platform::AutostartEntryPath(L"Keyloft"));
  ASSERT_EQ(entry, m_folder / "config" / "autostart" / "Keyloft.desktop");
  // The check state is set first, as a real click would do, because the page reads the box's state
  // when it handles the click.
  box->SetCheck(1);
  Press(SettingsPage::kAutostartBox);
  EXPECT_TRUE(std::filesystem::exists(entry));
  EXPECT_TRUE(platform::IsAutostartEnabled(L"Keyloft"));
  box->SetCheck(0);
  Press(SettingsPage::kAutostartBox);
  EXPECT_FALSE(platform::IsAutostartEnabled(L"Keyloft"));
  // Unchecking removes the entry, and the box stays unchecked because the page does not change it
  // back.
  EXPECT_EQ(box->GetCheck(), 0);
}

TEST_F(SettingsPageTest, LanguageChoiceIsStoredAndRetextsThePage) {
  Choose(SettingsPage::kLanguageBox, 0);  // Chinese
  EXPECT_EQ(CurrentLanguage(), kLanguageChinese);
  platform::SettingsStore settings(L"Keyloft");
  ASSERT_TRUE(settings.Open());
  // The choice is stored as the LCID value in the platform settings, apart from the data store.
  EXPECT_EQ(settings.Get(L"LCID").value_or(L""), L"2052");
  page.ApplyLanguageTexts();  // what the window does on the message the page posted
  EXPECT_EQ(Control<vela::MText>(SettingsPage::kSleepLabel)->GetTitle(), L"休眠时间");
  EXPECT_EQ(Control<vela::MComboBox>(SettingsPage::kSleepBox)->GetTitle(), GetText(kTextSection, 179));
}

TEST_F(SettingsPageTest, OnlyAYesStartsTheFactoryRestore) {
  ProfileRecord profile;
  profile.name = L"Mine";
  ASSERT_GT(host.store.AddProfile(profile), 0);
  // Both a no answer (2) and a closed dialog (-1) count as a refusal: the question is asked, but
  // no task is queued.
  for (int refusal : {2, -1}) {
    host.answer = refusal;
    Press(SettingsPage::kFactoryButton);
    EXPECT_EQ(TakeQuestions(), (std::vector<Question>{{167, 168}}));
    EXPECT_TRUE(TakeTasks().empty()) << refusal;
  }
  std::vector<ProfileRecord> profiles;
  EXPECT_EQ(host.store.ListProfiles(profiles), 1);

  // The sleep option is moved away from its default, so that showing data 1 after the restore
  // proves the page reread the fresh store.
  Choose(SettingsPage::kSleepBox, 2);
  host.answer = 1;
  Press(SettingsPage::kFactoryButton);
  // The restore is queued as task 12 and does not run right away.
  EXPECT_EQ(TakeTasks(), (std::vector<QueuedTask>{{12, true}}));
  EXPECT_EQ(TakeQuestions(), (std::vector<Question>{{167, 168}}));
  EXPECT_EQ(host.store.ListProfiles(profiles), 1) << "the store changed before the keyboard took the reset";

  // The keyboard resets first; only then the store and the settings start afresh (on the
  // window thread), and the pages show the fresh store.
  EXPECT_TRUE(page.RunTask(12));
  EXPECT_EQ(rig.keyboard.State().factoryResets, 1);
  // The worker part only resets the keyboard. The store is rebuilt by a message to the window
  // thread, so the profile stays until messages are pumped.
  EXPECT_EQ(host.store.ListProfiles(profiles), 1) << "the window thread has not run yet";
  m_ws.PumpMessages();
  EXPECT_TRUE(host.store.IsOpen());
  EXPECT_EQ(host.store.ListProfiles(profiles), 0);
  EXPECT_EQ(Control<vela::MComboBox>(SettingsPage::kSleepBox)->GetCurData(), 1);
  platform::SettingsStore settings(L"Keyloft");
  ASSERT_TRUE(settings.Open());
  EXPECT_EQ(settings.Get(L"exit_mode").value_or(L""), L"0");
  // After the restore, the macro, profile and light pages are each reloaded once, in this order.
  EXPECT_EQ(reloads.events, (std::vector<std::string>{"macros1", "profile1", "light1"}));
  EXPECT_TRUE(TakeQuestions().empty()) << "a restore that worked tells nothing";
  // Task 6 fails and sends no second reset to the keyboard.
  EXPECT_FALSE(page.RunTask(6));
  EXPECT_EQ(rig.keyboard.State().factoryResets, 1);
}

// The keyboard unplugged between the question and the task: the store keeps every row and the
// settings stay, and the user is told that nothing was restored.
TEST_F(SettingsPageTest, FactoryRestoreWithoutTheKeyboardChangesNothingAndSaysSo) {
  ProfileRecord profile;
  profile.name = L"Mine";
  ASSERT_GT(host.store.AddProfile(profile), 0);
  Choose(SettingsPage::kSleepBox, 2);
  // The box's data and the stored text are saved here, so they can be compared with what is left
  // after the failed restore.
  const long sleep = Control<vela::MComboBox>(SettingsPage::kSleepBox)->GetCurData();
  const std::wstring storedSleep = Setting(L"sleeptime");
  std::vector<ProfileRecord> before;
  ASSERT_EQ(host.store.ListProfiles(before), 1);

  host.answer = 1;
  Press(SettingsPage::kFactoryButton);
  EXPECT_EQ(TakeTasks(), (std::vector<QueuedTask>{{12, true}}));
  EXPECT_EQ(TakeQuestions(), (std::vector<Question>{{167, 168}}));
  // Unplugging after the question but before task 12 runs makes the keyboard reset fail.
  rig.keyboard.Unplug(vkb::Port::Cable);
  EXPECT_TRUE(page.RunTask(12));
  m_ws.PumpMessages();

  // A failed restore asks again with a different message id but the same caption as the
  // confirmation.
  EXPECT_EQ(TakeQuestions(), (std::vector<Question>{{1520, 168}}));
  std::vector<ProfileRecord> after;
  ASSERT_EQ(host.store.ListProfiles(after), 1);
  EXPECT_EQ(after[0].name, L"Mine");
  EXPECT_EQ(Control<vela::MComboBox>(SettingsPage::kSleepBox)->GetCurData(), sleep);
  EXPECT_EQ(Setting(L"sleeptime"), storedSleep);
  EXPECT_TRUE(reloads.events.empty());
  EXPECT_EQ(rig.keyboard.State().factoryResets, 0);
}

TEST_F(SettingsPageTest, UpdateButtons) {
  // Software: without a mark a notice, with one the download task.
  Press(SettingsPage::kSoftwareButton);
  // With no update mark the button only shows a notice and queues nothing.
  EXPECT_EQ(TakeQuestions(), (std::vector<Question>{{175, 156}}));
  EXPECT_TRUE(TakeTasks().empty());
  page.MarkSoftwareUpdate();
  // Marking the update changes the button's status to 1, which makes the next press queue task 17
  // without asking.
  EXPECT_EQ(Control<vela::UpgradeButton>(SettingsPage::kSoftwareButton)->GetUpgradeStatus(), 1);
  Press(SettingsPage::kSoftwareButton);
  EXPECT_TRUE(TakeQuestions().empty());
  EXPECT_EQ(TakeTasks(), (std::vector<QueuedTask>{{17, false}}));

  // Firmware: always a question; only a yes queues the update.
  struct Case {
    bool marked;
    int answer;
    int question;
    bool queued;
  };
  // Each case is marked, answer, expected question id, queued. Only answer 1 queues task 18, and a
  // marked update asks with 176 instead of 177.
  for (const Case& c : {Case{false, 1, 177, true}, Case{false, 2, 177, false}, Case{false, -1, 177, false}, Case{true, 1, 176, true}}) {
    if (c.marked) page.MarkFirmwareUpdate();
    host.answer = c.answer;
    Press(SettingsPage::kFirmwareButton);
    EXPECT_EQ(TakeQuestions(), (std::vector<Question>{{c.question, 157}}));
    EXPECT_EQ(TakeTasks(), (c.queued ? std::vector<QueuedTask>{{18, false}} : std::vector<QueuedTask>{})) << c.answer;
  }
}

TEST_F(SettingsPageTest, ResetKeysButtonHandsOverToTheKeysPage) {
  // The page does not reset keys itself. It only calls the callback it was given, so the count
  // goes up by exactly one.
  Press(SettingsPage::kResetKeysButton);
  EXPECT_EQ(resets, 1);
}

}  // namespace
}  // namespace kl
