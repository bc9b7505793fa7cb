/*
 * Exercises KeyUploader against a virtual keyboard on the cable, one section per series (300, 200,
 * 100), checking the reports the keyboard received, their pacing on a scaled clock, and the
 * firmware state they leave behind. Each test builds an UploadRig, writes assignments into the
 * store through the StoreRig helpers, then optionally marks a single key before calling
 * UploadKeyAssignments, UploadProfile300, ResetMacroKeys or SyncKeySlots. The uploader reads the
 * store and sends through the device set, and the rig's Received filters the keyboard's log down
 * to what the host sent. A single-key mark set by MarkSingleKey selects the single-key path of
 * UploadKeyAssignments, and that path clears the mark.
 */
#include "app/uploads/KeyUploader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "app/device/HidDeviceSet.h"
#include "tests/app/device/DeviceTestSupport.h"
#include "tests/app/uploads/UploadTestSupport.h"
#include "vkb/VirtualKeyboard.h"

namespace kl {
namespace {

using vkb::DecodedReport;
using vkb::Direction;
using vkb::Framing;
using vkb::LogEntry;
using vkb::Port;

// HID keyboard usage codes of A, B, C and Esc, used both as the keys being assigned and as event
// usages in decoded macro blocks.
constexpr int kKeyA = 0x04;
constexpr int kKeyB = 0x05;
constexpr int kKeyC = 0x06;
constexpr int kKeyEsc = 0x29;

// The uploader over a virtual keyboard on the cable, presented as a keyboard of `deviceType`.
class UploadRig : public test::StoreRig {
 public:
  // The key index map goes to the uploader unchanged; only the 100-series tests pass one, to place
  // key codes in that series' key table.
  explicit UploadRig(int deviceType, std::map<int, int> keyIndexMap = {})
      : keyboard(clock), devices(keyboard, clock), uploader(devices, store, std::move(keyIndexMap)) {
    // Each shipped filter is copied and retagged with the rig's device type, so the set takes the
    // virtual keyboard as that type whatever the shipped configuration names.
    for (ModeFilter filter : test::ShippedConfiguration().ModeFilters()) {
      filter.deviceType = deviceType;
      devices.AddModeFilter(filter);
    }
    // Plugging must come before OpenAll, or there is no cable device to open and every upload
    // would fail.
    keyboard.Plug(Port::Cable);
    devices.OpenAll();
    devices.SelectDeviceType(deviceType);
    // Layer 0 of the StoreRig's profile; tests change layer or deviceType on this copy as needed.
    target = UploadTarget{deviceType, profile, 0};
    // Drops the opening and selection traffic so each test's log starts with upload reports only.
    keyboard.ClearLog();
  }

  // What the keyboard received, decoded, without the status traffic of the set.
  std::vector<std::pair<LogEntry, DecodedReport>> Received() const {
    std::vector<std::pair<LogEntry, DecodedReport>> out;
    for (const LogEntry& e : keyboard.Log()) {
      // Only host-to-keyboard traffic counts: output reports and feature sets. Input reports and
      // feature reads are dropped.
      if (e.direction != Direction::Out && e.direction != Direction::FeatureSet) continue;
      out.emplace_back(e, vkb::DecodeReport(e));
    }
    return out;
  }
  // Narrows Received() to one framing and command code, keeping arrival order.
  std::vector<std::pair<LogEntry, DecodedReport>> Received(Framing framing, int code) const {
    std::vector<std::pair<LogEntry, DecodedReport>> out;
    for (auto& r : Received())
      if (r.second.framing == framing && r.second.code == code) out.push_back(r);
    return out;
  }

  // Declared first because members are built in declaration order and the keyboard and device set
  // take the clock in their constructors; moving it down would hand them an unbuilt clock.
  ScaledClock clock{50.0};
  vkb::VirtualKeyboard keyboard;
  HidDeviceSet devices;
  KeyUploader uploader;
  UploadTarget target;
};

// The events of a 300-series key block as (usage, delay byte) pairs.
std::vector<std::pair<int, int>> BlockEvents(const std::array<uint8_t, vkb::kBlockBytes>& block) {
  std::vector<std::pair<int, int>> events;
  for (int i = 0; i < block[3]; ++i) events.emplace_back(block[4 + 2 * i], block[5 + 2 * i]);
  return events;
}

// ---------------- 300 series ----------------

TEST(KeyUpload300Test, SingleKeySendsExactlyOneKeyFunction) {
  struct Case {
    const char* what;
    int type;
    int value;
    int layer;
    uint8_t function;
  };
  // The last two cases carry values beyond a byte and expect function 0, the same byte the default
  // case sends.
  const Case cases[] = {
      {"palette key", kAssignKey, 0x3A, 0, 0x3A},
      {"palette key on the Fn layer", kAssignKey, 0x3A, 1, 0x3A},
      {"media function", kAssignMedia, 3, 0, 3},
      {"back to default", kAssignDefault, 0, 0, 0},
      {"web page id above a byte: refused, not its low byte 0x2C", kAssignOpenWeb, 0x12C, 0, 0},
      {"palette value above a byte", kAssignKey, 0x104, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rig per case keeps the keyboard's state and log from leaking between cases.
    UploadRig rig(301);
    rig.target.layer = c.layer;
    // The key had another function before.
    rig.Assign(c.layer, kKeyEsc, kAssignKey, 0x11);
    rig.uploader.MarkSingleKey(kKeyEsc);
    rig.uploader.UploadKeyAssignments(rig.target);
    // The prior single-key upload must have landed, or the final check could pass on untouched
    // state.
    ASSERT_EQ(rig.keyboard.State().keyFunctions[static_cast<size_t>(c.layer)][kKeyEsc], 0x11);

    rig.Assign(c.layer, kKeyEsc, c.type, c.value);
    rig.uploader.MarkSingleKey(kKeyEsc);
    // Clearing after the assignment means only the second upload's traffic is examined.
    rig.keyboard.ClearLog();
    const int64_t start = rig.clock.NowMs();
    EXPECT_TRUE(rig.uploader.UploadKeyAssignments(rig.target));
    // The single-key path consumes the mark even though it sends only one command.
    EXPECT_FALSE(rig.uploader.SingleKeyPending());
    EXPECT_EQ(vkb::Commands300(rig.keyboard.Log()), std::vector<int>{0x04});
    const auto sent = rig.Received(Framing::Series300, 0x04);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& b = sent[0].first.bytes;
    // The layer byte counts from one: layer 0 is sent as 1 and the Fn layer as 2.
    EXPECT_EQ(b[6], c.layer + 1);
    EXPECT_EQ(b[7], kKeyEsc);
    EXPECT_EQ(b[8], c.function);
    // 100 ms before the key, 50 ms after it.
    EXPECT_GE(sent[0].first.timeMs - start, 100);
    // The upload itself returns only after the 50 ms settle following the key, so the clock has
    // moved at least 150 ms.
    EXPECT_GE(rig.clock.NowMs() - start, 150);
    EXPECT_EQ(rig.keyboard.State().keyFunctions[static_cast<size_t>(c.layer)][kKeyEsc], c.function);
  }
}

TEST(KeyUpload300Test, SingleMacroKeySendsItsBlockInPacedPieces) {
  UploadRig rig(301);
  // Six events, play count 4, 300 ms after each, as the block checks below bear out.
  const int macro = rig.AddMacro(6, 4, 300);
  rig.Assign(0, kKeyB, kAssignMacro, macro);
  rig.uploader.MarkSingleKey(kKeyB);
  const int64_t start = rig.clock.NowMs();
  rig.uploader.UploadKeyAssignments(rig.target);

  // A macro key goes out as block pieces 0x00, 0x01 and 0x02 and never as a 0x04 key function.
  EXPECT_EQ(vkb::Commands300(rig.keyboard.Log()), (std::vector<int>{0x00, 0x01, 0x02}));
  const auto pieces = rig.Received(Framing::Series300, 0x00);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_GE(pieces[0].first.timeMs - start, 100);
  // 20 ms after each piece and 90 ms more after the third.
  const auto second = rig.Received(Framing::Series300, 0x01);
  const auto third = rig.Received(Framing::Series300, 0x02);
  EXPECT_GE(second.at(0).first.timeMs - pieces[0].first.timeMs, 20);
  EXPECT_GE(third.at(0).first.timeMs - second[0].first.timeMs, 20);
  // 110 is the 20 ms after the third piece plus the 90 ms more.
  EXPECT_GE(rig.clock.NowMs() - third[0].first.timeMs, 110);

  const vkb::FirmwareState state = rig.keyboard.State();
  ASSERT_EQ(state.keyBlocks.count({0, kKeyB}), 1u);
  const auto& block = state.keyBlocks.at({0, kKeyB});
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[1], kKeyB);
  EXPECT_EQ(block[2], 4) << "play count";
  // A, B, C down and up with 300 ms after each: 300 / 10 = 0x1E, key up with bit 7.
  const std::vector<std::pair<int, int>> expected = {{4, 0x1E}, {4, 0x9E}, {5, 0x1E}, {5, 0x9E}, {6, 0x1E}, {6, 0x9E}};
  EXPECT_EQ(BlockEvents(block), expected);
}

TEST(KeyUpload300Test, FullUploadResetsThenSendsLayerOneThenLayerTwo) {
  UploadRig rig(301);
  const int macro = rig.AddMacro(100, 2, 10);
  rig.Assign(1, kKeyA, kAssignKey, 0x3A);    // Fn layer, stored first
  rig.Assign(0, kKeyB, kAssignDisabled, 1);
  rig.Assign(0, kKeyC, kAssignMacro, macro);
  rig.Assign(1, kKeyC, kAssignShortcut, 2);
  rig.Assign(0, kKeyEsc, kAssignOpenFile, 300);  // id above a byte: default, not 0x2C
  rig.Assign(0, kKeyA, kAssignShortcut, 99);     // no such shortcut: a block without events
  // UploadProfile300 leaves this mark in place, as the next assertion shows.
  rig.uploader.MarkSingleKey(kKeyA);             // task 8 neither reads nor clears the mark

  const int64_t start = rig.clock.NowMs();
  EXPECT_TRUE(rig.uploader.UploadProfile300(rig.target));
  EXPECT_TRUE(rig.uploader.SingleKeyPending());

  // Layer bytes of every key command and block, in order of arrival.
  std::vector<int> layers;
  const auto received = rig.Received();
  ASSERT_FALSE(received.empty());
  // The full upload opens with the 0x0F reset, before any key command.
  EXPECT_EQ(received.front().second.code, 0x0F);
  for (const auto& [entry, decoded] : received) {
    if (decoded.framing != Framing::Series300) continue;
    if (decoded.code == 0x04) layers.push_back(entry.bytes[6]);
    if (decoded.code == 0x00) layers.push_back(entry.bytes[6]);  // block byte 0
  }
  // Layer 0 sends B's function, C's block, Esc's function and A's block (four 1s), then layer 1
  // sends A's function and C's block (two 2s), although layer 1 was stored first.
  EXPECT_EQ(layers, (std::vector<int>{1, 1, 1, 1, 2, 2}));
  EXPECT_EQ(rig.Received(Framing::Series300, 0x0F).size(), 1u);
  // The first key function waits at least the 100 ms reset pause plus 16 ms after the reset
  // report.
  EXPECT_GE(rig.Received(Framing::Series300, 0x04).front().first.timeMs - received.front().first.timeMs, 100 + 16);

  const vkb::FirmwareState state = rig.keyboard.State();
  EXPECT_EQ(state.keyFunctions[1][kKeyA], 0x3A);
  EXPECT_EQ(state.keyFunctions[0][kKeyB], 1);
  const auto functions = rig.Received(Framing::Series300, 0x04);
  const auto esc = std::find_if(functions.begin(), functions.end(), [](const auto& f) { return f.first.bytes[7] == kKeyEsc; });
  ASSERT_NE(esc, functions.end());
  // Esc's file id above a byte falls back to function 0 rather than its low byte.
  EXPECT_EQ(esc->first.bytes[8], 0);
  ASSERT_EQ(state.keyBlocks.count({0, kKeyC}), 1u);
  const auto& block = state.keyBlocks.at({0, kKeyC});
  EXPECT_EQ(block[2], 2);
  // AddMacro(100, 2, 10) asks for 100 events; the block keeps 79 of them.
  EXPECT_EQ(block[3], 79) << "the 100-event macro is cut to what the block holds";
  const auto events = BlockEvents(block);
  for (size_t i = 0; i < events.size(); ++i) {
    // Usages cycle through A..Z two events per key: event 52 gives 4 + 26 % 26 = 4, back to A. A
    // 10 ms delay is 10 / 10 = 0x01, and the key-up is 0x81.
    ASSERT_EQ(events[i].first, 4 + static_cast<int>(i / 2) % 26) << i;
    ASSERT_EQ(events[i].second, i % 2 ? 0x81 : 0x01) << i;
  }
  ASSERT_EQ(state.keyBlocks.count({1, kKeyC}), 1u);
  EXPECT_EQ(state.keyBlocks.at({1, kKeyC})[3], 4);
  ASSERT_EQ(state.keyBlocks.count({0, kKeyA}), 1u);
  // An unknown shortcut still produces a block, with a zero event count.
  EXPECT_EQ(state.keyBlocks.at({0, kKeyA})[3], 0) << "no phantom events";

  // 100 ms reset; 16 + 50 per key function (3); 16 + 150 per block (3).
  EXPECT_GE(rig.clock.NowMs() - start, 100 + 3 * 66 + 3 * 166);
}

TEST(KeyUpload300Test, TaskSixWithoutMarkIsTheFullUpload) {
  UploadRig rig(301);
  rig.Assign(0, kKeyA, kAssignKey, 0x3A);
  rig.Assign(0, kKeyB, kAssignKey, 0x3B);
  EXPECT_TRUE(rig.uploader.UploadKeyAssignments(rig.target));
  // With no mark, task 6 does the full 300 upload: reset, then one 0x04 per assigned key.
  EXPECT_EQ(vkb::Commands300(rig.keyboard.Log()), (std::vector<int>{0x0F, 0x04, 0x04}));

  // Types of 400 and above send nothing.
  rig.keyboard.ClearLog();
  // Device type 400 gets no reports from UploadKeyAssignments.
  rig.target.deviceType = 400;
  rig.uploader.UploadKeyAssignments(rig.target);
  EXPECT_TRUE(rig.Received().empty());
}

TEST(KeyUpload300Test, DeletedMacroResetsTheCurrentProfilesKeysOnBothLayers) {
  UploadRig rig(301);
  const int macro = rig.AddMacro(2, 1);
  const int kept = rig.AddMacro(2, 1);
  rig.Assign(0, kKeyA, kAssignMacro, macro);
  rig.Assign(1, kKeyB, kAssignMacro, macro);
  rig.Assign(0, kKeyC, kAssignMacro, kept);
  // Esc in the other profile is bound to the deleted macro too, so deletion reports three records.
  rig.Assign(0, kKeyEsc, kAssignMacro, macro, rig.otherProfile);
  rig.Assign(0, kKeyEsc, kAssignKey, 0x3A);  // the current profile's own Esc
  rig.uploader.UploadProfile300(rig.target);
  ASSERT_EQ(rig.keyboard.State().keyBlocks.size(), 3u);

  MacroModel model(rig.store);
  std::vector<KeyAssignmentRecord> unbound;
  ASSERT_TRUE(model.DeleteMacro(macro, unbound));
  ASSERT_EQ(unbound.size(), 3u);
  rig.uploader.NoteUnboundKeys(unbound, rig.target);
  rig.keyboard.ClearLog();
  // Only the two records of the current profile are reset; the other profile's Esc is not counted.
  EXPECT_EQ(rig.uploader.ResetMacroKeys(), 2);

  const auto sent = rig.Received(Framing::Series300, 0x04);
  ASSERT_EQ(sent.size(), 2u);
  std::vector<std::vector<uint8_t>> params;
  for (const auto& s : sent) params.emplace_back(s.first.bytes.begin() + 6, s.first.bytes.begin() + 9);
  // Each reset sends layer + 1, the key and function 0, clearing that key's block on the keyboard.
  EXPECT_EQ(params, (std::vector<std::vector<uint8_t>>{{1, kKeyA, 0}, {2, kKeyB, 0}}));
  const vkb::FirmwareState state = rig.keyboard.State();
  EXPECT_EQ(state.keyBlocks.count({0, kKeyA}), 0u);
  EXPECT_EQ(state.keyBlocks.count({1, kKeyB}), 0u);
  EXPECT_EQ(state.keyBlocks.count({0, kKeyC}), 1u);
  EXPECT_EQ(state.keyFunctions[0][kKeyEsc], 0x3A) << "another profile's binding leaves this key alone";

  // Handed over once: a second run has nothing to reset.
  rig.keyboard.ClearLog();
  // The noted records are consumed by the first reset, so a second call finds nothing.
  EXPECT_EQ(rig.uploader.ResetMacroKeys(), 0);
  EXPECT_TRUE(rig.Received().empty());
}

TEST(KeyUpload300Test, MacroKeyResetSparesKeysReassignedSinceAndOtherSeries) {
  UploadRig rig(301);
  const int macro = rig.AddMacro(2, 1);
  rig.Assign(0, kKeyA, kAssignMacro, macro);
  rig.Assign(0, kKeyB, kAssignMacro, macro);
  MacroModel model(rig.store);
  std::vector<KeyAssignmentRecord> unbound;
  ASSERT_TRUE(model.DeleteMacro(macro, unbound));
  rig.uploader.NoteUnboundKeys(unbound, rig.target);
  rig.Assign(0, kKeyA, kAssignKey, 0x3A);  // given a new function before task 7 ran
  // A was reassigned after the note, so only B is still tied to the deleted macro and reset.
  EXPECT_EQ(rig.uploader.ResetMacroKeys(), 1);
  const auto sent = rig.Received(Framing::Series300, 0x04);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first.bytes[7], kKeyB);

  // Records noted for a 200-series target are not reset through this 300 command, so nothing goes
  // out.
  rig.target.deviceType = 250;
  rig.uploader.NoteUnboundKeys(unbound, rig.target);
  rig.keyboard.ClearLog();
  EXPECT_EQ(rig.uploader.ResetMacroKeys(), 0);
  EXPECT_TRUE(rig.Received().empty());
}

// ---------------- 200 series ----------------

TEST(KeyUpload200Test, FullUploadNumbersTheSlotsAndStopsAtTheLast) {
  UploadRig rig(250);
  const int macro = rig.AddMacro(4, 3, 20);
  // Keys 0x1E.. get functions 0x04..; only the first ten find a key slot.
  for (int i = 0; i < 12; ++i) rig.Assign(0, 0x1E + i, kAssignKey, 0x04 + i);  // 12 keys, 10 key slots
  rig.Assign(0, kKeyA, kAssignMacro, macro);
  rig.Assign(0, kKeyB, kAssignShortcut, 5);
  rig.Assign(1, kKeyC, kAssignKey, 0x3A);  // Fn layer: not this upload

  EXPECT_TRUE(rig.uploader.UploadKeyAssignments(rig.target));
  const auto received = rig.Received();
  ASSERT_FALSE(received.empty());
  // The first report sent is this fixed header, ahead of every slot report.
  EXPECT_EQ(std::vector<uint8_t>(received[0].first.bytes.begin(), received[0].first.bytes.begin() + 4),
            (std::vector<uint8_t>{0xAA, 0x55, 0xCC, 0x0F}));

  const auto keySlots = rig.Received(Framing::Feature200, 0xFA);
  ASSERT_EQ(keySlots.size(), 10u);
  for (size_t i = 0; i < keySlots.size(); ++i) {
    const std::vector<uint8_t> head(keySlots[i].first.bytes.begin(), keySlots[i].first.bytes.begin() + 9);
    const uint8_t slot = static_cast<uint8_t>(i + 1);
    // Slot i + 1 carries key 0x1E + i and function 0x04 + i; slot 1 is key 0x1E with function
    // 0x04. Every slot report is 65 bytes.
    EXPECT_EQ(head, (std::vector<uint8_t>{0x07, 0xFA, 0x01, slot, static_cast<uint8_t>(0x1E + i), 0x01,
                                          static_cast<uint8_t>(0x04 + i), 0x01, 0x00}));
    EXPECT_EQ(keySlots[i].first.bytes.size(), 65u);
  }
  const auto blocks = rig.Received(Framing::Feature200, 0xF1);
  ASSERT_EQ(blocks.size(), 2u);
  // Macro slots are numbered from 1 in store order: A's macro and then B's shortcut, with byte 5
  // being 3 and 1.
  EXPECT_EQ(std::vector<uint8_t>(blocks[0].first.bytes.begin(), blocks[0].first.bytes.begin() + 6),
            (std::vector<uint8_t>{0x07, 0xF1, 0x01, 1, kKeyA, 3}));
  EXPECT_EQ(std::vector<uint8_t>(blocks[1].first.bytes.begin(), blocks[1].first.bytes.begin() + 6),
            (std::vector<uint8_t>{0x07, 0xF1, 0x01, 2, kKeyB, 1}));
  // Each macro-slot block is followed by 27 data reports of code 0x00.
  EXPECT_EQ(rig.Received(Framing::Feature200, 0x00).size(), 2u * 27);

  const vkb::FirmwareState state = rig.keyboard.State();
  EXPECT_EQ(state.slotTable[1], kKeyA);
  EXPECT_EQ(state.slotTable[2], kKeyB);
  // Key slots sit after the 13 macro slots in the slot table, so key slot 1 is entry 14.
  for (int slot = 1; slot <= 10; ++slot) EXPECT_EQ(state.slotTable[static_cast<size_t>(13 + slot)], 0x1E + slot - 1);
  // The macro decodes back from the slot block: A, B down/up with 20 ms.
  const auto& block = state.slotBlocks.at(1);
  // 20 ms becomes 0x02, and the key-up again sets bit 7.
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 4, block.begin() + 12),
            (std::vector<uint8_t>{4, 0x02, 4, 0x82, 5, 0x02, 5, 0x82}));
  // A full upload leaves no mark behind.
  EXPECT_FALSE(rig.uploader.SingleKeyPending());
}

// A key code above a byte names no key of the keyboard; cut to a byte it would be another key
// (300 & 0xFF = 0x2C, the space bar). Nothing is sent for it, by single key or full upload.
TEST(KeyUploadTest, KeyCodesAboveAByteAreNeverSent) {
  constexpr int kTooLarge = 300;
  for (const int deviceType : {301, 250}) {
    SCOPED_TRACE(deviceType);
    UploadRig rig(deviceType);
    const int macro = rig.AddMacro(2, 1);
    rig.Assign(0, kTooLarge, kAssignKey, 0x3A);
    rig.Assign(1, kTooLarge, kAssignMacro, macro);
    rig.uploader.MarkSingleKey(kTooLarge);
    rig.uploader.UploadKeyAssignments(rig.target);
    // For 250 the first call used the mark, so this second call is the full upload.
    if (deviceType == 301) rig.uploader.UploadProfile300(rig.target);
    else rig.uploader.UploadKeyAssignments(rig.target);
    EXPECT_TRUE(rig.Received(Framing::Series300, 0x04).empty()) << "no key function";
    EXPECT_TRUE(rig.Received(Framing::Feature200, 0xF1).empty()) << "no macro slot";
    const vkb::FirmwareState state = rig.keyboard.State();
    // 0x2C is where a truncated 300 would have landed; it must stay untouched.
    EXPECT_EQ(state.keyFunctions[0][0x2C], 0);
    EXPECT_EQ(state.keyBlocks.count({1, 0x2C}), 0u);
    EXPECT_TRUE(state.keySlots.empty());
    for (int slot = 1; slot <= 13; ++slot) EXPECT_EQ(state.slotTable[static_cast<size_t>(slot)], 0) << slot;
  }
}

// The 200 series holds 13 macro keys: a full upload fills slots 1..13 and sends no more; a single
// macro key for which no slot is free then goes into slot 1.
TEST(KeyUpload200Test, ThirteenMacroSlotsAndSlotOneWhenAllAreFull) {
  UploadRig rig(250);
  const int macro = rig.AddMacro(2, 1);
  // Fourteen macro keys, 0x1E to 0x2B, for thirteen macro slots.
  for (int key = 0x1E; key < 0x1E + 14; ++key) rig.Assign(0, key, kAssignMacro, macro);
  EXPECT_TRUE(rig.uploader.UploadKeyAssignments(rig.target));
  const auto blocks = rig.Received(Framing::Feature200, 0xF1);
  ASSERT_EQ(blocks.size(), 13u);
  // Slots are numbered 1 to 13 in the order the keys were stored; the fourteenth key gets none.
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].first.bytes[3], i + 1) << "slot numbers";
  vkb::FirmwareState state = rig.keyboard.State();
  for (int slot = 1; slot <= 13; ++slot) EXPECT_EQ(state.slotTable[static_cast<size_t>(slot)], 0x1E + slot - 1);

  rig.Assign(0, kKeyA, kAssignMacro, macro);
  rig.uploader.MarkSingleKey(kKeyA);
  rig.keyboard.ClearLog();
  // With every macro slot taken, the single macro key A goes into slot 1, replacing 0x1E and
  // leaving slot 2 as it was.
  EXPECT_TRUE(rig.uploader.UploadKeyAssignments(rig.target));
  const auto single = rig.Received(Framing::Feature200, 0xF1);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(single[0].first.bytes.begin(), single[0].first.bytes.begin() + 5),
            (std::vector<uint8_t>{0x07, 0xF1, 0x01, 1, kKeyA}));
  state = rig.keyboard.State();
  EXPECT_EQ(state.slotTable[1], kKeyA);
  EXPECT_EQ(state.slotTable[2], 0x1F);
}

TEST(KeyUpload200Test, SingleKeyReusesItsSlotAndMovesBetweenKinds) {
  UploadRig rig(250);
  // Assigns on layer 0, marks the key and clears the log, so each call sees only its own
  // single-key upload.
  auto assignAndUpload = [&](int key, int type, int value) {
    rig.Assign(0, key, type, value);
    rig.uploader.MarkSingleKey(key);
    rig.keyboard.ClearLog();
    EXPECT_TRUE(rig.uploader.UploadKeyAssignments(rig.target));
  };
  assignAndUpload(kKeyA, kAssignKey, 0x3A);
  assignAndUpload(kKeyB, kAssignKey, 0x3B);
  EXPECT_EQ(rig.keyboard.State().keySlots, (std::map<int, std::pair<int, int>>{{1, {kKeyA, 0x3A}}, {2, {kKeyB, 0x3B}}}));

  // A already holds key slot 1, so the new function overwrites that slot instead of taking slot 3.
  assignAndUpload(kKeyA, kAssignKey, 0x3C);  // the second time, the slot it holds
  EXPECT_EQ(rig.keyboard.State().keySlots, (std::map<int, std::pair<int, int>>{{1, {kKeyA, 0x3C}}, {2, {kKeyB, 0x3B}}}));
  // The slot table was read before the key went out, 100 ms earlier.
  const auto received = rig.Received();
  ASSERT_GE(received.size(), 2u);
  // A single key starts by reading the slot table (0xFB) and sends its slot at least 100 ms later.
  EXPECT_EQ(received.front().second.code, 0xFB);
  EXPECT_GE(received.back().first.timeMs - received.front().first.timeMs, 100);

  const int macro = rig.AddMacro(2, 1);
  // Becoming a macro frees A's key slot and takes macro slot 1.
  assignAndUpload(kKeyA, kAssignMacro, macro);  // a macro now: key slot freed, macro slot taken
  vkb::FirmwareState state = rig.keyboard.State();
  EXPECT_EQ(state.keySlots, (std::map<int, std::pair<int, int>>{{2, {kKeyB, 0x3B}}}));
  EXPECT_EQ(state.slotTable[1], kKeyA);

  // Default frees the macro slot and clears its stored block.
  assignAndUpload(kKeyA, kAssignDefault, 0);  // back to default: the macro slot is freed
  state = rig.keyboard.State();
  EXPECT_EQ(state.slotTable[1], 0);
  EXPECT_TRUE(state.slotBlocks.empty());

  // A web page id above a byte is refused: B's slot is freed rather than given 0x2C.
  assignAndUpload(kKeyB, kAssignOpenWeb, 0x12C);
  EXPECT_TRUE(rig.keyboard.State().keySlots.empty());
  const auto freed = rig.Received(Framing::Feature200, 0xFA);
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(freed[0].first.bytes.begin(), freed[0].first.bytes.begin() + 8),
            (std::vector<uint8_t>{0x07, 0xFA, 0x01, 2, 0x00, 0x01, 0x00, 0x01}));
}

TEST(KeyUpload200Test, SingleKeyWithoutTheSlotTableSendsNothing) {
  UploadRig rig(250);
  rig.Assign(0, kKeyA, kAssignKey, 0x3A);
  rig.uploader.MarkSingleKey(kKeyA);
  rig.keyboard.Unplug(Port::Cable);
  // Without a readable slot table the single-key upload fails and sends nothing.
  EXPECT_FALSE(rig.uploader.UploadKeyAssignments(rig.target));
  // The mark is cleared even when the upload fails.
  EXPECT_FALSE(rig.uploader.SingleKeyPending());
  EXPECT_TRUE(rig.Received().empty());
}

TEST(KeyUpload200Test, SyncKeepsOnlyTheKeysTheKeyboardHolds) {
  UploadRig rig(250);
  const int macro = rig.AddMacro(2, 1);
  rig.Assign(0, kKeyA, kAssignKey, 0x3A);
  rig.Assign(0, kKeyB, kAssignMacro, macro);
  // A key slot for A and a macro slot for B now hold those keys on the keyboard.
  rig.uploader.UploadKeyAssignments(rig.target);  // the keyboard holds A and B
  rig.Assign(0, kKeyC, kAssignKey, 0x3B);         // stored, never sent
  rig.Assign(1, kKeyC, kAssignKey, 0x3B);         // another layer: not compared

  // Keyboards of the other series have no slot table to trust, whatever they answer.
  for (int other : {200, 300, 301}) {
    UploadTarget target = rig.target;
    target.deviceType = other;
    // SyncKeySlots removes nothing for any series but the 200 series and returns 0.
    EXPECT_EQ(rig.uploader.SyncKeySlots(target), 0) << other;
  }
  KeyAssignmentRecord kept;
  EXPECT_TRUE(rig.store.ReadKeyAssignment(rig.profile, 0, kKeyC, kept));

  // Only C on layer 0 is missing from the keyboard's slots, so exactly one record is removed.
  EXPECT_EQ(rig.uploader.SyncKeySlots(rig.target), 1);
  KeyAssignmentRecord record;
  EXPECT_TRUE(rig.store.ReadKeyAssignment(rig.profile, 0, kKeyA, record));
  EXPECT_TRUE(rig.store.ReadKeyAssignment(rig.profile, 0, kKeyB, record));
  EXPECT_FALSE(rig.store.ReadKeyAssignment(rig.profile, 0, kKeyC, record));
  EXPECT_TRUE(rig.store.ReadKeyAssignment(rig.profile, 1, kKeyC, record));

  // A keyboard that cannot be read is no authority: nothing is removed.
  rig.keyboard.Unplug(Port::Cable);
  // An unreadable keyboard gives -1 and leaves the store as it was.
  EXPECT_EQ(rig.uploader.SyncKeySlots(rig.target), -1);
  std::vector<KeyAssignmentRecord> list;
  // Layer 0 still holds A and B after C's removal.
  EXPECT_EQ(rig.store.ListLayerAssignments(rig.profile, 0, list), 2);
}

// ---------------- 100 series ----------------

TEST(KeyUpload100Test, MacrosShortcutsThenTheKeyTable) {
  // Key index by key code; Esc lies beyond the table and C is not in the layout.
  UploadRig rig(150, {{kKeyA, 5}, {kKeyB, 6}, {0x1E, 7}, {0x1F, 8}, {0x20, 119}, {kKeyEsc, 180}});
  // Twenty events, play count 3, 300 ms after each.
  const int macro = rig.AddMacro(20, 3, 300);
  rig.Assign(0, kKeyA, kAssignDisabled, 1);
  rig.Assign(0, kKeyB, kAssignKey, 0x2C);
  rig.Assign(0, 0x1E, kAssignShortcut, 2);
  rig.Assign(0, 0x1F, kAssignMacro, macro);
  rig.Assign(0, 0x20, kAssignKey, 0x3A);
  rig.Assign(0, kKeyC, kAssignKey, 0x3B);
  rig.Assign(0, kKeyEsc, kAssignKey, 0x3B);

  const int64_t start = rig.clock.NowMs();
  EXPECT_TRUE(rig.uploader.UploadKeyAssignments(rig.target));

  std::vector<int> codes;
  // Reports of another framing are recorded as -1, so any stray report breaks the comparison.
  for (const auto& r : rig.Received()) codes.push_back(r.second.framing == Framing::Series100 ? r.second.code : -1);
  // 20 events: T = 63, two pieces; then the shortcut; then four table chunks.
  EXPECT_EQ(codes, (std::vector<int>{0x8E, 0x8E, 0x8E, 0x8D, 0x8D, 0x8D, 0x8D}));
  // Macros are placed before shortcuts: macro key 0x1F in slot 0 and shortcut key 0x1E in slot 1.
  EXPECT_EQ(rig.uploader.MacroSlots100(), (std::map<int, int>{{0x1F, 0}, {0x1E, 1}}));

  const vkb::FirmwareState state = rig.keyboard.State();
  // Each entry takes two bytes at 2 * index, a value and a kind; 0x20 marks a key value and 0x40 a
  // slot number. Index 119 fills bytes 238 and 239.
  std::array<uint8_t, vkb::kKeyTable100Bytes> expected{};
  auto put = [&](int index, uint8_t a, uint8_t b) {
    expected[static_cast<size_t>(2 * index)] = a;
    expected[static_cast<size_t>(2 * index + 1)] = b;
  };
  put(5, 0x00, 0x20);    // disabled
  put(6, 0x2C, 0x20);    // remapped
  put(7, 0x01, 0x40);    // shortcut in slot 1
  put(8, 0x00, 0x40);    // macro in slot 0
  // Esc at index 180 and C, which has no index, leave the table unchanged.
  put(119, 0x3A, 0x20);  // the last entry sent
  EXPECT_EQ(state.keyTable100, expected);

  // The macro decodes back from its pieces: play count, count, A down with 300 ms.
  const auto& block = state.macros100.at(0);
  // The piece data opens with play count 3 and event count 20, then three bytes per event.
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 8), (std::vector<uint8_t>{3, 20, 4, 0x2C, 0x81, 4, 0xAC, 0x01}));
  const auto& shortcut = state.macros100.at(1);
  EXPECT_EQ(shortcut[0], 1);
  EXPECT_EQ(shortcut[1], 4);

  // 10 + 2 x 100 for the macro, 10 for the shortcut, 20, then 4 x 10.
  EXPECT_GE(rig.clock.NowMs() - start, 10 + 200 + 10 + 20 + 40);
  const auto pieces = rig.Received(Framing::Series100, 0x8E);
  // The second piece of the macro follows the first by at least 100 ms.
  EXPECT_GE(pieces[1].first.timeMs - pieces[0].first.timeMs, 100);
}

TEST(KeyUpload100Test, AFailedMacroPieceStopsTheMacrosButNotTheKeyTable) {
  UploadRig rig(150, {{kKeyA, 0}, {kKeyB, 1}, {kKeyC, 2}});
  const int macro = rig.AddMacro(2, 1);
  rig.Assign(0, kKeyA, kAssignMacro, macro);
  rig.Assign(0, kKeyB, kAssignMacro, macro);
  rig.Assign(0, kKeyC, kAssignShortcut, 1);
  // The first macro's report fails, and so does its one retry.
  rig.keyboard.InjectFault(Port::Cable, vkb::Fault::FailWrite);
  rig.keyboard.InjectFault(Port::Cable, vkb::Fault::FailWrite);

  // The failed macro makes the whole upload report failure.
  EXPECT_FALSE(rig.uploader.UploadKeyAssignments(rig.target));
  EXPECT_TRUE(rig.Received(Framing::Series100, 0x8E).empty());
  // The failure stops the macros and the shortcut, so no key gets a 100-series slot.
  EXPECT_TRUE(rig.uploader.MacroSlots100().empty());
  // The key table is still sent in its four chunks despite the failure.
  EXPECT_EQ(rig.Received(Framing::Series100, 0x8D).size(), 4u);
  // Every assigned key here needed a slot, so the table stays all zero.
  EXPECT_EQ(rig.keyboard.State().keyTable100, (std::array<uint8_t, vkb::kKeyTable100Bytes>{}))
      << "keys without a slot keep their default";
}

}  // namespace
}  // namespace kl
