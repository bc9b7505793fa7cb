// The permission doctor over the virtual keyboard: what it finds per connection mode, and the
// advice when the system refuses to open a keyboard.
#include "app/DeviceDoctor.h"

#include <gtest/gtest.h>

#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "platform/DeviceAccess.h"
#include "platform/Paths.h"
#include "tests/app/device/DeviceTestSupport.h"

namespace kl {
namespace {

using vkb::Port;

// The module folder points at the data folder so the layout and texts are found; TearDown restores
// English because one test switches to Chinese.
class DeviceDoctorTest : public testing::Test {
 protected:
  void SetUp() override { platform::OverrideModuleFolder(KL_DATA_DIR_W); }
  void TearDown() override {
    platform::OverrideModuleFolder({});
    SetCurrentLanguage(kLanguageEnglish);
  }
  test::VirtualRig rig;
};

// Each case builds its own rig, so the plugs, links and denials of one case cannot leak into the
// next. The diagnosis lists two interfaces, cable first and receiver second, each with its own
// state. A receiver that is plugged in but has link 0 gives NoAnswer without needing attention,
// while a missing keyboard or any refused interface does need it.
TEST_F(DeviceDoctorTest, TellsForEveryModeWhetherTheKeyboardIsThereMayBeOpenedAndAnswers) {
  using S = InterfaceState;
  struct Case {
    const char* name;
    bool cable, receiver, cableDenied;
    uint8_t receiverLink;
    S cableState, receiverState;
    bool attention;
  };
  const Case cases[] = {
      {"nothing plugged in", false, false, false, 1, S::NotFound, S::NotFound, true},
      {"cable", true, false, false, 1, S::Connected, S::NotFound, false},
      {"cable refused", true, false, true, 1, S::AccessDenied, S::NotFound, true},
      {"receiver, keyboard off", false, true, false, 0, S::NotFound, S::NoAnswer, false},
      {"cable refused, receiver fine", true, true, true, 1, S::AccessDenied, S::Connected, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::VirtualRig r;
    if (c.cable) r.keyboard.Plug(Port::Cable);
    if (c.receiver) r.keyboard.Plug(Port::Receiver);
    // The receiver link and the cable denial are set in every case, whether the port is plugged in
    // or not.
    r.keyboard.SetLink(Port::Receiver, c.receiverLink);
    r.keyboard.DenyAccess(Port::Cable, c.cableDenied);
    // Opening comes before the diagnosis, so an access refusal shows up as AccessDenied and not as
    // NotFound.
    r.devices.OpenAll();
    const std::vector<InterfaceDiagnosis> d = DiagnoseInterfaces(r.devices, r.config);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].productId, 0x0640);
    EXPECT_EQ(d[0].state, c.cableState);
    EXPECT_EQ(d[1].productId, 0x0641);
    EXPECT_EQ(d[1].state, c.receiverState);
    EXPECT_EQ(NeedsAttention(d), c.attention);
  }
}

TEST_F(DeviceDoctorTest, RefusedKeyboardGetsTheFixInTheUsersLanguage) {
  rig.keyboard.Plug(Port::Cable);
  rig.keyboard.DenyAccess(Port::Cable, true);
  rig.devices.OpenAll();
  const std::vector<InterfaceDiagnosis> d = DiagnoseInterfaces(rig.devices, rig.config);
  ASSERT_EQ(d[0].state, InterfaceState::AccessDenied);
  EXPECT_EQ(DiagnosisText(d[0]), L"Orvik TR640, USB cable (fff0:0640): found, but no permission to open it");

  // What is wrong, what to do (install, or only apply when the rules are installed), then the
  // command.
  const platform::DeviceAccessFix fix = platform::FindDeviceAccessFix(kDeviceRulesName);
  const std::wstring english = AccessAdvice();
  EXPECT_EQ(english, std::wstring(L"Keyloft can see your keyboard but has no permission to open it.\n") +
                         (fix.installed ? L"The device rules are installed. Apply them, then plug the keyboard in again:\n"
                                        : L"Install the device rules and apply them, then plug the keyboard in again:\n") +
                         fix.command);

  SetCurrentLanguage(kLanguageChinese);
  const std::wstring chinese = AccessAdvice();
  // Only the opening sentence is compared, by checking that it is found at position 0.
  EXPECT_EQ(chinese.rfind(L"Keyloft 检测到了键盘，但没有打开它的权限。\n", 0), 0u);
  EXPECT_EQ(DiagnosisText(d[0]), L"Orvik TR640, USB cable (fff0:0640): 已找到，但没有打开它的权限");
}

}  // namespace
}  // namespace kl
