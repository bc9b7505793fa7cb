// Recording on a real X server: "H" and "i" typed through XTest while another program has the
// keyboard focus go into the macro through the X11 keyboard capture, and the other program
// receives none of them. The page itself runs on the headless backend. Skipped without DISPLAY.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/x11/X11KeyCapture.h"
#include "tests/DisplayTurn.h"
#include "tests/app/pages/macros/MacroPageFixture.h"
#include "tests/platform/OtherClient.h"
#include "velaui/keyboard/CRecordList.h"

namespace kl::test {
namespace {

using namespace std::chrono_literals;

class MacroRecordXTest : public MacroPageTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: recording needs an X server";
    MacroPageTest::SetUp();
    if (HasFatalFailure()) return;
    m_turn = std::make_unique<DisplayTurn>();
    ASSERT_TRUE(m_turn->Held()) << "another test kept the display";
    m_other = std::make_unique<OtherClient>();
    ASSERT_TRUE(m_other->Connected());
  }
  MacroPage::KeyCaptureFactory CaptureFactory() override {
    return [] { return platform::CreateX11KeyCapture(); };
  }
  void Type(KeySym sym, bool shift) { m_other->Type(sym, shift); }
  int OtherWindowKeys() { return m_other->TakeKeys(); }

  std::unique_ptr<DisplayTurn> m_turn;
  std::unique_ptr<OtherClient> m_other;
};

TEST_F(MacroRecordXTest, TypedKeysGoIntoTheMacroAndNowhereElse) {
  Click(kMacroNew);
  const int macro = page->SelectedMacro();
  Click(kRecordStart);
  ASSERT_TRUE(page->IsRecording()) << "the keyboard could not be taken";
  Type(XK_h, true);
  Type(XK_i, false);
  auto* events = Get<vela::CRecordList>(kEventList);
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (events->GetItemCount() < 6 && std::chrono::steady_clock::now() < until) {
    m_ws.PumpMessages();
    std::this_thread::sleep_for(10ms);
  }
  Click(kRecordStop);
  EXPECT_EQ(OtherWindowKeys(), 0) << "the focused program saw the keys";

  struct Row {
    int type, value;
  };
  const Row expected[] = {{2, VK_LSHIFT}, {2, 'H'}, {3, 'H'}, {3, VK_LSHIFT}, {2, 'I'}, {3, 'I'}};
  std::vector<MacroItemRecord> stored = Stored(macro);
  ASSERT_EQ(stored.size(), std::size(expected));
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i].type, expected[i].type) << i;
    EXPECT_EQ(stored[i].value, expected[i].value) << i;
    EXPECT_GE(stored[i].delayTime, 0);
  }
  EXPECT_EQ(stored.back().delayTime, 0);

  // The keyboard is given back when recording stops.
  Type(XK_i, false);
  EXPECT_EQ(OtherWindowKeys(), 2);
}

}  // namespace
}  // namespace kl::test
