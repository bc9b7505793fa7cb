// The command line: what it understands, and each command against the virtual keyboard and a
// store in a scratch folder (bytes at the keyboard, rows in the store).
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "app/keys/KeyCatalog.h"
#include "platform/Paths.h"
#include "tests/TestSupport.h"
#include "tests/app/device/DeviceTestSupport.h"

namespace kl {
namespace {

using Action = CommandLine::Action;
using vkb::Port;

TEST(CommandLineParse, ReadsEveryOptionAndRefusesWhatItDoesNotKnow) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    bool virtualKeyboard;
    bool error;
  };
  const Case cases[] = {
      {{}, Action::Window, false, false},
      {{"--virtual-keyboard"}, Action::Window, true, false},
      {{"--help"}, Action::Help, false, false},
      {{"--list", "--virtual-keyboard"}, Action::List, true, false},
      {{"--virtual-keyboard", "--doctor"}, Action::Doctor, true, false},
      {{"--export-profile", "Profile 1", "/tmp/p.xml"}, Action::ExportProfile, false, false},
      {{"--import-profile", "p.xml"}, Action::ImportProfile, false, false},
      {{"--sleep-time", "4"}, Action::SleepTime, false, false},
      {{"--sleep-time", "0"}, Action::Window, false, true},
      {{"--sleep-time", "5"}, Action::Window, false, true},
      {{"--sleep-time", "2x"}, Action::Window, false, true},
      {{"--sleep-time", "99999999999999999999"}, Action::Window, false, true},
      {{"--export-profile", "only a name"}, Action::Window, false, true},
      {{"--list", "extra"}, Action::Window, false, true},
      {{"--colour"}, Action::Window, false, true},
      {{"list"}, Action::Window, false, true},
      {{"--virtual-keyboard", "--screenshot", "home.png"}, Action::Window, true, false},
      {{"--screenshot"}, Action::Window, false, true},
      {{"--screenshot", "home.png", "--list"}, Action::Window, false, true},
  };
  for (const Case& c : cases) {
    const CommandLine command = ParseCommandLine(c.args);
    const std::string shown = testing::PrintToString(c.args);
    EXPECT_EQ(command.error.empty(), !c.error) << shown << ": " << command.error;
    if (!c.error) {
      EXPECT_EQ(command.action, c.action) << shown;
    }
    EXPECT_EQ(command.virtualKeyboard, c.virtualKeyboard) << shown;
  }
  EXPECT_EQ(ParseCommandLine({"--screenshot", "/tmp/主窗口.png"}).screenshot, L"/tmp/主窗口.png");
  const CommandLine sleep = ParseCommandLine({"--sleep-time", "3"});
  EXPECT_EQ(sleep.number, 3);
  const CommandLine exported = ParseCommandLine({"--export-profile", "配置方案1", "/tmp/方案.xml"});
  EXPECT_EQ(exported.profileName, L"配置方案1");
  EXPECT_EQ(exported.file, L"/tmp/方案.xml");
}

class CommandLineTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::OverrideModuleFolder(KL_DATA_DIR_W);
    std::filesystem::create_directories(m_folder / "db");
  }
  void TearDown() override {
    platform::OverrideModuleFolder({});
    SetCurrentLanguage(kLanguageEnglish);
  }
  int Run(std::vector<std::string> args) {
    out.clear();
    err.clear();
    const CommandLine command = ParseCommandLine(args);
    EXPECT_TRUE(command.error.empty()) << command.error;
    return RunCommand(command, rig.keyboard, rig.clock, rig.config, store, test::Wide(m_folder), out, err);
  }
  std::filesystem::path m_folder = test::ScratchFolder();
  test::VirtualRig rig;
  DataStore store;
  std::wstring out, err;
};

TEST_F(CommandLineTest, ListTellsHowEachKeyboardIsConnected) {
  EXPECT_EQ(Run({"--list"}), kExitOk);
  EXPECT_EQ(out, L"Orvik TR640: not connected\n");
  rig.keyboard.Plug(Port::Receiver);
  rig.keyboard.SetBattery(57);
  EXPECT_EQ(Run({"--list"}), kExitOk);
  EXPECT_EQ(out, L"Orvik TR640: connected by 2.4 GHz receiver, battery 57 %\n");
  rig.keyboard.Plug(Port::Cable);
  EXPECT_EQ(Run({"--list"}), kExitOk);
  EXPECT_EQ(out, L"Orvik TR640: connected by USB cable\n") << "the cable comes first; a wired keyboard has no battery";
}

TEST_F(CommandLineTest, SleepTimeReachesTheKeyboardAndTheStore) {
  EXPECT_EQ(Run({"--sleep-time", "2"}), kExitNoKeyboard);
  EXPECT_EQ(err, L"keyloft: no keyboard is connected\n");
  std::wstring stored;
  ASSERT_TRUE(store.ReadSetting(L"sleeptime", stored));
  EXPECT_EQ(stored, L"1") << "the default stays when nothing could be sent";

  rig.keyboard.Plug(Port::Cable);
  EXPECT_EQ(Run({"--sleep-time", "3"}), kExitOk);
  EXPECT_EQ(rig.keyboard.State().sleepTime, 3);
  ASSERT_TRUE(store.ReadSetting(L"sleeptime", stored));
  EXPECT_EQ(stored, L"3");
}

TEST_F(CommandLineTest, ExportedProfileImportsAsTheCurrentProfileAndReachesTheKeyboard) {
  rig.keyboard.Plug(Port::Cable);
  // The first run makes the default profiles; give the first one a key.
  EXPECT_EQ(Run({"--export-profile", "Profile 1", (m_folder / "empty.xml").string()}), kExitOk);
  std::vector<ProfileRecord> profiles;
  ASSERT_EQ(store.ListProfiles(profiles), 3);
  KeyAssignmentRecord key;
  key.profile = profiles[0].profile;
  key.keyCode = 0x04;  // A
  key.macroType = kAssignKey;
  key.macroValue = 0x3A;  // F1
  key.macroDesc = L"F1";
  ASSERT_GT(store.SetKeyAssignment(key), 0);

  const std::filesystem::path file = m_folder / "first.xml";
  EXPECT_EQ(Run({"--export-profile", "Profile 1", file.string()}), kExitOk);
  EXPECT_EQ(out, L"Profile \"Profile 1\" written to " + test::Wide(file) + L"\n");
  EXPECT_EQ(Run({"--import-profile", file.string()}), kExitOk) << err;
  ASSERT_EQ(store.ListProfiles(profiles), 4);
  EXPECT_EQ(store.CurrentProfile(), profiles[3].profile);
  KeyAssignmentRecord imported;
  ASSERT_TRUE(store.ReadKeyAssignment(profiles[3].profile, 0, 0x04, imported));
  EXPECT_EQ(imported.macroValue, 0x3A);
  EXPECT_EQ(rig.keyboard.State().keyFunctions[0][0x04], 0x3A) << "sent to the keyboard";

  EXPECT_EQ(Run({"--export-profile", "No such profile", file.string()}), kExitFailed);
  EXPECT_EQ(err, L"keyloft: there is no profile named \"No such profile\"\n");
  test::WriteBytes(m_folder / "bad.xml", "<macro/>");
  EXPECT_EQ(Run({"--import-profile", (m_folder / "bad.xml").string()}), kExitFailed);
  EXPECT_EQ(store.ListProfiles(profiles), 4) << "a refused file adds nothing";
}

}  // namespace
}  // namespace kl
