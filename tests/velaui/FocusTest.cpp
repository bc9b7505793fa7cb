// The focus chain on the headless window system: where keys and typed characters go, what a
// press does to the focus, window activation, right presses, and the paint-buffer read-back.
#include <gtest/gtest.h>

#include "tests/velaui/HeadlessFixture.h"
#include "velaui/core/MDialog.h"

namespace kl::test {
namespace {

using vela::MControl;

// Notes typed characters and answers as told.
class CharControl : public RecordingControl {
 public:
  using RecordingControl::RecordingControl;
  int OnControlChar(UINT ch, UINT) override {
    chars.push_back(static_cast<char16_t>(ch));
    return handleChar;
  }
  std::u16string chars;
  int handleChar = 1;
};

class FocusTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_NE(dlg.Create(0, L"Focus", vela::WS_VISIBLE, 0, CRect(100, 100, 500, 400)), 0u);
    m_ws.PumpMessages();
    // A panel with two children, and a control beside it.
    panel = Add(10, CRect(0, 0, 200, 200));
    a = Add(11, CRect(10, 10, 60, 60), panel);
    b = Add(12, CRect(100, 10, 150, 60), panel);
    other = Add(20, CRect(250, 0, 350, 100));
  }
  void TearDown() override {
    dlg.DestroyWindow();
    HeadlessTest::TearDown();
  }
  CharControl* Add(UINT id, CRect rect, MControl* parent = nullptr) {
    auto* c = new CharControl(parent ? static_cast<vela::MObject*>(parent) : &dlg, id, rect, &log);
    if (parent) {
      c->SetManager(&dlg.GetPaintManager());
      parent->AddChild(c, 1);
    } else {
      dlg.GetPaintManager().AddControl(c, 1);
    }
    return c;
  }
  CPoint Screen(int x, int y) const { return {x + 100, y + 100}; }
  vela::MDialog dlg;
  std::vector<std::string> log;
  CharControl* panel = nullptr;
  CharControl* a = nullptr;
  CharControl* b = nullptr;
  CharControl* other = nullptr;
};

TEST_F(FocusTest, CharactersAndKeysGoToTheFocusedNestedControlThenItsParents) {
  m_ws.Click(Screen(20, 20));
  ASSERT_EQ(dlg.GetPaintManager().GetFocusControl(), a);
  // The pointer rests over another control: the focus chain still comes first.
  m_ws.MouseMove(Screen(300, 50));
  m_ws.Char(L'x');
  EXPECT_EQ(a->chars, u"x");
  EXPECT_EQ(panel->chars, u"");

  a->handleChar = 0;
  m_ws.Char(L'y');
  EXPECT_EQ(panel->chars, u"y") << "a declined, its parent is next";
  EXPECT_EQ(other->chars, u"");

  a->handleKey = 1;
  log.clear();
  m_ws.Key(VK_LEFT, true);
  EXPECT_EQ(log, std::vector<std::string>({"11 key 37/0"}));
}

TEST_F(FocusTest, ACharacterOutsideTheBmpArrivesAsASurrogatePair) {
  m_ws.Click(Screen(20, 20));
  m_ws.Char(static_cast<wchar_t>(0x1F600));
  m_ws.Text("\xE4\xB8\xAD");  // an input method commits U+4E2D
  EXPECT_EQ(a->chars, (std::u16string{0xD83D, 0xDE00, 0x4E2D}));
}

TEST_F(FocusTest, APressOnTheFocusedControlKeepsTheFocusWithoutABlur) {
  m_ws.Click(Screen(20, 20));
  log.clear();
  m_ws.Click(Screen(30, 30));
  for (const std::string& entry : log) EXPECT_EQ(entry.find("blur"), std::string::npos) << entry;
  EXPECT_EQ(dlg.GetPaintManager().GetFocusControl(), a);
  // A press on the sibling moves the focus once; a press on nothing clears it.
  log.clear();
  m_ws.Click(Screen(120, 20));
  EXPECT_EQ(std::count(log.begin(), log.end(), "11 blur"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "12 focus"), 1);
  m_ws.Click(Screen(380, 250));
  EXPECT_EQ(dlg.GetPaintManager().GetFocusControl(), nullptr);
}

TEST_F(FocusTest, DeactivationTakesTheFocusAwayAndActivationGivesItBack) {
  m_ws.Click(Screen(20, 20));
  log.clear();
  m_ws.DeactivateApp();
  std::erase_if(log, [](const std::string& entry) { return entry.find("move") != std::string::npos; });
  EXPECT_EQ(log, std::vector<std::string>({"11 blur"}));
  EXPECT_FALSE(a->IsFocused());
  m_ws.Char(L'z');
  EXPECT_EQ(a->chars, u"") << "no focus window, no characters";
  log.clear();
  m_ws.ActivateWindow(dlg.GetSafeHwnd());
  EXPECT_EQ(log, std::vector<std::string>({"11 focus"}));
  EXPECT_TRUE(a->IsFocused());
}

TEST_F(FocusTest, RightPressTakesFocusAndCaptureLikeTheLeft) {
  m_ws.MouseButton(WM_RBUTTONDOWN, Screen(120, 20), true);
  EXPECT_EQ(dlg.GetPaintManager().GetFocusControl(), b);
  EXPECT_EQ(m_ws.GetCapture(), dlg.GetSafeHwnd());
  m_ws.MouseButton(WM_RBUTTONDOWN, Screen(120, 20), false);
  EXPECT_EQ(m_ws.GetCapture(), 0u);
}

TEST_F(FocusTest, PaintedPixelComesFromTheWindowsOwnBuffer) {
  other->fill = 0xFF3366CC;
  other->UpdateControl();
  m_ws.PumpMessages();
  EXPECT_EQ(dlg.GetPaintManager().GetPaintedPixel(CPoint(300, 50)), 0xFF3366CCu);
  // A window on top does not change what the colour reading sees.
  vela::MDialog cover;
  ASSERT_NE(cover.Create(0, L"Cover", vela::WS_VISIBLE, 0, CRect(100, 100, 500, 400)), 0u);
  m_ws.PumpMessages();
  EXPECT_EQ(dlg.GetPaintManager().GetPaintedPixel(CPoint(300, 50)), 0xFF3366CCu);
  EXPECT_EQ(dlg.GetPaintManager().GetPaintedPixel(CPoint(-1, 50)), 0u);
  cover.DestroyWindow();
}

TEST_F(FocusTest, ScrollBarResourceIdsDefaultAfterInitAndCanBeSet) {
  EXPECT_EQ(dlg.GetPaintManager().GetScrollVID(), 102u);
  EXPECT_EQ(dlg.GetPaintManager().GetScrollHID(), 101u);
  dlg.GetPaintManager().SetScrollResID(7, 8);
  EXPECT_EQ(dlg.GetPaintManager().GetScrollVID(), 7u);
  EXPECT_EQ(dlg.GetPaintManager().GetScrollHID(), 8u);
}

}  // namespace
}  // namespace kl::test
