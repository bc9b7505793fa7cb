/*
 * Exercises a simulated keyboard that lists HID interfaces for a cable port and a receiver port,
 * takes reports written or sent as feature reports to its command interface, keeps the firmware
 * state they produce, answers some of them, logs all traffic and accepts injected faults and text
 * control lines. The fixture builds the keyboard on a scaled clock; a port must be plugged before
 * Enumerate lists it, and OpenCommand finds its command interface by interface number and the
 * port's product id. Tests write raw reports, read replies with a timeout, and compare State(),
 * Log() or decoded replies with what each command should leave behind.
 */
#include "vkb/VirtualKeyboard.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kl::vkb {
namespace {

// Wire report of a 300-series command: ID 0, magic, code, parameters from byte 6.
std::vector<uint8_t> Command300(uint8_t code, std::vector<uint8_t> params = {}) {
  // Byte 0 stays 0 as the report ID; parameters start at byte 6, so at most 59 fit, and the tests
  // pass no more than 54.
  std::vector<uint8_t> r(65, 0);
  r[1] = 0xAA, r[2] = 0x55, r[3] = 0xCC, r[4] = 0x33, r[5] = code;
  std::copy(params.begin(), params.end(), r.begin() + 6);
  return r;
}

class VirtualKeyboardTest : public ::testing::Test {
 protected:
  // clock is declared before kb, so it is constructed first and is ready when kb is built from it.
  VirtualKeyboardTest() : kb(clock) {}

  // Opens the first listed interface that is the command interface and has the port's product id;
  // returns null when nothing matches, as for an unplugged port.
  std::unique_ptr<IHidDevice> OpenCommand(Port port) {
    for (const HidDeviceInfo& info : kb.Enumerate())
      if (info.interfaceNumber == kCommandInterface &&
          info.productId == (port == Port::Cable ? kb.Ids().cableProductId : kb.Ids().receiverProductId))
        return kb.Open(info.path).device;
    return nullptr;
  }
  // Returns what the device returns: 65 for a whole report here, -1 on failure, 0 on a short
  // write.
  static int Write(IHidDevice& d, const std::vector<uint8_t>& r) { return d.Write(r.data(), r.size()); }
  // A timeout or failure (n <= 0) becomes an empty vector; otherwise the buffer is cut to the
  // bytes read.
  static std::vector<uint8_t> Read(IHidDevice& d, int timeoutMs) {
    std::vector<uint8_t> b(65, 0);
    const int n = d.Read(b.data(), b.size(), timeoutMs);
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return b;
  }

  ScaledClock clock{20.0};
  VirtualKeyboard kb;
};

TEST_F(VirtualKeyboardTest, EachPortShowsFourInterfacesWithTheirUsages) {
  // Nothing is listed until a port is plugged; the two ports then give eight interfaces, four
  // each.
  EXPECT_TRUE(kb.Enumerate().empty());
  kb.Plug(Port::Cable);
  kb.Plug(Port::Receiver);
  const std::vector<HidDeviceInfo> all = kb.Enumerate();
  ASSERT_EQ(all.size(), 8u);
  struct Expect { int mi; uint16_t page, usage; };
  // The table is indexed by interface number, which the test expects to be 0..3, and each path
  // must carry the same number as &MI_nn.
  const Expect table[] = {{0, 0x0001, 0x06}, {1, 0x000C, 0x01}, {2, 0xFF02, 0x02}, {3, 0xFF01, 0x01}};
  for (const HidDeviceInfo& info : all) {
    const Expect& e = table[info.interfaceNumber];
    EXPECT_EQ(info.usagePage, e.page) << info.path;
    EXPECT_EQ(info.usage, e.usage) << info.path;
    char mi[8];
    std::snprintf(mi, sizeof mi, "&MI_%02d", e.mi);
    EXPECT_NE(info.path.find(mi), std::string::npos) << info.path;
    EXPECT_EQ(info.vendorId, 0xFFF0);
    // Interfaces with product id 0x0640 carry the cable release number, the others the receiver's.
    EXPECT_EQ(info.releaseNumber, info.productId == 0x0640 ? kb.Ids().cableRelease : kb.Ids().receiverRelease);
  }
  // A path not among the listed interfaces fails to open.
  EXPECT_EQ(kb.Open("\\\\?\\HID#VID_1234&PID_0001&MI_00#X").error, HidOpenError::Failed);
}

TEST_F(VirtualKeyboardTest, RepliesOnlyToStatusAndFrameStart) {
  kb.Plug(Port::Cable);
  auto dev = OpenCommand(Port::Cable);
  ASSERT_TRUE(dev);
  // These commands only change state and bring no reply within 10 ms.
  for (uint8_t code : {0x04, 0x07, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x08}) {
    ASSERT_EQ(Write(*dev, Command300(code, {1, 2, 3})), 65);
    EXPECT_TRUE(Read(*dev, 10).empty()) << "code " << int(code);
  }
  // The status query 0x0E is answered with its code, the cable's link 3 and the current battery
  // level; 0x09, frame start, is answered too.
  ASSERT_EQ(Write(*dev, Command300(0x0E)), 65);
  auto reply = DecodeReply300(Read(*dev, 10));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, 0x0E);
  EXPECT_EQ(reply->link, 3);
  EXPECT_EQ(reply->battery, kb.State().battery);
  ASSERT_EQ(Write(*dev, Command300(0x09)), 65);
  reply = DecodeReply300(Read(*dev, 10));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, 0x09);
}

TEST_F(VirtualKeyboardTest, KeepsTheStateOfEveryCommand) {
  kb.Plug(Port::Cable);
  auto dev = OpenCommand(Port::Cable);
  ASSERT_TRUE(dev);
  // The first parameter is the layer plus one, then the key code and its function.
  Write(*dev, Command300(0x04, {1, 0x29, 0x3A}));  // layer 0, key 0x29 -> function 0x3A
  Write(*dev, Command300(0x04, {2, 0x04, 0x05}));  // layer 1
  Write(*dev, Command300(0x04, {3, 0x04, 0x05}));  // no layer 2: ignored
  Write(*dev, Command300(0x07, {5, 1, 2, 3, 4}));
  Write(*dev, Command300(0x0C, {7}));
  Write(*dev, Command300(0x0D, {2}));
  Write(*dev, Command300(0x10, {1}));
  // 0x07 sets the light mode and four parameters, 0x0C the sleep time, 0x0D the key response time,
  // 0x10 the Fn switch, and 0x0A counts a light-button press; custom mode turns on only with 0x0B.
  Write(*dev, Command300(0x0A));
  FirmwareState s = kb.State();
  EXPECT_EQ(s.keyFunctions[0][0x29], 0x3A);
  EXPECT_EQ(s.keyFunctions[1][0x04], 0x05);
  EXPECT_EQ(s.lightMode, 5);
  EXPECT_EQ(s.lightParams, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(s.sleepTime, 7);
  EXPECT_EQ(s.keyResponseTime, 2);
  EXPECT_EQ(s.fnSwitch, 1);
  EXPECT_EQ(s.lightButtonPresses, 1);
  EXPECT_FALSE(s.customMode);
  Write(*dev, Command300(0x0B));
  EXPECT_TRUE(kb.State().customMode);

  // 0x0F clears key functions only, counting one key reset.
  Write(*dev, Command300(0x0F));
  s = kb.State();
  EXPECT_EQ(s.keyResets, 1);
  EXPECT_EQ(s.keyFunctions[0][0x29], 0);
  EXPECT_EQ(s.sleepTime, 7) << "a key reset keeps the settings";

  // 0x08 resets the settings to -1, unset, counting one factory reset.
  Write(*dev, Command300(0x08));
  s = kb.State();
  EXPECT_EQ(s.factoryResets, 1);
  EXPECT_EQ(s.sleepTime, -1);
  EXPECT_EQ(s.lightMode, -1);
}

TEST_F(VirtualKeyboardTest, ReassemblesKeyBlocksAndFramesOnlyInOrder) {
  kb.Plug(Port::Cable);
  auto dev = OpenCommand(Port::Cable);
  ASSERT_TRUE(dev);
  // Bytes 0 and 1 of a block are the layer plus one and the key code, which together key the
  // stored block; slice k is the 54 bytes from 54k, sent under command code k.
  std::array<uint8_t, kBlockBytes> block{};
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  block[0] = 2;     // layer 1
  block[1] = 0x1E;  // key code
  auto slice = [&](int k) { return std::vector<uint8_t>(block.begin() + 54 * k, block.begin() + 54 * (k + 1)); };
  // Out of order: 0, 2 — abandoned.
  Write(*dev, Command300(0x00, slice(0)));
  Write(*dev, Command300(0x02, slice(2)));
  EXPECT_TRUE(kb.State().keyBlocks.empty());
  // The run 0, 1, 2 in order stores the block under {1, 0x1E}, byte for byte.
  for (int k = 0; k < 3; ++k) Write(*dev, Command300(static_cast<uint8_t>(k), slice(k)));
  const FirmwareState s = kb.State();
  ASSERT_EQ(s.keyBlocks.count({1, 0x1E}), 1u);
  EXPECT_EQ(s.keyBlocks.at({1, 0x1E}), block);

  std::array<uint8_t, kFrameBytes> frame{};
  // Frame byte i holds 255 - i % 256, so the chunks differ from each other.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(255 - i % 256);
  auto chunk = [&](int k) { return std::vector<uint8_t>(frame.begin() + 54 * k, frame.begin() + 54 * (k + 1)); };
  // Codes 0xF6 to 0xFB carry custom-frame chunks and 0xF0 to 0xF5 live-frame chunks, six of 54
  // bytes each; a run of five makes no frame, and the full run that follows is counted once.
  for (int k = 0; k < 5; ++k) Write(*dev, Command300(static_cast<uint8_t>(0xF6 + k), chunk(k)));
  EXPECT_EQ(kb.State().customFrames, 0) << "five of six chunks make no frame";
  for (int k = 0; k < 6; ++k) Write(*dev, Command300(static_cast<uint8_t>(0xF6 + k), chunk(k)));
  for (int k = 0; k < 6; ++k) Write(*dev, Command300(static_cast<uint8_t>(0xF0 + k), chunk(k)));
  EXPECT_EQ(kb.State().customFrames, 1);
  EXPECT_EQ(kb.State().customFrame, frame);
  EXPECT_EQ(kb.State().liveFrames, 1);
  EXPECT_EQ(kb.State().liveFrame, frame);
}

TEST_F(VirtualKeyboardTest, ReceiverWithoutKeyboardAnswersStatusAndDropsCommands) {
  kb.Plug(Port::Receiver);
  // With link 0 no keyboard is behind the receiver: the sleep time and frame start commands are
  // dropped, the status query is still answered with link 0, and 0x09 gets no reply.
  kb.SetLink(Port::Receiver, 0);
  auto dev = OpenCommand(Port::Receiver);
  ASSERT_TRUE(dev);
  Write(*dev, Command300(0x0C, {9}));
  Write(*dev, Command300(0x09));
  EXPECT_EQ(kb.State().sleepTime, -1);
  EXPECT_EQ(kb.State().frameStarts, 0);
  Write(*dev, Command300(0x0E));
  const auto reply = DecodeReply300(Read(*dev, 10));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, 0x0E);
  EXPECT_EQ(reply->link, 0);
  EXPECT_TRUE(Read(*dev, 10).empty()) << "0x09 got no reply";
}

TEST_F(VirtualKeyboardTest, AnnouncesLinkAndBatteryChanges) {
  kb.Plug(Port::Receiver);
  auto dev = OpenCommand(Port::Receiver);
  ASSERT_TRUE(dev);
  kb.SetLink(Port::Receiver, 1);  // unchanged: nothing sent
  EXPECT_TRUE(Read(*dev, 5).empty());
  // Each change of link or battery is announced unasked as a status report.
  kb.SetLink(Port::Receiver, 3);
  auto status = DecodeReply300(Read(*dev, 10));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->link, 3);
  kb.SetBattery(42);
  status = DecodeReply300(Read(*dev, 10));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->battery, 42);
  kb.SetLink(Port::Receiver, 0);
  // The link-0 announcement is read off, so the next check sees only what the battery change
  // sends.
  ASSERT_TRUE(DecodeReply300(Read(*dev, 10)));
  kb.SetBattery(41);  // nobody linked: no report
  EXPECT_TRUE(Read(*dev, 5).empty());
}

TEST_F(VirtualKeyboardTest, InjectedFaults) {
  kb.Plug(Port::Cable);
  auto dev = OpenCommand(Port::Cable);
  ASSERT_TRUE(dev);
  // A failed write returns -1 and leaves error text.
  kb.InjectFault(Port::Cable, Fault::FailWrite);
  EXPECT_EQ(Write(*dev, Command300(0x0C, {1})), -1);
  EXPECT_FALSE(dev->ErrorText().empty());
  // A short write returns 0; neither write reaches the state, and the next write is whole again,
  // so each of these faults covers one write.
  kb.InjectFault(Port::Cable, Fault::ShortWrite);
  EXPECT_EQ(Write(*dev, Command300(0x0C, {2})), 0);
  EXPECT_EQ(kb.State().sleepTime, -1) << "failed and short writes do not reach the keyboard";
  EXPECT_EQ(Write(*dev, Command300(0x0C, {3})), 65);
  EXPECT_EQ(kb.State().sleepTime, 3);

  kb.InjectFault(Port::Cable, Fault::NoReply);
  Write(*dev, Command300(0x0E));
  EXPECT_TRUE(Read(*dev, 20).empty());

  // The reply comes 2000 ms later on the keyboard's clock: a 10 ms read misses it, and a read
  // willing to wait 10000 ms receives it.
  kb.InjectFault(Port::Cable, Fault::LateReply, 2000);
  Write(*dev, Command300(0x0E));
  EXPECT_TRUE(Read(*dev, 10).empty()) << "not there yet";
  EXPECT_TRUE(DecodeReply300(Read(*dev, 10000))) << "the late reply is delivered by a later read";

  // The write is taken and then the cable is unplugged; the open handle fails writes and reads
  // with -1 from then on, even after a new plug, while a fresh open works.
  kb.InjectFault(Port::Cable, Fault::UnplugAfterWrite);
  EXPECT_EQ(Write(*dev, Command300(0x0C, {4})), 65);
  EXPECT_EQ(kb.State().sleepTime, 4) << "the write that unplugs is still taken";
  EXPECT_FALSE(kb.IsPlugged(Port::Cable));
  EXPECT_EQ(Write(*dev, Command300(0x0C, {5})), -1);
  std::vector<uint8_t> buffer(65);
  EXPECT_EQ(dev->Read(buffer.data(), buffer.size(), 10), -1);

  kb.Plug(Port::Cable);
  EXPECT_EQ(Write(*dev, Command300(0x0C, {6})), -1) << "a handle from before the unplug stays dead";
  auto fresh = OpenCommand(Port::Cable);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(Write(*fresh, Command300(0x0C, {6})), 65);
  EXPECT_EQ(kb.State().sleepTime, 6);
}

TEST_F(VirtualKeyboardTest, LogsAndDecodesEverySeries) {
  kb.Plug(Port::Cable);
  auto dev = OpenCommand(Port::Cable);
  ASSERT_TRUE(dev);
  Write(*dev, Command300(0x0E));
  // Each report is built by hand for one framing; the expected list pairs them with their
  // direction, decoded framing and code, in log order.
  std::vector<uint8_t> receiver200(65, 0);
  receiver200[1] = 0xBB, receiver200[2] = 0xAA, receiver200[3] = 0x99, receiver200[4] = 0x88, receiver200[5] = 0xAA;
  Write(*dev, receiver200);
  std::vector<uint8_t> table100(65, 0);
  table100[1] = 0x8D;
  Write(*dev, table100);
  std::vector<uint8_t> reset100(65, 0);
  reset100[1] = 0xFF, reset100[2] = 0xFE, reset100[3] = 0xAA, reset100[4] = 0xFF;
  Write(*dev, reset100);
  std::vector<uint8_t> feature200(65, 0);
  feature200[0] = 0x07, feature200[1] = 0xF7;
  dev->SendFeatureReport(feature200.data(), feature200.size());
  std::vector<uint8_t> feature100(65, 0);
  feature100[0] = 0x07, feature100[1] = 0xFF;
  dev->SendFeatureReport(feature100.data(), feature100.size());
  std::vector<uint8_t> garbage(65, 0x5A);
  Write(*dev, garbage);

  struct Expect { Direction direction; Framing framing; int code; };
  // The second entry is the keyboard's reply to the status query, logged as input with no known
  // framing and code -1, like the garbage report.
  const Expect expected[] = {
      {Direction::Out, Framing::Series300, 0x0E},     {Direction::In, Framing::Unknown, -1},
      {Direction::Out, Framing::Receiver200, 0xAA},   {Direction::Out, Framing::Series100, 0x8D},
      {Direction::Out, Framing::Series100, 0xFF},     {Direction::FeatureSet, Framing::Feature200, 0xF7},
      {Direction::FeatureSet, Framing::Feature100, 0xFF}, {Direction::Out, Framing::Unknown, -1},
  };
  const std::vector<LogEntry> log = kb.Log();
  ASSERT_EQ(log.size(), std::size(expected));
  for (size_t i = 0; i < log.size(); ++i) {
    const DecodedReport d = DecodeReport(log[i]);
    EXPECT_EQ(log[i].direction, expected[i].direction) << i;
    EXPECT_EQ(d.framing, expected[i].framing) << i;
    EXPECT_EQ(d.code, expected[i].code) << i;
    EXPECT_EQ(log[i].interfaceNumber, kCommandInterface);
  }
  // Commands300 picks the 300-series codes sent to one port from the log: only 0x0E here, and none
  // for the receiver.
  EXPECT_EQ(Commands300(log), std::vector<int>{0x0E});
  EXPECT_TRUE(Commands300(log, Port::Receiver).empty());
  // Log times do not go backwards.
  EXPECT_LE(log.front().timeMs, log.back().timeMs);
  EXPECT_EQ(kb.State().sleepTime, -1) << "other series leave the 300-series state alone";
}

TEST_F(VirtualKeyboardTest, KeyFunctionAndKeyBlockReplaceEachOther) {
  kb.Plug(Port::Cable);
  auto dev = OpenCommand(Port::Cable);
  ASSERT_TRUE(dev);
  std::array<uint8_t, kBlockBytes> block{};
  // block[0] = 1 puts this block on layer 0 (layer plus one) for key 0x04.
  block[0] = 1;
  block[1] = 0x04;
  Write(*dev, Command300(0x04, {1, 0x04, 0x3A}));
  for (uint8_t k = 0; k < 3; ++k)
    Write(*dev, Command300(k, std::vector<uint8_t>(block.begin() + 54 * k, block.begin() + 54 * (k + 1))));
  FirmwareState s = kb.State();
  // Storing a block for a layer and key clears that key's function on the same layer.
  EXPECT_EQ(s.keyFunctions[0][0x04], 0);
  EXPECT_EQ(s.keyBlocks.count({0, 0x04}), 1u);
  Write(*dev, Command300(0x04, {2, 0x04, 0x3B}));  // the other layer keeps its block
  // A function of 0 on layer 0 removes that layer's block as well.
  Write(*dev, Command300(0x04, {1, 0x04, 0x00}));
  s = kb.State();
  EXPECT_EQ(s.keyBlocks.count({0, 0x04}), 0u);
  EXPECT_EQ(s.keyFunctions[1][0x04], 0x3B);
}

// 200-series key uploads: key slots, slot blocks in 28 pieces, the slot table read back.
TEST_F(VirtualKeyboardTest, KeepsTheSlotsOfTheFeatureReports) {
  kb.Plug(Port::Cable);
  auto dev = OpenCommand(Port::Cable);
  ASSERT_TRUE(dev);
  // Pads each feature report to 65 bytes before sending it.
  auto feature = [&](std::vector<uint8_t> head) {
    head.resize(65, 0);
    return dev->SendFeatureReport(head.data(), head.size());
  };
  // Reads the slot table back: a request, then four 8-byte feature reads whose bytes after the
  // report ID give 4 * 7 = 28 entries.
  auto readTable = [&] {
    std::vector<uint8_t> table;
    std::vector<uint8_t> request = {0x07, 0xFB, 0x01, 0, 0, 0, 0, 0};
    dev->SendFeatureReport(request.data(), request.size());
    for (int pass = 0; pass < 4; ++pass) {
      uint8_t reply[8] = {0x07, 0xFB, 0x01};
      EXPECT_EQ(dev->GetFeatureReport(reply, sizeof reply), 8);
      table.insert(table.end(), reply + 1, reply + 8);
    }
    return table;
  };
  std::array<uint8_t, kSlotBlockBytes> block{};
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i + 3);
  // Byte 1 of the block is the slot, 13, and byte 2 the key code, 0x1E.
  block[0] = 1, block[1] = 13, block[2] = 0x1E;
  // The first piece is marked 0xF1 and the rest 0x00, six block bytes each, so 28 pieces carry
  // bytes 0..167.
  auto sendBlock = [&](size_t pieces) {
    for (size_t i = 0; i < pieces; ++i) {
      std::vector<uint8_t> r = {0x07, static_cast<uint8_t>(i == 0 ? 0xF1 : 0x00)};
      r.insert(r.end(), block.begin() + 6 * i, block.begin() + 6 * (i + 1));
      feature(r);
    }
  };

  // A key-slot report: slot 10 gets key 0x04 and function 0x3A.
  feature({0x07, 0xFA, 0x01, 10, 0x04, 0x01, 0x3A, 0x01});
  feature({0x07, 0xFA, 0x01, 11, 0x05, 0x01, 0x3A, 0x01});  // no slot 11
  sendBlock(27);                                           // one piece short: not taken
  EXPECT_TRUE(kb.State().slotBlocks.empty());
  sendBlock(28);
  FirmwareState s = kb.State();
  EXPECT_EQ(s.keySlots, (std::map<int, std::pair<int, int>>{{10, {0x04, 0x3A}}}));
  ASSERT_EQ(s.slotBlocks.count(13), 1u);
  EXPECT_EQ(s.slotBlocks.at(13), block);
  // The table holds the block's key 0x1E at entry 13 and key slot 10's key 0x04 at entry 23.
  std::vector<uint8_t> expected(28, 0);
  expected[13] = 0x1E;
  expected[23] = 0x04;
  EXPECT_EQ(readTable(), expected);
  // The 27 continuation reports decode as the 0xF1 block they belong to.
  EXPECT_EQ(DecodeReport(kb.Log()[kb.Log().size() - 10]).framing, Framing::Feature200);

  // Freeing: a block without key code, a key slot with key 0; AA 55 CC 0F frees everything.
  block[2] = 0;
  sendBlock(28);
  feature({0x07, 0xFA, 0x01, 10, 0x00, 0x01, 0x00, 0x01});
  s = kb.State();
  EXPECT_TRUE(s.slotBlocks.empty());
  EXPECT_TRUE(s.keySlots.empty());
  // A new key slot is set first, and the reset report still leaves the table all zero.
  feature({0x07, 0xFA, 0x01, 1, 0x06, 0x01, 0x3B, 0x01});
  std::vector<uint8_t> reset = {0xAA, 0x55, 0xCC, 0x0F, 0, 0, 0, 0};
  dev->SendFeatureReport(reset.data(), reset.size());
  EXPECT_EQ(readTable(), std::vector<uint8_t>(28, 0));
}

// 100-series key table chunks and macro pieces land at their offsets.
TEST_F(VirtualKeyboardTest, KeepsTheKeyTableAndMacroPiecesOf100Series) {
  kb.Plug(Port::Cable);
  auto dev = OpenCommand(Port::Cable);
  ASSERT_TRUE(dev);
  // Byte 2 is the length and bytes 3 and 4 the offset, low byte first; only 0x8E carries a slot,
  // in byte 5; the rest of the report is the fill byte.
  auto report = [&](uint8_t code, uint8_t length, int offset, uint8_t slot, uint8_t fill) {
    std::vector<uint8_t> r(65, fill);
    r[0] = 0, r[1] = code, r[2] = length, r[3] = static_cast<uint8_t>(offset), r[4] = static_cast<uint8_t>(offset >> 8);
    if (code == 0x8E) r[5] = slot;
    return Write(*dev, r);
  };
  report(0x8D, 60, 60, 0, 0x11);
  report(0x8D, 40, 180, 0, 0x22);
  report(0x8D, 60, 300, 0, 0x33);  // beyond the table: counted, not kept
  report(0x8E, 59, 59, 4, 0x44);
  // 1180 is 0x049C, so byte 3 gets 0x9C and byte 4 gets 0x04.
  report(0x8E, 3, 1180, 4, 0x55);  // runs past the slot's end: cut there
  const FirmwareState s = kb.State();
  // All three table chunks are counted, the third though none of it is kept.
  EXPECT_EQ(s.keyTableChunks100, 3);
  std::array<uint8_t, kKeyTable100Bytes> table{};
  std::fill(table.begin() + 60, table.begin() + 120, 0x11);
  std::fill(table.begin() + 180, table.end(), 0x22);
  EXPECT_EQ(s.keyTable100, table);
  ASSERT_EQ(s.macros100.count(4), 1u);
  std::array<uint8_t, kMacro100Bytes> macro{};
  std::fill(macro.begin() + 59, macro.begin() + 118, 0x44);
  std::fill(macro.begin() + 1180, macro.end(), 0x55);
  EXPECT_EQ(s.macros100.at(4), macro);
}

// "slow N" makes each later command write take N ms on the keyboard's clock: two writes in a
// row are logged at least N apart. A line that is not exactly a number in range changes nothing.
TEST_F(VirtualKeyboardTest, SlowControlLineMakesEachWriteTakeItsTime) {
  kb.Plug(Port::Cable);
  std::unique_ptr<IHidDevice> d = OpenCommand(Port::Cable);
  ASSERT_TRUE(d);
  // 60001 and a number too large for any integer are refused, as are a missing number, a letter, a
  // sign and trailing letters.
  struct Case {
    const char* line;
    bool known;
    int64_t cost;  // what each write takes afterwards
  } cases[] = {
      {"slow 400", true, 400},  {"slow", false, 400},     {"slow ", false, 400},   {"slow x", false, 400},
      {"slow -5", false, 400},  {"slow 12a", false, 400}, {"slow 60001", false, 400},
      {"slow 99999999999999999999", false, 400},          {"slow 1000", true, 1000},
  };
  // A refused line leaves the last accepted cost in force; each pass clears the log so only its
  // own two writes are timed.
  for (const Case& c : cases) {
    EXPECT_EQ(kb.RunControlLine(c.line), c.known) << c.line;
    kb.ClearLog();
    ASSERT_EQ(Write(*d, Command300(0x0C, {1})), 65) << c.line;
    ASSERT_EQ(Write(*d, Command300(0x0C, {2})), 65) << c.line;
    std::vector<int64_t> times;
    for (const LogEntry& e : kb.Log())
      if (e.direction == Direction::Out) times.push_back(e.timeMs);
    ASSERT_EQ(times.size(), 2u) << c.line;
    EXPECT_GE(times[1] - times[0], c.cost) << c.line;
  }
}

}  // namespace
// Lines must match exactly: wrong case, a trailing space or an empty line is refused and changes
// nothing, while unplugging a port that is already unplugged is still accepted.
TEST_F(VirtualKeyboardTest, ControlLinesPlugAndUnplugPortsAndNothingElse) {
  struct Case {
    const char* line;
    bool known;
    bool cable, receiver;  // plugged afterwards
  } cases[] = {
      {"plug cable", true, true, false},        {"plug receiver", true, true, true},
      {"unplug cable", true, false, true},      {"unplug cable", true, false, true},
      {"unplug receiver", true, false, false},  {"Plug cable", false, false, false},
      {"plug cable ", false, false, false},     {"", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kb.RunControlLine(c.line), c.known) << c.line;
    EXPECT_EQ(kb.IsPlugged(Port::Cable), c.cable) << c.line;
    EXPECT_EQ(kb.IsPlugged(Port::Receiver), c.receiver) << c.line;
  }
}

// "keyboard away" and "keyboard back" switch the keyboard behind the receiver off and on: the
// receiver announces it and answers the status query with link 0, then 1 again.
TEST_F(VirtualKeyboardTest, ControlLinesSendTheReceiversKeyboardAwayAndBack) {
  kb.Plug(Port::Receiver);
  auto dev = OpenCommand(Port::Receiver);
  ASSERT_TRUE(dev);
  for (const auto& [line, link] : {std::pair{"keyboard away", 0}, std::pair{"keyboard back", 1}}) {
    EXPECT_TRUE(kb.RunControlLine(line)) << line;
    // Each line sends an unasked status report, read here before the 0x0E query so the next read
    // gets the query's own reply.
    const auto announced = DecodeReply300(Read(*dev, 10));
    ASSERT_TRUE(announced) << line;
    EXPECT_EQ(announced->link, link) << line;
    Write(*dev, Command300(0x0E));
    const auto reply = DecodeReply300(Read(*dev, 10));
    ASSERT_TRUE(reply) << line;
    EXPECT_EQ(reply->link, link) << line;
  }
  // Neither line unplugs the receiver.
  EXPECT_TRUE(kb.IsPlugged(Port::Receiver));
}

TEST_F(VirtualKeyboardTest, ControlLinesDenyAndAllowOpeningAPort) {
  kb.Plug(Port::Cable);
  // Tries to open each listed interface and collects the errors in order.
  const auto openErrors = [&] {
    std::vector<HidOpenError> errors;
    for (const HidDeviceInfo& info : kb.Enumerate()) errors.push_back(kb.Open(info.path).error);
    return errors;
  };
  const size_t interfaces = kb.Enumerate().size();
  ASSERT_GT(interfaces, 0u);
  EXPECT_TRUE(kb.RunControlLine("deny cable"));
  EXPECT_EQ(openErrors(), std::vector<HidOpenError>(interfaces, HidOpenError::AccessDenied)) << "still listed, not opened";
  EXPECT_TRUE(kb.RunControlLine("deny receiver")) << "the unplugged receiver takes it too";
  EXPECT_TRUE(kb.RunControlLine("allow cable"));
  // Allowing the cable again lets every interface open without error.
  EXPECT_EQ(openErrors(), std::vector<HidOpenError>(interfaces, HidOpenError::None));
}

}  // namespace kl::vkb
