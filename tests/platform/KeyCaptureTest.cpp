// The keyboard capture under a real X server, fed with XTest: keys reach the capture and no
// other program, extended keys are told apart, a keyboard held by another program is refused,
// and Stop gives the keyboard back. Skipped without DISPLAY.
#include "platform/x11/X11KeyCapture.h"

#include <gtest/gtest.h>

#include <memory>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/DisplayTurn.h"
#include "tests/platform/OtherClient.h"

namespace kl::platform {
namespace {

using namespace std::chrono_literals;

class KeyCaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: the capture needs an X server";
    m_turn = std::make_unique<test::DisplayTurn>();
    ASSERT_TRUE(m_turn->Held()) << "another test kept the display";
    m_other = std::make_unique<test::OtherClient>();
    ASSERT_TRUE(m_other->Connected());
  }
  void TearDown() override {
    if (m_capture) m_capture->Stop();
  }

  void Type(KeySym sym) { m_other->Type(sym); }
  // Waits until `count` events arrived (at most `limit`) and returns them.
  std::vector<CapturedKeyEvent> WaitFor(size_t count, std::chrono::milliseconds limit = 3s) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, limit, [&] { return m_events.size() >= count; });
    return m_events;
  }
  // Key events the other program's window received.
  int OtherWindowKeys() { return m_other->TakeKeys(); }
  KeyCaptureStart StartCapture() {
    m_capture = CreateX11KeyCapture();
    return m_capture->Start([this](const CapturedKeyEvent& e) {
      std::lock_guard lock(m_lock);
      m_events.push_back(e);
      m_changed.notify_all();
    });
  }

  std::unique_ptr<test::DisplayTurn> m_turn;
  std::unique_ptr<test::OtherClient> m_other;
  std::unique_ptr<KeyCapture> m_capture;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<CapturedKeyEvent> m_events;
};

TEST_F(KeyCaptureTest, KeysComeToTheCaptureAndToNoOtherProgram) {
  ASSERT_EQ(StartCapture(), KeyCaptureStart::Started);
  Type(XK_h);
  Type(XK_Control_R);
  Type(XK_Left);
  const std::vector<CapturedKeyEvent> events = WaitFor(6);
  ASSERT_EQ(events.size(), 6u);
  struct Expected {
    UINT vk;
    int scanCode;
    bool extended;
    bool up;
  };
  const Expected expected[] = {
      {'H', 0x23, false, false}, {'H', 0x23, false, true},  {0xA3, 0x1D, true, false},
      {0xA3, 0x1D, true, true},  {0x25, 0x4B, true, false}, {0x25, 0x4B, true, true},
  };
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].virtualKey, expected[i].vk) << i;
    EXPECT_EQ(events[i].scanCode, expected[i].scanCode) << i;
    EXPECT_EQ(events[i].extended, expected[i].extended) << i;
    EXPECT_EQ(events[i].up, expected[i].up) << i;
  }
  EXPECT_GE(events[1].timeMs, events[0].timeMs);
  EXPECT_EQ(OtherWindowKeys(), 0) << "the focused program saw the keys";

  // Given back: the next key goes to the focused program, and the capture hears nothing.
  m_capture->Stop();
  Type(XK_i);
  EXPECT_EQ(OtherWindowKeys(), 2);
  EXPECT_EQ(WaitFor(7, 300ms).size(), 6u);
}

TEST_F(KeyCaptureTest, KeyboardHeldByAnotherProgramIsRefused) {
  Display* holder = XOpenDisplay(nullptr);
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(XGrabKeyboard(holder, DefaultRootWindow(holder), False, GrabModeAsync, GrabModeAsync, CurrentTime),
            GrabSuccess);
  XSync(holder, False);
  EXPECT_EQ(StartCapture(), KeyCaptureStart::KeyboardHeld);
  XCloseDisplay(holder);
  EXPECT_EQ(StartCapture(), KeyCaptureStart::Started) << "free again once the other program lets go";
  EXPECT_EQ(m_capture->Start([](const CapturedKeyEvent&) {}), KeyCaptureStart::AlreadyRunning);
}

}  // namespace
}  // namespace kl::platform
