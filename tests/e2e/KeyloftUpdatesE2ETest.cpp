// keyloft whose update server can only be reached through a proxy that takes every connection
// and never answers: the version checks stall, the keyboard must not.
#include "tests/e2e/KeyloftFixture.h"
#include "tests/e2e/SilentPort.h"

namespace kl::test {
namespace {

// The bound is the one the program promises a user: a keyboard plugged in is shown as connected
// within 2 s of the start, whatever the update server does. It is measured from the spawn and
// so includes the sanitizer build's start-up, about 0.7 s on a 2-core machine; a version check
// that held the first scan would take the proxy's full 10 s deadline.
TEST_F(KeyloftE2ETest, AStallingUpdateServerDoesNotHoldTheKeyboard) {
  SilentPort proxy;
  ASSERT_GT(proxy.Port(), 0);
  m_environment.push_back("https_proxy=http://127.0.0.1:" + std::to_string(proxy.Port()));
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(2);
  m_pid = Spawn();
  // The first scan shows the keyboard: its pages' tab strip comes up.
  bool connected = false;
  while (!connected && Clock::now() < deadline) {
    m_main = FindWindow("Keyloft");
    if (m_main != 0 && Shown(m_main)) {
      m_origin = ScreenRect(m_main);
      connected = Drawn(kTabStrip);
    }
    if (!connected) usleep(20000);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_TRUE(connected) << "the keyboard was not shown as connected within 2 s of the start (" << seconds << " s)";
  // The version check did go to the proxy, and is still waiting there.
  EXPECT_TRUE(Eventually([&] { return proxy.Contacted(); })) << "the update server was never asked";
  ASSERT_TRUE(Eventually([&] { return Drawn(kTabStrip); }));
  // The home page lists the keyboard.
  EXPECT_TRUE(ClickUntil(kTabStrip, [&] { return Drawn(kDeviceRow) && !Drawn(kPageTitle); })) << "no home page";
}

}  // namespace
}  // namespace kl::test
