// The self-drawn text field on the headless window system: typing, keys, selection by mouse
// and keyboard, clipboard, undo, the modes (password, number-only, limit, read-only), the
// notifications, input-method text, and the text geometry it stands on.
#include <gtest/gtest.h>

#include "tests/velaui/HeadlessFixture.h"
#include "velaui/controls/CEditWindow.h"
#include "velaui/controls/DListBox.h"
#include "velaui/controls/MEdit.h"
#include "velaui/controls/MRichEdit.h"
#include "velaui/core/MenuItem.h"
#include "velaui/core/MenuWnd.h"
#include "velaui/controls/MText.h"
#include "velaui/core/ControlFactory.h"
#include "velaui/core/MDialog.h"
#include "velaui/core/Notify.h"
#include "velaui/core/TooltipWnd.h"

namespace kl::test {
namespace {

using vela::MEdit;

// Records every notification code, and for each text change also the field's text at that moment,
// so a test can check that the notification comes after the new text is in place.
class NoteDialog : public vela::MDialog {
 public:
  LRESULT OnMessage(UINT id, UINT code, UINT, LPARAM) override {
    codes.push_back(code);
    if (code == vela::NotifyTextChanged)
      if (auto* edit = dynamic_cast<MEdit*>(GetPaintManager().GetControl(id))) seen.push_back(edit->GetEditText());
    return 0;
  }
  std::vector<UINT> codes;
  std::vector<std::wstring> seen;  // GetEditText during each NotifyTextChanged
};

class EditTest : public HeadlessTest {
 protected:
  // The field in client coordinates; it is 36 high, so top + 18 is its vertical middle.
  static constexpr CRect kField{20, 20, 320, 56};
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_NE(dlg.Create(0, L"Edit", vela::WS_VISIBLE, 0, CRect(100, 100, 500, 400)), 0u);
    m_ws.PumpMessages();
    // The title L"0" becomes the tip, not the text, as the first test checks.
    edit = new MEdit(&dlg, 5, kField, L"0", 1, 1);
    dlg.GetPaintManager().AddControl(edit, 1);
  }
  void TearDown() override {
    dlg.DestroyWindow();
    HeadlessTest::TearDown();
  }
  // The dialog's client area starts at (100, 100) on the screen, so client points are shifted by
  // 100 on each axis.
  CPoint Screen(int x, int y) const { return {x + 100, y + 100}; }
  // Clicks just inside the field's right edge at its vertical middle.
  void Focus() { m_ws.Click(Screen(kField.right - 5, kField.top + 18)); }
  void Type(const std::wstring& text) {
    for (wchar_t c : text) m_ws.Char(c);
  }
  // Modifiers go down before the key and come up after it in reverse order, so the field sees a
  // chord such as Ctrl+A.
  void Press(UINT vk, bool ctrl = false, bool shift = false) {
    if (ctrl) m_ws.Key(VK_CONTROL, true);
    if (shift) m_ws.Key(VK_SHIFT, true);
    m_ws.Key(vk, true);
    m_ws.Key(vk, false);
    if (shift) m_ws.Key(VK_SHIFT, false);
    if (ctrl) m_ws.Key(VK_CONTROL, false);
  }
  NoteDialog dlg;
  MEdit* edit = nullptr;
};

TEST_F(EditTest, TheTitleIsTheTipAndTheTextStartsEmpty) {
  EXPECT_EQ(edit->GetTipInfo(), L"0");
  EXPECT_EQ(edit->GetEditText(), L"");
  EXPECT_EQ(edit->GetPassWordChar(), static_cast<wchar_t>(0x25CF));
}

TEST_F(EditTest, AClickStartsEditingAndEachTypedCharacterNotifiesOnceWithTheNewText) {
  Focus();
  // A click that starts editing sends the begin of editing before the press and the click.
  EXPECT_EQ(dlg.codes, (std::vector<UINT>{vela::NotifyEditBegin, vela::NotifyPress, vela::NotifyClick}));
  EXPECT_TRUE(edit->IsEditFocused());
  dlg.codes.clear();
  Type(L"ab");
  EXPECT_EQ(dlg.codes, (std::vector<UINT>{vela::NotifyTextChanged, vela::NotifyTextChanged}));
  // Each change is sent after the new text is in place: seen holds the text after one character,
  // then after two.
  EXPECT_EQ(dlg.seen, (std::vector<std::wstring>{L"a", L"ab"}));
  EXPECT_EQ(edit->GetCaret(), 2);
  // The input method learns where the caret is.
  EXPECT_FALSE(m_ws.GetImeCaret(dlg.GetSafeHwnd()).IsRectEmpty());
}

TEST_F(EditTest, KeyboardEditingTable) {
  enum Op { kType, kLeft, kRight, kShiftLeft, kShiftRight, kHome, kEnd, kShiftHome, kBack, kDelete, kSelectAll };
  struct Step {
    Op op;
    const wchar_t* text = L"";
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const wchar_t* expected;
    int caret;
  };
  // Each row runs its steps on an empty, freshly focused field. In the backspace row, "abcd"
  // leaves the caret at 4 and two lefts move it to 2. Backspace then removes "b", giving "acd"
  // with the caret at 1, and delete removes "c", giving "ad" with the caret still at 1.
  const Case cases[] = {
      {"typing appends", {{kType, L"hello"}}, L"hello", 5},
      {"left then type inserts", {{kType, L"helo"}, {kLeft}, {kType, L"l"}}, L"hello", 4},
      {"shift+left selection is replaced by typing", {{kType, L"hello"}, {kShiftLeft}, {kShiftLeft}, {kType, L"p!"}}, L"help!", 5},
      {"home and end", {{kType, L"bc"}, {kHome}, {kType, L"a"}, {kEnd}, {kType, L"d"}}, L"abcd", 4},
      {"backspace and delete", {{kType, L"abcd"}, {kLeft}, {kLeft}, {kBack}, {kDelete}}, L"ad", 1},
      {"shift+home selects to the start", {{kType, L"abc"}, {kLeft}, {kShiftHome}, {kType, L"x"}}, L"xc", 1},
      {"an arrow collapses a selection to its side", {{kType, L"abc"}, {kSelectAll}, {kLeft}, {kType, L"_"}}, L"_abc", 1},
      {"right after select all goes to the end", {{kType, L"abc"}, {kSelectAll}, {kRight}, {kType, L"_"}}, L"abc_", 4},
      {"backspace at the start does nothing", {{kType, L"a"}, {kHome}, {kBack}}, L"a", 0},
      {"shift+right extends forward", {{kType, L"abc"}, {kHome}, {kShiftRight}, {kShiftRight}, {kBack}}, L"c", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Clearing the text before each case keeps one case's text and selection out of the next.
    edit->SetControlTitle(L"");
    Focus();
    for (const Step& s : k.steps) {
      switch (s.op) {
        case kType: Type(s.text); break;
        case kLeft: Press(VK_LEFT); break;
        case kRight: Press(VK_RIGHT); break;
        case kShiftLeft: Press(VK_LEFT, false, true); break;
        case kShiftRight: Press(VK_RIGHT, false, true); break;
        case kHome: Press(VK_HOME); break;
        case kEnd: Press(VK_END); break;
        case kShiftHome: Press(VK_HOME, false, true); break;
        // Backspace is sent as a character, not as a key press.
        case kBack: m_ws.Char(L'\b'); break;
        case kDelete: Press(VK_DELETE); break;
        case kSelectAll: Press('A', true); break;
      }
    }
    EXPECT_EQ(edit->GetEditText(), k.expected);
    EXPECT_EQ(edit->GetCaret(), k.caret);
  }
}

TEST_F(EditTest, ClipboardCutCopyPasteAndTheOneLevelUndo) {
  Focus();
  Type(L"abc");
  Press('A', true);
  Press('C', true);
  EXPECT_EQ(m_ws.GetClipboardText(), L"abc");
  Press(VK_END);
  Press('V', true);
  EXPECT_EQ(edit->GetEditText(), L"abcabc");
  // Undo keeps one level: the first Ctrl+Z takes the paste back and the second restores it, so the
  // same key serves as undo and redo.
  Press('Z', true);
  EXPECT_EQ(edit->GetEditText(), L"abc") << "undo takes the paste back";
  Press('Z', true);
  EXPECT_EQ(edit->GetEditText(), L"abcabc") << "a second undo gives it again";
  Press('A', true);
  Press('X', true);
  EXPECT_EQ(edit->GetEditText(), L"");
  EXPECT_EQ(m_ws.GetClipboardText(), L"abcabc");
  // One line keeps the first line of a pasted block.
  m_ws.SetClipboardText(L"one\ntwo");
  Press('V', true);
  EXPECT_EQ(edit->GetEditText(), L"one");
}

TEST_F(EditTest, PasswordTextNeverReachesTheClipboardAndDrawsAsOneGlyph) {
  edit->EnablePassWord(true);
  Focus();
  Type(L"secret");
  m_ws.SetClipboardText(L"before");
  Press('A', true);
  Press('C', true);
  // Neither copy nor cut changes the clipboard or the text while the password mode is on.
  Press('X', true);
  EXPECT_EQ(m_ws.GetClipboardText(), L"before");
  EXPECT_EQ(edit->GetEditText(), L"secret");
  // Two different texts of the same length look the same.
  m_ws.Click(Screen(380, 250));  // editing ends; the field shows the run of dots
  // Sets the text outside editing, repaints, and returns every pixel of the field so two looks can
  // be compared whole.
  auto look = [&](const wchar_t* text) {
    edit->SetControlTitle(text);
    m_ws.PumpMessages();
    std::vector<uint32_t> px;
    for (int y = kField.top; y < kField.bottom; ++y)
      for (int x = kField.left; x < kField.right; ++x) px.push_back(m_ws.PixelAt(dlg.GetSafeHwnd(), x, y));
    return px;
  };
  const auto a = look(L"aaaa");
  const auto b = look(L"WxYz");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, look(L"aaaaa")) << "the glyph run shows the length";
}

TEST_F(EditTest, ModesFilterWhatGetsIn) {
  struct Case {
    const char* name;
    bool numberOnly;
    int limit;
    std::wstring typed;
    std::wstring pasted;
    std::wstring overAll;  // typed after Ctrl+A
    std::wstring expected;
  };
  // Typed text, a paste and text typed after Ctrl+A are applied in that order. With limit 5, "ab"
  // plus a paste of "cdefgh" keeps only the three characters that fit, giving "abcde". A refused
  // letter over a selection leaves the text as it was, while a full field still takes a character
  // that replaces its selection.
  const Case cases[] = {
      {"number only takes digits", true, 120, L"a1b2", L"x3y", L"", L"123"},
      {"a refused letter leaves the selection", true, 120, L"12", L"", L"x", L"12"},
      {"the limit stops typing", false, 3, L"abcd", L"", L"", L"abc"},
      {"the limit cuts a paste", false, 5, L"ab", L"cdefgh", L"", L"abcde"},
      {"a full field still takes a replacement", false, 3, L"abc", L"", L"z", L"z"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    edit->SetControlTitle(L"");
    // The modes are set on every pass, so a case never inherits the previous case's digit filter
    // or limit.
    edit->SetNumberOnly(k.numberOnly);
    edit->SetLimitText(k.limit);
    Focus();
    Type(k.typed);
    if (!k.pasted.empty()) {
      m_ws.SetClipboardText(k.pasted);
      Press('V', true);
    }
    if (!k.overAll.empty()) {
      Press('A', true);
      Type(k.overAll);
    }
    EXPECT_EQ(edit->GetEditText(), k.expected);
  }
}

TEST_F(EditTest, CharactersBeyondTheBmpAndInputMethodCommitsBecomeText) {
  Focus();
  m_ws.Char(static_cast<wchar_t>(0x1F600));
  m_ws.Text("\xE4\xB8\xAD\xE6\x96\x87");  // 中文
  EXPECT_EQ(edit->GetEditText(), (std::wstring{static_cast<wchar_t>(0x1F600), L'\x4E2D', L'\x6587'}));
  // Three characters take three backspaces, so each backspace removes one whole character, the one
  // from the wide code point included.
  m_ws.Char(L'\b');
  m_ws.Char(L'\b');
  m_ws.Char(L'\b');
  EXPECT_EQ(edit->GetEditText(), L"") << "backspace removes the whole character";
}

TEST_F(EditTest, TheCharacterFlagSwallowsTypingButKeysStillWork) {
  // With character messages off, typed characters are dropped, but key chords such as Ctrl+V still
  // act.
  edit->EnableCharMessage(false);
  Focus();
  Type(L"abc");
  EXPECT_EQ(edit->GetEditText(), L"");
  m_ws.SetClipboardText(L"12");
  Press('V', true);
  EXPECT_EQ(edit->GetEditText(), L"12");
}

TEST_F(EditTest, MouseSelectsByDragAndWordsByDoubleClick) {
  edit->SetControlTitle(L"hello world");
  Focus();
  const CRect text = edit->GetTextRect();
  const int y = text.top + text.Height() / 2;
  // Drag from the left edge of the text to past its end: everything.
  m_ws.AdvanceTime(1000);
  m_ws.MouseButton(WM_LBUTTONDOWN, Screen(text.left, y), true);
  EXPECT_EQ(edit->GetCaret(), 0);
  m_ws.MouseMove(Screen(text.right - 2, y));
  // Dragging from the text's left edge to just inside its right edge selects all 11 characters of
  // "hello world".
  m_ws.MouseButton(WM_LBUTTONDOWN, Screen(text.right - 2, y), false);
  EXPECT_EQ(edit->GetSelStart(), 0);
  EXPECT_EQ(edit->GetSelEnd(), 11);
  // A double click on the second word selects it.
  const int wordX = text.left + vela::Canvas::MeasureText(L"hello wo", edit->GetFont()).cx;
  // Time moves on so the first click here is not paired with the earlier press into a double
  // click.
  m_ws.AdvanceTime(1000);
  m_ws.Click(Screen(wordX, y));
  m_ws.Click(Screen(wordX, y));
  EXPECT_EQ(edit->GetSelText(), L"world");
}

TEST_F(EditTest, EditingEndsWithEnterFocusLossOrAPressElsewhere) {
  struct Case {
    const char* name;
    std::function<void()> end;
  };
  // Three ways to end editing; each must send only NotifyEditEnd and leave no visible caret on the
  // field.
  const Case cases[] = {
      {"enter", [&] { Press(VK_RETURN); }},
      {"another program takes the activation", [&] { m_ws.DeactivateApp(); }},
      {"a press on the window background", [&] { m_ws.Click(Screen(380, 250)); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The window is activated again because the deactivation case leaves the program inactive.
    m_ws.ActivateWindow(dlg.GetSafeHwnd());
    Focus();
    Type(L"x");
    ASSERT_TRUE(edit->IsEditing());
    ASSERT_EQ(edit->GetEditText(), L"x");
    dlg.codes.clear();
    k.end();
    EXPECT_FALSE(edit->IsEditing());
    EXPECT_EQ(dlg.codes, std::vector<UINT>{vela::NotifyEditEnd});
    EXPECT_EQ(dlg.GetPaintManager().GetCurrentCaretObject() == edit && dlg.GetPaintManager().IsCaretPhaseVisible(), false);
    edit->SetControlTitle(L"");
  }
}

TEST_F(EditTest, AReadOnlyFieldNeverEditsButStillNotifiesTheClick) {
  edit->SetReadOnly(true);
  Focus();
  EXPECT_FALSE(edit->IsEditing());
  // The press and the click are still sent, but NotifyEditBegin is not.
  EXPECT_EQ(dlg.codes, (std::vector<UINT>{vela::NotifyPress, vela::NotifyClick}));
  Type(L"a");
  EXPECT_EQ(edit->GetEditText(), L"");
}

TEST_F(EditTest, TheFactoryBuildsEveryTextControlByName) {
  for (const wchar_t* name : {L"MText", L"MEdit", L"MRichEdit", L"MEditEx", L"CLogonEdit", L"CTextArea"}) {
    // These controls are not added to the dialog's paint manager, so unique_ptr frees them.
    std::unique_ptr<vela::MControl> c(
        vela::ControlFactory::Construct(vela::ControlContainer::Dialog, &dlg, name, 77, CRect(0, 0, 100, 30), L"t", 1, 1));
    ASSERT_NE(c, nullptr) << WideToUtf8(name);
    EXPECT_STREQ(c->GetClassNameW(), name);
  }
}

TEST_F(EditTest, NullStringsCountAsEmpty) {
  edit->SetControlTitle(L"abc");
  edit->SetEditText(nullptr);
  EXPECT_EQ(edit->GetEditText(), L"");
  edit->SetControlTitle(L"abc");
  edit->SetControlTitle(nullptr);
  EXPECT_EQ(edit->GetEditText(), L"");
  edit->SetTipInfo(nullptr);
  EXPECT_EQ(edit->GetTipInfo(), L"");
  auto* text = new vela::MText(&dlg, 6, CRect(0, 0, 100, 20), nullptr, 1);
  dlg.GetPaintManager().AddControl(text, 1);
  // Both SetMarkText overloads accept null strings.
  text->SetMarkText(nullptr);
  text->SetMarkText(nullptr, nullptr, 0xFF00FF00, 0);
  EXPECT_EQ(text->GetTitle(), L"");
  EXPECT_EQ(text->GetMarkText(), L"");
}

TEST_F(EditTest, TextMarkShowsInItsColourOnlyWhenFoundAfterTheStart) {
  auto* text = new vela::MText(&dlg, 6, CRect(20, 100, 380, 130), L"Battery low: 15% left", 1);
  dlg.GetPaintManager().AddControl(text, 1);
  auto render = [&] {
    text->UpdateControl();
    m_ws.PumpMessages();
    std::vector<uint32_t> px;
    for (int y = 100; y < 130; ++y)
      for (int x = 20; x < 380; ++x) px.push_back(m_ws.PixelAt(dlg.GetSafeHwnd(), x, y));
    return px;
  };
  // Counts pixels with byte 1 high and bytes 0 and 2 low, the byte pattern of the mark colour
  // 0xFF00FF00.
  auto greenish = [](const std::vector<uint32_t>& px) {
    int n = 0;
    for (uint32_t p : px)
      if (((p >> 8) & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x40 && (p & 0xFF) < 0x40) ++n;
    return n;
  };
  const auto plain = render();
  text->SetMarkText(L"99%", 0xFF00FF00, 0);
  EXPECT_EQ(render(), plain) << "a mark that is not there draws the title as one piece";
  // The last argument is where the search starts. "15%" sits at index 13 of the title, so a search
  // from 15 finds nothing and the title draws plain, while a search from 0 finds it.
  text->SetMarkText(L"15%", 0xFF00FF00, 15);
  EXPECT_EQ(render(), plain) << "found only before the start";
  text->SetMarkText(L"15%", 0xFF00FF00, 0);
  EXPECT_GT(greenish(render()), 10) << "the mark in its colour";
  EXPECT_EQ(greenish(plain), 0);
}

TEST_F(EditTest, ShortTextSitsWhereTheAlignmentPutsItWhileEditing) {
  struct Case {
    int align;
    double from, to;  // where the caret after "ab" may be, as fractions of the text rect's width
  };
  // Alignments 0, 1 and 2 should put the caret after "ab" near the left, the middle and the right
  // of the text rect.
  for (const Case& k : {Case{0, 0.0, 0.2}, Case{1, 0.4, 0.6}, Case{2, 0.8, 1.0}}) {
    edit->SetControlTitle(L"");
    edit->SetAlignment(k.align);
    Focus();
    Type(L"ab");
    const CRect text = edit->GetTextRect();
    // The caret's distance from the text rect's left edge, as a fraction of the rect's width.
    const double at = static_cast<double>(dlg.GetPaintManager().GetCaretRect().left - text.left) / text.Width();
    EXPECT_GE(at, k.from) << k.align;
    EXPECT_LE(at, k.to) << k.align;
    // Hit-testing follows the drawing: a press left of the text puts the caret at the start.
    m_ws.AdvanceTime(1000);
    m_ws.Click(Screen(text.left + 1, text.top + text.Height() / 2));
    // Only the centred and right-aligned cases are checked here.
    if (k.align != 0) {
      EXPECT_EQ(edit->GetCaret(), 0) << k.align;
    }
    m_ws.AdvanceTime(1000);
  }
}

TEST_F(EditTest, RichEditContextMenuOffersWhatCanRunAndRunsIt) {
  using vela::MRichEdit;
  auto* rich = new MRichEdit(&dlg, 8, CRect(20, 100, 320, 200), L"", 1, 1);
  dlg.GetPaintManager().AddControl(rich, 1);
  m_ws.Click(Screen(100, 150));
  Type(L"abc");
  // Opens the menu, checks which items are enabled, and chooses one.
  auto choose = [&](UINT command, std::vector<UINT> enabled) {
    // Time moves on so the right click is not paired with an earlier click.
    m_ws.AdvanceTime(1000);
    m_ws.MouseButton(WM_RBUTTONDOWN, Screen(100, 150), true);
    m_ws.MouseButton(WM_RBUTTONDOWN, Screen(100, 150), false);
    vela::MenuWnd* menu = rich->GetContextMenu();
    if (!menu) return ADD_FAILURE() << "no menu";
    std::vector<UINT> offered;
    // Items are read in the fixed order 101, 107, 102 to 106 and only enabled ones are kept, so
    // each expected list follows that order.
    for (UINT id : {101u, 107u, 102u, 103u, 104u, 105u, 106u})
      if (menu->GetItem(id)->IsEnabled()) offered.push_back(id);
    EXPECT_EQ(offered, enabled);
    const CRect item = menu->GetItem(command)->GetRect();
    const CRect at = menu->GetWindowRect();
    // Item rects are relative to the menu window, so the window's top-left is added. The pointer
    // moves there first so the item is hovered before the click.
    m_ws.MouseMove(CPoint(at.left + item.CenterPoint().x, at.top + item.CenterPoint().y));
    m_ws.Click(CPoint(at.left + item.CenterPoint().x, at.top + item.CenterPoint().y));
    EXPECT_EQ(rich->GetContextMenu(), nullptr) << "the menu closes after a choice";
    EXPECT_TRUE(rich->IsEditFocused()) << "the closed menu hands the focus back to the box";
  };
  // Each choice sets up the next: Select All gives the selection that Cut needs, Cut gives the
  // change that Undo takes back, and Undo gives the state that Redo repeats.
  choose(MRichEdit::kSelectAll, {101, 104, 106});
  EXPECT_EQ(rich->GetSelText(), L"abc");
  choose(MRichEdit::kCut, {101, 102, 103, 104, 105, 106});
  EXPECT_EQ(rich->GetEditText(), L"");
  EXPECT_EQ(m_ws.GetClipboardText(), L"abc");
  choose(MRichEdit::kUndo, {101, 104, 106});
  EXPECT_EQ(rich->GetEditText(), L"abc");
  choose(MRichEdit::kRedo, {107, 102, 103, 104, 105, 106});  // the undo gave the selection back too
  EXPECT_EQ(rich->GetEditText(), L"");
}

// A list row that edits its name in place and closes the editor when the edit ends.
class Row : public vela::MControlFont {
 public:
  // "Profile 1" is the title the in-place editor opens with.
  Row(vela::MObject* parent, UINT id, CRect rect) : MControlFont(parent, id, rect, L"Profile 1", 1, 1, 1) {}
  // Closes the editor if it is still open when the row is destroyed.
  ~Row() override { vela::CEditWindow::Close(&editor); }
  void DrawControl(vela::Canvas&, CRect) override {}
  // Counts each call that takes the focus away, that is, with focus 0.
  int SetControlFocus(int focus) override {
    if (!focus) ++blurs;
    return 0;
  }
  // Counts edit ends that come from the editor's fixed ID and, when closeOnEnd is set, closes the
  // editor right then.
  LRESULT OnMessage(UINT id, UINT code, UINT, LPARAM) override {
    if (id == vela::CEditWindow::kEditorId && code == vela::NotifyEditEnd) {
      ++ends;
      if (closeOnEnd) vela::CEditWindow::Close(&editor);
    }
    return 0;
  }
  vela::CEditWindow* editor = nullptr;
  bool closeOnEnd = false;
  int blurs = 0;
  int ends = 0;
};

TEST_F(EditTest, InPlaceEditorRenamesItsOwnerAndEndsWithEnterOrAPressElsewhere) {
  auto* row = new Row(&dlg, 9, CRect(20, 100, 320, 130));
  dlg.GetPaintManager().AddControl(row, 1);
  // Open stores the editor in row->editor and returns it. With an empty rect the editor's place is
  // taken from the row, as the next checks show.
  ASSERT_NE(vela::CEditWindow::Open(row, CRect(), &row->editor), nullptr);
  vela::CEditWindow* editor = row->editor;
  EXPECT_EQ(editor->GetSelText(), L"Profile 1") << "opens with everything selected";
  // The row spans x 20 to 320, so an inset of 6 gives 26 to 314. The row is 30 high and the band
  // 16, so the band starts (30 - 16) / 2 = 7 below the row's top, at 107, and ends at 123.
  EXPECT_EQ(editor->GetRect(), CRect(26, 100 + (30 - 16) / 2, 314, 100 + (30 - 16) / 2 + 16)) << "inset by 6, a band of size + 2";
  dlg.codes.clear();
  Type(L"Game");
  EXPECT_EQ(row->GetTitle(), L"Game");
  // Typing "Game" over the full selection replaces it; each of the 4 characters is one text
  // change, and the row's title follows.
  EXPECT_EQ(dlg.codes, std::vector<UINT>(4, vela::NotifyTextChanged)) << "under the owner's ID, nothing else";
  Press(VK_RETURN);
  // Enter ends the edit: the row loses focus once, sees one end, and the editor hides.
  EXPECT_EQ(row->blurs, 1);
  EXPECT_EQ(row->ends, 1);
  EXPECT_FALSE(editor->IsVisible());
  EXPECT_EQ(vela::CEditWindow::Open(row, CRect(), &row->editor), editor) << "made once, reused";
  // The owner closes it when the edit ends on a press elsewhere.
  row->closeOnEnd = true;
  // A click on the background ends the edit. With closeOnEnd set, the row closes the editor, which
  // sets its pointer to null, and the new title stays.
  m_ws.Click(Screen(380, 250));
  EXPECT_EQ(row->ends, 2);
  EXPECT_EQ(row->editor, nullptr);
  EXPECT_EQ(row->GetTitle(), L"Game");
}

TEST(TextLayoutTest, CaretStepsAndHitsFollowCharacterClusters) {
  const vela::Font font{L"Noto Sans CJK SC", 16, vela::FontStyleRegular};
  // Each case lists every caret stop, and stepping forward from 0 must land on them in order.
  struct Case {
    const char* name;
    std::wstring text;
    std::vector<int> stops;  // every caret position from the start to the end
  };
  const Case cases[] = {
      {"latin", L"abc", {0, 1, 2, 3}},
      {"chinese", L"\x4E2D\x6587", {0, 1, 2}},
      {"combining accent stays with its letter", L"e\x0301x", {0, 2, 3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    vela::TextLayout layout(k.text, font);
    std::vector<int> stops{0};
    // i is assigned inside push_back, so the loop walks from stop to stop until it reaches the
    // layout's length.
    for (int i = 0; i < layout.Length();) stops.push_back(i = layout.StepCursor(i, 1));
    EXPECT_EQ(stops, k.stops);
    // Just right of each caret position hits that position again.
    for (int stop : k.stops) {
      // One pixel right of each caret's left edge, at its mid-height, must map back to the same
      // index.
      const CRect caret = layout.CaretRect(stop);
      EXPECT_EQ(layout.IndexAtPoint(CPoint(caret.left + 1, caret.top + caret.Height() / 2)), stop);
    }
  }
  // Selection rectangles: one per line, as wide as the selected text.
  vela::TextLayout two(L"\x4E2D\x6587\n\x4E2D", font);
  // Indices 0 to 4 cover the first line's two characters, the newline and the character after it,
  // so two rects come out, the second at or below the first's bottom.
  const auto rects = two.SelectionRects(0, 4);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].left, 0);
  EXPECT_GE(rects[0].Width(), two.CaretRect(2).left);
  EXPECT_GE(rects[1].top, rects[0].bottom);
}

TEST_F(EditTest, ListRenameEditorStartsItsTextAtTheRowTextAndHidesTheRenameTip) {
  // A list at x 20 (its row text 50 pixels in, at 70) and a "rename" control with a tip.
  auto* list = new vela::DListBox(&dlg, 30, CRect(20, 100, 220, 260), 1, 1);
  dlg.GetPaintManager().AddControl(list, 1);
  list->AddItem(L"Profile 1", 1);
  list->AddItem(L"Profile 2", 2);
  list->EnableShowEdit(1);
  auto* rename = new RecordingControl(&dlg, 31, CRect(240, 100, 280, 140), nullptr);
  dlg.GetPaintManager().AddControl(rename, 1);
  rename->SetTooltip(L"Rename");
  m_ws.PumpMessages();
  // The pointer rests on the rename control so that its tip is showing before the editor opens.
  m_ws.MouseMove(Screen(250, 110));
  vela::TooltipWnd* tip = dlg.GetPaintManager().GetTooltipWindow();
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(tip->IsWindowVisible());

  list->SetCurSel(1);
  // Selects the second row and opens the editor on it; ShowEdit reports 1.
  ASSERT_EQ(list->ShowEdit(), 1);
  auto* editor = dynamic_cast<MEdit*>(list->GetEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetTextRect().left, 70) << "the editor's text lines up with the row's";
  EXPECT_FALSE(tip->IsWindowVisible()) << "the tip would cover the editor";
  m_ws.MouseMove(Screen(252, 112));
  EXPECT_FALSE(tip->IsWindowVisible()) << "nor does it come back while the pointer stays";
}

}  // namespace
}  // namespace kl::test
