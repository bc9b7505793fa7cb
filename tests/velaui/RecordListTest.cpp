// The macro record list: rows and their columns, selection and notifications, the in-place delay
// field (typed with real key presses), scrolling, and rows removed or moved while one is edited.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/velaui/HeadlessFixture.h"
#include "tests/velaui/NotedDialog.h"
#include "velaui/core/ControlFactory.h"
#include "velaui/core/MDialog.h"
#include "velaui/core/Notify.h"
#include "velaui/keyboard/CDelayEdit.h"
#include "velaui/keyboard/CRecordList.h"

namespace kl::test {
namespace {

using vela::CRecordList;

// The list at (50, 50), 440 x 205: five rows of 41 pixels fill it exactly.
class RecordListTest : public HeadlessTest {
 protected:
  // The list is registered with the dialog's paint manager so that it paints and receives input.
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_NE(dlg.Create(0, L"Macro", vela::WS_VISIBLE, 0, CRect(0, 0, 600, 400)), 0u);
    list = new CRecordList(&dlg, 70, CRect(50, 50, 490, 255), 1, 1);
    dlg.GetPaintManager().AddControl(list, 1);
  }
  void TearDown() override {
    dlg.DestroyWindow();
    HeadlessTest::TearDown();
  }
  void Fill(int rows) {
    // Rows are named "Key i", alternate down/up and have delays 100 + i: 100, 101, 102 and so on.
    for (int i = 0; i < rows; ++i) list->AddString(L"Key " + std::to_wstring(i), i % 2 ? CRecordList::kKeyUp : CRecordList::kKeyDown, 0, 100 + i);
  }
  // A point in visible row `row` (counted from the top of the view), in column x.
  CPoint RowPoint(int row, int x) { return dlg.ClientToScreen(CPoint{50 + x, 50 + row * 41 + 20}); }
  void Type(const std::vector<UINT>& keys) {
    for (UINT vk : keys) {
      m_ws.Key(vk, true);
      m_ws.Key(vk, false);
    }
  }
  std::vector<int> Delays() {
    std::vector<int> delays;
    for (const vela::RecordItem* row : list->GetRecordItems()) delays.push_back(row->delay);
    return delays;
  }
  std::vector<std::wstring> Texts() {
    std::vector<std::wstring> texts;
    for (const vela::RecordItem* row : list->GetRecordItems()) texts.push_back(row->text);
    return texts;
  }
  std::vector<Note> NotesOf(UINT code) {
    std::vector<Note> out;
    for (const Note& n : dlg.notes)
      if (n.code == code) out.push_back(n);
    return out;
  }

  NotedDialog dlg;
  CRecordList* list = nullptr;
};

TEST_F(RecordListTest, MadeByPanelsOnly) {
  // CRecordList is built for a Panel container and refused for a Dialog. The unique_ptr frees the
  // unattached control.
  std::unique_ptr<vela::MControl> made(
      vela::ControlFactory::Construct(vela::ControlContainer::Panel, &dlg, L"CRecordList", 9, CRect(0, 0, 10, 10), nullptr, 1, 0));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsClass(L"CRecordList"));
  EXPECT_EQ(vela::ControlFactory::Construct(vela::ControlContainer::Dialog, &dlg, L"CRecordList", 9, CRect(0, 0, 10, 10), nullptr, 1, 1),
            nullptr);
}

TEST_F(RecordListTest, RowsAreAddedChangedAndSelected) {
  // UpdateDelayTime changes the last row's delay: 55 replaces 50 on row 2. It returns false on an
  // empty list.
  EXPECT_FALSE(list->UpdateDelayTime(5)) << "nothing to change in an empty list";
  EXPECT_EQ(list->AddString(L"A", 2, 7, 30), 0);
  EXPECT_EQ(list->AddString(L"A", 3, 7, 40), 1);
  EXPECT_EQ(list->AddString(L"Wait", 1, 0, 50), 2);
  EXPECT_TRUE(list->UpdateDelayTime(55));
  EXPECT_EQ(Delays(), (std::vector<int>{30, 40, 55}));
  EXPECT_EQ(list->GetRecordItems()[0]->extra, 7);
  struct Case {
    int index;
    int result;
    int selection;
  };
  // A valid index returns 1. 3 and -2 are out of range: they return 0 and keep the selection. -1
  // clears the selection and returns 1.
  for (const Case& k : {Case{2, 1, 2}, Case{3, 0, 2}, Case{-2, 0, 2}, Case{-1, 1, -1}, Case{0, 1, 0}}) {
    EXPECT_EQ(list->SetCurSel(k.index), k.result) << k.index;
    EXPECT_EQ(list->GetCurSel(), k.selection) << k.index;
  }
  // Swapping 0 and 2 turns 30,40,55 into 55,40,30. A self-swap and an out-of-range swap change
  // nothing.
  list->SwapItem(0, 2);
  list->SwapItem(1, 1);
  list->SwapItem(1, 3);
  EXPECT_EQ(Delays(), (std::vector<int>{55, 40, 30}));
  // Deleting out of range returns 0. Deleting the selected row 0 clears the selection to -1.
  EXPECT_EQ(list->DeleteItem(3), 0);
  EXPECT_EQ(list->DeleteItem(0), 1);
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_EQ(Delays(), (std::vector<int>{40, 30}));
  list->DeleteAllItems();
  EXPECT_EQ(list->GetItemCount(), 0);
}

TEST_F(RecordListTest, PressesAndRightClicksNameTheirRow) {
  Fill(3);
  m_ws.Click(RowPoint(1, 80));
  // A press below the last row still notifies, with 0xFFFFFFFF (-1) as the row.
  m_ws.Click(RowPoint(4, 80));  // below the last row
  m_ws.MouseButton(WM_RBUTTONDOWN, RowPoint(2, 80), true);
  m_ws.MouseButton(WM_RBUTTONDOWN, RowPoint(2, 80), false);
  EXPECT_EQ(dlg.notes, (std::vector<Note>{{vela::NotifyPress, 1, 0}, {vela::NotifyPress, 0xFFFFFFFF, 0}, {vela::NotifyRightClick, 2, 0}}));
}

TEST_F(RecordListTest, TypedDelaysAreStoredWhenTheEditEnds) {
  using K = std::vector<UINT>;
  struct Case {
    const char* what;
    K keys;
    int delay;
    bool notified;
  };
  // The edit starts with "101" selected, so the first digit replaces it. 0x64 and 0x62 are
  // VK_NUMPAD4 and VK_NUMPAD2. An emptied field stores 10, re-entering 101 sends no note, Escape
  // keeps 101, and ten nines are cut to nine digits.
  const Case cases[] = {
      {"digits replace the selected text", K{'2', '5', VK_RETURN}, 25, true},
      {"keypad digits", K{0x64, 0x62, VK_RETURN}, 42, true},
      {"backspace edits the typed text", K{'7', '8', VK_BACK, '9', VK_RETURN}, 79, true},
      {"an empty field stores 10", K{VK_BACK, VK_RETURN}, 10, true},
      {"the same delay again tells nobody", K{'1', '0', '1', VK_RETURN}, 101, false},
      {"escape keeps the delay", K{'5', VK_ESCAPE}, 101, false},
      {"ten nines stop at nine digits", K{'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', VK_RETURN}, 999999999, true},
  };
  Fill(3);
  for (const Case& k : cases) {
    // Every case starts from delay 101, so the no-change and Escape cases compare against a known
    // value.
    list->GetRecordItems()[1]->delay = 101;
    dlg.notes.clear();
    // x = 350 falls in the delay column (300..420), so the press opens row 1's editor.
    m_ws.Click(RowPoint(1, 350));
    ASSERT_EQ(list->GetEditItem(), 1) << k.what;
    ASSERT_TRUE(list->GetEdit()->IsVisible()) << k.what;
    EXPECT_EQ(list->GetEdit()->GetEditText(), L"101") << k.what;
    Type(k.keys);
    EXPECT_EQ(list->GetEditItem(), -1) << k.what;
    EXPECT_FALSE(list->GetEdit()->IsVisible()) << k.what;
    EXPECT_EQ(list->GetRecordItems()[1]->delay, k.delay) << k.what;
    // A stored change sends one EditEnd note, with the edited row, 1, as its last value.
    const std::vector<Note> want = k.notified ? std::vector<Note>{{vela::NotifyEditEnd, 0, 1}} : std::vector<Note>{};
    EXPECT_EQ(NotesOf(vela::NotifyEditEnd), want) << k.what;
  }
}

TEST_F(RecordListTest, PressingElsewhereOrScrollingEndsTheEdit) {
  Fill(8);
  list->SetRect(CRect(50, 50, 490, 255));
  // The end is in view after adding: rows 3 .. 7. Scroll back to the top first.
  for (int i = 0; i < 3; ++i) m_ws.Wheel(RowPoint(0, 80), WHEEL_DELTA);
  ASSERT_EQ(list->GetScrollOffset(), 0);

  m_ws.Click(RowPoint(0, 350));
  Type({'6'});
  // A press on another row's name column ends the edit and stores the typed 6.
  m_ws.Click(RowPoint(2, 80));  // another row's name
  EXPECT_EQ(list->GetEditItem(), -1);
  EXPECT_EQ(list->GetRecordItems()[0]->delay, 6);

  m_ws.Click(RowPoint(1, 350));
  Type({'7'});
  // A press on another row's delay column stores 7 and moves the editor to that row.
  m_ws.Click(RowPoint(2, 350));  // another row's delay: that row's edit starts
  EXPECT_EQ(list->GetRecordItems()[1]->delay, 7);
  EXPECT_EQ(list->GetEditItem(), 2);

  Type({'8'});
  // Scrolling also ends the edit: 8 is stored, and the offset moves by one row.
  m_ws.Wheel(RowPoint(0, 80), -WHEEL_DELTA);
  EXPECT_EQ(list->GetScrollOffset(), 41);
  EXPECT_EQ(list->GetEditItem(), -1);
  EXPECT_EQ(list->GetRecordItems()[2]->delay, 8);
  // The view now starts at row 1: a press in its first visible row is row 1.
  dlg.notes.clear();
  m_ws.Click(RowPoint(0, 80));
  EXPECT_EQ(NotesOf(vela::NotifyPress), (std::vector<Note>{{vela::NotifyPress, 1, 0}}));
}

TEST_F(RecordListTest, WheelScrollsOnlyAnOverflowingListWithinItsEnds) {
  Fill(4);
  // Four rows are 164 pixels, less than 205, so there is nothing to scroll.
  m_ws.Wheel(RowPoint(0, 80), -WHEEL_DELTA);
  EXPECT_EQ(list->GetScrollOffset(), 0) << "four rows fit";
  Fill(3);
  // Seven rows are 287 pixels; 287 - 205 = 82. Adding a row jumps to the end.
  EXPECT_EQ(list->GetMaxScrollOffset(), 2 * 41);
  EXPECT_EQ(list->GetScrollOffset(), 2 * 41) << "a new row scrolls the end into view";
  // Extra notches clamp at 82 going down and at 0 going up.
  for (int i = 0; i < 4; ++i) m_ws.Wheel(RowPoint(0, 80), -WHEEL_DELTA);
  EXPECT_EQ(list->GetScrollOffset(), 2 * 41);
  for (int i = 0; i < 4; ++i) m_ws.Wheel(RowPoint(0, 80), WHEEL_DELTA);
  EXPECT_EQ(list->GetScrollOffset(), 0);
  list->DeleteAllItems();
  EXPECT_EQ(list->GetScrollOffset(), 0);
}

TEST_F(RecordListTest, ThumbDragsAndBarPressesScrollTheList) {
  Fill(10);  // 410 pixels of rows in a 205-pixel view: 205 pixels to scroll
  list->SetCurSel(-1);
  for (int i = 0; i < 10; ++i) m_ws.Wheel(RowPoint(0, 80), WHEEL_DELTA);
  ASSERT_EQ(list->GetScrollOffset(), 0);
  const CRect thumb = list->GetThumbRect();
  // The thumb height is 205 * 205 / 410 = 102 (rounded down), in the 8-pixel strip at the list's
  // right edge. It travels 205 - 102 = 103.
  ASSERT_EQ(thumb, CRect(482, 50, 490, 152)) << "half the view high, at the top";
  // The thumb travels 103 pixels for 205 of rows: dragging it 52 down scrolls 103 (52 * 205 / 103).
  const CPoint grab = dlg.ClientToScreen(CPoint{486, 60});
  m_ws.MouseButton(WM_LBUTTONDOWN, grab, true);
  m_ws.MouseMove(CPoint{grab.x, grab.y + 52});
  EXPECT_EQ(list->GetScrollOffset(), 103);
  // Dragging far below clamps at the full 205.
  m_ws.MouseMove(CPoint{grab.x, grab.y + 400});
  EXPECT_EQ(list->GetScrollOffset(), 205) << "stops at the end";
  m_ws.MouseButton(WM_LBUTTONDOWN, CPoint{grab.x, grab.y + 400}, false);
  // A press on the bar above the thumb brings the thumb's middle there.
  m_ws.Click(dlg.ClientToScreen(CPoint{486, 101}));
  EXPECT_EQ(list->GetScrollOffset(), 0);
  EXPECT_EQ(list->GetCurSel(), -1) << "the bar selects no row";
  EXPECT_EQ(NotesOf(vela::NotifyPress), std::vector<Note>{});
}

TEST_F(RecordListTest, RowsRemovedOrMovedDuringAnEditKeepTheEditOnItsRow) {
  Fill(4);
  struct Case {
    const char* what;
    std::function<void()> act;
    int editAfter;             // -1: the edit was dropped
    std::vector<int> delays;   // after typing 5 and Enter (when the edit remains)
  };
  // The editor is on row 2 (delay 102). Deleting row 2 drops the edit, so typing changes nothing.
  // Deleting row 0 moves the edit to index 1 with the same row. Deleting row 3 leaves it at 2. A
  // swap carries it to 0.
  const Case cases[] = {
      {"the edited row deleted", [&] { list->DeleteItem(2); }, -1, {100, 101, 103}},
      {"an earlier row deleted", [&] { list->DeleteItem(0); }, 1, {101, 5, 103}},
      {"a later row deleted", [&] { list->DeleteItem(3); }, 2, {100, 101, 5}},
      {"the edited row swapped up", [&] { list->SwapItem(2, 0); }, 0, {5, 101, 100, 103}},
      {"all rows deleted", [&] { list->DeleteAllItems(); }, -1, {}},
  };
  for (const Case& k : cases) {
    // Each case rebuilds the same four rows, so the cases stay independent.
    list->DeleteAllItems();
    Fill(4);
    m_ws.Click(RowPoint(2, 350));
    ASSERT_EQ(list->GetEditItem(), 2) << k.what;
    k.act();
    EXPECT_EQ(list->GetEditItem(), k.editAfter) << k.what;
    Type({'5', VK_RETURN});
    EXPECT_EQ(Delays(), k.delays) << k.what;
  }
}

TEST_F(RecordListTest, ColumnsShowNameDirectionAndDelay) {
  list->AddString(L"Shift", 2, 0, 1234);
  list->AddString(L"Pause", 1, 0, 55);
  m_ws.PumpMessages();
  const platform::WindowId w = dlg.GetSafeHwnd();
  // A column holds ink only where it has text: the direction column of the type-1 row is empty.
  auto inked = [&](int left, int width, int row) {
    // Scans a column band inside a row, skipping 5 pixels at its top and bottom. Any pixel whose
    // RGB, read as one integer, exceeds 0x808080 counts as text.
    for (int x = 50 + left; x < 50 + left + width; ++x)
      for (int y = 50 + row * 41 + 5; y < 50 + row * 41 + 36; ++y)
        if ((m_ws.PixelAt(w, x, y) & 0xFFFFFF) > 0x808080) return true;
    return false;
  };
  EXPECT_TRUE(inked(0, 160, 0));
  EXPECT_TRUE(inked(180, 100, 0));
  EXPECT_TRUE(inked(300, 120, 0));
  EXPECT_TRUE(inked(0, 160, 1));
  EXPECT_FALSE(inked(180, 100, 1));
  EXPECT_TRUE(inked(300, 120, 1));

  // The direction column shows the words it is given.
  list->SetDirectionTexts(L"", L"Up");
  list->UpdateControl();
  m_ws.PumpMessages();
  EXPECT_FALSE(inked(180, 100, 0));
  EXPECT_EQ(list->DirectionText(CRecordList::kKeyUp), L"Up");
}

}  // namespace
}  // namespace kl::test
