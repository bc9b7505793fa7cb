/*
 * Drives the headless window system through its public calls and checks the messages that each
 * window's listener receives. A Recorder listener logs every message with its parameters, and the
 * fixture installs the system under test as the process's window system for the length of each
 * test. The tests cover creation and destruction, finding windows, cross-thread posting and
 * RunSync, and timers on a fake clock moved by AdvanceTime. They also cover synthetic mouse,
 * keyboard, text and drop input, activation and focus, stacking, and when the message loop ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/headless/HeadlessWindowSystem.h"

namespace kl::test {
namespace {

using platform::WindowId;

struct Recorder : platform::WindowListener {
  struct Msg {
    UINT msg;
    WPARAM w;
    LPARAM l;
  };
  std::vector<Msg> seen;
  LRESULT OnPlatformMessage(WindowId, UINT msg, WPARAM w, LPARAM l) override {
    seen.push_back({msg, w, l});
    // Answers 42 only to WM_USER + 1, so a test can tell a Send that reached the listener from one
    // that returned the default 0.
    return msg == WM_USER + 1 ? 42 : 0;
  }
  // Filters the log to the wanted messages, keeping arrival order and repeats; the outer loop runs
  // over the log, so the order of wanted does not matter.
  std::vector<UINT> Only(std::initializer_list<UINT> wanted) const {
    std::vector<UINT> out;
    for (const Msg& m : seen)
      for (UINT w : wanted)
        if (m.msg == w) out.push_back(m.msg);
    return out;
  }
};

class HeadlessWindowSystemTest : public ::testing::Test {
 protected:
  // Registered globally so that platform-wide calls made during the test reach this instance;
  // TearDown clears it so nothing points at the member once the fixture is gone.
  void SetUp() override { platform::SetWindowSystem(&m_ws); }
  void TearDown() override { platform::SetWindowSystem(nullptr); }

  platform::HeadlessWindowSystem m_ws;
  // Creates a window for the given listener; a returned id of 0 means the system refused it.
  WindowId Make(Recorder& r, CRect bounds, platform::WindowKind kind = platform::WindowKind::TopLevel, WindowId owner = 0,
                const std::wstring& title = L"T") {
    platform::WindowParams p;
    p.kind = kind;
    p.owner = owner;
    p.bounds = bounds;
    p.title = title;
    return m_ws.CreateWindow(p, &r);
  }
};

TEST_F(HeadlessWindowSystemTest, LifeCycleMessagesAndFailures) {
  Recorder r;
  // A zero width, from left 0 to right 0, is enough to be refused even though the height is 10.
  EXPECT_EQ(Make(r, CRect(0, 0, 0, 10)), 0u) << "an empty window is refused";
  const WindowId w = Make(r, CRect(10, 10, 110, 60));
  ASSERT_NE(w, 0u);
  EXPECT_EQ(r.Only({WM_CREATE}).size(), 1u);
  EXPECT_TRUE(m_ws.ShowWindow(w, true));
  EXPECT_TRUE(m_ws.DestroyWindow(w));
  EXPECT_EQ(r.Only({WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(m_ws.IsWindow(w));
  // After destruction every call on the stale id fails, and Send returns 0 rather than the
  // listener's 42.
  EXPECT_FALSE(m_ws.ShowWindow(w, true));
  EXPECT_FALSE(m_ws.Post(w, WM_USER, 0, 0));
  EXPECT_EQ(m_ws.Send(w, WM_USER + 1, 0, 0), 0);
  EXPECT_TRUE(m_ws.GetWindowBounds(w).IsRectEmpty());
}

TEST_F(HeadlessWindowSystemTest, FindsWindowsByClassAndTitleFromAnyThread) {
  Recorder r;
  const WindowId a = Make(r, CRect(0, 0, 10, 10), platform::WindowKind::Tool, 0, L"MessageBox");
  Make(r, CRect(0, 0, 10, 10), platform::WindowKind::Tool, 0, L"WaitDlg");
  std::vector<WindowId> found;
  // Searched from a thread other than the UI thread; both windows share the class name, so the
  // title alone tells them apart, and an empty title matches both.
  std::thread other([&] { found = m_ws.FindWindows(L"VelaClient", L"MessageBox"); });
  other.join();
  EXPECT_EQ(found, std::vector<WindowId>{a});
  EXPECT_EQ(m_ws.FindWindows(L"VelaClient", L"").size(), 2u);
  EXPECT_TRUE(m_ws.FindWindows(L"Other", L"MessageBox").empty());
}

TEST_F(HeadlessWindowSystemTest, PostsFromOtherThreadsAndRunSyncRunOnTheUiThread) {
  Recorder r;
  const WindowId w = Make(r, CRect(0, 0, 10, 10));
  std::atomic<bool> ranOnUi{false};
  std::thread worker([&] {
    EXPECT_TRUE(m_ws.Post(w, WM_USER + 5, 7, 8));
    EXPECT_TRUE(m_ws.RunSync([&] { ranOnUi = platform::IsUiThread(); }, 5000));
  });
  // The loop runs until the worker's synchronous task has been served.
  m_ws.RunMessageLoop([&] { return !ranOnUi.load(); });
  worker.join();
  EXPECT_TRUE(ranOnUi);
  // Delivered exactly once by the loop.
  ASSERT_EQ(r.Only({WM_USER + 5}).size(), 1u);
  // Send reaches the listener and returns its 42.
  EXPECT_EQ(m_ws.Send(w, WM_USER + 1, 0, 0), 42);
}

TEST_F(HeadlessWindowSystemTest, RunSyncTimesOutWhenTheUiThreadDoesNotServeIt) {
  bool result = true;
  std::atomic<bool> ran = false;
  // 50 ms with nobody pumping, so RunSync must give up on its own.
  std::thread worker([&] { result = m_ws.RunSync([&] { ran = true; }, 50); });
  worker.join();  // the UI thread never pumps here
  EXPECT_FALSE(result);
  m_ws.PumpMessages();  // the dropped task must not run late either
  EXPECT_FALSE(ran);
}

// A task the UI thread has started is waited for to its end, however long the caller meant to
// wait: returning earlier would leave the task writing into memory the caller has let go (here
// a heap box, freed as soon as RunSync returns, so the address checker sees any late write).
TEST_F(HeadlessWindowSystemTest, RunSyncWaitsForATaskTheUiThreadHasStarted) {
  // Far shorter than the releaser's two seconds: a RunSync that kept to this timeout would return
  // while the task is still waiting for release.
  constexpr int kTimeoutMs = 200;
  constexpr auto kReleaseAtLatest = std::chrono::seconds(2);  // keeps a correct RunSync from waiting for good
  std::mutex lock;
  std::condition_variable changed;
  bool started = false, released = false, returned = false;
  std::atomic<bool> taskDone{false};
  bool result = false;
  int seen = -1;
  std::thread worker([&] {
    auto box = std::make_unique<int>(0);
    result = m_ws.RunSync(
        [&, &target = *box] {
          std::unique_lock held(lock);
          started = true;
          changed.notify_all();
          changed.wait(held, [&] { return released; });
          target = 1;
          taskDone = true;
        },
        kTimeoutMs);
    // Read after RunSync returns: 1 only if the task finished first.
    seen = *box;
    box.reset();
    std::lock_guard held(lock);
    returned = true;
    changed.notify_all();
  });
  // Lets the task end once the caller has returned, or, when it rightly does not, after a while.
  std::thread releaser([&] {
    std::unique_lock held(lock);
    changed.wait(held, [&] { return started; });
    // Waits up to two seconds for RunSync to return; a RunSync that waits for its started task
    // never does, so the release comes from the timeout.
    changed.wait_for(held, kReleaseAtLatest, [&] { return returned; });
    released = true;
    changed.notify_all();
  });
  // The loop runs the task on this thread and ends once the task has written its result.
  m_ws.RunMessageLoop([&] { return !taskDone.load(); });
  worker.join();
  releaser.join();
  EXPECT_TRUE(taskDone);
  EXPECT_TRUE(result) << "a started task counts as run";
  EXPECT_EQ(seen, 1) << "RunSync returned before its task had written its result";
}

TEST_F(HeadlessWindowSystemTest, TimersAndTicksFireInTimeOrderOnTheFakeClock) {
  Recorder r;
  const WindowId w = Make(r, CRect(0, 0, 10, 10));
  std::vector<std::string> order;
  struct TimerLog : platform::WindowListener {
    std::vector<std::string>* order;
    LRESULT OnPlatformMessage(WindowId, UINT msg, WPARAM w, LPARAM) override {
      if (msg == WM_TIMER) order->push_back("timer" + std::to_string(w));
      return 0;
    }
  } log;
  log.order = &order;
  platform::WindowParams p;
  p.bounds = CRect(0, 0, 10, 10);
  const WindowId lw = m_ws.CreateWindow(p, &log);
  // Window timer id 5 every 25 ms, plus a tick every 20 ms that belongs to no window.
  ASSERT_TRUE(m_ws.SetTimer(lw, 5, 25));
  ASSERT_NE(m_ws.StartTick(20, [&](platform::TickId) { order.push_back("tick"); }), 0u);
  m_ws.AdvanceTime(65);
  // Up to 65 ms: ticks at 20, 40 and 60 and the timer at 25 and 50, merged by time; the next
  // events at 75 and 80 fall outside.
  EXPECT_EQ(order, (std::vector<std::string>{"tick", "timer5", "tick", "timer5", "tick"}));  // 20 25 40 50 60
  EXPECT_TRUE(m_ws.KillTimer(lw, 5));
  // A second kill of the same timer finds nothing to kill.
  EXPECT_FALSE(m_ws.KillTimer(lw, 5));
  EXPECT_FALSE(m_ws.SetTimer(w + 100, 1, 10)) << "no timer for a window that does not exist";
}

TEST_F(HeadlessWindowSystemTest, SecondPressInTimeAndPlaceIsADoubleClickAndAThirdStartsOver) {
  Recorder r;
  const WindowId w = Make(r, CRect(100, 100, 300, 200));
  m_ws.ShowWindow(w, true);
  const CPoint p{150, 150};
  // Three presses with no time passing: a down, then a double click, then the third counts as a
  // new first press.
  m_ws.Click(p);
  m_ws.Click(p);
  m_ws.Click(p);
  // After 600 ms the next press is outside the double-click time, and the one after it is 10 px
  // off, too far to pair.
  m_ws.AdvanceTime(600);
  m_ws.Click(p);
  m_ws.Click({p.x + 10, p.y});  // too far from the first press
  EXPECT_EQ(r.Only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
  // The point arrives in client coordinates.
  const auto& down = *std::find_if(r.seen.begin(), r.seen.end(), [](const Recorder::Msg& m) { return m.msg == WM_LBUTTONDOWN; });
  // The window's top left is (100, 100), so the press at (150, 150) arrives as (50, 50).
  EXPECT_EQ(PointParamX(down.l), 50);
  EXPECT_EQ(PointParamY(down.l), 50);
}

TEST_F(HeadlessWindowSystemTest, PressOutsideAnOpenPopupDeactivatesItAndIsNotDelivered) {
  Recorder main;
  Recorder popup;
  const WindowId w = Make(main, CRect(0, 0, 400, 300));
  m_ws.ShowWindow(w, true);
  const WindowId p = Make(popup, CRect(50, 50, 150, 150), platform::WindowKind::Popup, w);
  m_ws.ShowWindow(p, true);
  EXPECT_EQ(m_ws.GetActiveWindow(), p);
  main.seen.clear();
  // (300, 250) lies inside the main window but outside the popup's square from 50 to 150.
  m_ws.Click({300, 250});
  ASSERT_FALSE(popup.seen.empty());
  // The popup's last message is WM_NCACTIVATE with wParam 0, its deactivation.
  EXPECT_EQ(popup.seen.back().msg, WM_NCACTIVATE);
  EXPECT_EQ(popup.seen.back().w, 0u);
  EXPECT_TRUE(main.Only({WM_LBUTTONDOWN}).empty()) << "the dismissing press is eaten";
}

TEST_F(HeadlessWindowSystemTest, DisabledWindowsGetNoInputAndCaptureRedirectsIt) {
  Recorder a;
  Recorder b;
  const WindowId wa = Make(a, CRect(0, 0, 100, 100));
  const WindowId wb = Make(b, CRect(200, 0, 300, 100));
  m_ws.ShowWindow(wa, true);
  m_ws.ShowWindow(wb, true);
  // The click at (50, 50) lands inside wa while it is disabled.
  m_ws.EnableWindow(wa, false);
  m_ws.Click({50, 50});
  EXPECT_TRUE(a.Only({WM_LBUTTONDOWN}).empty());
  m_ws.EnableWindow(wa, true);
  m_ws.SetCapture(wa);
  // The point is over wb, yet capture sends the move to wa; because wa sits at the origin, its
  // client x equals the screen x of 250.
  m_ws.MouseMove({250, 50});
  ASSERT_FALSE(a.Only({WM_MOUSEMOVE}).empty());
  EXPECT_TRUE(b.Only({WM_MOUSEMOVE}).empty());
  EXPECT_EQ(PointParamX(a.seen.back().l), 250);
}

TEST_F(HeadlessWindowSystemTest, ClickThroughWindowPassesThePointerToTheWindowBeneath) {
  Recorder below;
  Recorder over;
  const WindowId wb = Make(below, CRect(0, 0, 200, 200));
  m_ws.ShowWindow(wb, true);
  platform::WindowParams p;
  p.bounds = CRect(50, 50, 150, 150);
  p.clickThrough = true;
  p.noActivate = true;
  const WindowId wo = m_ws.CreateWindow(p, &over);
  m_ws.ShowWindow(wo, true);
  // StackingOrder lists windows from bottom to top, so back() is the topmost.
  ASSERT_EQ(m_ws.StackingOrder().back(), wo) << "it is on top, yet takes nothing";
  m_ws.MouseMove({100, 100});
  m_ws.Click({100, 100});
  m_ws.Wheel({100, 100}, -WHEEL_DELTA);
  EXPECT_TRUE(over.Only({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEWHEEL}).empty());
  EXPECT_EQ(below.Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEWHEEL}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEWHEEL}));
}

TEST_F(HeadlessWindowSystemTest, PlacementChangesAreReportedAndPlaceBehindRestacks) {
  Recorder a;
  Recorder b;
  Recorder c;
  const WindowId wa = Make(a, CRect(0, 0, 100, 100));
  const WindowId wb = Make(b, CRect(0, 0, 100, 100));
  const WindowId wc = Make(c, CRect(0, 0, 100, 100));
  // Shown in creation order, so each one goes on top of the last.
  for (WindowId w : {wa, wb, wc}) m_ws.ShowWindow(w, true);
  ASSERT_EQ(m_ws.StackingOrder(), (std::vector<WindowId>{wa, wb, wc}));
  // Each change of place, visibility or stacking ends with WM_WINDOWPOSCHANGED.
  struct Case {
    const char* what;
    std::function<bool()> change;
  };
  const Case cases[] = {
      {"move", [&] { return m_ws.SetWindowBounds(wa, CRect(10, 0, 110, 100)); }},
      {"resize", [&] { return m_ws.SetWindowBounds(wa, CRect(10, 0, 120, 100)); }},
      {"hide", [&] { return m_ws.ShowWindow(wa, false); }},
      {"show", [&] { return m_ws.ShowWindow(wa, true); }},
      {"minimise", [&] { return m_ws.MinimizeWindow(wa); }},
      {"restore", [&] { return m_ws.ShowWindow(wa, true); }},
      {"activate", [&] { return m_ws.ActivateWindow(wb) && m_ws.ActivateWindow(wa); }},
      {"topmost", [&] { return m_ws.SetTopmost(wa, false); }},
      {"restack", [&] { return m_ws.PlaceBehind(wa, wc); }},
  };
  // The log is cleared before each change, so back() is the last message that change produced.
  for (const Case& k : cases) {
    a.seen.clear();
    ASSERT_TRUE(k.change()) << k.what;
    ASSERT_FALSE(a.seen.empty()) << k.what;
    EXPECT_EQ(a.seen.back().msg, WM_WINDOWPOSCHANGED) << k.what;
  }
  a.seen.clear();
  // Setting the bounds the window already has succeeds but sends no WM_WINDOWPOSCHANGED.
  EXPECT_TRUE(m_ws.SetWindowBounds(wa, m_ws.GetWindowBounds(wa)));
  EXPECT_TRUE(a.Only({WM_WINDOWPOSCHANGED}).empty()) << "nothing changed, nothing reported";

  const std::vector<WindowId> order = m_ws.StackingOrder();
  const auto at = [&](WindowId w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
  // After PlaceBehind(wa, wc), wa sits one index below wc in the bottom-to-top order.
  EXPECT_EQ(at(wa) + 1, at(wc)) << "directly beneath";
  // Placing a window behind itself, or behind an unknown id, fails.
  EXPECT_FALSE(m_ws.PlaceBehind(wa, wa));
  EXPECT_FALSE(m_ws.PlaceBehind(wa, 999));
  EXPECT_EQ(m_ws.StackingOrder(), order) << "a failed restack changes nothing";
}

TEST_F(HeadlessWindowSystemTest, MouseTrackingReportsHoverAndLeaveOnce) {
  Recorder r;
  const WindowId w = Make(r, CRect(0, 0, 100, 100));
  m_ws.ShowWindow(w, true);
  m_ws.MouseMove({10, 10});
  m_ws.TrackMouse(w, 400);
  // At 399 ms the hover is still pending; the next ms completes the 400 ms and sends it.
  m_ws.AdvanceTime(399);
  EXPECT_TRUE(r.Only({WM_MOUSEHOVER}).empty());
  m_ws.AdvanceTime(1);
  EXPECT_EQ(r.Only({WM_MOUSEHOVER}).size(), 1u);
  // Tracking is armed again after the hover; leaving the window by two moves yields a single
  // WM_MOUSELEAVE.
  m_ws.TrackMouse(w, 400);
  m_ws.MouseMove({500, 500});
  m_ws.MouseMove({600, 600});
  EXPECT_EQ(r.Only({WM_MOUSELEAVE}).size(), 1u);
}

TEST_F(HeadlessWindowSystemTest, MessageLoopEndsWhenNothingCanHappenInsteadOfHanging) {
  Recorder r;
  const WindowId w = Make(r, CRect(0, 0, 10, 10));
  // Both windows run a 100 ms timer with id 1, but only the counter window's timer is counted.
  m_ws.SetTimer(w, 1, 100);
  int timers = 0;
  struct Count : platform::WindowListener {
    int* n;
    LRESULT OnPlatformMessage(WindowId, UINT msg, WPARAM, LPARAM) override { return msg == WM_TIMER ? ++*n : 0; }
  } counter;
  counter.n = &timers;
  platform::WindowParams p;
  p.bounds = CRect(0, 0, 10, 10);
  const WindowId cw = m_ws.CreateWindow(p, &counter);
  m_ws.SetTimer(cw, 1, 100);
  // Virtual time runs while the loop waits: three timer periods pass.
  EXPECT_TRUE(m_ws.RunMessageLoop([&] { return timers < 3; }));
  EXPECT_EQ(timers, 3);
  EXPECT_GE(m_ws.NowMs(), 1300u);
  m_ws.PostQuit(5);
  // With a quit posted, the loop returns false even though its condition would keep it running,
  // and QuitCode reports the posted 5.
  EXPECT_FALSE(m_ws.RunMessageLoop([] { return true; }));
  EXPECT_EQ(m_ws.QuitCode(), 5);
}

TEST_F(HeadlessWindowSystemTest, KeysGoToTheFocusWindowAsSysKeysWhileAltIsDown) {
  Recorder r;
  const WindowId w = Make(r, CRect(0, 0, 10, 10));
  m_ws.ShowWindow(w, true);
  m_ws.Key('A', true);
  // A second press without a release is the auto-repeat, marked by lParam bit 30, the previous key
  // state.
  m_ws.Key('A', true);  // auto-repeat
  m_ws.Key('A', false);
  // Once left Alt is down, Alt itself and then F4 arrive as WM_SYSKEYDOWN, and IsKeyDown reports
  // the generic VK_MENU as down.
  m_ws.Key(VK_LMENU, true);
  m_ws.Key(VK_F4, true);
  EXPECT_EQ(r.Only({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN}),
            (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYDOWN}));
  EXPECT_TRUE(m_ws.IsKeyDown(VK_MENU));
  std::vector<LPARAM> downs;
  for (const auto& m : r.seen)
    if (m.msg == WM_KEYDOWN) downs.push_back(m.l);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_FALSE(downs[0] & (1 << 30));
  const auto repeat = Recorder::Msg{WM_KEYDOWN, 0, downs[1]};
  EXPECT_TRUE(repeat.l & (1 << 30)) << "the repeat flag is set on the second press";
}

TEST_F(HeadlessWindowSystemTest, ActivationMovesTheKeyboardFocusWithFocusMessages) {
  Recorder a, b;
  const WindowId wa = Make(a, CRect(0, 0, 10, 10));
  const WindowId wb = Make(b, CRect(20, 0, 30, 10));
  // Showing a window activates it, so it gets WM_NCACTIVATE and then WM_SETFOCUS.
  m_ws.ShowWindow(wa, true);
  EXPECT_EQ(a.Only({WM_NCACTIVATE, WM_SETFOCUS}), (std::vector<UINT>{WM_NCACTIVATE, WM_SETFOCUS}));
  m_ws.ShowWindow(wb, true);
  EXPECT_EQ(a.Only({WM_KILLFOCUS}), std::vector<UINT>{WM_KILLFOCUS});
  EXPECT_EQ(m_ws.GetFocus(), wb);
  // Losing activation to another program leaves no focus and no active window in this one.
  m_ws.DeactivateApp();
  EXPECT_EQ(b.Only({WM_KILLFOCUS}), std::vector<UINT>{WM_KILLFOCUS}) << "another program took the focus";
  EXPECT_EQ(m_ws.GetFocus(), 0u);
  EXPECT_EQ(m_ws.GetActiveWindow(), 0u);
}

TEST_F(HeadlessWindowSystemTest, TypedTextArrivesAsUtf16CodeUnits) {
  Recorder r;
  const WindowId w = Make(r, CRect(0, 0, 10, 10));
  m_ws.ShowWindow(w, true);
  m_ws.Text("a\xE4\xB8\xAD\xF0\x9F\x98\x80");  // a, U+4E2D, U+1F600
  std::vector<WPARAM> units;
  for (const auto& m : r.seen)
    if (m.msg == WM_CHAR) units.push_back(m.w);
  // U+1F600 is above U+FFFF. 0x1F600 - 0x10000 = 0xF600, whose high ten bits 0x3D and low ten bits
  // 0x200 give the surrogates 0xD83D and 0xDE00.
  EXPECT_EQ(units, (std::vector<WPARAM>{'a', 0x4E2D, 0xD83D, 0xDE00}));
}

TEST_F(HeadlessWindowSystemTest, DropsReachOnlyWindowsThatRegistered) {
  Recorder r;
  const WindowId w = Make(r, CRect(100, 100, 200, 200));
  m_ws.ShowWindow(w, true);
  // Drop returns false while the window under the point has not called RegisterDropTarget, and
  // true once it has.
  EXPECT_FALSE(m_ws.Drop(CPoint(150, 150), {L"/a"}, L"")) << "not registered";
  ASSERT_TRUE(m_ws.RegisterDropTarget(w));
  EXPECT_TRUE(m_ws.Drop(CPoint(150, 150), {L"/a"}, L""));
  EXPECT_EQ(r.Only({WM_DROPFILES}), std::vector<UINT>{WM_DROPFILES});
}

}  // namespace
}  // namespace kl::test
