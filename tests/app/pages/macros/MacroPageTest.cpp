// The macro page driven through its controls: macros made, copied, renamed and deleted (rows
// in the store, task 7 and the keys it resets at the keyboard), events edited and saved,
// recording through a fake capture (auto-repeat, delays, the limit, a keyboard held by another
// program), play settings, files in and out, and the page's texts in both languages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "app/LanguageTexts.h"
#include "app/keys/KeyCatalog.h"
#include "app/macros/MacroFile.h"
#include "tests/app/pages/macros/MacroPageFixture.h"
#include "velaui/controls/DListBox.h"
#include "velaui/controls/MComboBox.h"
#include "velaui/controls/MEdit.h"
#include "velaui/core/MRender.h"
#include "velaui/core/Notify.h"
#include "velaui/keyboard/CRecordList.h"

namespace kl::test {
namespace {

using platform::CapturedKeyEvent;
using platform::KeyCaptureStart;
using vela::NotifyClick;
using vela::NotifyEditEnd;

constexpr int kVkH = 'H';
constexpr int kVkI = 'I';
constexpr uint8_t kUsageH = 0x0B;
constexpr uint8_t kUsageI = 0x0C;
constexpr int kKeyA = 0x04;

std::vector<std::wstring> ListTexts(vela::DListBox* list) {
  std::vector<std::wstring> texts;
  for (int i = 0; i < list->GetItemCount(); ++i) texts.push_back(list->GetItemText(i));
  return texts;
}

TEST_F(MacroPageTest, NewCopyPasteAndRenameKeepTheListAndStoreInStep) {
  auto* list = Get<vela::DListBox>(kMacroList);
  ASSERT_NE(list, nullptr);
  Click(kMacroNew);
  Click(kMacroNew);
  EXPECT_EQ(ListTexts(list), (std::vector<std::wstring>{L"Macro 1", L"Macro 2"}));
  EXPECT_EQ(list->GetCurSel(), 1) << "a new macro is selected";
  const int second = page->SelectedMacro();

  // Copy remembers the macro; the menu's paste copies it again, events and all.
  rig.store.ReplaceMacroSteps(second, {{0, second, kMacroEventDown, 0, kVkH, 40, L"H"},
                                       {0, second, kMacroEventUp, 1, kVkH, 0, L"H"}});
  page->OnMessage(kMacroList, vela::NotifyPress, 1, 0);
  Click(kMacroCopy);
  Menu(kMenuPaste);
  EXPECT_EQ(ListTexts(list), (std::vector<std::wstring>{L"Macro 1", L"Macro 2", L"Macro 2 - 1", L"Macro 2 - 2"}));
  std::vector<MacroRecord> macros;
  ASSERT_EQ(rig.store.ListMacros(macros), 4);
  for (int i = 2; i < 4; ++i) {
    const auto events = Stored(macros[i].macroId);
    ASSERT_EQ(events.size(), 2u) << i;
    EXPECT_EQ(events[0].delayTime, 40);
    EXPECT_EQ(events[1].type, kMacroEventUp);
  }

  // In-place rename: refused names come back from the store with the reason.
  struct Case {
    const wchar_t* typed;
    int message;  // 0: accepted
    const wchar_t* shown;
  };
  const Case cases[] = {
      {L"", 330, L"Macro 2"},
      {L"my shit macro", 621, L"Macro 2"},
      {L"Typing", 0, L"Typing"},
  };
  for (const Case& c : cases) {
    host.messages.clear();
    list->ModifyItemString(1, c.typed);
    page->OnMessage(kMacroList, NotifyEditEnd, 0, 1);
    EXPECT_EQ(host.messages, c.message ? std::vector<int>{c.message} : std::vector<int>{}) << c.shown;
    EXPECT_EQ(list->GetItemText(1), c.shown);
    MacroRecord stored;
    ASSERT_TRUE(rig.store.ReadMacro(second, stored));
    EXPECT_EQ(stored.name, c.shown);
  }
}

// The menu opens where the list was right-clicked and its items reach the page: the second
// item (copy) of a selected macro's menu copies it.
TEST_F(MacroPageTest, TheListMenuOpensAtTheCursorAndRunsItsCommands) {
  Click(kMacroNew);
  auto* list = Get<vela::DListBox>(kMacroList);
  const CRect r = list->GetRect();
  const CPoint row{r.left + 60, r.top + 16};
  m_ws.MouseMove(row);
  m_ws.MouseButton(WM_RBUTTONDOWN, row, true);
  m_ws.MouseButton(WM_RBUTTONDOWN, row, false);
  m_ws.PumpMessages();
  constexpr int kItemHeight = 35;
  constexpr int kTopSpacing = 6;
  const CPoint copyItem{row.x + 30, row.y + kTopSpacing + kItemHeight + kItemHeight / 2};
  m_ws.AdvanceTime(1000);
  m_ws.MouseMove(copyItem);
  m_ws.Click(copyItem);
  m_ws.PumpMessages();
  EXPECT_EQ(ListTexts(list), (std::vector<std::wstring>{L"Macro 1", L"Macro 1 - 1"}));
}

// Task 7 resets the keys of the profile the key page showed when the macro was deleted; the
// worker reads nothing that the window thread changes meanwhile (here the page shows another
// profile before the worker runs, and is set again while it runs).
TEST_F(MacroPageTest, Task7ResetsTheKeysOfTheProfileShownWhenTheMacroWasDeleted) {
  auto* list = Get<vela::DListBox>(kMacroList);
  const int macro = rig.AddMacro(2, 1);
  page->Reload();
  ASSERT_EQ(list->GetItemCount(), 1);
  rig.Assign(0, kKeyA, kAssignMacro, macro);
  ASSERT_TRUE(uploader.UploadKeyAssignments(UploadTarget{kDevice300, rig.profile, 0}));
  ASSERT_EQ(keyboard.State().keyBlocks.count({0, kKeyA}), 1u);
  Click(kMacroDelete);
  ASSERT_EQ(host.tasks, (std::vector<std::pair<int, bool>>{{7, true}}));

  rig.profile = rig.otherProfile;
  std::thread worker([&] { EXPECT_TRUE(page->RunTask(7)); });
  rig.profile = rig.otherProfile;
  worker.join();
  EXPECT_EQ(keyboard.State().keyBlocks.count({0, kKeyA}), 0u) << "the keyboard no longer plays the macro";
}

TEST_F(MacroPageTest, DeletingABoundMacroResetsItsKeyThroughTask7) {
  auto* list = Get<vela::DListBox>(kMacroList);
  const int first = rig.AddMacro(2, 1);
  const int macro = rig.AddMacro(4, 1);
  page->Reload();
  ASSERT_EQ(list->GetItemCount(), 2);
  list->SetCurSel(1);
  page->OnMessage(kMacroList, vela::NotifyPress, 1, 0);
  rig.Assign(0, kKeyA, kAssignMacro, macro);
  ASSERT_TRUE(uploader.UploadKeyAssignments(UploadTarget{kDevice300, rig.profile, 0}));
  ASSERT_EQ(keyboard.State().keyBlocks.count({0, kKeyA}), 1u);

  // The previous macro is selected and shown, so saving keeps its events.
  Click(kMacroDelete);
  EXPECT_EQ(list->GetItemCount(), 1);
  EXPECT_EQ(page->SelectedMacro(), first);
  EXPECT_EQ(Get<vela::CRecordList>(kEventList)->GetItemCount(), 2);
  Click(kEventsSave);
  EXPECT_EQ(Stored(first).size(), 2u);
  EXPECT_EQ(host.tasks, (std::vector<std::pair<int, bool>>{{7, true}}));
  MacroRecord gone;
  EXPECT_FALSE(rig.store.ReadMacro(macro, gone));
  EXPECT_TRUE(Stored(macro).empty());
  KeyAssignmentRecord binding;
  EXPECT_FALSE(rig.store.ReadKeyAssignment(rig.profile, 0, kKeyA, binding));

  EXPECT_TRUE(page->RunTask(7));
  EXPECT_EQ(keyboard.State().keyBlocks.count({0, kKeyA}), 0u) << "the keyboard no longer plays the macro";
  EXPECT_FALSE(page->RunTask(6)) << "not the page's task";

  // Deleting the first macro leaves no selection and an empty event list.
  Click(kMacroDelete);
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_EQ(Get<vela::CRecordList>(kEventList)->GetItemCount(), 0);
  // Nothing selected: the actions that need a macro do nothing.
  Click(kMacroDelete);
  Click(kMacroCopy);
  Click(kRecordStart);
  EXPECT_FALSE(page->IsRecording());
  EXPECT_EQ(host.tasks.size(), 2u);
  EXPECT_EQ(list->GetItemCount(), 0);
}

// Deleting asks first, naming the profiles whose keys play the macro; "No" changes nothing.
TEST_F(MacroPageTest, DeletingAsksAndNamesTheProfilesWhoseKeysPlayTheMacro) {
  auto* list = Get<vela::DListBox>(kMacroList);
  const int first = rig.AddMacro(2, 1);
  const int second = rig.AddMacro(2, 1);
  rig.Assign(0, kKeyA, kAssignMacro, second);
  rig.Assign(1, kKeyA, kAssignMacro, second);  // a second key of the same profile names it once
  rig.Assign(0, kKeyA, kAssignMacro, second, rig.otherProfile);
  rig.Assign(0, kKeyA + 1, kAssignMacro, first, rig.otherProfile);
  page->Reload();
  const std::wstring askSecond =
      L"Delete the macro \"M2\"?\nKeys of these profiles play it and will no longer do so: P1, P2";
  const std::wstring askFirst =
      L"Delete the macro \"M1\"?\nKeys of these profiles play it and will no longer do so: P2";
  struct Case {
    int row, macro, answer;
    std::wstring asked;
    bool deleted;
  };
  const Case cases[] = {
      {1, second, 2, askSecond, false},
      {1, second, 1, askSecond, true},
      {0, first, 2, askFirst, false},
      {0, first, 1, askFirst, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    host.texts.clear();
    host.answer = c.answer;
    const int rows = list->GetItemCount();
    list->SetCurSel(c.row);
    page->OnMessage(kMacroList, vela::NotifyPress, c.row, 0);
    Click(kMacroDelete);
    EXPECT_EQ(host.texts, std::vector<std::wstring>{c.asked});
    MacroRecord stored;
    EXPECT_EQ(rig.store.ReadMacro(c.macro, stored), !c.deleted);
    std::vector<KeyAssignmentRecord> bindings;
    rig.store.ListMacroAssignments(c.macro, bindings);
    EXPECT_EQ(bindings.empty(), c.deleted);
    EXPECT_EQ(list->GetItemCount(), c.deleted ? rows - 1 : rows);
    EXPECT_EQ(host.tasks.size(), c.deleted ? 1u : 0u) << "task 7 only for a deleted macro";
    host.tasks.clear();
  }

  // A macro no key plays is asked about by name alone.
  Click(kMacroNew);
  host.texts.clear();
  Click(kMacroDelete);
  EXPECT_EQ(host.texts, std::vector<std::wstring>{L"Delete the macro \"Macro 1\"?"});
  EXPECT_EQ(list->GetItemCount(), 0);
}

TEST_F(MacroPageTest, RecordingFiltersRepeatsMeasuresDelaysAndReachesTheKeyboard) {
  Click(kMacroNew);
  const int macro = page->SelectedMacro();
  Click(kRecordStart);
  ASSERT_TRUE(page->IsRecording());
  ASSERT_TRUE(capture->callback);
  EXPECT_FALSE(Get<vela::MControl>(kRecordStart)->IsVisible());
  EXPECT_TRUE(Get<vela::MControl>(kRecordStop)->IsVisible());
  EXPECT_FALSE(Get<vela::MControl>(kMacroList)->IsEnabled());
  EXPECT_FALSE(tabs->IsEnabled()) << "the pages cannot be switched while recording";

  const CapturedKeyEvent typed[] = {
      {kVkH, 0x23, false, false, 1000}, {kVkH, 0x23, false, false, 1030},  // auto-repeat
      {kVkH, 0x23, false, true, 1100},  {kVkI, 0x17, false, false, 1300},
      {kVkI, 0x17, false, true, 1350},
  };
  for (const CapturedKeyEvent& e : typed) capture->callback(e);
  m_ws.PumpMessages();
  EXPECT_EQ(Get<vela::CRecordList>(kEventList)->GetItemCount(), 4);
  Click(kRecordStop);
  EXPECT_FALSE(page->IsRecording());
  EXPECT_EQ(capture->stops, 1);
  EXPECT_TRUE(tabs->IsEnabled());
  EXPECT_TRUE(Get<vela::MControl>(kMacroList)->IsEnabled());

  struct Row {
    int type, value, delay;
    const wchar_t* name;
  };
  const Row expected[] = {{2, kVkH, 100, L"H"}, {3, kVkH, 200, L"H"}, {2, kVkI, 50, L"I"}, {3, kVkI, 0, L"I"}};
  const auto events = Stored(macro);
  ASSERT_EQ(events.size(), std::size(expected));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].type, expected[i].type) << i;
    EXPECT_EQ(events[i].value, expected[i].value) << i;
    EXPECT_EQ(events[i].delayTime, expected[i].delay) << i;
    EXPECT_EQ(events[i].desc, expected[i].name) << i;
    EXPECT_EQ(events[i].recordIndex, static_cast<int>(i));
  }

  // Bound to A and uploaded: the keyboard's block holds the events with their delay bytes.
  rig.Assign(0, kKeyA, kAssignMacro, macro);
  ASSERT_TRUE(uploader.UploadKeyAssignments(UploadTarget{kDevice300, rig.profile, 0}));
  const auto blocks = keyboard.State().keyBlocks;
  ASSERT_EQ(blocks.count({0, kKeyA}), 1u);
  const auto& block = blocks.at({0, kKeyA});
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 2, block.begin() + 12),
            (std::vector<uint8_t>{1, 4, kUsageH, 0x0A, kUsageH, 0x94, kUsageI, 0x05, kUsageI, 0x81}));
}

// Whatever ends a recording, the events go into the macro it started on: a reload (a plug, a
// link change, a handed-over command) selects the first macro, and the page or the window may go
// while the keyboard is held. Each end gives the keyboard back and the tab strip, and keys the
// capture posted before it ended reach no macro.
TEST_F(MacroPageTest, EveryEndOfARecordingSavesIntoItsOwnMacroAndFreesTheKeyboard) {
  const int first = rig.AddMacro(2, 1);
  const int second = rig.AddMacro(2, 1);
  struct Case {
    const char* end;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"reload", [&] { page->Reload(); }},
      {"page hidden", [&] { page->Hidden(); }},
      {"window hidden", [&] { page->WindowHidden(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    page->Reload();
    const auto firstBefore = Stored(first);
    const size_t secondBefore = Stored(second).size();
    auto* list = Get<vela::DListBox>(kMacroList);
    list->SetCurSel(1);
    page->OnMessage(kMacroList, vela::NotifyPress, 1, 0);
    const int stopsBefore = capture->stops;
    Click(kRecordStart);
    ASSERT_TRUE(page->IsRecording());
    const platform::KeyCapture::Callback deliver = capture->callback;
    deliver({kVkH, 0x23, false, false, 1000});
    deliver({kVkH, 0x23, false, true, 1100});
    deliver({kVkI, 0x17, false, false, 1200});  // still held when the recording ends
    m_ws.PumpMessages();

    c.act();
    deliver({kVkI, 0x17, false, true, 1300});  // already on its way when the capture stopped
    m_ws.PumpMessages();
    Click(kRecordStop);  // what the user does next finds nothing left to stop
    EXPECT_FALSE(page->IsRecording());
    EXPECT_EQ(capture->stops, stopsBefore + 1) << "the keyboard was not given back";
    EXPECT_TRUE(tabs->IsEnabled()) << "the tab strip stayed disabled";
    EXPECT_TRUE(list->IsEnabled());
    EXPECT_TRUE(Get<vela::MControl>(kRecordStart)->IsVisible());
    EXPECT_FALSE(Get<vela::MControl>(kRecordStop)->IsVisible());

    const auto firstAfter = Stored(first);
    ASSERT_EQ(firstAfter.size(), firstBefore.size()) << "the recording went into another macro";
    for (size_t i = 0; i < firstAfter.size(); ++i) EXPECT_EQ(firstAfter[i].value, firstBefore[i].value) << i;
    const auto recorded = Stored(second);
    ASSERT_EQ(recorded.size(), secondBefore + 4) << "H pressed and released, I pressed and closed";
    EXPECT_EQ(recorded[secondBefore].value, kVkH);
    EXPECT_EQ(recorded[secondBefore + 2].value, kVkI);
    EXPECT_EQ(recorded.back().type, kMacroEventUp);
    EXPECT_EQ(recorded.back().value, kVkI);
  }
}

TEST_F(MacroPageTest, AKeyboardHeldElsewhereKeepsRecordingOffAndSaysWhy) {
  Click(kMacroNew);
  const int macro = page->SelectedMacro();
  const std::pair<KeyCaptureStart, int> cases[] = {{KeyCaptureStart::KeyboardHeld, 7301},
                                                    {KeyCaptureStart::NoDisplay, 7302}};
  for (const auto& [answer, message] : cases) {
    host.messages.clear();
    capture->answer = answer;
    Click(kRecordStart);
    EXPECT_FALSE(page->IsRecording());
    EXPECT_EQ(host.messages, std::vector<int>{message});
    EXPECT_TRUE(Get<vela::MControl>(kRecordStart)->IsVisible());
    EXPECT_FALSE(Get<vela::MControl>(kRecordStop)->IsVisible());
    EXPECT_TRUE(tabs->IsEnabled());
    EXPECT_FALSE(GetText(kTextSection, message).empty());
  }
  EXPECT_TRUE(Stored(macro).empty());
  // Free again: recording starts.
  capture->answer = KeyCaptureStart::Started;
  Click(kRecordStart);
  EXPECT_TRUE(page->IsRecording());
}

TEST_F(MacroPageTest, RecordingStopsAtTheLimitAndAFullMacroDoesNotStart) {
  const int macro = rig.AddMacro(56, 1);  // the 300 series holds 60 events
  page->Reload();
  Click(kRecordStart);
  ASSERT_TRUE(page->IsRecording());
  int64_t t = 0;
  for (int vk : {kVkH, kVkI, int{'J'}}) {
    capture->callback({static_cast<UINT>(vk), 0, false, false, t += 10});
    capture->callback({static_cast<UINT>(vk), 0, false, true, t += 10});
  }
  m_ws.PumpMessages();
  EXPECT_FALSE(page->IsRecording());
  EXPECT_EQ(host.messages, std::vector<int>{369});
  EXPECT_EQ(Stored(macro).size(), 60u);
  EXPECT_EQ(Stored(macro).back().type, kMacroEventUp);

  host.messages.clear();
  Click(kRecordStart);
  EXPECT_FALSE(page->IsRecording());
  EXPECT_EQ(host.messages, std::vector<int>{369});

  // The event editor cannot go past the limit either.
  host.messages.clear();
  page->OnMessage(kEventKeyField, vela::NotifyKeyDown, 'Q', 0);
  EXPECT_EQ(Get<vela::MEdit>(kEventKeyField)->GetEditText(), L"Q");
  Click(kEventInsert);
  EXPECT_EQ(host.messages, std::vector<int>{369});
  EXPECT_EQ(Stored(macro).size(), 60u);
}

TEST_F(MacroPageTest, PlaySettingsAreClampedAndStored) {
  Click(kMacroNew);
  const int macro = page->SelectedMacro();
  auto* count = Get<vela::MEdit>(kPlayCount);
  auto* fixed = Get<vela::MEdit>(kFixedDelayField);
  EXPECT_FALSE(fixed->IsEnabled());
  struct Case {
    const wchar_t* typed;
    int stored;
    const wchar_t* shown;
  };
  for (const Case& c : {Case{L"150", 99, L"99"}, Case{L"0", 1, L"1"}, Case{L"7", 7, L"7"}}) {
    count->SetEditText(c.typed);
    page->OnMessage(kPlayCount, NotifyEditEnd, 0, 0);
    MacroRecord stored;
    ASSERT_TRUE(rig.store.ReadMacro(macro, stored));
    EXPECT_EQ(stored.playTimes, c.stored) << c.shown;
    EXPECT_EQ(count->GetEditText(), c.shown);
  }
  MouseClick(kDelayFixedRadio);
  EXPECT_TRUE(fixed->IsEnabled());
  fixed->SetEditText(L"250");
  page->OnMessage(kFixedDelayField, NotifyEditEnd, 0, 0);
  MacroRecord stored;
  ASSERT_TRUE(rig.store.ReadMacro(macro, stored));
  EXPECT_EQ(stored.delayType, kDelayFixed);
  EXPECT_EQ(stored.delayTime, 250);

  // Shown again after another macro: the settings come back from the store.
  Click(kMacroNew);
  EXPECT_EQ(count->GetEditText(), L"1");
  EXPECT_FALSE(fixed->IsEnabled());
  page->OnMessage(kMacroList, vela::NotifyPress, 0, 0);
  Get<vela::DListBox>(kMacroList)->SetCurSel(0);
  page->OnMessage(kMacroList, vela::NotifyPress, 0, 0);
  EXPECT_EQ(count->GetEditText(), L"7");
  EXPECT_EQ(fixed->GetEditText(), L"250");
  EXPECT_TRUE(fixed->IsEnabled());
}

TEST_F(MacroPageTest, EventsMoveDeleteAndTakeKeysFromTheEditor) {
  const int macro = rig.AddMacro(4, 1);  // A down, A up, B down, B up
  page->Reload();
  auto* events = Get<vela::CRecordList>(kEventList);
  ASSERT_EQ(events->GetItemCount(), 4);
  auto values = [&] {
    std::vector<std::pair<int, int>> out;
    for (const MacroItemRecord& e : Stored(macro)) out.emplace_back(e.type, e.value);
    return out;
  };
  events->SetCurSel(0);
  Click(kEventUp);  // the first stays first
  events->SetCurSel(3);
  Click(kEventDown);  // the last stays last
  EXPECT_EQ(values(), (std::vector<std::pair<int, int>>{{2, 'A'}, {3, 'A'}, {2, 'B'}, {3, 'B'}}));
  events->SetCurSel(2);
  Click(kEventUp);
  EXPECT_EQ(events->GetCurSel(), 1);
  EXPECT_EQ(values(), (std::vector<std::pair<int, int>>{{2, 'A'}, {2, 'B'}, {3, 'A'}, {3, 'B'}}));
  Click(kEventDelete);
  EXPECT_EQ(events->GetCurSel(), 1);
  EXPECT_EQ(values(), (std::vector<std::pair<int, int>>{{2, 'A'}, {3, 'A'}, {3, 'B'}}));

  // A delay edited in place is saved when the edit ends.
  events->GetRecordItems()[0]->delay = 777;
  page->OnMessage(kEventList, NotifyEditEnd, 0, 0);
  EXPECT_EQ(Stored(macro)[0].delayTime, 777);

  // The key field takes the key pressed in it, and Insert puts it after the selected row.
  auto* field = Get<vela::MEdit>(kEventKeyField);
  const CRect r = field->GetRect();
  m_ws.Click(CPoint{r.left + 10, r.top + 10});
  m_ws.PumpMessages();
  ASSERT_TRUE(field->IsEditing());
  m_ws.Key(VK_SHIFT, true);
  m_ws.Key(VK_SHIFT, false);
  m_ws.PumpMessages();
  EXPECT_EQ(field->GetEditText(), L"Shift");
  Get<vela::MComboBox>(kEventAction)->SetCurSel(1);
  events->SetCurSel(0);
  Click(kEventInsert);
  EXPECT_EQ(values(), (std::vector<std::pair<int, int>>{{2, 'A'}, {3, VK_LSHIFT}, {3, 'A'}, {3, 'B'}}));
  EXPECT_EQ(events->GetCurSel(), 1);
  events->SetCurSel(-1);  // no row selected: at the end
  Get<vela::MComboBox>(kEventAction)->SetCurSel(0);
  Click(kEventInsert);
  EXPECT_EQ(values(), (std::vector<std::pair<int, int>>{{2, 'A'}, {3, VK_LSHIFT}, {3, 'A'}, {3, 'B'}, {2, VK_LSHIFT}}));

  // The delay editor sets the pause after the selected row.
  Click(kEventDelayRadio);
  Get<vela::MEdit>(kEventDelayField)->SetEditText(L"40000");
  events->SetCurSel(2);
  Click(kEventInsert);
  EXPECT_EQ(Stored(macro)[2].delayTime, kMaxMacroDelay);
}

TEST_F(MacroPageTest, ExportAndImportMakeASecondMacroNamedAfterTheFile) {
  const std::filesystem::path folder = ScratchFolder();
  Click(kMacroExport);
  EXPECT_EQ(host.messages, std::vector<int>{540}) << "nothing selected to export";
  EXPECT_TRUE(host.requests.empty());

  const int macro = rig.AddMacro(4, 3, 120);
  page->Reload();
  host.chosen = Wide(folder / "burst.v2.xml");
  Click(kMacroExport);
  ASSERT_TRUE(std::filesystem::exists(folder / "burst.v2.xml"));
  EXPECT_TRUE(host.requests.back().save);
  Click(kMacroImport);
  auto* list = Get<vela::DListBox>(kMacroList);
  ASSERT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(list->GetItemText(1), L"burst");
  EXPECT_EQ(list->GetCurSel(), 0) << "the imported macro is not selected";
  const int imported = static_cast<int>(list->GetItemData(1));
  const auto a = Stored(macro);
  const auto b = Stored(imported);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].value, b[i].value);
    EXPECT_EQ(a[i].delayTime, b[i].delayTime);
    EXPECT_EQ(a[i].type, b[i].type);
  }
  MacroRecord settings;
  ASSERT_TRUE(rig.store.ReadMacro(imported, settings));
  EXPECT_EQ(settings.playTimes, 3);

  // A file that is not a macro file adds nothing and says so; a cancelled dialog says nothing.
  host.messages.clear();
  WriteBytes(folder / "junk.xml", "<profile><keys/></profile>");
  host.chosen = Wide(folder / "junk.xml");
  Click(kMacroImport);
  host.chosen.reset();
  Click(kMacroImport);
  EXPECT_EQ(host.messages, std::vector<int>{7303});
  EXPECT_EQ(list->GetItemCount(), 2);

  // The proposed file name is the macro's, with '_' for a '/' that would name a folder.
  const std::pair<const wchar_t*, const wchar_t*> names[] = {{L"burst", L"burst.xml"}, {L"fire/ice", L"fire_ice.xml"}};
  for (const auto& [name, file] : names) {
    ASSERT_TRUE(rig.store.RenameMacro(macro, name));
    page->Reload();
    Click(kMacroExport);
    EXPECT_EQ(host.requests.back().suggestedName, file);
  }
}

// A file whose title leaves no name imports under the name a new macro would get; a refused
// file says why, one message per reason, and adds nothing.
TEST_F(MacroPageTest, ImportNamesAnUntitledFileLikeANewMacroAndTellsWhyAFileWasRefused) {
  const std::filesystem::path folder = ScratchFolder();
  rig.AddMacro(2, 1);
  page->Reload();
  auto* list = Get<vela::DListBox>(kMacroList);
  const std::string oneEvent = "<macro><macroitems><item desc=\"A\" type=\"2\" value=\"65\"/></macroitems></macro>";
  for (const auto& [title, name] : {std::pair{".x.xml", L"Macro 1"}, std::pair{".xml", L"Macro 2"}}) {
    WriteBytes(folder / title, oneEvent);
    host.chosen = Wide(folder / title);
    Click(kMacroImport);
    EXPECT_EQ(ListTexts(list).back(), name) << title;
    MacroRecord stored;
    ASSERT_TRUE(rig.store.ReadMacro(static_cast<int>(list->GetItemData(list->GetItemCount() - 1)), stored));
    EXPECT_EQ(stored.name, name);
  }
  EXPECT_TRUE(host.messages.empty());

  std::string manyEvents = "<macro><macroitems>";
  for (int i = 0; i <= kMaxImportEvents; ++i) manyEvents += "<item type=\"2\" value=\"65\"/>";
  manyEvents += "</macroitems></macro>";
  struct Case {
    const char* file;
    std::optional<std::string> text;  // none: no such file
    int message;
  };
  const Case cases[] = {
      {"absent.xml", std::nullopt, 1483},
      {"profile.xml", "<profile><keys/></profile>", 7303},
      {"garbage.xml", "not <xml", 7303},
      {"many.xml", manyEvents, 1484},
  };
  const int rows = list->GetItemCount();
  for (const Case& c : cases) {
    if (c.text) WriteBytes(folder / c.file, *c.text);
    host.messages.clear();
    host.chosen = Wide(folder / c.file);
    Click(kMacroImport);
    EXPECT_EQ(host.messages, std::vector<int>{c.message}) << c.file;
    EXPECT_EQ(list->GetItemCount(), rows) << c.file;
  }
  // A store that refuses the write.
  host.messages.clear();
  host.chosen = Wide(folder / ".x.xml");
  rig.store.Close();
  Click(kMacroImport);
  EXPECT_EQ(host.messages, std::vector<int>{1485});
  EXPECT_EQ(list->GetItemCount(), rows);
  for (int language : {kLanguageEnglish, kLanguageChinese}) {
    SetCurrentLanguage(language);
    for (int text = 1480; text <= 1485; ++text) EXPECT_FALSE(GetText(kTextSection, text).empty()) << text;
  }
}

// Every text of the page exists in both languages. With KL_SCREENSHOT_DIR set, the page is
// also written out as macro-page-<language>.png for looking at.
TEST_F(MacroPageTest, EveryTextShowsInBothLanguages) {
  Click(kMacroNew);
  Click(kRecordStart);
  const std::pair<UINT, bool> keys[] = {{VK_LSHIFT, false}, {kVkH, false}, {kVkH, true},
                                        {VK_LSHIFT, true},  {kVkI, false}, {kVkI, true}};
  int64_t t = 0;
  for (const auto& [vk, up] : keys) capture->callback({vk, 0, false, up, t += 120});
  m_ws.PumpMessages();
  Click(kRecordStop);
  Click(kMacroNew);
  Get<vela::DListBox>(kMacroList)->SetCurSel(0);
  page->OnMessage(kMacroList, vela::NotifyPress, 0, 0);
  for (int language : {kLanguageEnglish, kLanguageChinese}) {
    SetCurrentLanguage(language);
    page->ApplyLanguageTexts();
    for (UINT id : {kMacroListTitle, kMacroNew, kMacroDelete, kMacroCopy, kMacroImport, kMacroExport, kMacroRename,
                    kPlayCountLabel, kDelayMeasuredRadio, kDelayNoneRadio, kDelayFixedRadio, kRecordStart, kRecordStop,
                    kEventListTitle, kHeadingKey, kHeadingAction, kHeadingDelay, kEventsSave, kEventInsert})
      EXPECT_FALSE(Get<vela::MControlFont>(id)->GetTitle().empty()) << language << " " << id;
    for (int text : {7301, 7302, 7303, 7304, 7305})
      EXPECT_FALSE(GetText(kTextSection, text).empty()) << language << " " << text;
    EXPECT_EQ(Get<vela::DListBox>(kMacroList)->GetItemText(1), language == kLanguageChinese ? L"宏 2" : L"Macro 2");
    auto* events = Get<vela::CRecordList>(kEventList);
    EXPECT_EQ(events->DirectionText(vela::CRecordList::kKeyDown), language == kLanguageChinese ? L"按下" : L"Press");
    EXPECT_EQ(events->DirectionText(vela::CRecordList::kKeyUp), language == kLanguageChinese ? L"松开" : L"Release");
    if (const char* dir = std::getenv("KL_SCREENSHOT_DIR")) {
      auto canvas = window.GetPaintManager().RenderToCanvas();
      const std::string suffix = std::to_string(language) + ".png";
      ASSERT_TRUE(vela::MRender::SavePng(*canvas, Wide(std::filesystem::path(dir) / ("macro-page-" + suffix))));
      Click(kRecordStart);
      canvas = window.GetPaintManager().RenderToCanvas();
      ASSERT_TRUE(
          vela::MRender::SavePng(*canvas, Wide(std::filesystem::path(dir) / ("macro-page-recording-" + suffix))));
      Click(kRecordStop);
    }
  }
}

}  // namespace
}  // namespace kl::test
