/*
 * Tests LightModel, which keeps one LightModeRecord per light mode in the store, tracks the
 * current mode and its mask, and clamps each setting before storing it. Each setter answers
 * whether the change needs applying, only storing, or nothing. Each rig starts on a fresh store
 * that already holds the records, with mode 3 current.
 */
#include "app/lighting/LightModel.h"

#include <gtest/gtest.h>

#include "tests/app/lighting/LightingTestSupport.h"

namespace kl {
namespace {

using test::LightRig;

TEST(LightModelTest, FreshStoreGetsOneRecordPerModeWithTheDefaultModeCurrent) {
  LightRig rig(301);
  std::vector<LightModeRecord> records;
  // A fresh store holds 19 records with the same default values, exactly one of them current.
  ASSERT_EQ(rig.store.ListLightModes(kLightProfile, records), 19);
  int current = 0;
  for (const LightModeRecord& r : records) {
    EXPECT_EQ(r.brightness, 4);
    EXPECT_EQ(r.speed, 2);
    EXPECT_EQ(r.direction, 0);
    EXPECT_EQ(r.colorful, 1);
    EXPECT_EQ(r.colorIndex, 7);
    EXPECT_EQ(r.colorValue, 0x0000FF);
    current += r.status;
  }
  EXPECT_EQ(current, 1);
  EXPECT_EQ(rig.store.CurrentLightMode(kLightProfile), 3);
  EXPECT_EQ(records[16].mode, 24);
  EXPECT_EQ(records[16].configFunc, 0x101);

  // A second start keeps the records (and the user's changes).
  ASSERT_TRUE(rig.model.SelectMode(5));
  ASSERT_EQ(rig.model.SetBrightness(1), LightChange::Apply);
  ASSERT_TRUE(rig.model.EnsureRecords());
  EXPECT_EQ(rig.store.CountLightModes(kLightProfile), 19);
  EXPECT_EQ(rig.model.LoadCurrentMode(), 5);
  LightModeRecord five;
  ASSERT_TRUE(rig.model.Read(5, five));
  EXPECT_EQ(five.brightness, 1);
}

TEST(LightModelTest, TwoHundredSeriesRecordsStartWithRight) {
  LightRig rig(250);
  LightModeRecord record;
  ASSERT_TRUE(rig.model.Read(3, record));
  // The 250 series stores its default direction as 2, which is shown as Right.
  EXPECT_EQ(record.direction, 2);
  EXPECT_EQ(ShownHorizontal(250, record.direction), Horizontal::Right);
}

TEST(LightModelTest, SelectingAModeRemembersItsMask) {
  LightRig rig(301);
  ASSERT_TRUE(rig.model.SelectMode(test::kModeMusic));
  EXPECT_EQ(rig.model.CurrentMask(), kLightMusic);
  EXPECT_EQ(rig.store.CurrentLightMode(kLightProfile), test::kModeMusic);
  // Mode 16 has no parameters, so its mask is 0, yet it still becomes current.
  ASSERT_TRUE(rig.model.SelectMode(16));  // a mode without parameters
  EXPECT_EQ(rig.model.CurrentMask(), 0);
  EXPECT_EQ(rig.model.CurrentMode(), 16);
}

TEST(LightModelTest, SettersClampWhatTheyStore) {
  struct Case {
    const char* what;
    std::function<LightChange(LightModel&)> set;
    int LightModeRecord::*field;
    int expected;
  };
  // Brightness and speed are clamped to 0..4; colour parts are clamped to 0..255 and packed red in
  // the low byte, so (300, 0x12, 0x34) gives 0x3412FF; a palette button is stored as its offset
  // from the palette start, 95 - 88 = 7; switching colourful off by its own switch resets the
  // colour to 0x0000FF.
  const Case cases[] = {
      {"brightness above the scale", [](LightModel& m) { return m.SetBrightness(9); }, &LightModeRecord::brightness, 4},
      {"brightness below 0", [](LightModel& m) { return m.SetBrightness(-3); }, &LightModeRecord::brightness, 0},
      {"speed", [](LightModel& m) { return m.SetSpeed(3); }, &LightModeRecord::speed, 3},
      {"speed above the scale", [](LightModel& m) { return m.SetSpeed(40); }, &LightModeRecord::speed, 4},
      {"red typed as 300", [](LightModel& m) { return m.SetColour(300, 0x12, 0x34); }, &LightModeRecord::colorValue,
       0x3412FF},
      {"negative blue", [](LightModel& m) { return m.SetColour(1, 2, -7); }, &LightModeRecord::colorValue, 0x000201},
      {"last button of the first palette", [](LightModel& m) { return m.SetColorIndex(95, 88); },
       &LightModeRecord::colorIndex, 7},
      {"colourful off by its switch", [](LightModel& m) { return m.SetColourful(false, true); },
       &LightModeRecord::colorValue, 0x0000FF},
  };
  for (const Case& c : cases) {
    LightRig rig(301);
    // Mode 3 is the current mode, so the edited colour is the one the setters act on.
    rig.Edit(3, [](LightModeRecord& r) { r.colorValue = 0x445566; });
    EXPECT_EQ(c.set(rig.model), LightChange::Apply) << c.what;
    LightModeRecord record;
    ASSERT_TRUE(rig.model.Read(3, record));
    EXPECT_EQ(record.*c.field, c.expected) << c.what;
  }
}

TEST(LightModelTest, ColourfulSwitchedOffIndirectlyKeepsTheColour) {
  LightRig rig(301);
  rig.Edit(3, [](LightModeRecord& r) { r.colorValue = 0x445566; });
  // Turned off indirectly, colourful goes to 0 but the colour stays.
  EXPECT_EQ(rig.model.SetColourful(false, false), LightChange::Apply);
  LightModeRecord record;
  ASSERT_TRUE(rig.model.Read(3, record));
  EXPECT_EQ(record.colorful, 0);
  EXPECT_EQ(record.colorValue, 0x445566);
}

TEST(LightModelTest, PaletteButtonsOutsideThePaletteChangeNothing) {
  LightRig rig(301);
  // The palette here spans 88 to 95; 96 and 87 fall outside and leave the index at its default of
  // 7.
  EXPECT_EQ(rig.model.SetColorIndex(96, 88), LightChange::None);
  EXPECT_EQ(rig.model.SetColorIndex(87, 88), LightChange::None);
  LightModeRecord record;
  ASSERT_TRUE(rig.model.Read(3, record));
  EXPECT_EQ(record.colorIndex, 7);
}

TEST(LightModelTest, DirectionIsShownAsItWasChosen) {
  struct Case {
    int deviceType;
    Horizontal choice;
    int stored;
  };
  // The stored value depends on the device type: 150 and 301 store Left as 0 and Right as 1, 200
  // stores Left as 1, and 250 stores Left as 1 and Right as 2; ShownHorizontal maps each back to
  // the choice.
  const Case cases[] = {
      {150, Horizontal::Left, 0}, {150, Horizontal::Right, 1}, {200, Horizontal::Left, 1},
      {250, Horizontal::Left, 1}, {250, Horizontal::Right, 2}, {301, Horizontal::Left, 0},
      {301, Horizontal::Right, 1},
  };
  for (const Case& c : cases) {
    LightRig rig(c.deviceType);
    EXPECT_EQ(rig.model.SetDirection(c.choice), LightChange::Apply);
    LightModeRecord record;
    ASSERT_TRUE(rig.model.Read(3, record));
    EXPECT_EQ(record.direction, c.stored) << c.deviceType;
    EXPECT_EQ(ShownHorizontal(c.deviceType, record.direction), c.choice) << c.deviceType;
  }
  EXPECT_EQ(ShownVertical(2), Vertical::Top);
  EXPECT_EQ(ShownVertical(1), Vertical::Bottom);
}

TEST(LightModelTest, ColourOfTheCustomModeIsOnlyStored) {
  LightRig rig(301);
  ASSERT_TRUE(rig.model.SelectMode(test::kModeCustom));
  // In custom mode a colour is only stored, while brightness still asks for an apply.
  EXPECT_EQ(rig.model.SetColour(1, 2, 3), LightChange::Stored);
  EXPECT_EQ(rig.model.SetBrightness(2), LightChange::Apply);
}

TEST(LightModelTest, SettersWithoutARecordDoNothing) {
  LightRig rig(301);
  // Selecting a mode that has no record fails and leaves mode 3 current.
  ASSERT_FALSE(rig.model.SelectMode(77));  // no such record: nothing becomes current
  EXPECT_EQ(rig.model.CurrentMode(), 3);
  // Once the store is closed the setters find no record and report no change.
  rig.store.Close();
  EXPECT_EQ(rig.model.SetBrightness(1), LightChange::None);
  EXPECT_EQ(rig.model.SetColour(1, 1, 1), LightChange::None);
}

TEST(LightModelTest, ModesAreListedWithTheirTexts) {
  LightRig rig(301);
  const auto modes = rig.model.ListModes();
  ASSERT_EQ(modes.size(), 19u);
  EXPECT_EQ(modes.front().mode, 1);
  EXPECT_EQ(modes.back().mode, 26);
}

}  // namespace
}  // namespace kl
