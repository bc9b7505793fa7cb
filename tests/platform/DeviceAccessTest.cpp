// The fix offered when a keyboard may not be opened: the rules file to install and the
// command, for an installed program and for one run from its build tree.
#include "platform/DeviceAccess.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Paths.h"
#include "tests/TestSupport.h"

namespace kl::platform {
namespace {

// A name no system has installed, so the answer does not depend on this machine.
constexpr wchar_t kRules[] = L"69-kl-test-only.rules";
constexpr wchar_t kApply[] = L"sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw";

TEST(DeviceAccessTest, NamesTheShippedRulesAndTheCommandThatInstallsAndAppliesThem) {
  const std::filesystem::path root = test::ScratchFolder();
  std::filesystem::create_directories(root / "bin");
  test::WriteBytes(root / "packaging" / "69-kl-test-only.rules", "rules");
  OverrideModuleFolder(test::Wide(root / "bin"));

  // Run from the build tree: the generated file beside bin/.
  DeviceAccessFix fix = FindDeviceAccessFix(kRules);
  const std::wstring inPackaging = test::Wide(root / "packaging" / "69-kl-test-only.rules");
  EXPECT_FALSE(fix.installed);
  EXPECT_EQ(fix.rulesFile, inPackaging);
  EXPECT_EQ(fix.command, L"sudo install -m 0644 '" + inPackaging + L"' /etc/udev/rules.d/ && " + kApply);

  // A copy beside the program wins.
  test::WriteBytes(root / "bin" / "69-kl-test-only.rules", "rules");
  fix = FindDeviceAccessFix(kRules);
  EXPECT_EQ(fix.rulesFile, test::Wide(root / "bin" / "69-kl-test-only.rules"));
  OverrideModuleFolder({});
}

}  // namespace
}  // namespace kl::platform
