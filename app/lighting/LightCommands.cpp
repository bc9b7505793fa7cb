/*
 * Turns the current light mode record into keyboard commands, one path per series. ApplyLight
 * reads the record and dispatches by series. On the 300 series, the custom mode additionally
 * enters custom mode and uploads a frame built from the store's rows. SendFrame splits any frame
 * into chunks for both the custom upload and live frames, using kl::PlaceColour to place colours.
 * FactoryReset resets the keyboard first, then the store, then the pages.
 */
#include "app/lighting/LightCommands.h"

#include <algorithm>
#include <vector>

#include "app/device/StatusCommands.h"
#include "app/lighting/CustomColours.h"

namespace kl {

namespace {

constexpr int kCustomFramePauseMs = 3;
constexpr int kEnterCustomPauseMs = 10;
constexpr uint8_t kCustomModeIndex = 23;  // mode 24 less one: the per-key custom mode
constexpr int kColourMode200 = 4;         // the 200 series' mode that carries a free colour
constexpr int kSlotCount100 = 3;
constexpr int kAfterReset100Ms = 100;
// A frame holds three bytes per light, so this is the first index that does not fit.
constexpr int kLightIndexLimit = kFrameBufferBytes / 3;

constexpr uint8_t kSelectMode100 = 0x88;
constexpr uint8_t kModeParameters100 = 0x89;
constexpr uint8_t kApply200 = 0xF7;
constexpr uint8_t kApplyReceiver200 = 0xAA;
constexpr uint8_t kApply300 = 0x07;
constexpr uint8_t kEnterCustom300 = 0x0B;
constexpr uint8_t kFrameStart = 0x09;
constexpr uint8_t kApplyButton = 0x0A;
constexpr uint8_t kCustomChunk = 0xF6;
constexpr uint8_t kLiveChunk = 0xF0;
constexpr uint8_t kFeatureReport = 0x07;
constexpr uint8_t kCustomSlot100 = 0xFF;

// Keeps the low eight bits of the value.
uint8_t Byte(int value) { return static_cast<uint8_t>(value); }
// The keyboard counts brightness and speed from 1; 0 stays 0.
uint8_t LessOne(int value) { return Byte(value > 0 ? value - 1 : 0); }
uint8_t Red(int colour) { return Byte(colour); }
uint8_t Green(int colour) { return Byte(colour >> 8); }
// Example: colour 0x3366FF gives red 0xFF, green 0x66 and blue 0x33.
uint8_t Blue(int colour) { return Byte(colour >> 16); }
uint8_t SlotByte(const LightModeRecord& record, int slot) {
  // The slot is sent only when the record's configFunc has the custom flag; otherwise the byte is
  // 0.
  return (record.configFunc & kLightCustom) != 0 ? Byte(slot) : 0;
}

}  // namespace

void PlaceColour(FrameBuffer& frame, const std::map<int, int>& lightIndexMap, int keyCode, uint32_t colour) {
  int index = 0;
  // With an empty map every key lands at index 0. With a map, a key it lacks is skipped.
  if (!lightIndexMap.empty()) {
    const auto found = lightIndexMap.find(keyCode);
    if (found == lightIndexMap.end()) return;
    index = found->second;
  }
  if (index < 0 || index >= kLightIndexLimit) return;
  // Example: index 5 writes bytes 15, 16 and 17.
  const size_t at = static_cast<size_t>(3 * index);
  frame[at] = Red(static_cast<int>(colour));
  frame[at + 1] = Green(static_cast<int>(colour));
  frame[at + 2] = Blue(static_cast<int>(colour));
}

LightCommands::LightCommands(HidDeviceSet& devices, DataStore& store, LightModel& model)
    : m_devices(devices), m_store(store), m_model(model), m_clock(devices.GetClock()) {}

void LightCommands::SetLightIndexMap(std::map<int, int> lightIndexMap) { m_lightIndexMap = std::move(lightIndexMap); }

bool LightCommands::ApplyLight() {
  LightModeRecord record;
  if (!m_model.Read(m_model.CurrentMode(), record)) return false;
  switch (SeriesOf(m_model.DeviceType())) {
    case Series::S100:
      return Apply100(record);
    case Series::S200:
      return Apply200(record);
    case Series::S300:
      return Apply300(record);
    case Series::None:
      break;
  }
  // A device type of no known series sends nothing and fails.
  return false;
}

bool LightCommands::Apply100(const LightModeRecord& record) {
  bool sent = false;
  // The first call after construction sends only the mode select. Every later call sends the
  // parameters.
  if (!m_modeSent) {
    sent = m_devices.WriteRawReport(MakeReport100(kSelectMode100, {0x00, Byte(record.mode)}));
  } else {
    // Example: colorful, direction 2 and speed 5 give 0x80 | 0x20 | 0x05 = 0xA5.
    const uint8_t flags = Byte((record.colorful != 0 ? 0x80 : 0) | (record.direction & 3) << 4 | (record.speed & 0x0F));
    const int c = record.colorValue;
    sent = m_devices.WriteRawReport(
        MakeReport100(kModeParameters100, {0x00, flags, Red(c), Green(c), Blue(c), Byte(record.brightness)}));
  }
  // Set even when the write failed, so the next call sends parameters.
  m_modeSent = true;
  return sent;
}

bool LightCommands::Apply200(const LightModeRecord& record) {
  std::array<uint8_t, 6> p = {Byte(record.mode - 1),
                              Byte(record.colorIndex),
                              Byte(record.direction),
                              LessOne(record.speed),
                              LessOne(record.brightness),
                              SlotByte(record, m_customSlot)};
  // In the free-colour mode, red and green replace direction and speed and blue replaces the slot.
  // Brightness stays in p[4].
  if (record.mode == kColourMode200) {
    p[2] = Red(record.colorValue);
    p[3] = Green(record.colorValue);
    p[5] = Blue(record.colorValue);
  }
  // The path is decided by the connection at the moment of sending.
  if (m_devices.GetConnectionMode() == 0)
    return m_devices.SendFeatureReport(MakeFeature200(kApply200, {p[0], p[1], p[2], p[3], p[4], p[5]}));
  return m_devices.WriteCommand(MakeReceiverCommand200(kApplyReceiver200, {p[0], p[1], p[2], p[3], p[4], p[5]}));
}

bool LightCommands::Apply300(const LightModeRecord& record) {
  // Stored modes count from 1 and the keyboard counts from 0, so mode 24 becomes index 23.
  const uint8_t modeIndex = Byte(record.mode - 1);
  Command apply = MakeCommand300(kApply300, {modeIndex, LessOne(record.brightness), LessOne(record.speed),
                                             Byte(record.direction), Byte(record.colorIndex)});
  if (!m_devices.SendCommand(apply, false)) return false;
  // Only the custom mode goes on to enter custom mode and upload the stored frame.
  if (modeIndex != kCustomModeIndex) return true;
  Command enter = MakeCommand300(kEnterCustom300);
  if (!m_devices.SendCommand(enter, false)) return false;
  // The pause comes before the first frame chunk, after the keyboard was told to enter custom
  // mode.
  m_clock.SleepMs(kEnterCustomPauseMs);
  return UploadCustomColours();
}

bool LightCommands::SendFrame(const FrameBuffer& frame, uint8_t firstCode, int pauseMs) {
  // exchange reads and clears the flag in one step, so only the first frame after the flag was set
  // sends the start command.
  if (m_frameStartPending.exchange(false)) {
    Command start = MakeCommand300(kFrameStart);
    m_devices.SendCommand(start, true);  // the keyboard's reply carries nothing the program uses
  }
  // Chunk k carries command code firstCode + k. The command's first five bytes sit at report bytes
  // 1..5, and the frame's k-th slice starts at byte 6. Each chunk is preceded by the pause.
  for (int k = 0; k < kFrameChunks; ++k) {
    m_clock.SleepMs(pauseMs);
    Report chunk{};
    const Command header = MakeCommand300(Byte(firstCode + k));
    std::copy(header.begin(), header.begin() + 5, chunk.begin() + 1);
    std::copy_n(frame.begin() + k * kFrameChunkBytes, kFrameChunkBytes, chunk.begin() + 6);
    // The first failed write ends the frame, and later chunks are not sent.
    if (!m_devices.WriteRawReport(chunk)) return false;
  }
  return true;
}

bool LightCommands::UploadCustomColours() {
  FrameBuffer frame{};
  std::vector<KeyLightRecord> rows;
  m_store.ListKeyColours(kCustomKeyLightId, rows);
  // Rows are placed in store order, so a later row for the same light overwrites an earlier one.
  for (const KeyLightRecord& row : rows)
    PlaceColour(frame, m_lightIndexMap, row.keyCode, static_cast<uint32_t>(row.keyRgb));
  return SendFrame(frame, kCustomChunk, kCustomFramePauseMs);
}

bool LightCommands::SendLiveFrame(const KeyColourModel& keys) {
  FrameBuffer frame{};
  // A live frame comes from the model's snapshot and goes out with no pause between chunks.
  for (const KeyColour& key : keys.Snapshot()) PlaceColour(frame, m_lightIndexMap, key.keyCode, key.colour);
  return SendFrame(frame, kLiveChunk, 0);
}

bool LightCommands::FactoryReset(IFactoryReloads& reloads, const std::function<void()>& startAfresh) {
  const int type = m_model.DeviceType();
  // The keyboard first: one that is gone or refuses leaves the store as it was.
  if (!RestoreFactorySettings(m_devices, type, m_devices.GetConnectionMode())) return false;
  // The store is started afresh before the pages reload, so they read the fresh rows.
  startAfresh();
  reloads.ReloadMacroList();
  reloads.ReloadProfile();
  reloads.ReloadLightPage();
  if (SeriesOf(type) == Series::S100) {
    // The 100 series takes the fresh store's keys once it has settled after the reset.
    m_clock.SleepMs(kAfterReset100Ms);
    reloads.ResendKeySettings();
  }
  return true;
}

bool LightCommands::SelectCustomSlot(int slot, KeyColourModel& keys) {
  // Slots 0..2 are accepted; any other slot changes nothing.
  if (slot < 0 || slot >= kSlotCount100) return false;
  m_customSlot = slot;
  // The slot is remembered before this test, so on type 200 and up it still goes into Apply200's
  // slot byte. This call then returns false without sending.
  if (m_model.DeviceType() >= 200) return false;
  LightModeRecord record;
  if (!m_model.Read(m_model.CurrentMode(), record)) return false;
  const Report report = {kFeatureReport, kCustomSlot100, 0xFF, Byte(record.mode - 1), Byte(record.brightness),
                         Byte(record.speed), 0x00, SlotByte(record, slot)};
  const bool sent = m_devices.SendFeatureReport(report);
  std::vector<KeyLightRecord> rows;
  // Each slot has its own rows, under light id kCustomKeyLightId + slot.
  m_store.ListKeyColours(kCustomKeyLightId + slot, rows);
  // The view shows the slot's colours even when the feature report failed. The result reports only
  // the send.
  keys.ShowOnly(ToKeyColours(rows));
  return sent;
}

// Sends the 300-series command to apply, with no parameters.
bool LightCommands::PressApplyButton() { return m_devices.WriteCommand(MakeCommand300(kApplyButton)); }

}  // namespace kl
