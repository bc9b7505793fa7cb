/*
 * Runs the key uploads for each keyboard series. UploadKeyAssignments picks the 300, 200 or 100
 * path by device type and clears the single-key mark afterwards. The 300 path sends command 0x04
 * or a key block for each stored assignment, over layers 0 and 1. The 200 path fills a table of 13
 * macro slots and 10 key slots through feature reports, and reads that table first when only one
 * key changed. The 100 path writes macros and shortcuts as raw reports, records their slots in
 * m_macroSlots100, then sends a key table built from those slots. Unbound macro keys pass from the
 * window thread to the worker through m_unbound under m_unboundLock.
 */
#include "app/uploads/KeyUploader.h"

#include <algorithm>
#include <set>

#include "app/device/StatusCommands.h"
#include "app/keys/KeyCatalog.h"

namespace kl {

namespace {

constexpr int kSingleKeySettleMs = 100;
constexpr int kKeyGapMs = 16;
constexpr int kKeyFunctionPauseMs = 50;
constexpr int kBlockPiecePauseMs = 20;
constexpr int kBlockEndPauseMs = 90;
constexpr int kSlotReadSettleMs = 100;
// The 100-series pauses, in milliseconds: 10 before each macro and shortcut, 100 before each macro
// piece, 20 before the key table and 10 before each of its chunks.
constexpr int kMacroGap100Ms = 10;
constexpr int kMacroPiece100Ms = 100;
constexpr int kKeyTableGap100Ms = 20;
constexpr int kKeyTableChunk100Ms = 10;

// 200-series slot table: byte i (1..13) macro slot i, byte 13 + i (14..23) key slot i.
constexpr int kMacroSlots200 = 13;
// With macro slots at bytes 1..13 and key slots at bytes 14..23, SlotHolding reads up to byte 23
// of the table.
constexpr int kKeySlots200 = 10;

// Macros and shortcuts travel as key blocks; the other assignment types go out as one function
// byte or one slot value.
bool IsBlockType(int macroType) { return macroType == kAssignMacro || macroType == kAssignShortcut; }
// Guards each narrowing to uint8_t: 256 would become 0 and 300 would become 44, a different key or
// function, so such values are skipped or replaced by 0.
bool FitsByte(int value) { return value >= 0 && value <= 255; }

// The slot of `kind` (first table byte `base`, `count` slots) that holds `keyCode`, 0 for none.
int SlotHolding(const ShortFeatureResult& slots, int base, int count, int keyCode) {
  // Key code 0 marks a free slot, so a key code of 0 or below must never match one; it reports no
  // slot.
  if (keyCode <= 0) return 0;
  // For the key slots base is 13: i = 1 reads byte 14 and i = 10 reads byte 23.
  for (int i = 1; i <= count; ++i)
    if (slots[static_cast<size_t>(base + i)] == keyCode) return i;
  return 0;
}
// The slot holding `keyCode`, else the first free one, else 1 (the keyboard has no more).
int SlotFor(const ShortFeatureResult& slots, int base, int count, int keyCode) {
  // A slot that already holds the key wins, so uploading the key again rewrites its own slot
  // instead of taking a second one.
  if (const int held = SlotHolding(slots, base, count, keyCode)) return held;
  for (int i = 1; i <= count; ++i)
    if (slots[static_cast<size_t>(base + i)] == 0) return i;
  // Every slot is taken: slot 1 is overwritten, displacing whatever key it held.
  return 1;
}

}  // namespace

KeyUploader::KeyUploader(HidDeviceSet& devices, DataStore& store, std::map<int, int> keyIndexMap)
    : m_devices(devices), m_store(store), m_clock(devices.GetClock()), m_keyIndexMap(std::move(keyIndexMap)) {}

void KeyUploader::MarkSingleKey(int keyCode) {
  // The key is stored before the flag is raised. Both are sequentially consistent atomics, so a
  // worker that sees the flag set also sees this key code.
  m_selectedKey = keyCode;
  m_singleKey = true;
}

KeyAssignmentRecord KeyUploader::ReadAssignment(const UploadTarget& target, int layer, int keyCode) {
  KeyAssignmentRecord record;
  // A failed read yields a value-initialised record, which also discards anything the read may
  // have left in it. Callers then treat a key with no row as having no assignment.
  if (!m_store.ReadKeyAssignment(target.profile, layer, keyCode, record)) record = KeyAssignmentRecord{};
  return record;
}

bool KeyUploader::UploadKeyAssignments(const UploadTarget& target) {
  bool sent = true;
  // Series::None sends nothing and still reports success.
  switch (SeriesOf(target.deviceType)) {
    case Series::S300:
      sent = Upload300(target);
      break;
    case Series::S200:
      sent = Upload200(target);
      break;
    case Series::S100:
      sent = Upload100(target);
      break;
    case Series::None:
      break;
  }
  // Cleared whichever branch ran and whether or not the sends succeeded, so a mark set before this
  // upload applies to it alone.
  m_singleKey = false;
  return sent;
}

// ---- 300 series ----

bool KeyUploader::SendCommand0x04(int layer, int keyCode, uint8_t function) {
  // The layer goes out one-based (base as 1, Fn as 2), and the key code as a byte. Every caller
  // has checked FitsByte first.
  Command command = MakeCommand300(0x04, {static_cast<uint8_t>(layer + 1), static_cast<uint8_t>(keyCode), function});
  return m_devices.SendCommand(command, false);
}

bool KeyUploader::SendKeyFunction(const UploadTarget& target, int layer, int keyCode) {
  // Returning true for such a key keeps it from failing the whole profile upload.
  if (!FitsByte(keyCode)) return true;  // no such key on the keyboard
  const KeyAssignmentRecord record = ReadAssignment(target, layer, keyCode);
  uint8_t function = 0;  // default; also for a value whose low byte would be another function
  if (record.macroValue > 0) {
    // Macro and shortcut keys go out as key blocks, and a default-typed key sends nothing here;
    // neither counts as a failure.
    if (record.macroType == kAssignDefault || IsBlockType(record.macroType)) return true;
    // For example, value 7 sends function 7, value 300 sends 0 rather than 44, and a value of 0 or
    // below sends 0.
    if (FitsByte(record.macroValue)) function = static_cast<uint8_t>(record.macroValue);
  }
  const bool sent = SendCommand0x04(layer, keyCode, function);
  // The pause also follows a failed send, which keeps the spacing before the next command.
  m_clock.SleepMs(kKeyFunctionPauseMs);
  return sent;
}

bool KeyUploader::SendKeyBlock300(int layer, int keyCode, int macroType, int macroValue) {
  if (!FitsByte(keyCode)) return true;
  const KeyBlock300 block = BuildKeyBlock300(layer, keyCode, ReadKeyMacro(m_store, macroType, macroValue));
  bool sent = true;
  for (Command& piece : KeyBlockCommands300(block)) {
    // The send is evaluated before `&& sent`, so a failed piece does not stop the later pieces;
    // the result is false if any piece failed.
    sent = m_devices.SendCommand(piece, false) && sent;
    m_clock.SleepMs(kBlockPiecePauseMs);
  }
  m_clock.SleepMs(kBlockEndPauseMs);
  return sent;
}

bool KeyUploader::Upload300(const UploadTarget& target) {
  if (!m_singleKey) return UploadProfile300(target);
  m_clock.SleepMs(kSingleKeySettleMs);
  // The key is read once, so a MarkSingleKey arriving during the upload cannot change it midway.
  const int keyCode = m_selectedKey;
  const KeyAssignmentRecord record = ReadAssignment(target, target.layer, keyCode);
  if (IsBlockType(record.macroType)) return SendKeyBlock300(target.layer, keyCode, record.macroType, record.macroValue);
  return SendKeyFunction(target, target.layer, keyCode);
}

bool KeyUploader::UploadProfile300(const UploadTarget& target) {
  // Task 8 calls this directly, so the series is checked here; a target outside the 300 series
  // gets false before any reset is sent.
  if (SeriesOf(target.deviceType) != Series::S300) return false;
  // The reset goes first and its result joins the others in sent; the loop then sends only
  // assignments that are not default.
  bool sent = ResetKeyAssignments(m_devices);
  for (int layer = 0; layer <= 1; ++layer) {
    std::vector<KeyAssignmentRecord> list;
    m_store.ListLayerAssignments(target.profile, layer, list);
    for (const KeyAssignmentRecord& record : list) {
      if (record.macroType == kAssignDefault) continue;
      m_clock.SleepMs(kKeyGapMs);
      if (IsBlockType(record.macroType))
        sent = SendKeyBlock300(layer, record.keyCode, record.macroType, record.macroValue) && sent;
      else
        sent = SendKeyFunction(target, layer, record.keyCode) && sent;
    }
  }
  return sent;
}

void KeyUploader::NoteUnboundKeys(std::vector<KeyAssignmentRecord> unbound, const UploadTarget& target) {
  if (SeriesOf(target.deviceType) != Series::S300) return;
  // Keeps only macro-typed rows of the target's profile whose key fits a byte and whose layer is 0
  // or 1, the only ones SendCommand0x04 can address.
  std::erase_if(unbound, [&](const KeyAssignmentRecord& record) {
    return record.profile != target.profile || record.macroType != kAssignMacro || !FitsByte(record.keyCode) ||
           record.fnLayer < 0 || record.fnLayer > 1;
  });
  std::lock_guard guard(m_unboundLock);
  // Appends rather than replaces, so keys from several deletions noted before task 7 runs are all
  // reset.
  m_unbound.insert(m_unbound.end(), unbound.begin(), unbound.end());
}

int KeyUploader::ResetMacroKeys() {
  std::vector<KeyAssignmentRecord> unbound;
  {
    std::lock_guard guard(m_unboundLock);
    // The list is swapped out so the lock is held only for the handover; keys noted while the
    // resets run wait for the next task 7.
    unbound.swap(m_unbound);
  }
  int reset = 0;
  for (const KeyAssignmentRecord& record : unbound) {
    KeyAssignmentRecord now;
    // A row found now means the key was given a new assignment after the deletion, and resetting
    // it would undo that.
    if (m_store.ReadKeyAssignment(record.profile, record.fnLayer, record.keyCode, now)) continue;
    m_clock.SleepMs(kKeyGapMs);
    // Only successful sends are counted.
    if (SendCommand0x04(record.fnLayer, record.keyCode, 0)) ++reset;
  }
  return reset;
}

// ---- 200 series ----

bool KeyUploader::ReadKeySlots(ShortFeatureResult& slots) {
  // Zeroed first, so any byte the reply does not fill reads as a free slot.
  slots.fill(0);
  return m_devices.ExchangeShortFeature(ShortFeature{0x07, 0xFB, 0x01}, slots);
}

namespace {
// A report with key 0 and value 0 frees the slot; SendKeySlot and UploadSingleKey200 use it that
// way.
Report KeySlotReport(int slot, uint8_t keyCode, uint8_t value) {
  return MakeFeature200(0xFA, {0x01, static_cast<uint8_t>(slot), keyCode, 0x01, value, 0x01});
}
}  // namespace

bool KeyUploader::SendKeySlot(const UploadTarget& target, int keyCode, int slot) {
  const KeyAssignmentRecord record = ReadAssignment(target, target.layer, keyCode);
  // A value whose low byte would be another function frees the slot like no value at all.
  if (record.macroValue < 1 || !FitsByte(record.macroValue) || !FitsByte(keyCode))
    return m_devices.SendFeatureReport(KeySlotReport(slot, 0, 0));
  // Checked after the freeing test, so a macro key whose value is 0 still frees the slot. A
  // default-typed key with a value of 1..255 sends nothing and leaves the slot as it was.
  if (record.macroType == kAssignDefault || IsBlockType(record.macroType)) return true;
  return m_devices.SendFeatureReport(
      KeySlotReport(slot, static_cast<uint8_t>(keyCode), static_cast<uint8_t>(record.macroValue)));
}

bool KeyUploader::SendKeyBlock200(int slot, int keyCode, int macroType, int macroValue) {
  // Anything but a macro or shortcut, or a key code above 255, builds a block from an empty macro.
  // For example, kAssignDefault with slot 4 empties macro slot 4.
  const bool carriesKey = IsBlockType(macroType) && FitsByte(keyCode);
  const KeyMacro macro = carriesKey ? ReadKeyMacro(m_store, macroType, macroValue) : KeyMacro{};
  bool sent = true;
  for (const Report& report : KeyBlockReports200(BuildKeyBlock200(slot, keyCode, carriesKey, macro)))
    sent = m_devices.SendFeatureReport(report) && sent;
  return sent;
}

bool KeyUploader::UploadSingleKey200(const UploadTarget& target, int keyCode) {
  ShortFeatureResult slots{};
  if (!ReadKeySlots(slots)) return false;  // without the table any slot could be someone else's
  m_clock.SleepMs(kSlotReadSettleMs);
  const KeyAssignmentRecord record = ReadAssignment(target, target.layer, keyCode);
  // Macro slots are counted from byte 0 and key slots from byte 13, as in the table layout.
  const int macroSlot = SlotHolding(slots, 0, kMacroSlots200, keyCode);
  const int keySlot = SlotHolding(slots, kMacroSlots200, kKeySlots200, keyCode);
  if (record.macroType == kAssignKey) {
    // A key that played a macro before gives its macro slot back, or it would hold both.
    bool sent = macroSlot == 0 || SendKeyBlock200(macroSlot, keyCode, kAssignDefault, 0);
    // Then the key slot: the key's own, else the first free, else slot 1.
    return SendKeySlot(target, keyCode, SlotFor(slots, kMacroSlots200, kKeySlots200, keyCode)) && sent;
  }
  if (IsBlockType(record.macroType)) {
    // A key that becomes a macro or shortcut first frees any key slot it held.
    bool sent = keySlot == 0 || m_devices.SendFeatureReport(KeySlotReport(keySlot, 0, 0));
    const int slot = SlotFor(slots, 0, kMacroSlots200, keyCode);
    return SendKeyBlock200(slot, keyCode, record.macroType, record.macroValue) && sent;
  }
  bool sent = true;
  if (macroSlot != 0) sent = SendKeyBlock200(macroSlot, keyCode, record.macroType, record.macroValue);
  // Any other type passes each slot the key holds through SendKeyBlock200 and SendKeySlot with the
  // current record. A key holding neither kind sends nothing and returns true.
  if (keySlot != 0) sent = SendKeySlot(target, keyCode, keySlot) && sent;
  return sent;
}

bool KeyUploader::Upload200(const UploadTarget& target) {
  if (m_singleKey) return UploadSingleKey200(target, m_selectedKey);
  // The keyboard empties its slots on this exchange; its replies carry nothing of use.
  ShortFeatureResult ignored{};
  bool sent = m_devices.ExchangeShortFeature(ShortFeature{0xAA, 0x55, 0xCC, 0x0F}, ignored);
  std::vector<KeyAssignmentRecord> list;
  m_store.ListLayerAssignments(target.profile, target.layer, list);
  // Slots follow list order: the first macro or shortcut takes macro slot 1, and the fourteenth
  // and later ones are skipped.
  int macroSlot = 0;
  int keySlot = 0;
  for (const KeyAssignmentRecord& record : list) {
    if (record.macroType == kAssignDefault) continue;
    // Slots the keyboard does not have are not sent: the keys beyond them keep their default.
    if (IsBlockType(record.macroType)) {
      if (macroSlot == kMacroSlots200) continue;
      m_clock.SleepMs(kKeyGapMs);
      // Each counter holds the last slot used, so the pre-increment sends the first block to slot
      // 1.
      sent = SendKeyBlock200(++macroSlot, record.keyCode, record.macroType, record.macroValue) && sent;
    } else {
      if (keySlot == kKeySlots200) continue;
      m_clock.SleepMs(kKeyGapMs);
      sent = SendKeySlot(target, record.keyCode, ++keySlot) && sent;
    }
  }
  return sent;
}

int KeyUploader::SyncKeySlots(const UploadTarget& target) {
  // Only a 200-series keyboard has the slot table; what another answers to the read would
  // empty the profile.
  if (SeriesOf(target.deviceType) != Series::S200) return 0;
  ShortFeatureResult slots{};
  if (!ReadKeySlots(slots)) return -1;  // an unread table must not empty the store
  // Bytes 1..23 cover both kinds of slot, so a key in either counts as held. The 0 of a free slot
  // also enters the set.
  const std::set<int> held(slots.begin() + 1, slots.begin() + 1 + kMacroSlots200 + kKeySlots200);
  std::vector<KeyAssignmentRecord> list;
  m_store.ListLayerAssignments(target.profile, target.layer, list);
  int removed = 0;
  // All removals run in one transaction. If it fails, the result is -1 even though removed was
  // counted.
  const bool stored = m_store.RunInTransaction([&] {
    for (KeyAssignmentRecord record : list) {
      if (held.contains(record.keyCode)) continue;
      record.macroType = kAssignDefault;
      record.macroValue = 0;
      record.macroValue2 = 0;
      record.macroValue3 = 0;
      record.macroDesc.clear();
      m_store.SetKeyAssignment(record);  // values 0: the row goes
      ++removed;
    }
    return true;
  });
  return stored ? removed : -1;
}

// ---- 100 series ----

bool KeyUploader::UploadMacros100(const std::vector<KeyAssignmentRecord>& list) {
  // Cleared first so slots from an earlier upload never leak into this key table.
  m_macroSlots100.clear();
  int slot = 0;
  bool sent = true;
  for (const KeyAssignmentRecord& record : list) {
    // After a failed write, every later macro is skipped.
    if (record.macroType != kAssignMacro || !sent) continue;
    m_clock.SleepMs(kMacroGap100Ms);
    for (const Report& report : MacroReports100(slot, ReadKeyMacro(m_store, kAssignMacro, record.macroValue))) {
      m_clock.SleepMs(kMacroPiece100Ms);
      if (!m_devices.WriteRawReport(report)) {
        sent = false;  // the keyboard stopped taking reports: no further macro or shortcut
        break;
      }
    }
    // Only a macro written in full gets a slot, and the counter advances only then.
    if (sent) m_macroSlots100[record.keyCode] = slot++;
  }
  // Shortcuts take the slots after the macros: with 3 macros written, the first shortcut gets slot
  // 3.
  if (!sent) return false;
  for (const KeyAssignmentRecord& record : list) {
    if (record.macroType != kAssignShortcut) continue;
    m_clock.SleepMs(kMacroGap100Ms);
    m_devices.WriteRawReport(ShortcutReport100(slot, ReadKeyMacro(m_store, kAssignShortcut, record.macroValue)));
    m_macroSlots100[record.keyCode] = slot++;
  }
  return true;
}

bool KeyUploader::Upload100(const UploadTarget& target) {
  std::vector<KeyAssignmentRecord> list;
  m_store.ListLayerAssignments(target.profile, target.layer, list);
  // The key table is sent even when the macros failed; sent carries that failure to the result.
  bool sent = UploadMacros100(list);
  m_clock.SleepMs(kKeyTableGap100Ms);

  // Zeroed, so the positions that no record fills stay all zero.
  std::array<uint8_t, kKeyTable100Bytes> table{};
  for (const KeyAssignmentRecord& record : list) {
    const auto index = m_keyIndexMap.find(record.keyCode);
    // Keys missing from the layout map, or placed outside the table, are skipped.
    if (index == m_keyIndexMap.end() || index->second < 0 || index->second >= kKeyTable100Entries) continue;
    const auto slot = m_macroSlots100.find(record.keyCode);
    const auto entry = KeyTableEntry100(record.macroType, record.macroValue,
                                        slot == m_macroSlots100.end() ? -1 : slot->second);
    // Entries are two bytes apart: position 5 starts at byte 10.
    std::copy(entry.begin(), entry.end(), table.begin() + 2 * index->second);
  }
  for (const Report& report : KeyTableReports100(table)) {
    m_clock.SleepMs(kKeyTableChunk100Ms);
    sent = m_devices.WriteRawReport(report) && sent;
  }
  return sent;
}

}  // namespace kl
