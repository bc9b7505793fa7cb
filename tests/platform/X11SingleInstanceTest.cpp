// The raise request between two connections to the test's X server: the test's window system
// plays the running instance, RequestInstanceRaise (with a connection of its own) the later
// start. Skipped without DISPLAY.
#include "platform/x11/X11SingleInstance.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <vector>

namespace kl::platform {
namespace {

// Upper limit on each wait for a raise request or a selection reply; the checks after the wait
// report what did arrive.
constexpr uint64_t kWaitMs = 3000;
// Period of the do-nothing tick started while pumping: it gives the loop something to wake for, so
// a deadline in the loop's condition can end it even when no X event comes.
constexpr UINT kWakeMs = 20;

// Records each WM_INSTANCE_RAISE the window receives; any other platform message is ignored and
// answered with 0.
struct Recorder : WindowListener {
  std::vector<UINT> raises;
  LRESULT OnPlatformMessage(WindowId, UINT msg, WPARAM, LPARAM) override {
    if (msg == WM_INSTANCE_RAISE) raises.push_back(msg);
    return 0;
  }
};

// Opens a real X11 window system as the current one and makes one window whose messages go to the
// recorder; TearDown destroys that window before clearing the window system.
class X11SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: the X11 tests need an X server";
    m_ws = X11WindowSystem::Open();
    ASSERT_NE(m_ws, nullptr);
    SetWindowSystem(m_ws.get());
    WindowParams params;
    params.bounds = CRect(50, 50, 250, 200);
    m_window = m_ws->CreateWindow(params, &m_recorder);
    ASSERT_NE(m_window, 0u);
  }
  void TearDown() override {
    if (m_ws) m_ws->DestroyWindow(m_window);
    SetWindowSystem(nullptr);
  }

  // Runs the loop until `count` raise requests arrived or the wait is over.
  void PumpUntilRaises(size_t count) {
    const uint64_t end = m_ws->NowMs() + kWaitMs;
    const TickId wake = m_ws->StartTick(kWakeMs, [](TickId) {});
    // Runs while fewer than `count` raises are recorded and the deadline is ahead, so a lost
    // request shows up as a failed count rather than a hang.
    m_ws->RunMessageLoop([&] { return m_recorder.raises.size() < count && m_ws->NowMs() < end; });
    m_ws->StopTick(wake);
  }
  // Lets anything in flight arrive.
  void Pump(uint64_t ms) {
    const uint64_t end = m_ws->NowMs() + ms;
    const TickId wake = m_ws->StartTick(kWakeMs, [](TickId) {});
    m_ws->RunMessageLoop([&] { return m_ws->NowMs() < end; });
    m_ws->StopTick(wake);
  }

  std::unique_ptr<X11WindowSystem> m_ws;
  Recorder m_recorder;
  WindowId m_window = 0;
};

// Before publishing, the name finds nothing. The window is then reached hidden, and again shown
// and minimised, and each request must add exactly one raise.
TEST_F(X11SingleInstanceTest, ALaterStartReachesThePublishedWindowShownHiddenOrMinimised) {
  EXPECT_EQ(RequestInstanceRaise(L"KeyloftTestA"), RaiseResult::NoInstance);
  ASSERT_TRUE(PublishInstanceWindow(*m_ws, m_window, L"KeyloftTestA"));

  // Hidden (as when the window sits in the tray): the request still arrives.
  ASSERT_EQ(RequestInstanceRaise(L"KeyloftTestA"), RaiseResult::Sent);
  PumpUntilRaises(1);
  EXPECT_EQ(m_recorder.raises.size(), 1u);

  ASSERT_TRUE(m_ws->ShowWindow(m_window, true));
  ASSERT_TRUE(m_ws->MinimizeWindow(m_window));
  ASSERT_EQ(RequestInstanceRaise(L"KeyloftTestA"), RaiseResult::Sent);
  PumpUntilRaises(2);
  EXPECT_EQ(m_recorder.raises.size(), 2u);

  // Another program's name finds nothing, and nothing more arrives here.
  EXPECT_EQ(RequestInstanceRaise(L"KeyloftTestB"), RaiseResult::NoInstance);
  // A fixed wait, since a request that must not come cannot be waited for.
  Pump(100);
  EXPECT_EQ(m_recorder.raises.size(), 2u);
}

// Publishing window 0 fails, a destroyed window makes its name unreachable again, and a display
// that cannot be opened reports NoDisplay rather than NoInstance.
TEST_F(X11SingleInstanceTest, AClosedWindowOrAnUnreachableServerIsNoInstanceToRaise) {
  EXPECT_FALSE(PublishInstanceWindow(*m_ws, 0, L"KeyloftTestC"));
  ASSERT_TRUE(PublishInstanceWindow(*m_ws, m_window, L"KeyloftTestC"));
  ASSERT_TRUE(m_ws->DestroyWindow(m_window));
  EXPECT_EQ(RequestInstanceRaise(L"KeyloftTestC"), RaiseResult::NoInstance);
  EXPECT_EQ(RequestInstanceRaise(L"KeyloftTestC", ":4000"), RaiseResult::NoDisplay);
}

// Another connection asks the instance selection for UTF8_STRING while the clipboard holds text;
// the owner must answer, but with property None, which refuses the conversion.
TEST_F(X11SingleInstanceTest, TheInstanceSelectionHandsOutNoClipboardText) {
  ASSERT_TRUE(m_ws->SetClipboardText(L"secret"));
  ASSERT_TRUE(PublishInstanceWindow(*m_ws, m_window, L"KeyloftTestD"));
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const ::Window requestor = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = XInternAtom(other, "KL_TEST_PROPERTY", False);
  XConvertSelection(other, XInternAtom(other, "_VELA_INSTANCE_KeyloftTestD", False),
                    XInternAtom(other, "UTF8_STRING", False), property, requestor, CurrentTime);
  XFlush(other);
  XEvent reply{};
  const uint64_t end = m_ws->NowMs() + kWaitMs;
  bool answered = false;
  // Pumps the window system in short steps so that it can answer, and checks the other connection
  // for the SelectionNotify between steps.
  while (!answered && m_ws->NowMs() < end) {
    Pump(kWakeMs);
    answered = XCheckTypedWindowEvent(other, requestor, SelectionNotify, &reply);
  }
  ASSERT_TRUE(answered);
  EXPECT_EQ(reply.xselection.property, static_cast<Atom>(None));
  XDestroyWindow(other, requestor);
  XCloseDisplay(other);
}

}  // namespace
}  // namespace kl::platform
