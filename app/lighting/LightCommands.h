// Every report that writes lighting state to the keyboard: the bodies of worker tasks 9 (apply
// the current light record), 10 (custom colour frame) and 12 (factory restore with its
// reloads), the live frame of the worker's idle step, and the two single reports the light
// page sends from the window thread (custom slot, apply button).
//
// Apply, by series of the device type:
//
// | series (type)   | report (wire bytes; unlisted bytes are 0)                                |
// |-----------------|--------------------------------------------------------------------------|
// | 100 (up to 200) | first apply after a mode change: 00 88 00 mode (raw report);             |
// |                 | later: 00 89 00 flags R G B brightness; flags = colourful << 7 |         |
// |                 | (direction & 3) << 4 | (speed & 0x0F)                                    |
// | 200 cable       | feature 07 F7 mode-1 colorindex direction s' b' slot                     |
// | 200 receiver    | 00 BB AA 99 88 AA mode-1 colorindex direction s' b' slot (WriteCommand)  |
// | 300 (300..399)  | command 0x07: mode-1 b' s' direction colorindex; for mode 24 then 0x0B,  |
// |                 | 10 ms and the custom frame                                               |
//
// b' and s' are brightness and speed less one, and 0 for 0 (the keyboard's scale starts at 1;
// a plain byte decrement would send 0 as 0xFF, the top of the scale). slot is sent only when
// the mode is a custom mode (mask 0x100). The 200 series' mode 4 carries the free colour: R in
// place of direction, G in place of s', B in place of slot.
//
// Frames (all series): 600-byte buffer, R G B per light index 0..199, sent as six chunks of
// 54 bytes (light indexes 0..107) in raw reports 00 AA 55 CC 33 code data[54]:
//
// | frame  | codes     | pause before each chunk | colours from                           |
// |--------|-----------|-------------------------|----------------------------------------|
// | custom | 0xF6..FB  | 3 ms                    | the store's light id 128 rows           |
// | live   | 0xF0..F5  | none                    | the key colour model                    |
//
// A frame begins with 0x09 (reply read and ignored) while the frame-start flag is set: at
// start and after a music or screen mode was selected. A failed chunk ends the frame.
//
// Threads: tasks and live frames on the worker; SelectCustomSlot and PressApplyButton on the
// window thread; SetLightIndexMap on the worker (task 5) or before the worker starts. The
// flags are atomics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

#include "app/device/HidDeviceSet.h"
#include "app/lighting/KeyColourModel.h"
#include "app/lighting/LightModel.h"
#include "app/store/DataStore.h"

namespace kl {

constexpr int kFrameBufferBytes = 600;
constexpr int kFrameChunks = 6;
constexpr int kFrameChunkBytes = 54;
using FrameBuffer = std::array<uint8_t, kFrameBufferBytes>;

// Puts each colour at 3 * light index (R, G, B); a later colour for a key wins. Keys without a
// light index, or with one of 200 or more, are left out; an empty map puts everything at 0.
void PlaceColour(FrameBuffer& frame, const std::map<int, int>& lightIndexMap, int keyCode, uint32_t colour);

// What a factory restore reloads from the store afterwards (the pages own these).
class IFactoryReloads {
 public:
  virtual ~IFactoryReloads() = default;
  virtual void ReloadMacroList() = 0;
  virtual void ReloadProfile() = 0;
  virtual void ReloadLightPage() = 0;
  virtual void ResendKeySettings() = 0;  // 100 series: the key upload, after the reset report
};

class LightCommands {
 public:
  LightCommands(HidDeviceSet& devices, DataStore& store, LightModel& model);

  void SetLightIndexMap(std::map<int, int> lightIndexMap);

  // Task 9: the current mode's record, by series. False when nothing could be read or a send
  // failed.
  bool ApplyLight();
  // Task 10.
  bool UploadCustomColours();
  // Worker idle step: the colours of `keys` as one live frame.
  bool SendLiveFrame(const KeyColourModel& keys);
  // Task 12: the keyboard's reset report first; only once the keyboard took it `startAfresh`
  // (the store begins again), then the reloads. False, with nothing else done, when the
  // keyboard is gone or refused it.
  bool FactoryReset(IFactoryReloads& reloads, const std::function<void()>& startAfresh);
  // Window thread, 100 series below 200 only: the custom slot report, then the view shows
  // the slot's stored colours (light id 128 + slot). False when nothing was sent.
  bool SelectCustomSlot(int slot, KeyColourModel& keys);
  // Window thread: the custom panel's apply button (0x0A).
  bool PressApplyButton();

  // A music or screen mode was selected: the next frame starts with 0x09.
  void MarkFrameStart() { m_frameStartPending = true; }
  // A mode was picked from the list: the next 100-series apply sends the mode only.
  void ClearModeSent() { m_modeSent = false; }
  int CustomSlot() const { return m_customSlot; }

 private:
  bool Apply100(const LightModeRecord& record);
  bool Apply200(const LightModeRecord& record);
  bool Apply300(const LightModeRecord& record);
  bool SendFrame(const FrameBuffer& frame, uint8_t firstCode, int pauseMs);

  HidDeviceSet& m_devices;
  DataStore& m_store;
  LightModel& m_model;
  const Clock& m_clock;
  std::map<int, int> m_lightIndexMap;
  std::atomic<bool> m_frameStartPending{true};
  std::atomic<bool> m_modeSent{true};
  std::atomic<int> m_customSlot{0};
};

}  // namespace kl
