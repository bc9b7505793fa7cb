// Lists, combo boxes and tab bars: row bookkeeping, the notification tables, in-place renaming
// (including a row deleted while it is edited), the combo's drop-down and keys, and tab layout.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/TestSupport.h"
#include "tests/velaui/ControlsFixture.h"
#include "tests/velaui/SkinFiles.h"
#include "velaui/controls/CColorCombo.h"
#include "velaui/controls/CScrollVertical.h"
#include "velaui/controls/DListBox.h"
#include "velaui/controls/MComboBox.h"
#include "velaui/controls/MListBox.h"
#include "velaui/controls/MTabCtrl.h"
#include "velaui/controls/MTabLayout.h"
#include "velaui/core/CComboBoxWnd.h"
#include "velaui/core/ControlFactory.h"
#include "velaui/core/Manager.h"
#include "velaui/core/Notify.h"
#include "velaui/core/TooltipWnd.h"

namespace kl::test {
namespace {

using namespace vela;

// What a list needs of its editor: it holds a text (its title) and reports the end of an edit
// when it loses the focus.
class StandInEditor : public MControlFont {
 public:
  StandInEditor(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
      : MControlFont(parent, id, rect, title, visible, enabled, 1) {}
  void DrawControl(Canvas&, CRect) override {}
  // Gaining the focus sends nothing; only losing it (focus == 0) sends NotifyEditEnd, which is how
  // the list learns the edit is over. The answer is 1 in both cases.
  int SetControlFocus(int focus) override {
    if (!focus) SendMessageW(NotifyEditEnd, 0, 0);
    return 1;
  }
};

class ListsTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ControlFactory::Register(L"MEdit", [](MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled) -> MControl* {
      return new StandInEditor(parent, id, rect, title, visible, enabled);
    });
  }
  // A list at (0, 0, 200, 160) (five 32-pixel rows in view) with `rows` rows "Row 0" ...
  template <class List = DListBox>
  List* MakeList(int rows) {
    // Id 15 is the id that every list notification in these tests carries.
    auto* list = Add(new List(&dlg, 15, CRect(0, 0, 200, 160), 1, 1));
    // Row i carries data 100 + i. For example, row 2 holds 102, which SetCurData looks up in
    // RowIndexesAndLookups.
    for (int i = 0; i < rows; ++i) list->AddItem((L"Row " + std::to_wstring(i)).c_str(), 100 + i);
    return list;
  }
  // This stands in for typing: it sets the editor's title directly, and the tests then check that
  // text in the row once the edit ends. The cast holds because the registered editor is a
  // StandInEditor.
  static void Type(MControl* editor, const wchar_t* text) { static_cast<MControlFont*>(editor)->SetControlTitle(text); }
};

TEST_F(ListsTest, RowIndexesAndLookups) {
  auto* list = MakeList(3);
  EXPECT_EQ(list->InsertString(0, L"first", 0, 7), 3) << "returns count - 1, not the index";
  EXPECT_EQ(list->GetItemText(0), L"first");
  // There are four rows here, so index 4 (equal to the count) is rejected. Only -1 appends, as the
  // null-text insert below shows by landing at 4.
  EXPECT_EQ(list->InsertString(4, L"x", 0, 0), -1);
  EXPECT_EQ(list->InsertString(-2, L"x", 0, 0), -1);
  EXPECT_EQ(list->InsertString(-1, nullptr, 0, 9), 4) << "a null text is an empty row";
  EXPECT_EQ(list->FindString(L""), 4);
  EXPECT_EQ(list->FindString(L"row 1"), -1) << "case-sensitive";
  EXPECT_EQ(list->SetCurSel(2), 1);
  EXPECT_EQ(list->SetCurData(12345), -1);
  EXPECT_EQ(list->GetCurSel(), 2) << "an unknown data keeps the selection";
  // The rows are now first, Row 0, Row 1, Row 2 and the empty one, so data 102 (Row 2) is found at
  // index 3.
  EXPECT_EQ(list->SetCurData(102), 3);
  EXPECT_EQ(list->GetCurData(), 102);
  // SetCurSel answers 1 for a valid index and 0 for 5, one past the last of the five rows. The
  // item getters and setters likewise give 0 or an empty text out of range.
  EXPECT_EQ(list->SetCurSel(5), 0);
  EXPECT_EQ(list->GetItemData(-1), 0);
  EXPECT_EQ(list->SetItemData(5, 1), 0);
  EXPECT_EQ(list->GetItemText(9), L"");
  EXPECT_EQ(list->SwapItem(0, 4), 1);
  EXPECT_EQ(list->GetItemText(4), L"first");
}

TEST_F(ListsTest, DisabledListShowsItsSelectionFaintly) {
  auto* list = MakeList(3);
  list->SetCurSel(1);
  // With 32-pixel rows, 32 * 3 / 2 = 48 lies inside row 1's span 32..63. x = 195 is near the right
  // edge of the 200-wide list.
  const int rowY = list->GetItemHeight() * 3 / 2, fillX = 195;  // row 1, right of its text
  const ARGB shown = dlg.GetPaintManager().RenderToCanvas()->PixelAt(fillX, rowY);
  list->SetEnabled(0);
  const ARGB faint = dlg.GetPaintManager().RenderToCanvas()->PixelAt(fillX, rowY);
  EXPECT_NE(faint, shown) << "the grey text would be lost on the full selection colour";
  // This sums the red, green and blue bytes and ignores alpha. A lower sum means the disabled fill
  // is darker than the enabled one.
  const auto brightness = [](ARGB c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
  EXPECT_LT(brightness(faint), brightness(shown));
}

TEST_F(ListsTest, PointerNotifications) {
  auto* list = MakeList(3);
  // y = 40 falls in row 1's span 32..63, the index the hover, press and click all report.
  Move(50, 40);
  EXPECT_EQ(list->GetHoverIndex(), 1);
  Click(50, 40);
  // Three rows fill only 0..95, so y = 140 hits no row. The right click reports index -1 (as UINT)
  // and clears the selection.
  m_ws.MouseButton(WM_RBUTTONDOWN, Screen(50, 140), true);
  m_ws.MouseButton(WM_RBUTTONDOWN, Screen(50, 140), false);  // below the last row
  EXPECT_EQ(Take(), (std::vector<Note>{{15, NotifyPress, 1, 0}, {15, NotifyClick, 1, 0}, {15, NotifyRightClick, static_cast<UINT>(-1), 0}}));
  EXPECT_EQ(list->GetCurSel(), -1);
}

TEST_F(ListsTest, WheelScrollsOnlyOverflowingRows) {
  auto* list = MakeList(4);
  // Four rows take 128 of the 160 pixels in view, so the wheel has nothing to scroll.
  m_ws.Wheel(Screen(50, 50), -120);
  EXPECT_EQ(list->GetScrollVertical()->GetScrollCurrentPos(), 0);
  // 40 rows of 32 pixels make 1280, more than the 160 in view, so the scroll bar appears.
  for (int i = 4; i < 40; ++i) list->AddItem(L"more", i);
  EXPECT_EQ(list->GetScrollVertical()->IsVisible(), 1);
  m_ws.Wheel(Screen(50, 50), -120);
  EXPECT_EQ(list->GetScrollVertical()->GetScrollCurrentPos(), 100);  // ten steps of 10
  // Rows now sit 100 * (1280 - 160) / 1280 = 87 pixels higher: the click at 40 is row 3.
  Click(50, 40);
  // 40 + 87 = 127, which is inside row 3's span 96..127 of the unscrolled list.
  EXPECT_EQ(list->GetCurSel(), 3);
}

TEST_F(ListsTest, RenameInPlace) {
  auto* list = MakeList(3);
  list->SetCurSel(1);
  // ShowEdit answers 0 and opens nothing until EnableShowEdit(1) is called.
  EXPECT_EQ(list->ShowEdit(), 0) << "renaming is off";
  list->EnableShowEdit(1);
  ASSERT_EQ(list->ShowEdit(), 1);
  MControl* editor = list->GetEditor();
  ASSERT_NE(editor, nullptr);
  // The editor opens holding the selected row's text.
  EXPECT_EQ(static_cast<MControlFont*>(editor)->GetTitle(), L"Row 1");
  EXPECT_EQ(dlg.GetPaintManager().GetFocusControl(), editor);
  EXPECT_EQ(list->GetEditIndex(), 1);

  // Ending with the text unchanged renames nothing.
  dlg.SetFocusControl(nullptr);
  // Dropping the focus made StandInEditor send NotifyEditEnd. The list then closes the edit: the
  // index goes back to -1 and the editor is hidden.
  EXPECT_EQ(list->GetEditIndex(), -1);
  EXPECT_EQ(editor->IsVisible(), 0);
  EXPECT_TRUE(Take().empty());

  // The editor pointer taken above is used again. The rename landing in row 1 shows that it is the
  // editor shown now.
  list->ShowEdit();
  Type(editor, L"Gaming");
  // y = 80 is row 2 (64..95), the index the Press and Click notes carry.
  Click(50, 80);  // another row
  EXPECT_EQ(list->GetItemText(1), L"Gaming");
  EXPECT_EQ(list->GetEditIndex(), -1);
  // The press first takes the focus from the editor, which ends the edit.
  EXPECT_EQ(Take(), (std::vector<Note>{{15, NotifyEditEnd, 0, 1}, {15, NotifyPress, 2, 0}, {15, NotifyClick, 2, 0}}));
}

TEST_F(ListsTest, EscapeDropsTheRenameAndLeavesTheDialogOpen) {
  auto* list = MakeList(3);
  list->EnableShowEdit(1);
  list->SetCurSel(1);
  ASSERT_EQ(list->ShowEdit(), 1);
  Type(list->GetEditor(), L"Gaming");
  // This empties the notes, so the final check sees only what Escape caused.
  Take();
  Tap(VK_ESCAPE);
  // Pumping runs whatever was posted in reply to Escape before the window and row checks.
  m_ws.PumpMessages();
  ASSERT_TRUE(dlg.IsWindow()) << "the list took Escape, the dialog did not close";
  // The typed Gaming is dropped and row 1 keeps its old text.
  EXPECT_EQ(list->GetItemText(1), L"Row 1");
  EXPECT_EQ(list->GetEditIndex(), -1);
  EXPECT_EQ(list->GetEditor()->IsVisible(), 0);
  EXPECT_TRUE(Take().empty()) << "no row was renamed";
}

TEST_F(ListsTest, DeletingRowsWhileEditing) {
  auto* list = MakeList(4);
  list->EnableShowEdit(1);
  list->SetCurSel(2);
  list->ShowEdit();
  Type(list->GetEditor(), L"Renamed");
  list->DeleteItem(0);  // a row above: the edit follows its row
  // Removing row 0 moves both the edit and the selection from row 2 to row 1.
  EXPECT_EQ(list->GetEditIndex(), 1);
  EXPECT_EQ(list->GetCurSel(), 1);
  list->DeleteItem(1);  // the edited row itself: the edit is dropped
  EXPECT_EQ(list->GetEditIndex(), -1);
  EXPECT_EQ(list->GetEditor()->IsVisible(), 0);
  // The editor still sends NotifyEditEnd when the focus leaves. With no row under edit, the typed
  // Renamed goes nowhere, and the texts and notes below show this.
  dlg.SetFocusControl(nullptr);
  EXPECT_EQ(list->GetItemText(0), L"Row 1");
  EXPECT_EQ(list->GetItemText(1), L"Row 3");
  EXPECT_TRUE(Take().empty()) << "no row was renamed";
  list->SetCurSel(1);
  list->ShowEdit();
  // An edit is open on row 1 again. Clearing every row resets the edit, hover and selection
  // indexes together.
  list->DeleteAllItems();
  EXPECT_EQ(list->GetEditIndex(), -1);
  EXPECT_EQ(list->GetHoverIndex(), -1);
  EXPECT_EQ(list->GetCurSel(), -1);
}

TEST_F(ListsTest, DoubleClickOnAListBoxRowOpensTheEditor) {
  auto* list = MakeList<MListBox>(3);
  list->EnableShowEdit(1);
  m_ws.AdvanceTime(1000);
  m_ws.Click(Screen(50, 45));
  // Two clicks at one point after the clock has moved on make the double click. y = 45 is inside
  // 30..59.
  m_ws.Click(Screen(50, 45));  // 30-pixel rows: row 1
  EXPECT_EQ(list->GetEditIndex(), 1);
  EXPECT_EQ(dlg.GetPaintManager().GetFocusControl(), list->GetEditor());
  const std::vector<Note> notes = Take();
  // Only the presence of the DblClick note for row 1 is checked. The two clicks may post other
  // notes around it.
  EXPECT_NE(std::find(notes.begin(), notes.end(), Note{15, NotifyDblClick, 1, 0}), notes.end());
}

class ComboTest : public ListsTest {
 protected:
  MComboBox* MakeCombo(int items) {
    // The combo has id 16 and is 38 pixels tall. Item i carries data 200 + i.
    auto* combo = Add(new MComboBox(&dlg, 16, CRect(100, 100, 300, 138), 1, 1));
    for (int i = 0; i < items; ++i) combo->AddItem((L"Effect " + std::to_wstring(i)).c_str(), 200 + i);
    return combo;
  }
};

TEST_F(ComboTest, ChoosingARowInTheDropDown) {
  auto* combo = MakeCombo(8);
  Click(150, 120);
  ASSERT_TRUE(combo->IsDropped());
  CComboBoxWnd* drop = combo->GetDropDown();
  ASSERT_NE(drop, nullptr);
  // Eight items, yet the drop-down shows only five 30-pixel rows plus 12 pixels: 5 * 30 + 12 =
  // 162.
  EXPECT_EQ(drop->GetWindowRect().Height(), 5 * 30 + 12);
  // The list's rect is in drop-down client coordinates. ClientToScreen turns it into the screen
  // points that the mouse calls take.
  const CRect list = drop->ClientToScreen(drop->GetList()->GetRect());
  // list.top + 2 * 30 + 15 is the middle of row 2.
  m_ws.MouseMove({list.left + 20, list.top + 2 * 30 + 15});
  m_ws.Click({list.left + 20, list.top + 2 * 30 + 15});
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(combo->GetTitle(), L"Effect 2");
  EXPECT_EQ(combo->GetCurData(), 202);
  EXPECT_FALSE(combo->IsDropped());
  // Opening the drop-down posted nothing. The only note is the click carrying the chosen index.
  EXPECT_EQ(Take(), (std::vector<Note>{{16, NotifyClick, 2, 0}}));
}

TEST_F(ComboTest, KeysChooseWithTheFocus) {
  auto* combo = MakeCombo(3);
  combo->SetCurSel(0);
  Tap(VK_DOWN);
  // Keys reach the combo only while it holds the dialog's focus.
  EXPECT_EQ(combo->GetCurSel(), 0) << "no focus";
  dlg.SetFocusControl(combo);
  Tap(VK_DOWN);
  Tap(VK_DOWN);
  Tap(VK_DOWN);  // already the last
  Tap(VK_UP);
  EXPECT_EQ(combo->GetCurSel(), 1);
  // Four keys give three notes, because the Down at the last item neither moves nor posts.
  EXPECT_EQ(Take(), (std::vector<Note>{{16, NotifyClick, 1, 0}, {16, NotifyClick, 2, 0}, {16, NotifyClick, 1, 0}}));
  Tap(VK_SPACE);
  EXPECT_TRUE(combo->IsDropped());
}

TEST_F(ComboTest, DeletedWhileOpenClosesItsDropDown) {
  auto* combo = MakeCombo(3);
  Click(150, 120);
  ASSERT_NE(combo->GetDropDown(), nullptr);
  // The window id is kept so the drop-down can be checked after the combo is removed, without
  // going through the combo.
  const platform::WindowId drop = combo->GetDropDown()->GetSafeHwnd();
  dlg.GetPaintManager().RemoveControl(combo);
  m_ws.PumpMessages();
  EXPECT_FALSE(m_ws.IsWindow(drop));
  Click(150, 300);  // anything the closed drop-down might still hear
  EXPECT_TRUE(Take().empty());
}

TEST_F(ComboTest, ItemBookkeeping) {
  auto* combo = MakeCombo(3);
  // With three items, index 5 is out of range and the insert answers -1.
  EXPECT_EQ(combo->InsertItem(5, L"x"), -1);
  EXPECT_EQ(combo->SetItemText(-1, L"x"), 0);
  // AddItem accepts a null text and answers 3, the index of the new fourth item.
  EXPECT_EQ(combo->AddItem(nullptr), 3);
  combo->SetCurSel(1);
  combo->SetItemText(1, L"Renamed");
  // Renaming the selected item also changes the combo's title.
  EXPECT_EQ(combo->GetTitle(), L"Renamed");
  combo->DeleteItem(0);
  // Deleting item 0 shifts Renamed from 1 to 0, and the selection moves with it.
  EXPECT_EQ(combo->GetCurSel(), 0);
  // Data 202 belonged to Effect 2, which is at index 1 after the delete.
  EXPECT_EQ(combo->SelectData(202), 1);
  EXPECT_EQ(combo->GetCurSel(), 1);
  combo->DelAllItems();
  // Clearing every item resets the selection to -1, the title to empty and the current data to 0.
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_EQ(combo->GetTitle(), L"");
  EXPECT_EQ(combo->GetCurData(), 0);
}

class TabsTest : public ControlsTest {
 protected:
  MTabCtrl* MakeTabs(int count, int width = 300) {
    auto* tabs = Add(new MTabCtrl(&dlg, 17, CRect(0, 0, width, 300), 1, 1));
    // This sets a 40-pixel bar height. Tabs have ids 500 + i.
    tabs->SetTabCtrlHeight(40);
    for (int i = 0; i < count; ++i) {
      // Each page is made by name through the tab control, with id 300 + i, filling the area under
      // the 40-pixel bar. DeletingATabDeletesItsPage looks it up by that id.
      MControl* page = tabs->CreatePanel(L"MTabLayout", 300 + i, CRect(0, 40, width, 300));
      tabs->InsertItem(500 + i, (L"Tab " + std::to_wstring(i)).c_str(), nullptr, page, -1, 0);
    }
    return tabs;
  }
};

TEST_F(TabsTest, LeavingATabKeepsTheTipOfTheControlThePointerWentTo) {
  // The control comes before the tabs: it shows its tip before the tabs see the pointer go.
  auto* other = Add(new RecordingControl(&dlg, 9, CRect(400, 0, 500, 40), nullptr));
  other->SetTooltip(L"Rename");
  auto* tabs = MakeTabs(2);
  tabs->SetItemWidth(120, 80, 1);
  Move(20, 20);
  vela::TooltipWnd* tip = dlg.GetPaintManager().GetTooltipWindow();
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(tip->IsWindowVisible());
  // A tab's tip shows the tab's title.
  EXPECT_EQ(tip->GetText(), L"Tab 0");
  Move(420, 20);  // one jump from the tab onto the control
  EXPECT_TRUE(tip->IsWindowVisible());
  EXPECT_EQ(tip->GetText(), L"Rename");
  // The pointer goes back onto tab 0 first, so the next move leaves a tab.
  Move(20, 20);
  Move(300, 250);  // from the tab to nothing with a tip: the tab's tip goes
  EXPECT_FALSE(tip->IsWindowVisible());
}

TEST_F(TabsTest, ItemWidthShrinksToTheBarDownToItsMinimum) {
  struct Case {
    int tabs, width;
  };
  // The bar is 300 wide. Three tabs share it at 100 each. Five would get 60 each and are held at
  // the minimum of 80. Two would get 150 each and are held at 120.
  for (const Case& c : {Case{3, 100}, Case{5, 80}, Case{2, 120}}) {
    auto* tabs = MakeTabs(c.tabs);
    tabs->SetItemWidth(120, 80, 1);
    EXPECT_EQ(tabs->GetItemInfo(0)->rect.Width(), c.width) << c.tabs << " tabs";
    // Tab 1 starts where tab 0 ends, with no gap between them.
    EXPECT_EQ(tabs->GetItemInfo(1)->rect.left, c.width);
    // Each case removes its bar before the next case makes another at the same place.
    dlg.GetPaintManager().RemoveControl(tabs);
  }
}

TEST_F(TabsTest, ClickingATabSelectsItAndShowsItsPage) {
  auto* tabs = MakeTabs(3);
  // The answer is the tab selected before the call: -1 the first time, then 0 when tab 0 is chosen
  // again.
  EXPECT_EQ(tabs->SetSelectItem(0), -1);
  // This clears whatever the first selection posted, so the next check sees only the repeat.
  Take();
  EXPECT_EQ(tabs->SetSelectItem(0), 0);
  EXPECT_TRUE(Take().empty()) << "the current tab";
  Move(150, 20);
  Click(150, 20);
  EXPECT_EQ(tabs->GetSelectItem(), 1);
  // Selecting a tab shows its page and hides the page of the tab it replaces.
  EXPECT_EQ(tabs->GetItemInfo(1)->page->IsVisible(), 1);
  EXPECT_EQ(tabs->GetItemInfo(0)->page->IsVisible(), 0);
  EXPECT_EQ(Take(), (std::vector<Note>{{17, NotifyClick, 1, 0}}));
  Move(0, 20);
  Click(0, 20);
  EXPECT_EQ(tabs->GetSelectItem(), 1) << "a release at x = 0 selects nothing";
  // Index 7 is past the three tabs, so it gets nullptr. Tab 2 keeps the id 500 + 2 it was inserted
  // with.
  EXPECT_EQ(tabs->GetItemInfo(7), nullptr);
  EXPECT_EQ(tabs->GetItemID(2), 502u);
}

TEST_F(TabsTest, DeletingATabDeletesItsPage) {
  auto* tabs = MakeTabs(3);
  tabs->SetSelectItem(2);
  EXPECT_NE(dlg.GetControl(302), nullptr);
  tabs->DeleteItem(2);
  // The page with id 302 belonged to tab 2 and goes with it.
  EXPECT_EQ(dlg.GetControl(302), nullptr);
  EXPECT_EQ(tabs->GetItemCount(), 2);
  EXPECT_EQ(tabs->GetSelectItem(), 1) << "the last visible tab takes over";
  // CreatePanel with the name MPanel makes nothing and answers nullptr.
  EXPECT_EQ(tabs->CreatePanel(L"MPanel", 1, CRect()), nullptr);
}

TEST_F(TabsTest, SlideRunsTenStepsWhenAnimated) {
  auto* tabs = MakeTabs(2);
  tabs->EnableAnimateChangeTab(1);
  tabs->SetSelectItem(0);
  tabs->SetSelectItem(1);
  EXPECT_TRUE(tabs->IsAnimating());
  // Nine 30 ms ticks leave one of the ten steps still to run.
  m_ws.AdvanceTime(30 * 9);
  EXPECT_TRUE(tabs->IsAnimating());
  dlg.GetPaintManager().RenderToCanvas();
  m_ws.AdvanceTime(30);
  EXPECT_FALSE(tabs->IsAnimating());
}


TEST_F(TabsTest, VerticalBarStacksItsTabsDownTheLeftEdge) {
  auto* tabs = Add(new MTabCtrl(&dlg, 18, CRect(0, 0, 400, 300), 1, 1));
  tabs->SetTabType(TAB_VERTICAL);
  tabs->SetTabCtrlWidth(120);
  tabs->SetItemHeight(40, 0, 0);
  for (UINT i = 0; i < 3; ++i) tabs->InsertItem(600 + i, L"Tab", nullptr, nullptr, -1, 0);
  tabs->SetItemVisible(1, 0);
  EXPECT_EQ(tabs->GetItemInfo(0)->rect, CRect(0, 0, 120, 40));
  EXPECT_TRUE(tabs->GetItemInfo(1)->rect.IsRectEmpty()) << "hidden";
  // Hidden tab 1 takes no room, so tab 2 follows tab 0 directly. It starts at 41, one pixel below
  // tab 0's bottom of 40.
  EXPECT_EQ(tabs->GetItemInfo(2)->rect, CRect(0, 41, 120, 81));
  Move(60, 60);
  // x = 60, y = 60 lies in tab 2's span 41..81.
  Click(60, 60);
  EXPECT_EQ(tabs->GetSelectItem(), 2);
  EXPECT_EQ(Take(), (std::vector<Note>{{18, NotifyClick, 2, 0}}));
}

TEST_F(TabsTest, PinnedLastTabSitsAtTheFarEndAndTakesClicksThere) {
  auto* tabs = Add(new MTabCtrl(&dlg, 18, CRect(0, 20, 120, 300), 1, 1));
  tabs->SetTabType(TAB_VERTICAL);
  tabs->SetTabCtrlWidth(120);
  tabs->SetItemHeight(40, 0, 0);
  for (UINT i = 0; i < 3; ++i) tabs->InsertItem(600 + i, L"Tab", nullptr, nullptr, -1, 0);
  // With a margin of 10, the pinned tab ends at 300 - 10 = 290 and keeps its 40-pixel height, so
  // it spans 250..290.
  tabs->PinLastItemToEnd(10);
  // The bar starts at y = 20, so tab 0 spans 20..60 and tab 1 spans 61..101, with the same
  // one-pixel gap as the vertical bar above.
  EXPECT_EQ(tabs->GetItemInfo(1)->rect, CRect(0, 61, 120, 101)) << "the others keep their row";
  EXPECT_EQ(tabs->GetItemInfo(2)->rect, CRect(0, 250, 120, 290));
  Move(60, 270);
  Click(60, 270);
  EXPECT_EQ(tabs->GetSelectItem(), 2);
  Move(60, 120);
  // y = 120 is where tab 2 would sit in the row. Nothing is there now.
  Click(60, 120);
  EXPECT_EQ(tabs->GetSelectItem(), 2) << "the pinned tab's old place in the row is empty";
  // Passing -1 unpins the tab, which returns to the row after tab 1 at 101 + 1 = 102.
  tabs->PinLastItemToEnd(-1);
  EXPECT_EQ(tabs->GetItemInfo(2)->rect, CRect(0, 102, 120, 142));

  auto* row = MakeTabs(3, 600);
  row->SetItemWidth(100, 0, 1);
  row->PinLastItemToEnd(0);
  // With a margin of 0, a 100-wide tab on the 600-wide bar spans 500..600.
  EXPECT_EQ(row->GetItemInfo(2)->rect, CRect(500, 0, 600, 40)) << "a horizontal bar pins to the right";
}

TEST_F(ComboTest, ColourComboIsAButtonThatOpensNothingItself) {
  auto* combo = Add(new CColorCombo(&dlg, 19, CRect(10, 10, 210, 48), 1, 1));
  combo->SetAreaColor(0xFF10A8FD);
  Click(50, 30);
  // A click posts only Press and Click, both with 0, and opens no drop-down.
  EXPECT_EQ(Take(), (std::vector<Note>{{19, NotifyPress, 0, 0}, {19, NotifyClick, 0, 0}}));
  auto canvas = dlg.GetPaintManager().RenderToCanvas();
  // The point (60, 29) is inside the combo and shows the colour set above, alpha included.
  EXPECT_EQ(canvas->PixelAt(60, 29), 0xFF10A8FDu);
}


TEST_F(TabsTest, BadgePressIsItsOwnAndSeparatorsOpenGaps) {
  const auto skins = ScratchFolder();
  Manager::SetSkinFolder(Utf8ToWide(skins.string()));
  // badge.png is a 36 by 12 strip of three colours. The badge rect below is 12 by 12.
  WriteStrip(skins / "badge.png", 36, 12, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
  WriteStrip(skins / "sep.png", 2, 20, {0xFF808080});
  auto* tabs = MakeTabs(3);
  tabs->SetItemWidth(100, 0, 0);
  ASSERT_TRUE(tabs->SetSeparatorImage(L"sep.png"));
  ASSERT_TRUE(tabs->SetBadgeImage(L"badge.png", 3));
  // Each 2-pixel separator opens a gap, so tab 1 starts at 100 + 2 and tab 2 at 2 * 102.
  EXPECT_EQ(tabs->GetItemInfo(1)->rect.left, 102);
  EXPECT_EQ(tabs->GetItemInfo(2)->rect.left, 204);
  const CRect badge = tabs->GetItemInfo(1)->badgeRect;
  // The badge is 12 by 12 and sits 2 pixels in from the tab's top and right edges.
  EXPECT_EQ(badge, CRect(102 + 100 - 12 - 2, 2, 102 + 100 - 2, 14));
  tabs->SetSelectItem(0);
  Take();
  Move(badge.CenterPoint().x, badge.CenterPoint().y);
  // Hovering the badge sets tab 1's badge state to 1.
  EXPECT_EQ(tabs->GetItemInfo(1)->badgeState, 1);
  Click(badge.CenterPoint().x, badge.CenterPoint().y);
  // A press on the badge posts NotifyItemPress with the tab's index, not the usual Press and
  // Click.
  EXPECT_EQ(Take(), (std::vector<Note>{{17, NotifyItemPress, 1, 0}}));
  EXPECT_EQ(tabs->GetSelectItem(), 0) << "a badge press selects nothing";
  EXPECT_FALSE(tabs->SetBadgeImage(L"missing.png", 3));
  // A failed load answers false and empties the badge rect set by the earlier image.
  EXPECT_TRUE(tabs->GetItemInfo(1)->badgeRect.IsRectEmpty());
}

}  // namespace
}  // namespace kl::test
