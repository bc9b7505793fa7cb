/*
 * Tests LightCommands, which turns stored light mode records and key colours into reports for a
 * simulated keyboard, on rigs of device type 301, 250 and 150, plus 200 for a refusal. Each
 * LightRig bundles a store, a LightModel, a key view, the commands object and the keyboard, and
 * the checks read the keyboard's received reports, command log and firmware state. On 301 a frame
 * start precedes the first frame and is sent again only after MarkFrameStart; on 150 the first
 * apply after a mode change sends the mode and the next apply sends parameters. PlaceColour,
 * custom slots, factory reset order and CustomColours saving and showing per-key colours are
 * covered too.
 */
#include "app/lighting/LightCommands.h"

#include <gtest/gtest.h>

#include "app/lighting/CustomColours.h"
#include "tests/app/lighting/LightingTestSupport.h"
#include "tests/app/lighting/RecordingReloads.h"

namespace kl {
namespace {

using test::LightRig;
using test::Wire;
using vkb::Port;

// Positions in the 301 frame at which the colours of W and A are read back.
constexpr int kLightW = 39;
constexpr int kLightA = 59;

// The 300-series command codes among the received reports.
std::vector<int> Codes300(const LightRig& rig) { return vkb::Commands300(rig.keyboard.Log()); }

TEST(LightApply300Test, SendsTheRecordWithBrightnessAndSpeedCountedFromOne) {
  struct Case {
    int brightness, speed, direction, colorIndex;
    std::array<uint8_t, 4> params;  // wire bytes 7..10
  };
  // Brightness and speed go out one lower than stored, so 4 and 2 become 3 and 1 and 1 becomes 0,
  // while 0 stays 0; direction and colour index go out unchanged.
  const Case cases[] = {
      {4, 2, 1, 5, {3, 1, 1, 5}},
      {1, 1, 0, 0, {0, 0, 0, 0}},
      {0, 0, 1, 7, {0, 0, 1, 7}},  // 0 stays 0: the sliders start there
  };
  for (const Case& c : cases) {
    LightRig rig(301);
    rig.Edit(3, [&](LightModeRecord& r) {
      r.brightness = c.brightness;
      r.speed = c.speed;
      r.direction = c.direction;
      r.colorIndex = c.colorIndex;
    });
    ASSERT_TRUE(rig.commands.ApplyLight());
    const auto received = rig.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], Wire({0x00, 0xAA, 0x55, 0xCC, 0x33, 0x07, 0x02, c.params[0], c.params[1], c.params[2],
                                 c.params[3]}));
    const vkb::FirmwareState state = rig.keyboard.State();
    EXPECT_EQ(state.lightMode, 2);
    EXPECT_EQ(state.lightParams, c.params);
  }
}

TEST(LightApply300Test, CustomModeEntersPerKeyModeAndSendsTheStoredColours) {
  LightRig rig(301);
  // Rows for one key apply in order, so A ends green; the row for key code 0xE8, which has no
  // light on this layout, is dropped, and light index 0 stays dark.
  rig.store.AddKeyColours({{0, 1, kCustomKeyLightId, test::kKeyW, 0x112233},
                           {0, 1, kCustomKeyLightId, test::kKeyA, 0x0000FF},
                           {0, 1, kCustomKeyLightId, test::kKeyA, 0x00FF00},  // a later row wins
                           {0, 1, kCustomKeyLightId, 0xE8, 0xFFFFFF}});      // not on this keyboard
  ASSERT_TRUE(rig.model.SelectMode(test::kModeCustom));
  ASSERT_TRUE(rig.commands.ApplyLight());
  // Entering custom mode sends the mode record, then 0x0B, then the frame start 0x09 and the six
  // colour chunks F6 to FB.
  EXPECT_EQ(Codes300(rig), (std::vector<int>{0x07, 0x0B, 0x09, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB}));
  const vkb::FirmwareState state = rig.keyboard.State();
  EXPECT_TRUE(state.customMode);
  EXPECT_EQ(state.customFrames, 1);
  EXPECT_EQ(vkb::FrameColour(state.customFrame, kLightW), 0x112233);
  EXPECT_EQ(vkb::FrameColour(state.customFrame, kLightA), 0x00FF00);
  EXPECT_EQ(vkb::FrameColour(state.customFrame, 0), 0);

  // The frame start went with the first frame only.
  rig.keyboard.ClearLog();
  // A later upload sends only the six chunks, since the frame start went out with the first frame.
  ASSERT_TRUE(rig.commands.UploadCustomColours());
  EXPECT_EQ(Codes300(rig), (std::vector<int>{0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB}));
}

TEST(LightFrameTest, ChunksCarryFiftyFourColourBytesEach) {
  LightRig rig(301);
  // Each colour takes three bytes from light index times three, low byte first: index 86 starts at
  // byte 258, and at 54 bytes per chunk, chunk 4 starts at 216, so the bytes sit 42 into that
  // chunk's payload, which begins at report byte 6.
  rig.keys.SetKeyColour(test::kKeyEsc, 0x030201);  // light index 0
  rig.keys.SetKeyColour(0x52, 0x0C0B0A);           // Up, light index 86: chunk 4, offset 258 - 216
  ASSERT_TRUE(rig.commands.SendLiveFrame(rig.keys));
  const auto received = rig.Received();
  ASSERT_EQ(received.size(), 7u);  // 0x09 and six chunks
  EXPECT_EQ(received[1], Wire({0x00, 0xAA, 0x55, 0xCC, 0x33, 0xF0, 0x01, 0x02, 0x03}));
  std::vector<uint8_t> chunk4 = Wire({0x00, 0xAA, 0x55, 0xCC, 0x33, 0xF4});
  chunk4[6 + 258 - 216] = 0x0A;
  chunk4[7 + 258 - 216] = 0x0B;
  chunk4[8 + 258 - 216] = 0x0C;
  EXPECT_EQ(received[5], chunk4);
  EXPECT_EQ(vkb::FrameColour(rig.keyboard.State().liveFrame, 86), 0x0C0B0A);
}

TEST(LightFrameTest, LiveFramesStartOnceAfterEachMusicOrScreenSelection) {
  LightRig rig(301);
  rig.keys.SetAll(0x00FF00);
  ASSERT_TRUE(rig.commands.SendLiveFrame(rig.keys));
  ASSERT_TRUE(rig.commands.SendLiveFrame(rig.keys));
  rig.commands.MarkFrameStart();
  ASSERT_TRUE(rig.commands.SendLiveFrame(rig.keys));
  // Expected log: one frame start, then six chunks for each of the three frames, with a second
  // frame start before the third because MarkFrameStart came in between.
  const std::vector<int> chunks = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5};
  std::vector<int> expected = {0x09};
  for (int pass : {1, 2, 3}) {
    if (pass == 3) expected.push_back(0x09);
    expected.insert(expected.end(), chunks.begin(), chunks.end());
  }
  EXPECT_EQ(Codes300(rig), expected);
  const vkb::FirmwareState state = rig.keyboard.State();
  EXPECT_EQ(state.liveFrames, 3);
  EXPECT_EQ(state.frameStarts, 2);
  for (const KeyItem& key : rig.layout.keys)
    EXPECT_EQ(vkb::FrameColour(state.liveFrame, key.lightIndex), 0x00FF00) << key.code;
}

TEST(LightFrameTest, AFailedChunkEndsTheFrame) {
  LightRig rig(301);
  // The first frame carries the frame start, so the failing frame below begins with a chunk.
  ASSERT_TRUE(rig.commands.SendLiveFrame(rig.keys));  // the frame start is behind us
  rig.keyboard.ClearLog();
  rig.keyboard.InjectFault(Port::Cable, vkb::Fault::FailWrite);
  rig.keyboard.InjectFault(Port::Cable, vkb::Fault::FailWrite);  // the retry fails as well
  // The write and its single retry both fail, so the frame stops, nothing is logged and the
  // firmware counts no new frame; the next frame then goes out complete.
  EXPECT_FALSE(rig.commands.SendLiveFrame(rig.keys));
  EXPECT_TRUE(Codes300(rig).empty());
  EXPECT_EQ(rig.keyboard.State().liveFrames, 1);
  EXPECT_TRUE(rig.commands.SendLiveFrame(rig.keys));  // the next frame goes out whole
  EXPECT_EQ(rig.keyboard.State().liveFrames, 2);
}

TEST(LightFrameTest, ColoursArePlacedByLightIndex) {
  struct Case {
    const char* what;
    std::map<int, int> map;
    int keyCode;
    int at;  // first byte written, -1 for none
  };
  // Bytes go at index times three, low byte first: index 10 at 30, and index 150 at 450, past the
  // six chunks but inside the buffer. Index 200 falls outside the buffer, and a negative index or
  // a key missing from a non-empty map writes nothing, while an empty map writes at byte 0.
  const Case cases[] = {
      {"mapped key", {{4, 10}}, 4, 30},
      {"index beyond the chunks is kept in the buffer", {{4, 150}}, 4, 450},
      {"index beyond the buffer", {{4, 200}}, 4, -1},
      {"negative index", {{4, -1}}, 4, -1},
      {"key without an index", {{5, 10}}, 4, -1},
      {"no map at all", {}, 4, 0},
  };
  for (const Case& c : cases) {
    FrameBuffer frame{};
    PlaceColour(frame, c.map, c.keyCode, 0x332211);
    FrameBuffer expected{};
    if (c.at >= 0) {
      expected[static_cast<size_t>(c.at)] = 0x11;
      expected[static_cast<size_t>(c.at) + 1] = 0x22;
      expected[static_cast<size_t>(c.at) + 2] = 0x33;
    }
    EXPECT_EQ(frame, expected) << c.what;
  }
}

TEST(LightApply100Test, FirstApplyAfterAModeChangeSendsTheModeThenParameters) {
  LightRig rig(150);
  rig.Edit(5, [](LightModeRecord& r) {
    r.colorful = 1;
    r.direction = 1;
    r.speed = 3;
    r.brightness = 2;
    r.colorValue = 0x332211;
  });
  ASSERT_TRUE(rig.model.SelectMode(5));
  // Marks the mode as not yet sent, so the first apply sends only the mode report and the apply
  // after the brightness change sends only the parameter report, whose colour goes low byte first
  // and ends with the new brightness 4.
  rig.commands.ClearModeSent();
  ASSERT_TRUE(rig.commands.ApplyLight());
  ASSERT_EQ(rig.model.SetBrightness(4), LightChange::Apply);
  ASSERT_TRUE(rig.commands.ApplyLight());
  const auto received = rig.Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], Wire({0x00, 0x88, 0x00, 0x05}));
  EXPECT_EQ(received[1], Wire({0x00, 0x89, 0x00, 0x80 | 0x10 | 0x03, 0x11, 0x22, 0x33, 0x04}));
  const vkb::FirmwareState state = rig.keyboard.State();
  EXPECT_EQ(state.lightMode100, 5);
  EXPECT_EQ(state.lightParamSets100, 1);
}

TEST(LightApply200Test, OneReportByTheConnectionPath) {
  struct Case {
    const char* what;
    Port port;
    int mode, brightness, speed, direction, colorIndex, colour;
    std::vector<uint8_t> wire;
  };
  // On cable and receiver the same settings go out as one report each, in different layouts; on
  // both paths mode 4 adds the colour bytes.
  const Case cases[] = {
      {"cable", Port::Cable, 3, 4, 2, 2, 5, 0, Wire({0x07, 0xF7, 0x02, 0x05, 0x02, 0x01, 0x03, 0x00})},
      {"cable, brightness and speed 0", Port::Cable, 3, 0, 0, 1, 0, 0, Wire({0x07, 0xF7, 0x02, 0x00, 0x01})},
      {"receiver", Port::Receiver, 3, 4, 2, 2, 5, 0,
       Wire({0x00, 0xBB, 0xAA, 0x99, 0x88, 0xAA, 0x02, 0x05, 0x02, 0x01, 0x03, 0x00})},
      {"receiver, mode 4 carries the colour", Port::Receiver, 4, 3, 1, 2, 0, 0x332211,
       Wire({0x00, 0xBB, 0xAA, 0x99, 0x88, 0xAA, 0x03, 0x00, 0x11, 0x22, 0x02, 0x33})},
      {"cable, mode 4 carries the colour", Port::Cable, 4, 3, 1, 2, 0, 0x332211,
       Wire({0x07, 0xF7, 0x03, 0x00, 0x11, 0x22, 0x02, 0x33})},
  };
  for (const Case& c : cases) {
    LightRig rig(250, c.port);
    rig.Edit(c.mode, [&](LightModeRecord& r) {
      r.brightness = c.brightness;
      r.speed = c.speed;
      r.direction = c.direction;
      r.colorIndex = c.colorIndex;
      r.colorValue = c.colour;
    });
    ASSERT_TRUE(rig.model.SelectMode(c.mode));
    ASSERT_TRUE(rig.commands.ApplyLight()) << c.what;
    const auto received = rig.Received();
    ASSERT_EQ(received.size(), 1u) << c.what;
    EXPECT_EQ(received[0], c.wire) << c.what;
    EXPECT_EQ(rig.keyboard.State().lightApplies200, 1) << c.what;
  }
}

TEST(LightApply200Test, CustomModeCarriesTheChosenSlot) {
  LightRig rig(250);
  ASSERT_TRUE(rig.model.SelectMode(test::kModeCustom));
  // On the 250 rig the slot choice is only remembered and travels in the next apply's report.
  rig.commands.SelectCustomSlot(2, rig.keys);  // 200 series: remembered, not sent
  EXPECT_TRUE(rig.Received().empty());
  ASSERT_TRUE(rig.commands.ApplyLight());
  EXPECT_EQ(rig.keyboard.State().light200[5], 2);
}

TEST(LightSlotTest, HundredSeriesSlotChoiceIsSentAndShown) {
  LightRig rig(150);
  // Choosing slot 1 on the 150 rig sends one report and loads that slot's stored colours into the
  // key view, replacing the white fill: W turns blue, and A, which has no row, goes dark.
  rig.store.AddKeyColours({{0, 1, kCustomKeyLightId + 1, test::kKeyW, 0x0000FF}});
  ASSERT_TRUE(rig.model.SelectMode(test::kModeCustom));
  rig.keys.SetAll(0xFFFFFF);
  ASSERT_TRUE(rig.commands.SelectCustomSlot(1, rig.keys));
  const auto received = rig.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], Wire({0x07, 0xFF, 0xFF, 23, 4, 2, 0x00, 0x01}));
  EXPECT_EQ(rig.keys.Colour(test::kKeyW), 0x0000FFu);
  EXPECT_EQ(rig.keys.Colour(test::kKeyA), 0u);
  EXPECT_EQ(rig.keyboard.State().customSlotChoices100, 1);

  // Device type 200 is refused before anything is sent.
  LightRig two(200);  // the slot report is for device types below 200
  EXPECT_FALSE(two.commands.SelectCustomSlot(1, two.keys));
  EXPECT_TRUE(two.Received().empty());
}

TEST(LightSlotTest, ApplyButtonSendsItsCommand) {
  LightRig rig(301);
  ASSERT_TRUE(rig.commands.PressApplyButton());
  EXPECT_EQ(Codes300(rig), std::vector<int>{0x0A});
  EXPECT_EQ(rig.keyboard.State().lightButtonPresses, 1);
}

TEST(LightApplyTest, NothingIsSentWithoutARecord) {
  for (int type : {150, 250, 301}) {
    LightRig rig(type);
    // With the store closed no record can be read, so for each device type nothing is applied or
    // chosen and no report goes out.
    rig.store.Close();
    EXPECT_FALSE(rig.commands.ApplyLight()) << type;
    EXPECT_FALSE(rig.commands.SelectCustomSlot(0, rig.keys)) << type;
    EXPECT_TRUE(rig.Received().empty()) << type;
  }
}

// The keyboard takes the reset before the store starts afresh ("afresh1": after one reset),
// then the pages reload in the series' order.
TEST(LightFactoryResetTest, KeyboardFirstThenTheFreshStoreThenTheReloads) {
  struct Case {
    int type;
    Port port;
    std::vector<std::string> events;
  };
  // Every device type resets the keyboard, starts the store afresh and then reloads macros,
  // profile and light in that order; type 150 also reloads keys last.
  const Case cases[] = {
      {301, Port::Cable, {"afresh1", "macros1", "profile1", "light1"}},
      {250, Port::Cable, {"afresh1", "macros1", "profile1", "light1"}},
      {250, Port::Receiver, {"afresh1", "macros1", "profile1", "light1"}},
      {150, Port::Cable, {"afresh1", "macros1", "profile1", "light1", "keys1"}},
  };
  for (const Case& c : cases) {
    LightRig rig(c.type, c.port);
    test::RecordingReloads reloads(rig.keyboard);
    EXPECT_TRUE(rig.commands.FactoryReset(reloads, [&] { reloads.Add("afresh"); })) << c.type;
    EXPECT_EQ(reloads.events, c.events) << c.type;
    EXPECT_EQ(rig.keyboard.State().factoryResets, 1) << c.type;
  }
}

TEST(LightFactoryResetTest, AKeyboardThatIsGoneChangesNothing) {
  for (const auto& [type, port] : {std::pair{301, Port::Cable}, {250, Port::Cable}, {250, Port::Receiver}, {150, Port::Cable}}) {
    LightRig rig(type, port);
    // An unplugged keyboard fails the reset before the store is touched or any page reloads.
    rig.keyboard.Unplug(port);
    test::RecordingReloads reloads(rig.keyboard);
    EXPECT_FALSE(rig.commands.FactoryReset(reloads, [&] { reloads.Add("afresh"); })) << type;
    EXPECT_TRUE(reloads.events.empty()) << type << ": the store started afresh or a page reloaded";
  }
}

TEST(CustomColoursTest, SaveKeepsOneRowPerKeyAndShowRestoresThem) {
  LightRig rig(301);
  ASSERT_TRUE(rig.model.SelectMode(test::kModeCustom));
  CustomColours custom(rig.store, rig.model, rig.keys);
  // Show loads the stored colours into the key view and takes the paint colour from the custom
  // mode record, 0x0000FF by default.
  rig.store.AddKeyColours({{0, 2, kCustomKeyLightId, test::kKeyW, 0xFFFFFF}});
  custom.Show();
  EXPECT_EQ(rig.keys.Colour(test::kKeyW), 0xFFFFFFu);
  EXPECT_EQ(rig.keys.PaintColour(), 0x0000FFu);  // the custom record's colour

  rig.keys.ToggleKey(test::kKeyW);  // lit: goes dark
  rig.keys.ToggleKey(test::kKeyA);  // dark: takes the paint colour
  // A new paint colour is stored in the custom record but recolours no lit key; only keys painted
  // afterwards take it.
  ASSERT_TRUE(custom.SetPaintColour(0x00FF00));
  EXPECT_EQ(rig.keys.Colour(test::kKeyA), 0x0000FFu) << "a new paint colour recolours nothing";
  rig.keys.PaintKeys({test::kKeyEsc});
  // Saving twice still leaves exactly one row per layout key, all under profile 1, with dark keys
  // stored as 0.
  ASSERT_TRUE(custom.Save());
  ASSERT_TRUE(custom.Save());

  std::vector<KeyLightRecord> rows;
  ASSERT_EQ(rig.store.ListKeyColours(kCustomKeyLightId, rows), static_cast<int>(rig.layout.keys.size()));
  std::map<int, int> stored;
  for (const KeyLightRecord& row : rows) {
    EXPECT_EQ(row.profile, 1);
    stored[row.keyCode] = row.keyRgb;
  }
  EXPECT_EQ(stored.size(), rig.layout.keys.size());
  EXPECT_EQ(stored[test::kKeyW], 0);
  EXPECT_EQ(stored[test::kKeyA], 0x0000FF);
  EXPECT_EQ(stored[test::kKeyEsc], 0x00FF00);

  LightModeRecord record;
  ASSERT_TRUE(rig.model.Read(test::kModeCustom, record));
  EXPECT_EQ(record.colorValue, 0x00FF00);
  EXPECT_TRUE(rig.Received().empty()) << "painting sends nothing";

  // Overwriting the view and calling Show again brings back the saved colours and the saved paint
  // colour.
  rig.keys.SetAll(0x123456);
  custom.Show();
  EXPECT_EQ(rig.keys.Colour(test::kKeyA), 0x0000FFu);
  EXPECT_EQ(rig.keys.Colour(test::kKeyW), 0u);
  EXPECT_EQ(rig.keys.PaintColour(), 0x00FF00u);
}

}  // namespace
}  // namespace kl
