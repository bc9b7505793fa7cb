// Dialogs, modal loops, popups, menus, tips and the overlay message on the headless system.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <memory>

#include "tests/velaui/HeadlessFixture.h"
#include "velaui/core/MBalloon.h"
#include "velaui/core/MDialog.h"
#include "velaui/core/MenuItem.h"
#include "velaui/core/MenuWnd.h"
#include "velaui/core/Notify.h"
#include "velaui/core/TooltipWnd.h"

namespace kl::test {
namespace {

using vela::MDialog;

// Runs onInit from InitUI when it is set, so a test can act while the window is still being built.
class ClosingDialog : public MDialog {
 public:
  std::function<void(ClosingDialog&)> onInit;
  void InitUI(CRect) override {
    if (onInit) onInit(*this);
  }
};

// Each test gets the headless window system m_ws and an owner dialog; MakeOwner creates the owner
// as a visible 800 x 600 window at the origin and returns its id.
class WindowsTest : public HeadlessTest {
 protected:
  platform::WindowId MakeOwner() {
    return owner.Create(0, L"Owner", vela::WS_VISIBLE, 0, CRect(0, 0, 800, 600));
  }
  // The owner is a fixture member, so it outlives the dialogs it owns in each test.
  MDialog owner;
};

TEST_F(WindowsTest, ModalDialogReturnsTheResultOfItsClosingOperation) {
  struct Case {
    void (MDialog::*close)();
    UINT result;
  };
  // Each closing operation maps to its result: OK to IDOK, Cancel and Close both to IDCANCEL, Yes
  // and No to their own.
  for (const Case& k : {Case{&MDialog::DoOK, IDOK}, Case{&MDialog::DoCancel, IDCANCEL}, Case{&MDialog::DoClose, IDCANCEL},
                        Case{&MDialog::DoYes, IDYES}, Case{&MDialog::DoNo, IDNO}}) {
    // The owner made in the first pass is reused by the later ones.
    const platform::WindowId o = owner.IsWindow() ? owner.GetSafeHwnd() : MakeOwner();
    ClosingDialog dlg;
    ASSERT_NE(dlg.Create(o, L"MessageBox", 0, vela::WS_EX_TOOLWINDOW, CRect(10, 10, 390, 210)), 0u);
    bool ownerDisabledWhileModal = false;
    // The task is queued before ShowModal and runs inside its loop, so it sees the owner while the
    // dialog is modal and then closes the dialog from there.
    m_ws.PostTask([&] {
      ownerDisabledWhileModal = !m_ws.IsWindowEnabled(o);
      (dlg.*k.close)();
    });
    // ShowModal returns only after that close, with its result; by then the owner is enabled
    // again, the dialog window is gone and the owner is active once more.
    EXPECT_EQ(dlg.ShowModal(), k.result);
    EXPECT_TRUE(ownerDisabledWhileModal);
    EXPECT_TRUE(m_ws.IsWindowEnabled(o)) << "the owner is enabled again";
    EXPECT_FALSE(dlg.IsWindow());
    EXPECT_EQ(m_ws.GetActiveWindow(), o);
  }
}

// Notes the result it is closed with; `keep` makes it one that Escape must not close (a main
// window, the wait dialog).
class EscapeDialog : public ClosingDialog {
 public:
  // When set, Escape is swallowed instead of reaching the base dialog's handling.
  bool keep = false;
  UINT closedWith = 0;
  void OnEscape() override {
    if (!keep) ClosingDialog::OnEscape();
  }
  // Records the close result passed in wParam before the base handling; it stays 0 when the dialog
  // is never closed.
  LRESULT OnUserCloseWindow(WPARAM wParam, LPARAM lParam) override {
    closedWith = static_cast<UINT>(wParam);
    return ClosingDialog::OnUserCloseWindow(wParam, lParam);
  }
};

TEST_F(WindowsTest, EscapeIsTheDialogsCancelUnlessAControlTakesItOrTheDialogKeepsIt) {
  struct Case {
    const char* name;
    bool keep;
    int controlTakesKeys;  // -1: no focused control
    bool closes;
  };
  // The focused control is asked first: one that declines the key lets Escape through to the
  // dialog, one that takes it stops it there.
  const Case cases[] = {
      {"plain dialog", false, -1, true},
      {"focused control declines the key", false, 0, true},
      {"focused control takes the key", false, 1, false},
      {"dialog that keeps itself", true, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EscapeDialog dlg;
    dlg.keep = c.keep;
    ASSERT_NE(dlg.Create(0, L"MessageBox", vela::WS_VISIBLE, 0, CRect(10, 10, 390, 210)), 0u);
    std::vector<std::string> log;
    if (c.controlTakesKeys >= 0) {
      // handleKey of 0 or 1 makes the recording control decline or take key presses; it is focused
      // so Escape reaches it.
      auto* control = new RecordingControl(&dlg, 5, CRect(10, 10, 100, 50), &log);
      control->handleKey = c.controlTakesKeys;
      dlg.GetPaintManager().AddControl(control, 1);
      dlg.SetFocusControl(control);
    }
    // The dialog is activated and its messages pumped so the key events go to it.
    m_ws.ActivateWindow(dlg.GetSafeHwnd());
    m_ws.PumpMessages();
    m_ws.Key(VK_ESCAPE, true);
    m_ws.Key(VK_ESCAPE, false);
    m_ws.PumpMessages();
    EXPECT_EQ(!dlg.IsWindow(), c.closes);
    EXPECT_EQ(dlg.closedWith, c.closes ? IDCANCEL : 0u);
    if (c.controlTakesKeys >= 0) {
      // The control logs Escape under 27, its virtual-key code.
      EXPECT_NE(std::find(log.begin(), log.end(), "5 key 27/0"), log.end()) << "the control is asked first";
    }
  }
}

TEST_F(WindowsTest, CloseRequestedBeforeTheWindowExistsClosesItOnceItDoes) {
  ClosingDialog dlg;
  // DoOK before the window exists is remembered; once the window is made ShowModal ends at once
  // with IDOK.
  dlg.DoOK();  // no window yet
  ASSERT_NE(dlg.Create(0, L"WaitDlg", 0, 0, CRect(0, 0, 100, 100)), 0u);
  EXPECT_EQ(dlg.ShowModal(), IDOK);
  ClosingDialog early;
  early.onInit = [](ClosingDialog& d) { d.DoCancel(); };  // asked for while the window is being built
  ASSERT_NE(early.Create(0, L"WaitDlg", 0, 0, CRect(0, 0, 100, 100)), 0u);
  // The cancel asked for inside InitUI likewise decides the modal result.
  EXPECT_EQ(early.ShowModal(), IDCANCEL);
}

TEST_F(WindowsTest, ShowModalWithoutAWindowFailsAndAQuitEndsItAndStaysPending) {
  ClosingDialog none;
  // Without a window ShowModal fails and returns -1 as a UINT.
  EXPECT_EQ(none.ShowModal(), static_cast<UINT>(-1));
  ClosingDialog dlg;
  ASSERT_NE(dlg.Create(0, L"D", 0, 0, CRect(0, 0, 100, 100)), 0u);
  // A quit posted from inside the modal loop ends it and stays pending for the outer loop; the
  // dialog window is left alive.
  m_ws.PostTask([&] { m_ws.PostQuit(3); });
  dlg.ShowModal();
  EXPECT_TRUE(m_ws.IsQuitPending()) << "the outer loop ends too";
  EXPECT_TRUE(dlg.IsWindow());
}

TEST_F(WindowsTest, WindowsAreFoundByClassAndTitle) {
  MakeOwner();
  ClosingDialog dlg;
  dlg.Create(owner.GetSafeHwnd(), L"ExitChoiceDlg", 0, vela::WS_EX_TOOLWINDOW | vela::WS_EX_TOPMOST, CRect(0, 0, 50, 50));
  // The dialog's window class is VelaClient and its title the name given to Create; exactly one
  // window matches, and WS_EX_TOPMOST has made it topmost.
  const auto found = m_ws.FindWindows(L"VelaClient", L"ExitChoiceDlg");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], dlg.GetSafeHwnd());
  EXPECT_TRUE(m_ws.IsTopmost(dlg.GetSafeHwnd()));
}

TEST_F(WindowsTest, CenterWindowKeepsTheDialogInsideTheWorkArea) {
  m_ws.SetWorkArea(CRect(0, 0, 1000, 700));
  MakeOwner();
  owner.MoveWindow(CRect(700, 500, 1000, 700));  // near the bottom-right corner
  ClosingDialog dlg;
  dlg.Create(owner.GetSafeHwnd(), L"D", 0, 0, CRect(0, 0, 400, 300));
  // Centred on the owner's centre (850, 600), the 400 x 300 dialog would span 650..1050 by
  // 450..750; it is pushed back inside the 1000 x 700 work area to 600..1000 by 400..700.
  dlg.CenterWindow();
  EXPECT_EQ(dlg.GetWindowRect(), CRect(600, 400, 1000, 700));
  owner.ShowWindow(vela::SW_HIDE);
  // With the owner hidden the dialog centres in the work area instead: the centre (500, 350) gives
  // 300..700 by 200..500.
  dlg.CenterWindow();
  EXPECT_EQ(dlg.GetWindowRect(), CRect(300, 200, 700, 500)) << "a hidden owner does not count";
}

TEST_F(WindowsTest, MinimisedDialogPaintsNothingAndLaysOutAgainWhenRestored) {
  struct Counting : ClosingDialog {
    int layouts = 0;
    // Layouts are counted by UISize calls.
    void UISize(CRect) override { ++layouts; }
  } dlg;
  ASSERT_NE(dlg.Create(0, L"Main", vela::WS_VISIBLE, 0, CRect(0, 0, 300, 200)), 0u);
  m_ws.PumpMessages();
  const int layouts = dlg.layouts;
  const int paints = dlg.GetPaintManager().GetPaintCount();
  // While minimised, an invalidation, a click and elapsed time must neither paint nor lay out.
  dlg.OnMinimize();
  EXPECT_TRUE(dlg.IsIconic());
  dlg.InvalidateRect(nullptr);
  m_ws.Click({100, 100});  // nothing is under the pointer now
  m_ws.AdvanceTime(100);
  EXPECT_EQ(dlg.GetPaintManager().GetPaintCount(), paints);
  EXPECT_EQ(dlg.layouts, layouts) << "no layout for the minimised size";
  // Restoring lays out once for the restored size, paints again and makes the dialog active.
  dlg.ShowWindow(vela::SW_RESTORE);
  m_ws.PumpMessages();
  EXPECT_FALSE(dlg.IsIconic());
  EXPECT_EQ(dlg.layouts, layouts + 1);
  EXPECT_GT(dlg.GetPaintManager().GetPaintCount(), paints);
  EXPECT_EQ(m_ws.GetActiveWindow(), dlg.GetSafeHwnd());
}

TEST_F(WindowsTest, PressOnEmptyAreaMovesTheWindowOnlyWhenDraggingIsEnabled) {
  MakeOwner();
  m_ws.PumpMessages();
  // The third argument picks press or release; a press on the owner's empty area followed by a
  // (50, 30) move drags the window from (0, 0) to (50, 30).
  m_ws.MouseButton(WM_LBUTTONDOWN, {100, 100}, true);
  m_ws.MouseMove({150, 130});
  m_ws.MouseButton(WM_LBUTTONDOWN, {150, 130}, false);
  EXPECT_EQ(owner.GetWindowRect().TopLeft(), (CPoint{50, 30}));
  // With dragging off the same gesture leaves the window where it is.
  owner.EnableWndDrag(0);
  m_ws.MouseButton(WM_LBUTTONDOWN, {200, 200}, true);
  m_ws.MouseMove({260, 260});
  m_ws.MouseButton(WM_LBUTTONDOWN, {260, 260}, false);
  EXPECT_EQ(owner.GetWindowRect().TopLeft(), (CPoint{50, 30}));
}

class MenuTest : public WindowsTest {
 protected:
  // The owner is made and pumped before each menu test, so each menu has a live window to belong
  // to.
  void SetUp() override {
    WindowsTest::SetUp();
    listener.owner = MakeOwner();
    m_ws.PumpMessages();
  }
  struct Listener {
    platform::WindowId owner = 0;
  } listener;
};

TEST_F(MenuTest, MenuGrowsToItsWidestItemAndClosesAfterAClick) {
  // The menu is made on the heap because it deletes itself when it closes.
  auto* menu = new vela::MenuWnd(nullptr);
  ASSERT_TRUE(menu->Create(listener.owner, {100, 100}, WM_USER + 7, L"", 0, 120));
  menu->AddMenu(L"Open", 501);
  const std::wstring longText = L"Restore the factory settings of the keyboard";
  menu->AddMenu(longText, 502);
  const int textWidth = vela::Canvas::MeasureText(longText, vela::Font{vela::Manager::GetFontName(), vela::Manager::GetFontWidth(), 0}).cx;
  EXPECT_EQ(menu->GetMenuWidth(), textWidth + 5 + 4) << "the text, the left margin and 4";
  EXPECT_EQ(menu->GetWindowRect().Width(), menu->GetMenuWidth());
  // Two items of 35 px between margins of 6 px make the height 82.
  EXPECT_EQ(menu->GetWindowRect().Height(), 6 + 2 * 35 + 6);
  const platform::WindowId menuWnd = menu->GetSafeHwnd();
  menu->ShowWindow(vela::SW_SHOW);
  m_ws.PumpMessages();
  ASSERT_EQ(m_ws.FindWindows(L"VelaClient", L"Menu Window").size(), 1u);
  // y = 100 + 6 + 35 + 10 is 10 px into the second item; the pointer moves there before the click.
  m_ws.MouseMove({110, 100 + 6 + 35 + 10});
  m_ws.Click({110, 100 + 6 + 35 + 10});  // the second item
  EXPECT_FALSE(m_ws.IsWindow(menuWnd)) << "closed (and deleted itself) after the click";
}

TEST_F(MenuTest, MenuClosesOnAPressOutsideIt) {
  auto* menu = new vela::MenuWnd(nullptr);
  ASSERT_TRUE(menu->Create(listener.owner, {100, 100}, WM_USER + 7));
  menu->AddMenu(L"Open", 501);
  menu->ShowWindow(vela::SW_SHOW);
  const platform::WindowId menuWnd = menu->GetSafeHwnd();
  m_ws.PumpMessages();
  // (700, 500) lies outside the menu but inside the owner.
  m_ws.Click({700, 500});
  EXPECT_FALSE(m_ws.IsWindow(menuWnd));
}

TEST_F(MenuTest, CheckableItemsReportThePreviousStateAndGroupedOnesStayChecked) {
  auto* menu = new vela::MenuWnd(nullptr);
  // The menu is kept after closing so the test can check it and delete it itself.
  menu->SetDeleteOnClose(false);
  ASSERT_TRUE(menu->Create(listener.owner, {0, 0}, WM_USER + 7));
  vela::MenuItem* item = menu->AddMenu(L"Lock Win key", 601);
  ASSERT_NE(item, nullptr);
  item->SetCheckable(1);
  menu->ShowWindow(vela::SW_SHOW);
  m_ws.PumpMessages();
  // 10 px into the first item, which starts 6 px below the menu's top.
  const CPoint p{20, 6 + 10};
  m_ws.MouseMove(p);
  m_ws.Click(p);
  EXPECT_EQ(item->GetCheck(), 1);
  EXPECT_TRUE(menu->IsWindow()) << "a check does not close the menu";
  m_ws.AdvanceTime(1000);
  m_ws.Click(p);
  // The second click keeping the check shows the item starts in a group; clearing the group name
  // makes the third click toggle it off.
  EXPECT_EQ(item->GetCheck(), 1) << "in a group an item becomes checked, it does not toggle";
  item->SetGroupName(L"");
  m_ws.AdvanceTime(1000);
  m_ws.Click(p);
  EXPECT_EQ(item->GetCheck(), 0);
  menu->DestroyWindow();
  delete menu;
}

TEST_F(WindowsTest, BalloonNeedsAPointAndPlacesItselfByMode) {
  MakeOwner();
  // A point at x 0 is refused: SetBalloonMsg returns 0 and no balloon is made.
  EXPECT_EQ(owner.SetBalloonMsg(L"Saved", CPoint{0, 300}, 1), 0);
  EXPECT_EQ(owner.GetPaintManager().GetBalloon(), nullptr) << "nothing was made";
  EXPECT_EQ(owner.SetBalloonMsg(L"Saved", CPoint{400, 300}, 1), 1);
  vela::MBalloon* balloon = owner.GetPaintManager().GetBalloon();
  ASSERT_NE(balloon, nullptr);
  EXPECT_TRUE(balloon->IsWindowVisible());
  const CRect r = balloon->GetWindowRect();
  // The balloon's left edge sits 25 px left of the point and its top at the point.
  EXPECT_EQ(r.left, 400 - 25) << "mode 3: below-right of the point";
  EXPECT_EQ(r.top, 300);
  EXPECT_EQ(m_ws.GetActiveWindow(), owner.GetSafeHwnd()) << "a balloon does not take the focus";
  // Once kHideMs have passed the balloon is hidden.
  m_ws.AdvanceTime(vela::MBalloon::kHideMs);
  EXPECT_FALSE(balloon->IsWindowVisible()) << "hidden after five seconds";
  auto& pm = owner.GetPaintManager();
  // Shown under tag 9; hiding with tag 8 returns 0 and changes nothing, while hiding with tag 9
  // returns 1 and hides it.
  pm.SetBalloonMsg(L"Stays", {400, 300}, 4, 4);
  pm.ShowBalloon(1, 9);
  EXPECT_EQ(pm.ShowBalloon(0, 8), 0) << "another tag does not hide it";
  EXPECT_TRUE(balloon->IsWindowVisible());
  // Twice the hide time passes and the type-4 balloon stays; mode 4 places its bottom edge at the
  // point.
  m_ws.AdvanceTime(vela::MBalloon::kHideMs * 2);
  EXPECT_TRUE(balloon->IsWindowVisible()) << "type 4 stays";
  EXPECT_EQ(balloon->GetWindowRect().bottom, 300) << "mode 4 ends at the point";
  EXPECT_EQ(pm.ShowBalloon(0, 9), 1);
  EXPECT_FALSE(balloon->IsWindowVisible());
}

TEST_F(WindowsTest, TooltipShowsOurOwnPopupForTheHoveredControlAndHidesOnLeave) {
  MakeOwner();
  auto* c = new RecordingControl(&owner, 5, CRect(10, 10, 100, 50), nullptr);
  owner.GetPaintManager().AddControl(c, 1);
  // Hovering the control shows the paint manager's own tooltip window with this text, without
  // taking activation from the owner, and records the control's id 5.
  c->SetTooltip(L"Switch the lighting off");
  m_ws.PumpMessages();
  m_ws.MouseMove({20, 20});
  vela::TooltipWnd* tip = owner.GetPaintManager().GetTooltipWindow();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->IsWindowVisible());
  EXPECT_EQ(tip->GetText(), L"Switch the lighting off");
  EXPECT_EQ(m_ws.GetActiveWindow(), owner.GetSafeHwnd());
  EXPECT_EQ(owner.GetPaintManager().GetTooltipCtrlID(), 5u);
  // Moving off the control to (300, 300) hides the tip.
  m_ws.MouseMove({300, 300});
  EXPECT_FALSE(tip->IsWindowVisible());
}

TEST_F(WindowsTest, TooltipGoesWhenThePointerLeavesTheWindowAfterResting) {
  // Here the pointer goes from rest straight outside the window, with no move over the window's
  // empty area in between.
  MakeOwner();
  auto* c = new RecordingControl(&owner, 5, CRect(10, 10, 100, 50), nullptr);
  owner.GetPaintManager().AddControl(c, 1);
  c->SetTooltip(L"Home");
  m_ws.PumpMessages();
  m_ws.MouseMove({20, 20});
  vela::TooltipWnd* tip = owner.GetPaintManager().GetTooltipWindow();
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(tip->IsWindowVisible());
  m_ws.AdvanceTime(1000);  // at rest: the hover comes and goes
  m_ws.MouseMove({900, 700});  // outside the 800 x 600 window, in one jump
  EXPECT_FALSE(tip->IsWindowVisible());
}

TEST_F(WindowsTest, APressHidesTheTooltipUntilThePointerLeavesItsControl) {
  MakeOwner();
  auto* c = new RecordingControl(&owner, 5, CRect(10, 10, 100, 50), nullptr);
  owner.GetPaintManager().AddControl(c, 1);
  c->SetTooltip(L"Rename");
  m_ws.PumpMessages();
  m_ws.MouseMove({20, 20});
  vela::TooltipWnd* tip = owner.GetPaintManager().GetTooltipWindow();
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(tip->IsWindowVisible());
  // The press hides the tip; moves within the pressed control keep it hidden; only leaving and
  // coming back shows it again.
  m_ws.MouseButton(WM_LBUTTONDOWN, {20, 20}, true);
  EXPECT_FALSE(tip->IsWindowVisible());
  m_ws.MouseButton(WM_LBUTTONDOWN, {20, 20}, false);
  m_ws.MouseMove({25, 22});
  EXPECT_FALSE(tip->IsWindowVisible()) << "still over the pressed control";
  m_ws.MouseMove({300, 300});
  m_ws.MouseMove({20, 20});
  EXPECT_TRUE(tip->IsWindowVisible()) << "back over it after leaving";
}

TEST_F(WindowsTest, ProgressJumpsForSmallStepsAnimatesLargeOnesAndFadesAtTheEnd) {
  MakeOwner();
  auto& pm = owner.GetPaintManager();
  // Steps are measured from the shown value: 0 to 3 is below 6 and shows at once, while 3 to 50
  // animates.
  pm.SetProgress(3, L"Uploading", CRect());
  EXPECT_EQ(pm.GetShownProgress(), 3) << "a step below 6 shows at once";
  pm.SetProgress(50, L"Uploading", CRect());
  EXPECT_EQ(pm.GetShownProgress(), 3);
  m_ws.AdvanceTime(10);
  EXPECT_EQ(pm.GetShownProgress(), 5) << "then 2 per 10 ms";
  // 230 ms more is 23 steps of 2 from 5, which would reach 51 and is held at the target 50.
  m_ws.AdvanceTime(230);
  EXPECT_EQ(pm.GetShownProgress(), 50);
  // 50 to 100 is 25 steps of 2, done in 250 ms; then the overlay is opaque.
  pm.SetProgress(100, L"Done", CRect());
  m_ws.AdvanceTime(250);
  EXPECT_EQ(pm.GetShownProgress(), 100);
  EXPECT_EQ(pm.GetOverlayAlpha(), 255);
  int steps = 0;
  // Counts 50 ms steps until the alpha reaches 0, stopping at 100 steps so the loop cannot run on.
  while (pm.GetOverlayAlpha() > 0 && steps < 100) {
    m_ws.AdvanceTime(50);
    ++steps;
  }
  EXPECT_NEAR(steps, 24, 1) << "the fade takes about 24 steps of 50 ms";
  // When the fade ends the shown progress goes back to 0.
  EXPECT_EQ(pm.GetShownProgress(), 0);
}

TEST_F(WindowsTest, MessageOverlayFadesAfterThreeSeconds) {
  MakeOwner();
  auto& pm = owner.GetPaintManager();
  // Alpha stays 255 until 3 s; the first 50 ms step then takes it to 245, 10 per step, and 30 more
  // steps are more than the 25 needed to reach 0, where it stops.
  owner.SetMessage(L"Profile saved", CRect(), vela::MSG_INFO);
  m_ws.AdvanceTime(2999);
  EXPECT_EQ(pm.GetOverlayAlpha(), 255);
  m_ws.AdvanceTime(1 + 50);
  EXPECT_EQ(pm.GetOverlayAlpha(), 245);
  m_ws.AdvanceTime(50 * 30);
  EXPECT_EQ(pm.GetOverlayAlpha(), 0);
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

// The fixture's own wait: with another thread posting every few milliseconds the loop never
// falls idle, and RunUntil must still give up at its deadline instead of hanging the test.
TEST_F(HeadlessTest, RunUntilGivesUpWhileAnotherThreadKeepsPosting) {
  // The flag is atomic because the poster thread reads it while the test thread clears it.
  std::atomic<bool> posting{true};
  // Posting an empty task every 5 ms keeps the loop from falling idle.
  std::thread poster([&] {
    while (posting) {
      m_ws.PostTask([] {});
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // The predicate never holds, so RunUntil can only return false, at its deadline.
  EXPECT_FALSE(RunUntil([] { return false; }));
  // The poster is stopped and joined before the fixture's window system goes away.
  posting = false;
  poster.join();
}

}  // namespace
}  // namespace kl::test
