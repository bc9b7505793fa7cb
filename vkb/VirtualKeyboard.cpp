/*
 * Simulates a keyboard reachable over two ports, cable and receiver, as a HID backend. Enumerate
 * lists four interfaces for each plugged port, and Open returns a VirtualDevice handle tied to
 * that port's current generation. Writes on the command interface pass through Command300,
 * Report100 and Receiver200, and feature reports pass through Feature200. These update a
 * FirmwareState and queue replies through Send to every live command handle on the port, and every
 * report is appended to the log. The keyboard and its handles share one Shared object behind one
 * mutex, so handles stay usable after the keyboard is gone and all test controls change that same
 * state under the lock.
 */
#include "vkb/VirtualKeyboard.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <system_error>

namespace kl::vkb {

namespace {

// The 300-series magic, found at wire bytes 1..4 of commands and at host bytes 0..3 of replies.
constexpr uint8_t kMagic[4] = {0xAA, 0x55, 0xCC, 0x33};
constexpr int kReportBytes = 64;  // input reports as the host reads them (no report ID)
// Bytes per slice, taken from wire bytes 6..59. Three slices make a key block and six slices make
// a colour frame, each slice stored at offset kSliceBytes * slice.
constexpr int kSliceBytes = 54;
// Delay on the keyboard clock between a command and the moment its reply becomes readable, unless
// a LateReply fault replaces it.
constexpr int64_t kReplyDelayMs = 1;
// Link bytes of the status report.
constexpr uint8_t kNoLink = 0;
// The constructor sets this on the receiver, and "keyboard back" restores it.
constexpr uint8_t kReceiverLink = 1;
constexpr uint8_t kCableLink = 3;

// A queued input report; `at` is the keyboard-clock time from which Read may return it.
struct PendingInput {
  int64_t at = 0;
  std::vector<uint8_t> bytes;
};

// generation is bumped by each real Plug. Handles remember it and Path embeds it, so handles and
// paths from before an unplug and replug stay dead. faults holds the InjectFault queue in arrival
// order.
struct PortState {
  bool plugged = false;
  bool accessDenied = false;  // enumerated, but opening is refused as for a user without rights
  int generation = 0;
  uint8_t link = 0;
  std::deque<std::pair<Fault, int64_t>> faults;
};

// Any port other than Cable maps to index 1.
size_t PortIndex(Port port) { return port == Port::Cable ? 0 : 1; }

}  // namespace

// Declared ahead because Shared keeps raw pointers to open handles and Send calls into them.
class VirtualDevice;

// All mutable keyboard state. Its methods expect the caller to hold `lock`, and `changed` is
// notified whenever a reader might have something new to see.
struct VirtualKeyboard::Shared {
  Shared(const Clock& c, const Identity& i) : clock(c), ids(i) {}

  // Held by reference, so the Clock must outlive this object, including any handle that still
  // keeps it alive.
  const Clock& clock;
  Identity ids;
  std::mutex lock;
  std::condition_variable changed;
  std::array<PortState, 2> ports;
  FirmwareState state;
  uint8_t unsolicitedCode = 0x0E;  // the code of status reports sent on a link or battery change
  int64_t reportCostMs = 0;
  Hostile hostile = Hostile::Off;
  int muteAfter = 0;            // writes MuteAfter still takes
  std::minstd_rand noise{1};    // the same garbage on every run
  std::vector<LogEntry> log;
  // Registered by the VirtualDevice constructor and removed by its destructor. Send walks this
  // list to deliver input.
  std::vector<VirtualDevice*> handles;

  // Multi-report transfers in progress: next expected slice, -1 when none is open.
  std::array<uint8_t, kBlockBytes> block{};
  // Next expected slice (0..2) of a 300-series key block.
  int blockNext = -1;
  std::array<uint8_t, kFrameBytes> custom{};
  int customNext = -1;
  std::array<uint8_t, kFrameBytes> live{};
  int liveNext = -1;

  // 200-series slot table, read back in four 7-byte passes; a slot block in progress.
  int slotPass = 0;
  // Pieces of a 0xF1 slot block are copied here, and slotBlockNext counts the 6-byte pieces taken
  // so far.
  std::array<uint8_t, kSlotBlockBytes> slotBlock{};
  int slotBlockNext = -1;

  uint16_t ProductId(Port port) const { return port == Port::Cable ? ids.cableProductId : ids.receiverProductId; }
  // The first Plug of the cable gives the instance "vkb-cable-1" and a second Plug after an unplug
  // gives "vkb-cable-2", so Open no longer matches a path from before the replug.
  std::string Path(Port port, int interfaceNumber) const {
    const PortState& p = ports[PortIndex(port)];
    const std::string instance = std::string(port == Port::Cable ? "vkb-cable-" : "vkb-receiver-") +
                                 std::to_string(p.generation);
    return HidInterfaceName(ids.vendorId, ProductId(port), interfaceNumber, instance);
  }
  // Scans the queue in order, then removes and returns the first fault whose kind is listed,
  // leaving the others in place. A NoReply queued behind a FailWrite is therefore still found by
  // Reply. Returns false, leaving fault and delay untouched, when nothing matches.
  bool TakeFault(Port port, std::initializer_list<Fault> kinds, Fault& fault, int64_t& delay) {
    auto& faults = ports[PortIndex(port)].faults;
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      if (std::find(kinds.begin(), kinds.end(), it->first) == kinds.end()) continue;
      fault = it->first;
      delay = it->second;
      faults.erase(it);
      return true;
    }
    return false;
  }
  void Record(Port port, int interfaceNumber, Direction direction, std::vector<uint8_t> bytes, int64_t at) {
    log.push_back(LogEntry{at, port, interfaceNumber, direction, std::move(bytes)});
  }
  void Send(Port port, std::vector<uint8_t> bytes, int64_t at);
  // Sixty-four pseudo-random bytes. The first byte is zeroed when it equals the first magic byte,
  // so noise never begins like a 300-series reply.
  std::vector<uint8_t> Noise() {
    std::vector<uint8_t> r(kReportBytes);
    for (uint8_t& b : r) b = static_cast<uint8_t>(noise());
    if (r[0] == kMagic[0]) r[0] = 0;
    return r;
  }
  // Write decrements muteAfter on each command-interface write it accepts under MuteAfter. Once
  // the count reaches zero, every further write fails.
  bool Muted() const { return hostile == Hostile::MuteAfter && muteAfter == 0; }
  // A reply as the hostile kind spoils it.
  void SendReply(Port port, std::vector<uint8_t> r, int64_t at) {
    switch (hostile) {
      case Hostile::Garbage: r = Noise(); break;
      case Hostile::Short: r.resize(3); break;
      case Hostile::Magic: r[3] = 0x34; break;
      case Hostile::Other: r[4] = 0x09; break;
      case Hostile::Off:
      case Hostile::Flood:
      case Hostile::MuteAfter: break;
    }
    Send(port, std::move(r), at);
  }
  // Unsolicited status report carrying magic, code, battery and link. Faults and hostile spoiling
  // never apply to it.
  void SendStatus(Port port, int64_t at, uint8_t code) {
    std::vector<uint8_t> r(kReportBytes, 0);
    std::copy(std::begin(kMagic), std::end(kMagic), r.begin());
    r[4] = code;
    r[5] = state.battery;
    r[6] = ports[PortIndex(port)].link;
    Send(port, std::move(r), at);
  }
  // A NoReply fault drops the reply. A LateReply fault queued with 500 makes the reply readable at
  // now + 500 instead of now + 1. Only a 0x0E reply carries battery and link in bytes 5 and 6;
  // other replies just echo the code.
  void Reply(Port port, uint8_t code) {
    Fault fault{};
    int64_t delay = 0;
    int64_t at = clock.NowMs() + kReplyDelayMs;
    if (TakeFault(port, {Fault::NoReply, Fault::LateReply}, fault, delay)) {
      if (fault == Fault::NoReply) return;
      at = clock.NowMs() + delay;
    }
    std::vector<uint8_t> r(kReportBytes, 0);
    std::copy(std::begin(kMagic), std::end(kMagic), r.begin());
    r[4] = code;
    if (code == 0x0E) {
      r[5] = state.battery;
      r[6] = ports[PortIndex(port)].link;
    }
    SendReply(port, std::move(r), at);
  }
  void Command300(Port port, const std::vector<uint8_t>& wire);
  void Report100(const std::vector<uint8_t>& wire);
  void Receiver200(const std::vector<uint8_t>& wire);
  void Feature200(const std::vector<uint8_t>& report);
  void TakeSlice(std::array<uint8_t, kFrameBytes>& pending, int& next, int slice,
                 std::array<uint8_t, kFrameBytes>& done, int& count, const std::vector<uint8_t>& wire);
  // Keeps the battery level and counts the reset, and returns everything else in FirmwareState to
  // defaults. Transfer cursors such as blockNext and slotPass live outside `state` and are left as
  // they are.
  void FactoryReset() {
    const uint8_t battery = state.battery;
    const int resets = state.factoryResets;
    state = FirmwareState{};
    state.battery = battery;
    state.factoryResets = resets + 1;
  }
  // Clears only `plugged`; the generation changes on the next Plug. The notification wakes blocked
  // Reads so they return the not-connected error.
  void Unplug(Port port) {
    ports[PortIndex(port)].plugged = false;
    changed.notify_all();
  }
};

// An open interface of the virtual keyboard. Reports queued for it are read in order of the
// time they become readable; a late one waits for a later read, as on a real handle.
class VirtualDevice : public IHidDevice {
 public:
  // Captures the port's generation at open time. Open calls this with the lock held, which makes
  // the push onto handles consistent.
  VirtualDevice(std::shared_ptr<VirtualKeyboard::Shared> shared, Port port, int interfaceNumber)
      : m_shared(std::move(shared)), m_port(port), m_interface(interfaceNumber),
        m_generation(m_shared->ports[PortIndex(port)].generation) {
    m_shared->handles.push_back(this);  // the caller holds the lock
  }
  ~VirtualDevice() override {
    std::lock_guard guard(m_shared->lock);
    std::erase(m_shared->handles, this);
  }

  // The report cost is slept before the lock is taken, so a slow keyboard does not block other
  // handles meanwhile. Writes on other interfaces are only logged. A ShortWrite returns 0 and is
  // not logged. Under MuteAfter the counter drops even when a fault then fails the write.
  int Write(const uint8_t* data, size_t length) override {
    if (m_interface == kCommandInterface) {
      int64_t cost = 0;
      {
        std::lock_guard guard(m_shared->lock);
        cost = m_shared->reportCostMs;
      }
      m_shared->clock.SleepMs(cost);
    }
    std::lock_guard guard(m_shared->lock);
    if (!Alive()) return Fail(L"The device is not connected.");
    if (!data || length == 0) return Fail(L"The parameter is incorrect.");
    bool unplugAfter = false;
    if (m_interface == kCommandInterface) {
      if (m_shared->Muted()) return Fail(L"The semaphore timeout period has expired.");
      if (m_shared->hostile == Hostile::MuteAfter) --m_shared->muteAfter;
      Fault fault{};
      int64_t delay = 0;
      if (m_shared->TakeFault(m_port, {Fault::FailWrite, Fault::ShortWrite, Fault::UnplugAfterWrite}, fault, delay)) {
        if (fault == Fault::FailWrite) return Fail(L"A device attached to the system is not functioning.");
        if (fault == Fault::ShortWrite) return 0;
        unplugAfter = true;
      }
    }
    // Every accepted write is logged before it is decoded, so the Out entry comes before any reply
    // it produces.
    std::vector<uint8_t> wire(data, data + length);
    m_shared->Record(m_port, m_interface, Direction::Out, wire, m_shared->clock.NowMs());
    if (m_interface == kCommandInterface) {
      // The flood noise is queued at now, while a reply lands at now + 1 or later. Because Queue
      // sorts by time, all noise is read before the reply.
      if (m_shared->hostile == Hostile::Flood)
        for (int i = 0; i < kFloodReports; ++i) m_shared->Send(m_port, m_shared->Noise(), m_shared->clock.NowMs());
      // Each decoder sees every command-interface write and ignores any framing that is not its
      // own.
      m_shared->Command300(m_port, wire);
      m_shared->Report100(wire);
      m_shared->Receiver200(wire);
    }
    // Unplugging after decoding still logs and queues the reply. Read checks Alive first, though,
    // so the handle then reports not connected instead of returning it.
    if (unplugAfter) m_shared->Unplug(m_port);
    return static_cast<int>(length);
  }

  // Waits on the shared condition variable until the front report's keyboard time has passed, the
  // real deadline expires (returns 0) or the port dies (returns -1). Bytes beyond `length` are
  // dropped with the report.
  int Read(uint8_t* data, size_t length, int timeoutMs) override {
    std::unique_lock guard(m_shared->lock);
    const auto deadline = m_shared->clock.RealDeadline(timeoutMs);
    for (;;) {
      if (!Alive()) return Fail(L"The device is not connected.");
      const int64_t now = m_shared->clock.NowMs();
      // Checking only the front is enough because Queue keeps m_input sorted by readable time.
      if (!m_input.empty() && m_input.front().at <= now) {
        const std::vector<uint8_t> bytes = std::move(m_input.front().bytes);
        m_input.pop_front();
        const size_t n = std::min(length, bytes.size());
        std::copy_n(bytes.begin(), n, data);
        return static_cast<int>(n);
      }
      if (std::chrono::steady_clock::now() >= deadline) return 0;
      auto wake = deadline;
      // Wakes early when the front report becomes readable, since no write will notify at that
      // moment.
      if (!m_input.empty()) wake = std::min(wake, m_shared->clock.RealDeadline(m_input.front().at - now));
      m_shared->changed.wait_until(guard, wake);
    }
  }

  // Only the command interface decodes feature reports; the report is logged on any interface.
  int SendFeatureReport(const uint8_t* data, size_t length) override {
    std::lock_guard guard(m_shared->lock);
    if (!Alive()) return Fail(L"The device is not connected.");
    if (!data || length == 0) return Fail(L"The parameter is incorrect.");
    std::vector<uint8_t> bytes(data, data + length);
    if (m_interface == kCommandInterface) m_shared->Feature200(bytes);
    m_shared->Record(m_port, m_interface, Direction::FeatureSet, std::move(bytes), m_shared->clock.NowMs());
    return static_cast<int>(length);
  }

  // Returns report ID 7 followed by the next 7 bytes of slotTable, cycling through four passes;
  // the third call returns slotTable[14..20]. slotPass is shared, so calls from any handle or port
  // advance the same cycle. Exactly 8 bytes are written.
  int GetFeatureReport(uint8_t* data, size_t length) override {
    std::lock_guard guard(m_shared->lock);
    if (!Alive()) return Fail(L"The device is not connected.");
    if (!data || length < 8) return Fail(L"The parameter is incorrect.");
    data[0] = 0x07;
    std::copy_n(m_shared->state.slotTable.begin() + 7 * m_shared->slotPass, 7, data + 1);
    m_shared->slotPass = (m_shared->slotPass + 1) % 4;
    m_shared->Record(m_port, m_interface, Direction::FeatureGet, std::vector<uint8_t>(data, data + 8),
                     m_shared->clock.NowMs());
    return 8;
  }

  std::wstring ErrorText() const override {
    std::lock_guard guard(m_shared->lock);
    return m_error;
  }

  // Called with the lock held.
  bool Receives(Port port) const { return m_port == port && m_interface == kCommandInterface && Alive(); }
  // upper_bound places a new report after others with the same time, so reports queued at the same
  // moment are read in the order sent.
  void Queue(PendingInput input) {
    auto at = std::upper_bound(m_input.begin(), m_input.end(), input.at,
                               [](int64_t t, const PendingInput& p) { return t < p.at; });
    m_input.insert(at, std::move(input));
  }

 private:
  // A handle dies when its port is unplugged or has been replugged since the handle was opened.
  bool Alive() const {
    const PortState& p = m_shared->ports[PortIndex(m_port)];
    return p.plugged && p.generation == m_generation;
  }
  // Stores the message for ErrorText and gives the -1 failure result.
  int Fail(const wchar_t* text) {
    m_error = text;
    return -1;
  }

  std::shared_ptr<VirtualKeyboard::Shared> m_shared;
  Port m_port;
  int m_interface;
  int m_generation;
  std::deque<PendingInput> m_input;
  std::wstring m_error;
};

// Logged once as In on the command interface, even when no handle receives it. Each live command
// handle on the port gets its own copy.
void VirtualKeyboard::Shared::Send(Port port, std::vector<uint8_t> bytes, int64_t at) {
  Record(port, kCommandInterface, Direction::In, bytes, at);
  for (VirtualDevice* handle : handles)
    if (handle->Receives(port)) handle->Queue(PendingInput{at, bytes});
  changed.notify_all();
}

// Slices 0, 1, 3 leave next at -1 when 3 arrives, and 4 and 5 are then ignored too until a new
// slice 0 restarts the frame. After slice 5, the whole frame is copied to `done` and `count` is
// bumped.
void VirtualKeyboard::Shared::TakeSlice(std::array<uint8_t, kFrameBytes>& pending, int& next, int slice,
                                        std::array<uint8_t, kFrameBytes>& done, int& count,
                                        const std::vector<uint8_t>& wire) {
  // Slices must come in order 0..5; anything else abandons the frame.
  if (slice == 0) next = 0;
  if (slice != next) {
    next = -1;
    return;
  }
  std::copy_n(wire.begin() + 6, kSliceBytes, pending.begin() + kSliceBytes * slice);
  next = slice + 1;
  if (next == 6) {
    done = pending;
    ++count;
    next = -1;
  }
}

// 300-series commands. Byte positions are wire positions (byte 0 = report ID).
//
// | code      | effect                                                       | reply |
// |-----------|--------------------------------------------------------------|-------|
// | 0x00-0x02 | slice k of a key block (bytes 6..59); 0x02 stores the block   | no    |
// |           | under (block byte 0 - 1 = layer, block byte 1 = key code)     |       |
// | 0x04      | key function: 6 layer + 1, 7 key code, 8 function code        | no    |
// | 0x07      | light effect: 6 mode index - 1, 7..10 parameters; leaves the  | no    |
// |           | custom per-key mode                                           |       |
// | 0x08      | factory reset                                                 | no    |
// | 0x09      | start host colour frames                                      | yes   |
// | 0x0A      | light-page button                                             | no    |
// | 0x0B      | enter the custom per-key mode                                 | no    |
// | 0x0C/0x0D | sleep time / key response time code in byte 6                 | no    |
// | 0x0E      | status query                                                  | yes   |
// | 0x0F      | reset key assignments                                         | no    |
// | 0x10      | Fn switch in byte 6                                           | no    |
// | 0xF0-0xF5 | live colour frame slices; 0xF6-0xFB custom colour frame       | no    |
void VirtualKeyboard::Shared::Command300(Port port, const std::vector<uint8_t>& wire) {
  // Needs report ID 0, the magic at bytes 1..4 and a code byte.
  if (wire.size() < 6 || wire[0] != 0 || !std::equal(std::begin(kMagic), std::end(kMagic), wire.begin() + 1))
    return;  // 200 or 100 series, or garbage: logged, no effect
  std::vector<uint8_t> w = wire;
  // Padding to 65 bytes lets short writes be decoded with the missing bytes read as zero. A 6-byte
  // status query, for example, reads byte 6 as 0.
  w.resize(65, 0);
  const uint8_t code = w[5];
  // While the receiver has no keyboard linked, only the status query is answered and every other
  // command is dropped.
  if (ports[PortIndex(port)].link == 0 && code != 0x0E) return;  // no keyboard behind the receiver
  switch (code) {
    case 0x00:
    case 0x01:
    case 0x02: {
      // Works like TakeSlice but with three slices: slice 0 restarts the block and any
      // out-of-order slice abandons it.
      if (code == 0) blockNext = 0;
      if (code != blockNext) {
        blockNext = -1;
        break;
      }
      std::copy_n(w.begin() + 6, kSliceBytes, block.begin() + kSliceBytes * code);
      blockNext = code + 1;
      if (code == 2) {
        blockNext = -1;
        // A block is kept only for layer byte 1 or 2. Block bytes 2 and 0x1E, for example, store
        // it under layer 1, key 0x1E and clear that key's function.
        if (block[0] >= 1 && block[0] <= 2) {
          state.keyBlocks[{block[0] - 1, block[1]}] = block;
          state.keyFunctions[block[0] - 1][block[1]] = 0;
        }
      }
      break;
    }
    case 0x04:
      // A key does one thing: its function replaces a key block it had.
      if (w[6] >= 1 && w[6] <= 2) {
        state.keyFunctions[w[6] - 1][w[7]] = w[8];
        state.keyBlocks.erase({w[6] - 1, w[7]});
      }
      break;
    case 0x07:
      state.lightMode = w[6];
      std::copy_n(w.begin() + 7, 4, state.lightParams.begin());
      state.customMode = false;
      break;
    case 0x08:
      FactoryReset();
      break;
    case 0x09:
      ++state.frameStarts;
      Reply(port, code);
      break;
    case 0x0A:
      ++state.lightButtonPresses;
      break;
    case 0x0B:
      state.customMode = true;
      break;
    case 0x0C:
      state.sleepTime = w[6];
      break;
    case 0x0D:
      state.keyResponseTime = w[6];
      break;
    case 0x0E:
      Reply(port, code);
      break;
    case 0x0F:
      ++state.keyResets;
      state.keyFunctions = {};
      state.keyBlocks.clear();
      break;
    case 0x10:
      state.fnSwitch = w[6];
      break;
    default:
      // Codes outside the table and outside 0xF0..0xFB fall through with no effect.
      if (code >= 0xF0 && code <= 0xF5) TakeSlice(live, liveNext, code - 0xF0, state.liveFrame, state.liveFrames, w);
      if (code >= 0xF6 && code <= 0xFB)
        TakeSlice(custom, customNext, code - 0xF6, state.customFrame, state.customFrames, w);
      break;
  }
}

// 100-series key table (0x8D) and macro pieces (0x8E). Wire bytes: 0 report ID 0, 1 code,
// 2 length, 3..4 offset (LE); 0x8D data from 5, 0x8E slot in 5 and data from 6. Light: 0x88
// mode in 3; 0x89 flags, R, G, B, brightness in 3..7. FF FE AA FF in 1..4: factory reset.
void VirtualKeyboard::Shared::Report100(const std::vector<uint8_t>& wire) {
  // Only full 65-byte writes with report ID 0 are considered. 300-series writes also arrive here,
  // but their byte 1 is 0xAA and matches none of the codes.
  if (wire.size() < 65 || wire[0] != 0) return;
  if (wire[1] == 0xFF && wire[2] == 0xFE && wire[3] == 0xAA && wire[4] == 0xFF) {
    FactoryReset();
    return;
  }
  if (wire[1] == 0x88) {
    state.lightMode100 = wire[3];
    return;
  }
  if (wire[1] == 0x89) {
    std::copy_n(wire.begin() + 3, state.lightParams100.size(), state.lightParams100.begin());
    ++state.lightParamSets100;
    return;
  }
  // Little-endian offset from bytes 3 and 4; 0x3C, 0x00 gives 60.
  const size_t offset = static_cast<size_t>(wire[3] | wire[4] << 8);
  if (wire[1] == 0x8D) {
    ++state.keyTableChunks100;
    // The chunk is counted even when the offset lies past the table. The copy of at most 60 bytes
    // (wire bytes 5..64) is clipped at the table's end.
    if (offset < state.keyTable100.size())
      std::copy_n(wire.begin() + 5, std::min<size_t>(60, state.keyTable100.size() - offset),
                  state.keyTable100.begin() + static_cast<std::ptrdiff_t>(offset));
  } else if (wire[1] == 0x8E) {
    auto& slot = state.macros100[wire[5]];
    if (offset < slot.size())
      std::copy_n(wire.begin() + 6, std::min<size_t>(59, slot.size() - offset),
                  slot.begin() + static_cast<std::ptrdiff_t>(offset));
  }
}

// 200-series feature reports that change the slots:
//
// | report               | effect                                                          |
// |----------------------|-----------------------------------------------------------------|
// | AA 55 CC 0F (8 bytes)| every slot freed; the slot read starts over                      |
// | 07 FB 01 (8 bytes)   | the slot read starts over                                        |
// | 07 FA 01 s k 01 v 01 | key slot s (1..10) holds key k with value v; k = 0 frees it       |
// | 07 F1 + 27 x 07 00   | 6 bytes each of a 168-byte block: 1, slot 1..13, key, play, events; |
// |                      | taken when all 28 came in order; key 0 frees the slot            |
// 200-series receiver reports: BB AA 99 88 in 1..4; sub-code 0xAA with six 0xAA in 5..10 is
// the factory reset, sub-code 0xAA otherwise applies a light effect from bytes 6..11.
void VirtualKeyboard::Shared::Receiver200(const std::vector<uint8_t>& wire) {
  // Twelve bytes are needed because the light data runs through byte 11.
  if (wire.size() < 12 || wire[0] != 0 || wire[1] != 0xBB || wire[2] != 0xAA || wire[3] != 0x99 || wire[4] != 0x88)
    return;
  // Sub-codes other than 0xAA have no effect.
  if (wire[5] != 0xAA) return;
  if (std::all_of(wire.begin() + 5, wire.begin() + 11, [](uint8_t b) { return b == 0xAA; })) {
    FactoryReset();
    return;
  }
  // The light bytes are taken from wire byte 6 on.
  std::copy_n(wire.begin() + 6, state.light200.size(), state.light200.begin());
  ++state.lightApplies200;
}

// Checks run in order. The clear header needs only four bytes; every other report needs ID 7 and
// at least 8 bytes.
void VirtualKeyboard::Shared::Feature200(const std::vector<uint8_t>& r) {
  if (r.size() >= 4 && r[0] == 0xAA && r[1] == 0x55 && r[2] == 0xCC && r[3] == 0x0F) {
    slotPass = 0;
    state.slotTable = {};
    state.slotBlocks.clear();
    state.keySlots.clear();
    return;
  }
  if (r.size() < 8 || r[0] != 0x07) return;
  if (r[1] == 0xF0 && r[2] == 0xAA) {
    FactoryReset();
    return;
  }
  if (r[1] == 0xF7) {
    std::copy_n(r.begin() + 2, state.light200.size(), state.light200.begin());
    ++state.lightApplies200;
    return;
  }
  if (r[1] == 0xFF && r[2] == 0xFF) {
    std::copy_n(r.begin() + 3, state.customSlot100.size(), state.customSlot100.begin());
    ++state.customSlotChoices100;
    return;
  }
  if (r[1] == 0xFB) {
    slotPass = 0;
    return;
  }
  // Key slot s is mirrored at slotTable[13 + s], after the block slots at 1..13, so s = 1 lands at
  // index 14. keySlots keeps the key and the value from byte 6.
  if (r[1] == 0xFA && r[3] >= 1 && r[3] <= 10) {
    state.slotTable[13 + r[3]] = r[4];
    if (r[4] == 0) state.keySlots.erase(r[3]);
    else state.keySlots[r[3]] = {r[4], r[6]};
    return;
  }
  // 0xF1 opens a block. A 0x00 continuation is accepted only while a block is open. Any other ID-7
  // report reaching here, including 0xFA with a slot outside 1..10, abandons the block in
  // progress.
  if (r[1] == 0xF1) slotBlockNext = 0;
  else if (r[1] != 0x00 || slotBlockNext <= 0) {
    slotBlockNext = -1;
    return;
  }
  // Each piece contributes report bytes 2..7.
  std::copy_n(r.begin() + 2, 6, slotBlock.begin() + 6 * slotBlockNext);
  if (++slotBlockNext < kSlotBlockBytes / 6) return;
  slotBlockNext = -1;
  // The completed block names its slot in byte 1 and its key in byte 2. Slots outside 1..13 are
  // discarded, and key 0 frees the slot.
  const int slot = slotBlock[1];
  if (slot < 1 || slot > 13) return;
  state.slotTable[static_cast<size_t>(slot)] = slotBlock[2];
  if (slotBlock[2] == 0) state.slotBlocks.erase(slot);
  else state.slotBlocks[slot] = slotBlock;
}

// Links are set, but both ports start unplugged until Plug is called.
VirtualKeyboard::VirtualKeyboard(const Clock& clock, Identity identity)
    : m_shared(std::make_shared<Shared>(clock, identity)), m_identity(identity) {
  m_shared->ports[PortIndex(Port::Cable)].link = kCableLink;
  m_shared->ports[PortIndex(Port::Receiver)].link = kReceiverLink;
}

VirtualKeyboard::~VirtualKeyboard() {
  // Handles may outlive the backend; they see both ports unplugged.
  std::lock_guard guard(m_shared->lock);
  m_shared->Unplug(Port::Cable);
  m_shared->Unplug(Port::Receiver);
}

// Lists four interfaces, numbered 0..3 with fixed usage pages, for each plugged port. Paths carry
// the port's generation.
std::vector<HidDeviceInfo> VirtualKeyboard::Enumerate() {
  static constexpr struct {
    uint16_t usagePage, usage;
  } kUsages[4] = {{0x0001, 0x06}, {0x000C, 0x01}, {0xFF02, 0x02}, {0xFF01, 0x01}};
  std::lock_guard guard(m_shared->lock);
  std::vector<HidDeviceInfo> list;
  // The receiver comes first, as it may on a real system: choosing the cable must not
  // depend on enumeration order.
  for (Port port : {Port::Receiver, Port::Cable}) {
    if (!m_shared->ports[PortIndex(port)].plugged) continue;
    for (int mi = 0; mi < 4; ++mi) {
      HidDeviceInfo info;
      info.path = m_shared->Path(port, mi);
      info.vendorId = m_identity.vendorId;
      info.productId = m_shared->ProductId(port);
      info.releaseNumber = port == Port::Cable ? m_identity.cableRelease : m_identity.receiverRelease;
      info.interfaceNumber = mi;
      info.usagePage = kUsages[mi].usagePage;
      info.usage = kUsages[mi].usage;
      list.push_back(std::move(info));
    }
  }
  return list;
}

// Matches the path against the current paths of plugged ports. Access is refused only after a
// match, and an unknown or stale path gives Failed.
HidOpenResult VirtualKeyboard::Open(const std::string& path) {
  std::lock_guard guard(m_shared->lock);
  for (Port port : {Port::Receiver, Port::Cable}) {
    const PortState& state = m_shared->ports[PortIndex(port)];
    if (!state.plugged) continue;
    for (int mi = 0; mi < 4; ++mi) {
      if (m_shared->Path(port, mi) != path) continue;
      if (state.accessDenied) return {nullptr, HidOpenError::AccessDenied};
      return {std::make_unique<VirtualDevice>(m_shared, port, mi), HidOpenError::None};
    }
  }
  return {nullptr, HidOpenError::Failed};
}

// Plugging an already plugged port does nothing, so the generation advances only on a real replug.
void VirtualKeyboard::Plug(Port port) {
  std::lock_guard guard(m_shared->lock);
  PortState& p = m_shared->ports[PortIndex(port)];
  if (p.plugged) return;
  p.plugged = true;
  ++p.generation;
}

// Prefixed commands are tried first, then exact matches with no trimming. Returns false for
// unknown lines and malformed numbers. "keyboard away" and "keyboard back" change only the
// receiver's link.
bool VirtualKeyboard::RunControlLine(std::string_view line) {
  enum class Action { Plug, Unplug, Deny, Allow, Away, Back };
  struct Command {
    std::string_view text;
    Port port;
    Action action;
  };
  static constexpr Command kCommands[] = {
      {"plug cable", Port::Cable, Action::Plug},         {"unplug cable", Port::Cable, Action::Unplug},
      {"plug receiver", Port::Receiver, Action::Plug},   {"unplug receiver", Port::Receiver, Action::Unplug},
      {"deny cable", Port::Cable, Action::Deny},         {"allow cable", Port::Cable, Action::Allow},
      {"deny receiver", Port::Receiver, Action::Deny},   {"allow receiver", Port::Receiver, Action::Allow},
      {"keyboard away", Port::Receiver, Action::Away},   {"keyboard back", Port::Receiver, Action::Back},
  };
  constexpr std::string_view kWriteLog = "write log ";
  // The rest of the line is taken as the path. Log() takes the lock itself, so nothing here holds
  // it.
  if (line.substr(0, kWriteLog.size()) == kWriteLog) return WriteLogFile(Log(), std::string(line.substr(kWriteLog.size())));
  constexpr std::string_view kSlow = "slow ";
  if (line.substr(0, kSlow.size()) == kSlow) {
    const std::string_view digits = line.substr(kSlow.size());
    int64_t ms = 0;
    // "slow 12x" stops parsing before "x", so `end` falls short and the line is rejected.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || ms < 0 ||
        ms > kMaxControlReportCostMs)
      return false;
    SetReportCost(ms);
    return true;
  }
  constexpr std::string_view kMuteAfter = "hostile mute-after ";
  if (line.substr(0, kMuteAfter.size()) == kMuteAfter) {
    const std::string_view digits = line.substr(kMuteAfter.size());
    int writes = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), writes);
    // Negative counts are rejected; zero mutes the very next write.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || writes < 0) return false;
    SetHostile(Hostile::MuteAfter, writes);
    return true;
  }
  static constexpr std::pair<std::string_view, Hostile> kHostile[] = {
      {"hostile garbage", Hostile::Garbage}, {"hostile short", Hostile::Short}, {"hostile magic", Hostile::Magic},
      {"hostile other", Hostile::Other},     {"hostile flood", Hostile::Flood}, {"hostile off", Hostile::Off},
  };
  for (const auto& [text, kind] : kHostile) {
    if (text != line) continue;
    SetHostile(kind);
    return true;
  }
  for (const Command& command : kCommands) {
    if (command.text != line) continue;
    switch (command.action) {
      case Action::Plug: Plug(command.port); break;
      case Action::Unplug: Unplug(command.port); break;
      case Action::Deny: DenyAccess(command.port, true); break;
      case Action::Allow: DenyAccess(command.port, false); break;
      case Action::Away: SetLink(command.port, kNoLink); break;
      case Action::Back: SetLink(command.port, kReceiverLink); break;
    }
    return true;
  }
  return false;
}

void VirtualKeyboard::Unplug(Port port) {
  std::lock_guard guard(m_shared->lock);
  m_shared->Unplug(port);
}

void VirtualKeyboard::DenyAccess(Port port, bool denied) {
  std::lock_guard guard(m_shared->lock);
  m_shared->ports[PortIndex(port)].accessDenied = denied;
}

bool VirtualKeyboard::IsPlugged(Port port) const {
  std::lock_guard guard(m_shared->lock);
  return m_shared->ports[PortIndex(port)].plugged;
}

// A status report goes out only when the link actually changes on a plugged port. Going away still
// reports link 0.
void VirtualKeyboard::SetLink(Port port, uint8_t link) {
  std::lock_guard guard(m_shared->lock);
  PortState& p = m_shared->ports[PortIndex(port)];
  const bool changed = p.link != link;
  p.link = link;
  if (changed && p.plugged) m_shared->SendStatus(port, m_shared->clock.NowMs(), m_shared->unsolicitedCode);
}

// An unchanged level sends nothing. Otherwise each plugged port whose link is nonzero gets a
// status report.
void VirtualKeyboard::SetBattery(uint8_t level) {
  std::lock_guard guard(m_shared->lock);
  if (m_shared->state.battery == level) return;
  m_shared->state.battery = level;
  for (Port port : {Port::Cable, Port::Receiver}) {
    const PortState& p = m_shared->ports[PortIndex(port)];
    if (p.plugged && p.link != 0) m_shared->SendStatus(port, m_shared->clock.NowMs(), m_shared->unsolicitedCode);
  }
}

void VirtualKeyboard::SetUnsolicitedStatusCode(uint8_t code) {
  std::lock_guard guard(m_shared->lock);
  m_shared->unsolicitedCode = code;
}

// Every kind overwrites the mute counter, not just MuteAfter.
void VirtualKeyboard::SetHostile(Hostile kind, int muteAfter) {
  std::lock_guard guard(m_shared->lock);
  m_shared->hostile = kind;
  m_shared->muteAfter = muteAfter;
}

void VirtualKeyboard::SetReportCost(int64_t ms) {
  std::lock_guard guard(m_shared->lock);
  m_shared->reportCostMs = ms;
}

// Three bytes per index, low byte first. Index 2 reads bytes 6, 7 and 8 as b6 | b7 << 8 | b8 <<
// 16; an index past the frame gives -1.
int64_t FrameColour(const std::array<uint8_t, kFrameBytes>& frame, int index) {
  if (index < 0 || index * 3 + 2 >= kFrameBytes) return -1;
  const size_t at = static_cast<size_t>(index) * 3;
  return frame[at] | frame[at + 1] << 8 | frame[at + 2] << 16;
}

// Faults queue in arrival order, and TakeFault consumes each one at most once.
void VirtualKeyboard::InjectFault(Port port, Fault fault, int64_t delayMs) {
  std::lock_guard guard(m_shared->lock);
  m_shared->ports[PortIndex(port)].faults.emplace_back(fault, delayMs);
}

// Returned as a copy taken under the lock.
FirmwareState VirtualKeyboard::State() const {
  std::lock_guard guard(m_shared->lock);
  return m_shared->state;
}

std::vector<LogEntry> VirtualKeyboard::Log() const {
  std::lock_guard guard(m_shared->lock);
  return m_shared->log;
}

void VirtualKeyboard::ClearLog() {
  std::lock_guard guard(m_shared->lock);
  m_shared->log.clear();
}

// Builds or removes a sysfs-style USB device directory named "9-" plus the decimal product ID;
// 0x1234 gives "9-4660" with idProduct "1234". Its interface directory declares class 08, the USB
// mass-storage class. Returns false on any filesystem or write error.
bool VirtualKeyboard::SetUpdateModeDrive(const std::filesystem::path& sysfsRoot, uint16_t productId, bool present) {
  char name[16];
  std::snprintf(name, sizeof name, "9-%u", static_cast<unsigned>(productId));
  const std::filesystem::path device = sysfsRoot / "bus" / "usb" / "devices" / name;
  std::error_code error;
  if (!present) {
    std::filesystem::remove_all(device, error);
    return !error;
  }
  const std::filesystem::path storage = device / (std::string(name) + ":1.0");
  // create_directories also returns false when the directory already exists, so only a set error
  // counts as failure.
  if (!std::filesystem::create_directories(storage, error) && error) return false;
  char pid[8];
  std::snprintf(pid, sizeof pid, "%04x\n", static_cast<unsigned>(productId));
  const std::pair<std::filesystem::path, std::string> files[] = {
      {device / "idVendor", "fff0\n"}, {device / "idProduct", pid}, {storage / "bInterfaceClass", "08\n"}};
  for (const auto& [path, text] : files) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    if (!out.good()) return false;
  }
  return true;
}

}  // namespace kl::vkb
