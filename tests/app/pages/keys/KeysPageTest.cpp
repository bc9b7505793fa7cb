/*
 * Tests the keys page against a virtual keyboard and a real store. Clicks and right-clicks on the
 * drawn keyboard select keys, and palette items and menu commands assign functions to them. Each
 * change is checked in the store, in the queued tasks, and, after the tasks run, in the keyboard's
 * state. ScriptedKeysPage replaces the custom-key dialog with a recorded answer unless realDialog
 * is set. The tests also cover the profile list buttons and renaming, the layer and Fn switches,
 * reload, sync at connection for each device series, profile export and import with their
 * refusals, and the custom-key dialog shown without its modal loop.
 */
#include "app/pages/keys/KeysPage.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <tuple>

#include "app/pages/keys/CustomKeyDlg.h"
#include "tests/app/pages/keys/PageTestSupport.h"
#include "velaui/controls/DListBox.h"
#include "velaui/controls/MComboBox.h"
#include "velaui/core/Notify.h"
#include "velaui/keyboard/KeyFuncControl.h"
#include "velaui/keyboard/KeyLayerButton.h"
#include "velaui/keyboard/KeyboardCtrl.h"

namespace kl {
namespace {

using test::QueuedTask;
using test::Question;

// These codes are matched against each key's keyValue in the view. kKeyB is also a palette item's
// data, and it is what a palette click stores as macroValue.
constexpr int kKeyA = 0x04;
constexpr int kKeyB = 0x05;
constexpr int kKeyEsc = 0x29;

// The custom-key dialog answered by the test: stores what the dialog's apply would.
class ScriptedKeysPage : public KeysPage {
 public:
  using KeysPage::KeysPage;
  // Records every dialog request. It returns the scripted dialogResult without storing anything,
  // unless realDialog makes it run the page's own dialog.
  bool RunCustomKeyDialog(int keyCode, int mode) override {
    dialogs.push_back({keyCode, mode});
    return realDialog ? KeysPage::RunCustomKeyDialog(keyCode, mode) : dialogResult;
  }
  std::vector<std::pair<int, int>> dialogs;
  bool dialogResult = false;
  bool realDialog = false;
};

class KeysPageTest : public test::PageTest {
 protected:
  // Builds the page into the fixture's layout and routes window messages to it. It then pumps
  // messages so layout and drawing settle, and clears the keyboard log so each test sees only its
  // own traffic.
  void SetUp() override {
    PageTest::SetUp();
    page.Build(layout);
    host.window.page = &page;
    m_ws.PumpMessages();
    rig.keyboard.ClearLog();
  }
  template <class T>
  T* Control(UINT id) {
    // dynamic_cast gives null when the control with that id is of another class.
    return dynamic_cast<T*>(layout->GetControl(id));
  }
  CPoint KeyCentre(int keyCode) {
    auto* view = Control<vela::KeyboardCtrl>(KeysPage::kKeyView);
    for (const vela::KEY_INFO* key : view->GetKeyItems())
      if (static_cast<int>(key->keyValue) == keyCode) return view->GetKeyScreenRect(*key).CenterPoint();
    // An absent key records a failure and returns (0,0), and the test goes on.
    ADD_FAILURE() << "no key " << keyCode;
    return {};
  }
  void ClickKey(int keyCode) { Click(KeyCentre(keyCode)); }
  void RightClickKey(int keyCode) {
    const CPoint at = KeyCentre(keyCode);
    // A right-button press and then a release at the key's centre; the pump delivers both so the
    // page can react.
    m_ws.MouseButton(WM_RBUTTONDOWN, at, true);
    m_ws.MouseButton(WM_RBUTTONDOWN, at, false);
    m_ws.PumpMessages();
  }
  void ClickPalette(int itemData) {
    auto* palette = Control<vela::KeyFuncControl>(KeysPage::kPalette);
    for (const vela::KeyFuncItem& item : palette->GetItems())
      if (item.itemData == itemData) {
        const CPoint centre = item.rect.CenterPoint();
        // Item rects are relative to the palette, so adding the palette's left and top turns them
        // into screen points.
        return Click(CPoint{centre.x + palette->GetRect().left, centre.y + palette->GetRect().top});
      }
    // FAIL returns only from this helper; the calling test carries on.
    FAIL() << "no palette item " << itemData;
  }
  // Sends a click notification straight to the page, without hit-testing the button.
  void Press(UINT id) { page.OnMessage(id, vela::NotifyClick, 0, 0); }
  // Runs the queued tasks as the worker would.
  void RunTasks() {
    // Every task taken from the queue must report success when run.
    for (const QueuedTask& t : TakeTasks()) EXPECT_TRUE(page.RunTask(t.task)) << t.task;
  }
  std::vector<KeyAssignmentRecord> Assignments(int layer) {
    std::vector<KeyAssignmentRecord> list;
    // Uses the page's current profile, so after a profile switch the rows come from the new
    // profile.
    host.store.ListLayerAssignments(page.ProfileList().CurrentProfile(), layer, list);
    return list;
  }
  // The current profile's base-layer rows as (key, type, value).
  std::vector<std::tuple<int, int, int>> Rows() {
    std::vector<std::tuple<int, int, int>> rows;
    for (const KeyAssignmentRecord& a : Assignments(0)) rows.emplace_back(a.keyCode, a.macroType, a.macroValue);
    return rows;
  }
  std::vector<std::wstring> ListTexts() {
    auto* list = Control<vela::DListBox>(KeysPage::kProfileList);
    std::vector<std::wstring> texts;
    for (int i = 0; i < list->GetItemCount(); ++i) texts.push_back(list->GetItemText(i));
    return texts;
  }

  // uploader is declared before page, so it is built first and already exists when page is
  // constructed with it.
  KeyUploader uploader{rig.devices, host.store, host.layout.keyIndexMap};
  ScriptedKeysPage page{host, uploader};
};

// A new store is seeded with three profiles and the first is selected. The view holds more than
// 100 keys, and building the page queues no task.
TEST_F(KeysPageTest, ANewStoreShowsThreeProfiles) {
  EXPECT_EQ(ListTexts(), (std::vector<std::wstring>{L"Profile 1", L"Profile 2", L"Profile 3"}));
  EXPECT_EQ(Control<vela::DListBox>(KeysPage::kProfileList)->GetCurSel(), 0);
  EXPECT_GT(Control<vela::KeyboardCtrl>(KeysPage::kKeyView)->GetKeyCount(), 100);
  EXPECT_TRUE(host.tasks.empty());
}

TEST_F(KeysPageTest, PaletteFunctionGoesToTheSelectedKeyOnTheKeyboardAndInTheStore) {
  struct Case {
    int layer;
  };
  // Runs once on the base layer and once on the Fn layer. Each layer has its own assignment rows
  // and its own keyFunctions table on the keyboard.
  for (const Case& c : {Case{0}, Case{1}}) {
    page.OnMessage(c.layer ? KeysPage::kFnLayerButton : KeysPage::kBaseLayerButton, vela::NotifyClick, 0, 0);
    EXPECT_EQ(Setting(L"fn_layer"), c.layer ? L"1" : L"0");
    ClickKey(kKeyA);
    ASSERT_EQ(page.SelectedKey(), kKeyA);
    ClickPalette(kKeyB);
    // A palette assignment queues exactly one task, (6, true), and leaves a single-key upload
    // pending. Running task 6 writes B into A's slot for that layer.
    EXPECT_EQ(TakeTasks(), (std::vector<QueuedTask>{{6, true}}));
    ASSERT_EQ(Assignments(c.layer).size(), 1u);
    EXPECT_EQ(Assignments(c.layer)[0].keyCode, kKeyA);
    EXPECT_EQ(Assignments(c.layer)[0].macroType, kAssignKey);
    EXPECT_EQ(Assignments(c.layer)[0].macroValue, kKeyB);
    EXPECT_TRUE(uploader.SingleKeyPending());
    EXPECT_TRUE(page.RunTask(6));
    EXPECT_EQ(rig.keyboard.State().keyFunctions[static_cast<size_t>(c.layer)][kKeyA], kKeyB) << c.layer;
    // Selecting the key again highlights its function in the palette.
    ClickKey(kKeyEsc);
    // Escape has no assignment, so no palette item is checked.
    EXPECT_EQ(Control<vela::KeyFuncControl>(KeysPage::kPalette)->GetCheckedIndex(), -1);
    ClickKey(kKeyA);
    EXPECT_NE(Control<vela::KeyFuncControl>(KeysPage::kPalette)->GetCheckedIndex(), -1);
  }
}

TEST_F(KeysPageTest, PaletteClickWithoutASelectedKeyDoesNothing) {
  ClickPalette(kKeyB);
  EXPECT_TRUE(host.tasks.empty());
  EXPECT_TRUE(host.questions.empty());
  EXPECT_TRUE(Assignments(0).empty());
  EXPECT_TRUE(rig.keyboard.Log().empty());
}

// The page's selected key is the one the view shows selected: after an action that redraws the
// view without a selection a palette click has nothing to assign to; a rename leaves the key
// drawn selected, and the click goes to it.
TEST_F(KeysPageTest, APaletteClickGoesOnlyToTheKeyTheViewShowsSelected) {
  auto* list = Control<vela::DListBox>(KeysPage::kProfileList);
  auto* view = Control<vela::KeyboardCtrl>(KeysPage::kKeyView);
  struct Case {
    const char* what;
    std::function<void()> act;
    bool keepsSelection;
  };
  // keepsSelection is true only for the rename; every other action redraws the view with no key
  // selected.
  const Case cases[] = {
      {"add a profile", [&] { Press(KeysPage::kAddButton); }, false},
      {"delete a profile", [&] { Press(KeysPage::kDeleteButton); }, false},
      {"reset the keys", [&] { page.ResetProfileKeys(); }, false},
      {"reload", [&] { page.Reload(); }, false},
      {"switch the language",
       [&] {
         // Switching to Chinese and back applies the texts twice and still leaves no key selected.
         SetCurrentLanguage(kLanguageChinese);
         page.ApplyLanguageTexts();
         SetCurrentLanguage(kLanguageEnglish);
         page.ApplyLanguageTexts();
       },
       false},
      {"rename a profile",
       [&] {
         Press(KeysPage::kRenameButton);
         list->ModifyItemString(list->GetCurSel(), L"Renamed");
         page.OnMessage(KeysPage::kProfileList, vela::NotifyEditEnd, 0, list->GetCurSel());
       },
       true},
  };
  for (const Case& c : cases) {
    ClickKey(kKeyA);
    ASSERT_EQ(page.SelectedKey(), kKeyA) << c.what;
    // Tasks and questions caused by the action are thrown away so the palette click is judged on
    // its own, and Rows is then read as the baseline.
    c.act();
    TakeTasks();
    TakeQuestions();
    const auto before = Rows();
    ASSERT_EQ(view->GetSelectItem() >= 0, c.keepsSelection) << c.what;
    EXPECT_EQ(page.SelectedKey(), c.keepsSelection ? kKeyA : 0) << c.what;
    ClickPalette(kKeyB);
    if (c.keepsSelection) {
      EXPECT_EQ(Rows(), (std::vector<std::tuple<int, int, int>>{{kKeyA, kAssignKey, kKeyB}})) << c.what;
      EXPECT_EQ(TakeTasks(), (std::vector<QueuedTask>{{6, true}})) << c.what;
      continue;
    }
    // With no selected key the click changes no row, queues nothing, leaves no upload pending and
    // asks no question.
    EXPECT_EQ(Rows(), before) << c.what;
    EXPECT_TRUE(host.tasks.empty()) << c.what;
    EXPECT_FALSE(uploader.SingleKeyPending()) << c.what;
    EXPECT_TRUE(TakeQuestions().empty()) << c.what;
  }
}

TEST_F(KeysPageTest, KeyMenuCommands) {
  ClickKey(kKeyA);
  // lParam carries the menu command, which acts on the selected key.
  page.OnWindowMessage(kMsgKeyMenu, 0, KeysPage::kMenuDisable);
  ASSERT_EQ(Assignments(0).size(), 1u);
  EXPECT_EQ(Assignments(0)[0].macroType, kAssignDisabled);
  RunTasks();
  // After the upload, a disabled key reads back as 1 in the keyboard's function table.
  EXPECT_EQ(rig.keyboard.State().keyFunctions[0][kKeyA], 1);

  // Back to the default: the row goes and the key is reset on the keyboard.
  ClickKey(kKeyA);
  page.OnWindowMessage(kMsgKeyMenu, 0, KeysPage::kMenuDefault);
  // Default removes the row rather than storing a default one, and the upload sets the key back to
  // 0.
  EXPECT_TRUE(Assignments(0).empty());
  RunTasks();
  EXPECT_EQ(rig.keyboard.State().keyFunctions[0][kKeyA], 0);

  // Macro and shortcut open the dialog; a stored assignment is uploaded.
  for (int command : {KeysPage::kMenuMacro, KeysPage::kMenuShortcut}) {
    // Escape is selected for both commands; the dialog receives the key and the assignment type
    // that the command maps to.
    ClickKey(kKeyEsc);
    page.dialogResult = command == KeysPage::kMenuShortcut;
    page.OnWindowMessage(kMsgKeyMenu, 0, command);
    EXPECT_EQ(page.dialogs.back(), (std::pair<int, int>{kKeyEsc, command == KeysPage::kMenuMacro ? kAssignMacro : kAssignShortcut}));
    // Only the shortcut, which the dialog answers with true, queues an upload; a false answer
    // queues nothing.
    EXPECT_EQ(TakeTasks(), (page.dialogResult ? std::vector<QueuedTask>{{6, true}} : std::vector<QueuedTask>{}));
  }
}

TEST_F(KeysPageTest, RightClickMenuReachesThePage) {
  const CPoint at = KeyCentre(kKeyA);
  // Unlike RightClickKey this does not pump afterwards; the key must already be selected after the
  // press and release.
  m_ws.MouseButton(WM_RBUTTONDOWN, at, true);
  m_ws.MouseButton(WM_RBUTTONDOWN, at, false);
  ASSERT_EQ(page.SelectedKey(), kKeyA);
  // The menu opens at the pointer with 35-pixel rows: default, macro, shortcut, disable.
  constexpr int kRow = 35;
  // Worked example: the fourth row, disable, spans 2 + 3×35 = 107 to 142 pixels below the pointer,
  // so its centre is at at.y + 124. The x offset of 40 lands inside the menu.
  Click(CPoint{at.x + 40, at.y + 2 + 3 * kRow + kRow / 2});
  ASSERT_EQ(Assignments(0).size(), 1u);
  EXPECT_EQ(Assignments(0)[0].macroType, kAssignDisabled);
  EXPECT_EQ(TakeTasks(), (std::vector<QueuedTask>{{6, true}}));
}

TEST_F(KeysPageTest, CustomKeyDialogRunsModallyAndItsApplyUploadsTheKey) {
  page.realDialog = true;
  ClickKey(kKeyEsc);
  // The dialog is centred on the 1280 x 720 window; its apply button sits 170..50 pixels from
  // its right edge and 50..12 from its bottom.
  const CPoint origin{(kWindowWidth - CustomKeyDlg::kWidth) / 2, (kWindowHeight - CustomKeyDlg::kHeight) / 2};
  // The click is posted before the menu command, so it runs while the dialog opened by that
  // command is pumping messages. The offsets 110 and 31 are the midpoints of 170..50 and 50..12.
  m_ws.PostTask([&] { Click(CPoint{origin.x + CustomKeyDlg::kWidth - 110, origin.y + CustomKeyDlg::kHeight - 31}); });
  page.OnWindowMessage(kMsgKeyMenu, 0, KeysPage::kMenuShortcut);
  ASSERT_EQ(Assignments(0).size(), 1u);
  EXPECT_EQ(Assignments(0)[0].macroType, kAssignShortcut);
  // With the first shortcut selected the value is 1, just as index 2 gives 3 in the dialog test
  // below.
  EXPECT_EQ(Assignments(0)[0].macroValue, 1);
  EXPECT_EQ(TakeTasks(), (std::vector<QueuedTask>{{6, true}}));
  EXPECT_TRUE(page.RunTask(6));
  // A shortcut reaches the keyboard as a key block for layer 0 and Escape, not as an entry in
  // keyFunctions.
  EXPECT_EQ(rig.keyboard.State().keyBlocks.count({0, kKeyEsc}), 1u);
}

TEST_F(KeysPageTest, FixedAndLockedKeysRefuseChanges) {
  // The Fn key has no menu.
  RightClickKey(kKeyCodeFn);
  EXPECT_EQ(TakeQuestions(), (std::vector<Question>{{365, 366}}));
  EXPECT_EQ(page.SelectedKey(), 0);

  ASSERT_FALSE(host.layout.fnLockedKeys.empty());
  // The first Fn-locked key in the layout; the test uses it on the Fn layer, where it is locked.
  const int locked = *host.layout.fnLockedKeys.begin();
  page.OnMessage(KeysPage::kFnLayerButton, vela::NotifyClick, 0, 0);
  ClickKey(locked);
  page.OnWindowMessage(kMsgKeyMenu, 0, KeysPage::kMenuDisable);
  EXPECT_EQ(TakeQuestions(), (std::vector<Question>{{260, 205}}));
  EXPECT_TRUE(Assignments(1).empty());
  EXPECT_TRUE(host.tasks.empty());
  // The locked keys are framed on the Fn layer only.
  auto marked = [&] {
    for (const vela::KEY_INFO* key : Control<vela::KeyboardCtrl>(KeysPage::kKeyView)->GetKeyItems())
      if (static_cast<int>(key->keyValue) == locked) return key->marked;
    return false;
  };
  EXPECT_TRUE(marked());
  page.OnMessage(KeysPage::kBaseLayerButton, vela::NotifyClick, 0, 0);
  EXPECT_FALSE(marked());
}

TEST_F(KeysPageTest, RefusedKeysLeaveNothingHighlighted) {
  // Nothing is stored, the palette shows no function as if it had been assigned, and a key the
  // page let go of is not drawn selected any more.
  ASSERT_FALSE(host.layout.fnLockedKeys.empty());
  const int locked = *host.layout.fnLockedKeys.begin();
  struct Case {
    const char* what;
    int layer;
    int key;
    bool rightClick;
    Question question;
    bool stillSelected;
  };
  // A palette click on Fn leaves Fn drawn selected, but a menu attempt on Fn clears the selection.
  // A locked key is not left selected in either case.
  for (const Case& c : {Case{"locked key, palette", 1, locked, false, {260, 205}, false},
                        Case{"Fn key, palette", 0, kKeyCodeFn, false, {365, 366}, true},
                        Case{"Fn key, menu", 0, kKeyCodeFn, true, {365, 366}, false}}) {
    page.OnMessage(c.layer ? KeysPage::kFnLayerButton : KeysPage::kBaseLayerButton, vela::NotifyClick, 0, 0);
    if (c.rightClick) {
      RightClickKey(c.key);
    } else {
      ClickKey(c.key);
      ClickPalette(kKeyB);
    }
    EXPECT_EQ(TakeQuestions(), (std::vector<Question>{c.question})) << c.what;
    auto* palette = Control<vela::KeyFuncControl>(KeysPage::kPalette);
    // The palette must show the refused function neither pressed nor checked, so it does not look
    // applied.
    EXPECT_EQ(palette->GetPressedIndex(), -1) << c.what;
    EXPECT_EQ(palette->GetCheckedIndex(), -1) << c.what;
    EXPECT_EQ(Control<vela::KeyboardCtrl>(KeysPage::kKeyView)->GetSelectItem() >= 0, c.stillSelected) << c.what;
    EXPECT_EQ(page.SelectedKey() != 0, c.stillSelected) << c.what;
    EXPECT_TRUE(Assignments(c.layer).empty()) << c.what;
    EXPECT_TRUE(host.tasks.empty()) << c.what;
  }
}

TEST_F(KeysPageTest, ProfileListButtons) {
  // A fourth profile is added at the end and selected, and its keys are uploaded.
  Press(KeysPage::kAddButton);
  EXPECT_EQ(ListTexts().back(), L"Profile 4");
  EXPECT_EQ(Control<vela::DListBox>(KeysPage::kProfileList)->GetCurSel(), 3);
  EXPECT_EQ(TakeTasks(), (std::vector<QueuedTask>{{6, true}}));

  // Deleting asks; only a yes deletes (and resets the keyboard's keys).
  for (int refusal : {2, -1}) {
    host.answer = refusal;
    Press(KeysPage::kDeleteButton);
    EXPECT_EQ(ListTexts().size(), 4u);
  }
  host.answer = 1;
  Press(KeysPage::kDeleteButton);
  EXPECT_EQ(ListTexts(), (std::vector<std::wstring>{L"Profile 1", L"Profile 2", L"Profile 3"}));
  // The deletion resets the keyboard's keys once and then uploads the profile that is now current.
  EXPECT_EQ(rig.keyboard.State().keyResets, 1);
  EXPECT_EQ(TakeTasks(), (std::vector<QueuedTask>{{6, true}}));
  TakeQuestions();

  // Renaming in place: a forbidden word or an empty name (blanks alone count as empty) brings
  // the stored name back.
  auto* list = Control<vela::DListBox>(KeysPage::kProfileList);
  const int row = list->GetCurSel();
  struct Case {
    const wchar_t* typed;
    const wchar_t* shown;
    bool refused;
  };
  // The refusal is shown over the stored name, not over the refused text.
  std::wstring shownWhileAsking;
  // Runs while the page asks its question, and records the row text shown under the question.
  host.whileAsking = [&] { shownWhileAsking = list->GetItemText(row); };
  // "Work" is accepted and stored. The forbidden word, empty text and text of only blanks are each
  // refused, and the row shows "Work" again.
  for (const Case& c : {Case{L"Work", L"Work", false}, Case{L"shit list", L"Work", true}, Case{L"", L"Work", true},
                        Case{L"  \t ", L"Work", true}}) {
    shownWhileAsking.clear();
    list->ModifyItemString(row, c.typed);
    page.OnMessage(KeysPage::kProfileList, vela::NotifyEditEnd, 0, row);
    EXPECT_EQ(list->GetItemText(row), c.shown) << c.typed;
    EXPECT_EQ(TakeQuestions(), (c.refused ? std::vector<Question>{{330, 33}} : std::vector<Question>{}));
    EXPECT_EQ(shownWhileAsking, c.refused ? c.shown : L"") << c.typed;
  }
  host.whileAsking = nullptr;
  std::wstring stored;
  host.store.ReadProfileName(page.ProfileList().CurrentProfile(), stored);
  EXPECT_EQ(stored, L"Work");

  // Another row: the keyboard gets that profile's keys.
  page.OnMessage(KeysPage::kProfileList, vela::NotifyClick, 0, 0);
  EXPECT_EQ(host.store.CurrentProfile(), page.ProfileList().Rows()[0].profile);
  EXPECT_EQ(TakeTasks(), (std::vector<QueuedTask>{{6, true}}));
}

TEST_F(KeysPageTest, TheCurrentProfileRowIsInView) {
  auto* list = Control<vela::DListBox>(KeysPage::kProfileList);
  // Whole rows: the list shows no row cut at its bottom.
  EXPECT_EQ(list->GetRect().Height() % list->GetItemHeight(), 0);
  auto inView = [&] {
    // Worked example: with 30-pixel rows and a list 150 high, row 7 starts at 210 and is in view
    // for offsets from 90 to 210.
    const int top = list->GetCurSel() * list->GetItemHeight();
    const int offset = list->GetVOffset();
    return top >= offset && top + list->GetItemHeight() <= offset + list->GetRect().Height();
  };
  // New rows are added at the end, past the rows in view.
  for (int i = 0; i < 5; ++i) {
    Press(KeysPage::kAddButton);
    EXPECT_TRUE(inView()) << "after adding row " << list->GetCurSel();
  }
  // Eight rows: the three seeded profiles plus the five added here.
  ASSERT_EQ(list->GetItemCount(), 8);
  // A page shown again restores the current profile wherever it lies.
  for (int row : {5, 0, 7, 3}) {
    // The row goes in wParam. Reload must scroll to the current row whether it lies above or below
    // the previous offset.
    page.OnMessage(KeysPage::kProfileList, vela::NotifyClick, row, 0);
    page.Reload();
    EXPECT_EQ(list->GetCurSel(), row);
    EXPECT_TRUE(inView()) << "row " << row << " at offset " << list->GetVOffset();
  }
}

TEST_F(KeysPageTest, TheProfileListIsDrawnOnTheDarkPanel) {
  // Below the three rows of a new store the list shows its area's fill, dark like the rest of
  // the page (a grey box there was the area's default white blended over the page).
  const CRect list = Control<vela::DListBox>(KeysPage::kProfileList)->GetRect();
  auto canvas = host.window.GetPaintManager().RenderToCanvas();
  ASSERT_TRUE(canvas);
  // Samples a pixel in the middle column of the list, 4 pixels above its bottom and below the
  // three rows.
  const uint32_t pixel = canvas->PixelAt(list.left + list.Width() / 2, list.bottom - 4);
  constexpr uint32_t kDarkest = 0x30;
  // Each of the three 8-bit channels must be below 0x30 for the pixel to count as dark.
  for (int shift : {16, 8, 0}) EXPECT_LT((pixel >> shift) & 0xFF, kDarkest) << std::hex << pixel;
}

TEST_F(KeysPageTest, FnSwitchGoesToTheKeyboardAtOnce) {
  // The Fn switch is written to the keyboard at once and saved as a setting, without a queued
  // task.
  page.OnMessage(KeysPage::kFnOnButton, vela::NotifyClick, 0, 0);
  EXPECT_EQ(rig.keyboard.State().fnSwitch, 1);
  EXPECT_EQ(Setting(L"fn_switch"), L"1");
  page.OnMessage(KeysPage::kFnOffButton, vela::NotifyClick, 0, 0);
  EXPECT_EQ(rig.keyboard.State().fnSwitch, 0);
  EXPECT_EQ(Setting(L"fn_switch"), L"0");
  EXPECT_TRUE(host.tasks.empty());
}

TEST_F(KeysPageTest, ReloadRestoresTheStoredLayerFnSwitchAndProfile) {
  Press(KeysPage::kAddButton);
  page.OnMessage(KeysPage::kFnLayerButton, vela::NotifyClick, 0, 0);
  page.OnMessage(KeysPage::kFnOnButton, vela::NotifyClick, 0, 0);
  ClickKey(kKeyA);
  ClickPalette(kKeyB);

  // A second page built on a new tab layout over the same host must read the layer, the Fn switch
  // and the profile back from the store and settings.
  ScriptedKeysPage again{host, uploader};
  auto* other = new vela::MTabLayout(&host.window, 51, layout->GetRect(), 1);
  host.window.GetPaintManager().AddControl(other, 1);
  again.Build(other);
  EXPECT_EQ(again.ProfileList().CurrentProfile(), page.ProfileList().CurrentProfile());
  EXPECT_EQ(again.ProfileList().CurrentLayer(), 1);
  EXPECT_TRUE(dynamic_cast<vela::KeyLayerButton*>(other->GetControl(KeysPage::kFnOnButton))->GetCheck());
  EXPECT_FALSE(dynamic_cast<vela::KeyLayerButton*>(other->GetControl(KeysPage::kFnOffButton))->GetCheck());
  auto* view = dynamic_cast<vela::KeyboardCtrl*>(other->GetControl(KeysPage::kKeyView));
  // Exactly one key is drawn checked: A, which was assigned on the Fn layer.
  EXPECT_EQ(view->GetCheckItemCount(), 1);
  EXPECT_EQ(host.tasks.size(), 2u);  // the add and the key; the reload itself queues nothing
}

// After a factory restore the 100 series resends the keys without the page queueing an upload:
// the upload must send the profile the reload shows.
TEST_F(KeysPageTest, AnUploadAfterAReloadSendsTheProfileTheReloadShows) {
  // Assigns B to A in the first profile and uploads it, then adds a profile whose default keys
  // overwrite the keyboard.
  const int first = page.ProfileList().CurrentProfile();
  ClickKey(kKeyA);
  ClickPalette(kKeyB);
  RunTasks();
  Press(KeysPage::kAddButton);  // a new profile with default keys, current and uploaded
  RunTasks();
  ASSERT_NE(rig.keyboard.State().keyFunctions[0][kKeyA], kKeyB);
  // The store switches back to the first profile, not the page, and Reload picks the change up.
  ASSERT_TRUE(host.store.MakeProfileCurrent(first));
  page.Reload();
  ASSERT_EQ(page.ProfileList().CurrentProfile(), first);
  // The upload task runs without having been queued, and it must send the profile that Reload
  // shows.
  EXPECT_TRUE(page.RunTask(kTaskKeyUpload));
  EXPECT_EQ(rig.keyboard.State().keyFunctions[0][kKeyA], kKeyB) << "the profile shown, not the one last queued";
}

// A 200-series keyboard keeps its key assignments in slots; at a connection the page reads them
// before it reads the store, and an assignment the keyboard holds in no slot is dropped.
TEST_F(KeysPageTest, AtAConnectionA200SeriesKeyboardKeepsOnlyTheKeysItHolds) {
  // The virtual keyboard as a keyboard of the 200 series, on a device set of its own.
  constexpr int kDevice200 = 250;
  // A separate device set copies every mode filter with its device type changed to kDevice200, so
  // the same virtual keyboard answers as that type.
  HidDeviceSet devices(rig.keyboard, rig.clock);
  for (ModeFilter filter : rig.config.ModeFilters()) {
    filter.deviceType = kDevice200;
    devices.AddModeFilter(filter);
  }
  devices.OpenAll();
  devices.SelectDeviceType(kDevice200);
  host.deviceType = kDevice200;
  KeyUploader uploader200(devices, host.store, host.layout.keyIndexMap);
  ScriptedKeysPage connected{host, uploader200};
  auto* tab = new vela::MTabLayout(&host.window, 51, layout->GetRect(), 1);
  host.window.GetPaintManager().AddControl(tab, 1);
  connected.Build(tab);

  const int profile = connected.ProfileList().CurrentProfile();
  auto assign = [&](int key) {
    KeyAssignmentRecord record;
    record.profile = profile;
    record.keyCode = key;
    record.macroType = kAssignKey;
    record.macroValue = kKeyB;
    ASSERT_GT(host.store.SetKeyAssignment(record), 0);
  };
  assign(kKeyA);
  // Only A has been uploaded, so A is the only key the keyboard's slots hold.
  ASSERT_TRUE(uploader200.UploadKeyAssignments(UploadTarget{kDevice200, profile, 0}));
  ASSERT_EQ(rig.keyboard.State().slotTable[14], kKeyA) << "the first key slot";
  assign(kKeyEsc);  // given while the keyboard was away: in the store only
  rig.keyboard.ClearLog();

  // The sync first reads the slot table, which the log check matches by the request's first bytes.
  // It then drops Escape's row because no slot holds Escape.
  EXPECT_TRUE(connected.RunTask(kTaskSyncPages));
  const auto log = rig.keyboard.Log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const vkb::LogEntry& e) {
    return e.direction == vkb::Direction::FeatureSet && e.bytes.size() >= 3 && e.bytes[0] == 0x07 &&
           e.bytes[1] == 0xFB && e.bytes[2] == 0x01;
  })) << "the slot table was read";
  EXPECT_EQ(Rows(), (std::vector<std::tuple<int, int, int>>{{kKeyA, kAssignKey, kKeyB}}));
  connected.Reload();
  // After the reload only A is drawn checked.
  EXPECT_EQ(dynamic_cast<vela::KeyboardCtrl*>(tab->GetControl(KeysPage::kKeyView))->GetCheckItemCount(), 1);

  // The 300 series has no slot table: its keys stay as stored, and nothing is read.
  host.deviceType = test::kDeviceTypeTR640;
  assign(kKeyEsc);
  rig.keyboard.ClearLog();
  EXPECT_TRUE(connected.RunTask(kTaskSyncPages));
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_TRUE(rig.keyboard.Log().empty());
}

TEST_F(KeysPageTest, ExportAndImportBackAsANewProfile) {
  ClickKey(kKeyA);
  ClickPalette(kKeyB);
  TakeTasks();
  // Cancelled choices change nothing.
  Press(KeysPage::kExportButton);
  Press(KeysPage::kImportButton);
  ASSERT_EQ(host.fileRequests.size(), 2u);
  EXPECT_TRUE(host.fileRequests[0].save);
  EXPECT_FALSE(host.fileRequests[1].save);
  EXPECT_TRUE(host.tasks.empty());

  // The file title up to its first dot, "gaming", names the imported profile.
  host.chosenFile = test::Wide(m_folder / "gaming.v2.xml");
  Press(KeysPage::kExportButton);
  ASSERT_TRUE(std::filesystem::exists(m_folder / "gaming.v2.xml"));
  Press(KeysPage::kImportButton);
  EXPECT_EQ(ListTexts().back(), L"gaming");
  // An import queues task 8 instead of 6. Running it resets the keyboard's keys once and writes
  // the imported assignment.
  EXPECT_EQ(TakeTasks(), (std::vector<QueuedTask>{{8, true}}));
  ASSERT_EQ(Assignments(0).size(), 1u);
  EXPECT_EQ(Assignments(0)[0].macroValue, kKeyB);
  rig.keyboard.ClearLog();
  EXPECT_TRUE(page.RunTask(8));
  EXPECT_EQ(rig.keyboard.State().keyFunctions[0][kKeyA], kKeyB);
  EXPECT_EQ(rig.keyboard.State().keyResets, 1);

  EXPECT_TRUE(TakeQuestions().empty());

  // A file that cannot be written is reported, not passed over.
  test::WriteBytes(m_folder / "plain", "x");
  host.chosenFile = test::Wide(m_folder / "plain" / "out.xml");
  Press(KeysPage::kExportButton);
  EXPECT_EQ(TakeQuestions(), (std::vector<Question>{{1474, 27}}));
}

// A refused import changes nothing, and the message says why: the file, the profile limit or
// the store.
TEST_F(KeysPageTest, ARefusedImportSaysWhy) {
  const std::filesystem::path good = m_folder / "good.xml";
  host.chosenFile = test::Wide(good);
  Press(KeysPage::kExportButton);
  ASSERT_TRUE(std::filesystem::exists(good));
  auto file = [&](const char* name, const std::string& bytes) {
    test::WriteBytes(m_folder / name, bytes);
    return m_folder / name;
  };
  // The store refuses new profiles while this trigger stands.
  auto refuseProfiles = [&](const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((std::filesystem::path(DataStore::StorePath(DataFolder(), test::kModelName))).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  };
  struct Case {
    const char* what;
    std::function<std::filesystem::path()> prepare;
    int text;
  };
  const Case cases[] = {
      {"missing", [&] { return m_folder / "missing.xml"; }, 1490},
      {"too large", [&] { return file("large.xml", std::string(kMaxImportFileBytes + 1, ' ')); }, 1491},
      {"cut short", [&] { return file("short.xml", "<profile><keyitems>"); }, 1492},
      {"not text", [&] { return file("garbage.xml", "\xff\xfe garbage"); }, 1492},
      {"a macro file", [&] { return file("macro.xml", "<macro/>"); }, 1473},
      {"a layer no profile has", [&] { return file("layer.xml", "<profile><keyitems><item fn_layer=\"2\" key_code=\"4\"/></keyitems></profile>"); }, 1473},
      {"the store refuses",
       [&] {
         // The trigger aborts every insert into t_profile_data, so importing the valid export
         // fails at the store.
         refuseProfiles("CREATE TRIGGER refuse BEFORE INSERT ON t_profile_data BEGIN SELECT RAISE(ABORT, 'refused'); END");
         return good;
       },
       1494},
      {"the profile limit",
       [&] {
         // Cases run in array order: this case drops the trigger the previous case made, then
         // fills the store to kMaxProfiles so that the limit alone refuses the import.
         refuseProfiles("DROP TRIGGER refuse");
         for (size_t n = page.ProfileList().Rows().size(); n < static_cast<size_t>(kMaxProfiles); ++n) {
           ProfileRecord profile;
           profile.name = L"p" + std::to_wstring(n);
           EXPECT_GT(host.store.AddProfile(profile), 0);
         }
         page.Reload();
         return good;
       },
       1493},
  };
  for (const Case& c : cases) {
    host.chosenFile = test::Wide(c.prepare());
    const size_t rows = ListTexts().size();
    Press(KeysPage::kImportButton);
    EXPECT_EQ(ListTexts().size(), rows) << c.what;
    EXPECT_TRUE(host.tasks.empty()) << c.what;
    EXPECT_EQ(TakeQuestions(), (std::vector<Question>{{c.text, 26}})) << c.what;
  }
  std::vector<ProfileRecord> profiles;
  // After all cases the store holds exactly kMaxProfiles, so none of the refused imports added a
  // profile.
  EXPECT_EQ(host.store.ListProfiles(profiles), kMaxProfiles);
}

TEST_F(KeysPageTest, ExportProposesTheProfileNameAsAFileName) {
  struct Case {
    const wchar_t* profile;
    const wchar_t* proposed;
  };
  // Each slash becomes a dash and ".xml" is appended, so "/a//b/" gives "-a--b-.xml".
  for (const Case& c : {Case{L"Profile 1", L"Profile 1.xml"}, Case{L"WASD/Arrows", L"WASD-Arrows.xml"},
                        Case{L"/a//b/", L"-a--b-.xml"}}) {
    ASSERT_EQ(page.ProfileList().RenameProfile(0, c.profile), NameCheck::Accepted);
    host.fileRequests.clear();
    Press(KeysPage::kExportButton);
    ASSERT_EQ(host.fileRequests.size(), 1u);
    EXPECT_EQ(host.fileRequests[0].suggestedName, c.proposed);
  }
}

TEST_F(KeysPageTest, ResetKeysAsksFirst) {
  ClickKey(kKeyA);
  ClickPalette(kKeyB);
  TakeTasks();
  // Answer 2 refuses and keeps the row, and answer 1 clears it. Both calls ask the same question,
  // but only the second queues an upload.
  host.answer = 2;
  page.ResetProfileKeys();
  EXPECT_EQ(Assignments(0).size(), 1u);
  host.answer = 1;
  page.ResetProfileKeys();
  EXPECT_TRUE(Assignments(0).empty());
  EXPECT_EQ(TakeQuestions(), (std::vector<Question>{{165, 166}, {165, 166}}));
  EXPECT_EQ(TakeTasks(), (std::vector<QueuedTask>{{6, true}}));
}

// The dialog itself, shown without its modal loop.
class CustomKeyDlgTest : public test::PageTest {
 protected:
  void Open(int mode) {
    // Opens the dialog for Escape on layer 0 of profile 1, in the given assignment mode.
    dialog = std::make_unique<CustomKeyDlg>(host, kKeyEsc, profile, 0, mode);
    ASSERT_NE(dialog->Create(host.window.GetSafeHwnd(), L"CustomKeyDlg", vela::WS_POPUP | vela::WS_VISIBLE, 0,
                             CRect(0, 0, CustomKeyDlg::kWidth, CustomKeyDlg::kHeight)),
              0u);
    m_ws.PumpMessages();
  }
  void TearDown() override {
    // The dialog window is destroyed before the fixture tears down the host window it was created
    // under.
    if (dialog) dialog->DestroyWindow();
    dialog.reset();
    PageTest::TearDown();
  }
  int AddMacro(const wchar_t* name, std::vector<int> types) {
    MacroRecord record;
    record.name = name;
    const int id = host.store.AddMacro(record);
    std::vector<MacroItemRecord> steps;
    for (size_t i = 0; i < types.size(); ++i) {
      MacroItemRecord step;
      step.macroId = id;
      step.type = types[i];
      step.recordIndex = static_cast<int>(i);
      // Every step has the value 0x41; only the types differ between the macros.
      step.value = 0x41;
      steps.push_back(step);
    }
    EXPECT_TRUE(host.store.AddMacroSteps(steps));
    return id;
  }
  KeyAssignmentRecord Stored() {
    KeyAssignmentRecord record;
    host.store.ReadKeyAssignment(profile, 0, kKeyEsc, record);
    return record;
  }

  int profile = 1;
  std::unique_ptr<CustomKeyDlg> dialog;
};

TEST_F(CustomKeyDlgTest, ShortcutIsStoredWithItsText) {
  Open(kAssignShortcut);
  // The shortcut list has 15 entries; selecting index 2 stores value 3 with the description "Cut".
  ASSERT_EQ(dialog->ValueBox()->GetItemCount(), 15);
  dialog->ValueBox()->SetCurSel(2);
  EXPECT_TRUE(dialog->Apply());
  const KeyAssignmentRecord record = Stored();
  EXPECT_EQ(record.macroType, kAssignShortcut);
  EXPECT_EQ(record.macroValue, 3);
  EXPECT_EQ(record.macroDesc, L"Cut");
}

TEST_F(CustomKeyDlgTest, MacroWithoutKeyEventsIsRefused) {
  Open(kAssignMacro);
  // With no macros in the store, apply fails.
  EXPECT_FALSE(dialog->Apply());  // no macro at all
  dialog->DestroyWindow();
  const int empty = AddMacro(L"Waits", {1, 1});
  const int typed = AddMacro(L"Macro 1", {2, 3});
  Open(kAssignMacro);
  // Both macros are listed, and the first entry is the macro whose steps are all type 1.
  ASSERT_EQ(dialog->ValueBox()->GetItemCount(), 2);
  EXPECT_EQ(dialog->ValueBox()->GetItemData(0), empty);
  EXPECT_FALSE(dialog->Apply());
  // The two refused applies asked one question each.
  EXPECT_EQ(TakeQuestions(), (std::vector<Question>{{1475, 206}, {293, 206}}));
  // Nothing was stored for Escape, so its row reads back as type 0.
  EXPECT_EQ(Stored().macroType, 0);
  dialog->ValueBox()->SetCurSel(1);
  EXPECT_TRUE(dialog->Apply());
  EXPECT_EQ(Stored().macroType, kAssignMacro);
  EXPECT_EQ(Stored().macroValue, typed);
}

}  // namespace
}  // namespace kl
