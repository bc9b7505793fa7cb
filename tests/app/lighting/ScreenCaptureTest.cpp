// Screen lighting end to end on the test environment's X display: windows painted in known
// colours reach the virtual keyboard as key colours.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/lighting/LiveLighting.h"
#include "platform/ScreenCapture.h"
#include "tests/app/lighting/EnvLock.h"
#include "tests/app/lighting/LightingTestSupport.h"
#include "tests/app/lighting/XPainter.h"

namespace kl {
namespace {

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display) GTEST_SKIP() << "no DISPLAY: the screen tests need an X server";
    // The display is shared with the end-to-end tests: take turns.
    m_lock = std::make_unique<test::EnvLock>("e2e-" + std::string(display).substr(1));
    ASSERT_TRUE(m_lock->Held());
    ASSERT_TRUE(m_painter.Ok());
  }

  // Streams screen frames until every key's colour at the keyboard is what `expected` says
  // for its grid column; true when that happened.
  bool KeysBecome(const std::function<int64_t(int column)>& expected) {
    test::LightRig rig(301);
    ScreenLight light(platform::CreateScreenCapture(), [] {});
    Visualizer music;
    LiveLighting live(rig.commands, rig.model, rig.keys, music, light, {});
    live.SetLayout(rig.layout);
    EXPECT_TRUE(rig.model.SelectMode(test::kModeScreen));
    m_mismatch.clear();
    return test::Until(
        10, [&] { live.Follow(true); },
        [&] {
          const vkb::FirmwareState state = rig.keyboard.State();
          for (const KeyItem& key : rig.layout.keys) {
            if (key.column < 0) continue;
            const int64_t want = expected(key.column);
            if (want >= 0 && vkb::FrameColour(state.liveFrame, key.lightIndex) != want) {
              m_mismatch = "key " + std::to_string(key.code) + " column " + std::to_string(key.column);
              return false;
            }
          }
          return state.liveFrames > 0;
        });
  }

  std::unique_ptr<test::EnvLock> m_lock;
  test::XPainter m_painter;
  std::string m_mismatch;
};

TEST_F(ScreenCaptureTest, OneColourScreenLightsEveryKeyWithIt) {
  m_painter.Paint(0, m_painter.Width(), 0x20C040);
  EXPECT_TRUE(KeysBecome([](int) { return 0x40C020; })) << m_mismatch;
}

TEST_F(ScreenCaptureTest, LeftAndRightHalvesLightTheirKeyColumns) {
  const int half = m_painter.Width() / 2;
  m_painter.Paint(0, half, 0xFF0000);
  m_painter.Paint(half, m_painter.Width() - half, 0x0000FF);
  // 21 columns: 0..9 lie left of the middle, 11..20 right of it; column 10 straddles it.
  EXPECT_TRUE(KeysBecome([](int column) -> int64_t {
    if (column == 10) return -1;
    return column < 10 ? 0x0000FF : 0xFF0000;
  })) << m_mismatch;
}

}  // namespace
}  // namespace kl
