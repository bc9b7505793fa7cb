// keyloft whose update server can only be reached through a proxy that takes every connection
// and never answers: the version checks stall, the keyboard must not.
#include "tests/e2e/KeyloftFixture.h"
#include "tests/e2e/SilentPort.h"

namespace kl::test {
namespace {

// The program promises a user that a keyboard plugged in is shown as connected within 2 s of
// the start, whatever the update server does. This test measures from the spawn, so the bound
// includes the sanitizer build's whole start-up: 0.7 s on an idle 2-core machine, up to 3 s
// when that machine is shared at a load of 6. Hence 6 s here: a margin for a loaded machine,
// and still far below the 10 s (a version text's deadline) for which a version check that ran
// ahead of the first scan would hide the keyboard.
constexpr auto kConnectedWithin = std::chrono::seconds(6);

TEST_F(KeyloftE2ETest, AStallingUpdateServerDoesNotHoldTheKeyboard) {
  SilentPort proxy;
  ASSERT_GT(proxy.Port(), 0);
  m_environment.push_back("https_proxy=http://127.0.0.1:" + std::to_string(proxy.Port()));
  const auto start = Clock::now();
  const auto deadline = start + kConnectedWithin;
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
  EXPECT_TRUE(connected) << "the keyboard was not shown as connected in time (" << seconds << " s after the start)";
  // The version check did go to the proxy, and is still waiting there.
  EXPECT_TRUE(Eventually([&] { return proxy.Contacted(); })) << "the update server was never asked";
  ASSERT_TRUE(Eventually([&] { return Drawn(kTabStrip); }));
  // The home page lists the keyboard.
  EXPECT_TRUE(ClickUntil(kTabStrip, [&] { return Drawn(kDeviceRow) && !Drawn(kPageTitle); })) << "no home page";
}

}  // namespace
}  // namespace kl::test
