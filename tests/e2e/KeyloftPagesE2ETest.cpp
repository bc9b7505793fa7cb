// The real keyloft's pages driven with XTest only: what reaches the virtual keyboard (its report
// log, written out through the control pipe) and what lands in the store file (read with sqlite
// after the action).
#include "tests/e2e/KeyloftFixture.h"

namespace kl::test {
namespace {

// Places in the window (client coordinates).
const Rect kLanguageBox{320, 130, 240, 36};
const Rect kSleepBox{320, 186, 240, 36};
const Rect kFactoryButton{344, 370, 200, 40};
const Rect kOptionLabels{120, 130, 190, 150};  // "Language", "Sleep time", ...
const Rect kBreathingRow{100, 526, 180, 28};   // in the mode list
const Rect kBrightnessTrack{440, 506, 212, 20};  // its thumb starts at the right end (full)

TEST_F(KeyloftPagesE2ETest, SleepTimeChoicesAreSentAndStored) {
  StartKeyloft();
  OpenPage(kSettingsTab);
  Choose(kSleepBox, 3);
  ASSERT_TRUE(Eventually([&] { return StoreText("SELECT value FROM t_configdata WHERE key='sleeptime'") == "4"; }));
  Choose(kSleepBox, 1);
  ASSERT_TRUE(Eventually([&] { return StoreText("SELECT value FROM t_configdata WHERE key='sleeptime'") == "2"; }));
  const std::vector<std::vector<uint8_t>> sent = Payloads(0x0C);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2].at(0), 4);
  EXPECT_EQ(sent.back().at(0), 2);
}

TEST_F(KeyloftPagesE2ETest, SwitchingTheLanguageRetextsTheVisiblePage) {
  StartKeyloft();
  OpenPage(kSettingsTab);
  const std::vector<unsigned long> englishTitle = Pixels(kPageTitle), englishLabels = Pixels(kOptionLabels);
  Choose(kLanguageBox, 0);  // Chinese
  EXPECT_TRUE(Eventually([&] { return Pixels(kPageTitle) != englishTitle && Pixels(kOptionLabels) != englishLabels; }))
      << "the page kept its English texts";
  EXPECT_NE(SettingsFile().find("LCID=2052"), std::string::npos) << SettingsFile();
  Choose(kLanguageBox, 1);  // English again: the same picture as before
  EXPECT_TRUE(Eventually([&] { return Pixels(kPageTitle) == englishTitle && Pixels(kOptionLabels) == englishLabels; }));
  EXPECT_NE(SettingsFile().find("LCID=1033"), std::string::npos) << SettingsFile();
}

TEST_F(KeyloftPagesE2ETest, FactoryRestoreResetsTheKeyboardAndStartsAFreshStore) {
  StartKeyloft();
  OpenPage(kSettingsTab);
  Choose(kSleepBox, 2);
  ASSERT_TRUE(Eventually([&] { return StoreText("SELECT value FROM t_configdata WHERE key='sleeptime'") == "3"; }));
  ClickIn(kFactoryButton);
  ConfirmMessage();
  EXPECT_TRUE(Eventually([&] { return !Payloads(0x08).empty(); })) << "no factory reset at the keyboard";
  // The fresh store holds the default sleep time (item 1) or none at all, never the old choice.
  const std::string sleep = "SELECT coalesce(max(value), 'none') FROM t_configdata WHERE key='sleeptime'";
  EXPECT_TRUE(Eventually([&] {
    const std::optional<std::string> value = StoreText(sleep);
    return value == "none" || value == "1";
  })) << "the old store is still there: sleep time " << StoreText(sleep).value_or("unreadable");
}

TEST_F(KeyloftPagesE2ETest, PaletteKeyOnTheSelectedKeyReachesTheKeyboardAndTheStore) {
  StartKeyloft();
  OpenPage(kKeysTab);
  constexpr int kA = 0x04, kB = 0x05;  // HID usages
  const std::string row = "SELECT macro_value FROM t_key_macro_data WHERE profile=1 AND fn_layer=0 AND key_code=4";
  ASSERT_TRUE(Eventually([&] {
    ClickIn(kKeyA);
    ClickIn(kPaletteB);
    return Eventually([&] { return StoreText(row) == std::to_string(kB); }, 1);
  })) << StoreText(row).value_or("no row");
  std::vector<std::vector<uint8_t>> sent;
  EXPECT_TRUE(Eventually([&] {
    sent = Payloads(0x04);
    return !sent.empty() && sent.back().size() >= 3 && sent.back()[1] == kA;
  }));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back()[0], 1);  // the base layer
  EXPECT_EQ(sent.back()[1], kA);
  EXPECT_EQ(sent.back()[2], kB);
}

TEST_F(KeyloftPagesE2ETest, LightingModeAndBrightnessReachTheKeyboard) {
  StartKeyloft();
  OpenPage(kLightingTab);
  constexpr uint8_t kBreathing = 1;  // mode index on the keyboard
  // Apply: mode index, brightness - 1, speed - 1, direction, colour index.
  auto lastApply = [&] {
    const std::vector<std::vector<uint8_t>> sent = Payloads(0x07);
    return sent.empty() ? std::vector<uint8_t>{} : sent.back();
  };
  std::vector<uint8_t> apply;
  ASSERT_TRUE(ClickUntil(kBreathingRow, [&] { return (apply = lastApply()).size() >= 5 && apply[0] == kBreathing; }))
      << "no breathing mode at the keyboard";
  const uint8_t fullBrightness = apply[1];
  ASSERT_GT(fullBrightness, 0);
  const std::string row = "SELECT brightness FROM t_light_data WHERE profile=1 AND mode=2";
  ASSERT_TRUE(Eventually([&] { return StoreText(row) == std::to_string(fullBrightness + 1); }))
      << StoreText(row).value_or("no row");
  Drag(kBrightnessTrack.x + kBrightnessTrack.w, kBrightnessTrack.cy(), kBrightnessTrack.x - 20, kBrightnessTrack.cy());
  EXPECT_TRUE(Eventually([&] { return (apply = lastApply()).size() >= 5 && apply[1] == 0; }))
      << "brightness sent: " << (apply.size() > 1 ? apply[1] : -1);
  ASSERT_GE(apply.size(), 5u);
  EXPECT_EQ(apply[0], kBreathing) << "the mode was lost";
  // The store keeps the lowest brightness (the keyboard counts from 1, so 0 or 1) for the mode.
  EXPECT_TRUE(Eventually([&] {
    const std::optional<std::string> value = StoreText(row);
    return value == "0" || value == "1";
  })) << StoreText(row).value_or("no row");
}

// A receiver whose keyboard is away: several status-poll periods pass (each asks the receiver
// with 0x0E) and the exit-choice dialog stays open over the home page; only the keyboard's
// coming back changes the window.
TEST_F(KeyloftPagesE2ETest, ReceiverWithItsKeyboardAwayLeavesAnOpenDialogAlone) {
  SetExitMode(0);
  StartKeyloft();
  ASSERT_TRUE(Eventually([&] { return Drawn(kTabStrip); })) << "no keyboard pages";
  Control("keyboard away");
  Control("plug receiver");
  Control("unplug cable");
  ASSERT_TRUE(Eventually([&] { return !Drawn(kTabStrip); })) << "the pages stayed without a keyboard";
  ::Window dialog = 0;
  ASSERT_TRUE(ClickUntil(kCloseButton, [&] { return (dialog = FindWindow("ExitChoiceDlg")) != 0 && Shown(dialog); }));
  const auto receiverQueries = [&] {
    size_t count = 0;
    for (const vkb::LogEntry& entry : KeyboardLog()) {
      const vkb::DecodedReport report = vkb::DecodeReport(entry);
      if (entry.port == vkb::Port::Receiver && entry.direction == vkb::Direction::Out &&
          report.framing == vkb::Framing::Series300 && report.code == 0x0E)
        ++count;
    }
    return count;
  };
  // Three more queries: at least two whole 5-second periods with the dialog up.
  constexpr size_t kPeriods = 3;
  constexpr int kPeriodsSeconds = 30;
  const size_t before = receiverQueries();
  ASSERT_TRUE(Eventually([&] { return receiverQueries() >= before + kPeriods; }, kPeriodsSeconds))
      << "the receiver was not asked for its keyboard";
  EXPECT_TRUE(Shown(dialog)) << "the dialog was closed although nothing changed";
  EXPECT_FALSE(Drawn(kTabStrip));
  EXPECT_FALSE(Drawn(kPageTitle)) << "the home page stays";

  Control("keyboard back");
  EXPECT_TRUE(Eventually([&] { return Drawn(kTabStrip); })) << "the keyboard came back unseen";
  EXPECT_TRUE(Eventually([&] { return FindWindow("ExitChoiceDlg") == 0 || !Shown(dialog); }))
      << "a real change closes the dialog";
}

}  // namespace
}  // namespace kl::test
