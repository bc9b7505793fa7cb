// The command line of the real keyloft binary: on its own against its virtual keyboard (exit
// codes and messages), and while the window runs, when the command is handed to the window:
// what the second process prints and returns, what the window's virtual keyboard received
// (its report log, written out through the control pipe) and what landed in the store file.
#include <spawn.h>

#include "tests/e2e/KeyloftFixture.h"

namespace kl::test {
namespace {

// Places in the window (client coordinates).
const Rect kFourthProfileRow{112, 606, 216, 26};  // in the keys page's profile list

constexpr uint8_t kApplyLight = 0x07;
constexpr uint8_t kSleepTime = 0x0C;
const std::string kCurrentLightMode = "SELECT mode FROM t_light_data WHERE profile=1 AND status=1";

struct CommandRun {
  int code = -1;
  std::string out;
  std::string err;
};

class KeyloftCommandE2ETest : public KeyloftPagesE2ETest {
 protected:
  // Runs `keyloft ARGS` as a second process with the window's home folders, from `folder`
  // (the scratch folder when empty), and waits for it to end.
  CommandRun RunKeyloft(const std::vector<std::string>& args, const std::filesystem::path& folder = {}) {
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (m_folder / "config").string(),
                                    "XDG_DATA_HOME=" + (m_folder / "data").string(),
                                    "XDG_RUNTIME_DIR=" + (m_folder / "run").string()};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {KL_KEYLOFT};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    const std::filesystem::path outFile = m_folder / ("out" + std::to_string(++m_runs));
    const std::filesystem::path errFile = m_folder / ("err" + std::to_string(m_runs));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string from = (folder.empty() ? m_folder : folder).string();
    posix_spawn_file_actions_addchdir_np(&actions, from.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, KL_KEYLOFT, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    CommandRun run;
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return run;
    int status = 0;
    // A command waits for the window's answer up to about half a minute before it gives up.
    EXPECT_TRUE(Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60)) << "the command did not end";
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadBytes(outFile);
    run.err = ReadBytes(errFile);
    return run;
  }

  // The first bytes of the last payload with `code`; empty when there is none.
  std::vector<uint8_t> LastPayload(int code, size_t bytes) {
    const std::vector<std::vector<uint8_t>> sent = Payloads(code);
    if (sent.empty() || sent.back().size() < bytes) return {};
    return std::vector<uint8_t>(sent.back().begin(), sent.back().begin() + static_cast<long>(bytes));
  }

  // The window is up and its first scan found the keyboard (the keyboard's tab strip shows).
  void StartWithKeyboard() {
    StartKeyloft();
    ASSERT_TRUE(Eventually([&] { return Drawn(kTabStrip); })) << "no keyboard pages";
  }

  // Opens the keys page as a user does: the keyboard on the home page.
  void OpenKeysPage() {
    ASSERT_TRUE(ClickUntil(kTabStrip, [&] { return Drawn(kDeviceRow) && !Drawn(kPageTitle); })) << "no home page";
    ASSERT_TRUE(ClickUntil(kDeviceRow, [&] { return Drawn(kPageTitle); })) << "no keys page";
  }

  void OpenLightPage() {
    OpenKeysPage();
    const std::vector<unsigned long> keysTitle = Pixels(kPageTitle);
    ASSERT_TRUE(ClickUntil(kLightingTab, [&] { return Pixels(kPageTitle) != keysTitle; })) << "no light page";
  }

  int m_runs = 0;
};

// Without a window the command runs in its own process, on its own virtual keyboard.
TEST_F(KeyloftCommandE2ETest, WithoutTheWindowACommandRunsByItself) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string errStart;
  };
  const Case cases[] = {
      {{"--virtual-keyboard", "--list"}, 0, "Orvik TR640: connected by USB cable\n", ""},
      {{"--virtual-keyboard", "--set-light", "breathing", "--speed", "1"}, 0, "Light mode set to Breathing\n", ""},
      {{"--virtual-keyboard", "--sleep-time", "2"}, 0, "Sleep time set to 2\n", ""},
      {{"--set-light", "Wave"}, 3, "", "keyloft: no keyboard is connected\n"},
      {{"--virtual-keyboard", "--set-light", "Wave", "--speed", "9"}, 2, "",
       "keyloft: --speed takes 0 to 4 on this keyboard\n"},
      {{"--virtual-keyboard", "--set-light", "Disco"}, 2, "", "keyloft: there is no light mode \"Disco\"; the modes are: Static,"},
      {{"--virtual-keyboard", "--set-light", "Wave", "--colour", "red"}, 2, "",
       "keyloft: --colour takes a colour as six hexadecimal digits, RRGGBB\nusage: keyloft"},
      {{"--set-light"}, 2, "", "keyloft: --set-light takes a light mode's name\nusage: keyloft"},
  };
  for (const Case& c : cases) {
    const std::string shown = testing::PrintToString(c.args);
    const CommandRun run = RunKeyloft(c.args);
    EXPECT_EQ(run.code, c.code) << shown << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << shown;
    EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart) << shown;
    if (c.errStart.empty()) {
      EXPECT_EQ(run.err, "") << shown;
    }
  }
  EXPECT_EQ(StoreText(kCurrentLightMode), "2") << "Breathing";
  EXPECT_EQ(StoreText("SELECT value FROM t_configdata WHERE key='sleeptime'"), "2");
}

// While the window runs, --set-light reaches the window's keyboard and store through the
// window; the light page, opened afterwards, shows and sends that mode, not its old one.
TEST_F(KeyloftCommandE2ETest, SetLightIsHandedToTheWindow) {
  StartWithKeyboard();
  const CommandRun run = RunKeyloft({"--virtual-keyboard", "--set-light", "Static", "--brightness", "2", "--colour", "00ff00"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Light mode set to Static\n");
  EXPECT_EQ(run.err, "");
  // Apply: mode - 1, brightness - 1, speed - 1 (the default 2), direction, palette index (green).
  const std::vector<uint8_t> expected = {0, 1, 1, 0, 1};
  EXPECT_EQ(LastPayload(kApplyLight, expected.size()), expected) << "the window's keyboard has Static";
  EXPECT_EQ(StoreText(kCurrentLightMode), "1");
  EXPECT_EQ(StoreText("SELECT brightness || ' ' || colorindex FROM t_light_data WHERE profile=1 AND mode=1"), "2 1");

  const CommandRun refused = RunKeyloft({"--virtual-keyboard", "--set-light", "Static", "--speed", "3"});
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.err, "keyloft: the light mode \"Static\" has no speed\n");
  EXPECT_EQ(refused.out, "");

  const size_t applies = Payloads(kApplyLight).size();
  OpenLightPage();
  // Showing the page sends its selected mode again: Static, as the command left it.
  ASSERT_TRUE(Eventually([&] { return Payloads(kApplyLight).size() > applies; })) << "the light page sent nothing";
  EXPECT_EQ(LastPayload(kApplyLight, expected.size()), expected) << "the light page sent another mode";
  EXPECT_EQ(StoreText(kCurrentLightMode), "1");
}

// --sleep-time, --list, --export-profile (with a file name relative to the command's own
// folder) and --import-profile, handed to the window; its keys page lists the imported profile.
TEST_F(KeyloftCommandE2ETest, ProfileAndSettingCommandsAreHandedToTheWindow) {
  StartWithKeyboard();
  const CommandRun sleep = RunKeyloft({"--virtual-keyboard", "--sleep-time", "3"});
  EXPECT_EQ(sleep.code, 0) << sleep.err;
  EXPECT_EQ(sleep.out, "Sleep time set to 3\n");
  EXPECT_EQ(LastPayload(kSleepTime, 1), std::vector<uint8_t>{3});
  EXPECT_EQ(StoreText("SELECT value FROM t_configdata WHERE key='sleeptime'"), "3");

  const CommandRun list = RunKeyloft({"--virtual-keyboard", "--list"});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out, "Orvik TR640: connected by USB cable\n");

  const std::filesystem::path folder = m_folder / "exports";
  std::filesystem::create_directories(folder);
  const CommandRun exported = RunKeyloft({"--virtual-keyboard", "--export-profile", "Profile 2", "second.xml"}, folder);
  EXPECT_EQ(exported.code, 0) << exported.err;
  EXPECT_EQ(exported.out, "Profile \"Profile 2\" written to " + (folder / "second.xml").string() + "\n");
  ASSERT_TRUE(std::filesystem::exists(folder / "second.xml")) << "written beside the command, not the window";

  const CommandRun missing = RunKeyloft({"--virtual-keyboard", "--export-profile", "Profile 9", "ninth.xml"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "keyloft: there is no profile named \"Profile 9\"\n");

  OpenKeysPage();
  ASSERT_FALSE(Drawn(kFourthProfileRow)) << "three profiles to begin with";
  const CommandRun imported = RunKeyloft({"--virtual-keyboard", "--import-profile", "exports/second.xml"});
  EXPECT_EQ(imported.code, 0) << imported.err;
  EXPECT_TRUE(Eventually([&] { return Drawn(kFourthProfileRow); })) << "the keys page does not list the imported profile";
  EXPECT_EQ(imported.out.substr(0, 9), "Profile \"") << imported.out;
  EXPECT_EQ(StoreText("SELECT count(*) FROM t_profile_data"), "4");
  EXPECT_EQ(StoreText("SELECT value FROM t_configdata WHERE key='sleeptime'"), "3") << "the window's store, not another";
}

}  // namespace
}  // namespace kl::test
