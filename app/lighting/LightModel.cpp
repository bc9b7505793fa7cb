/*
 * Keeps the user's light settings as store records and edits the current mode's record for the
 * light page. SetKeyboard supplies the catalogue, limits and series, so it has to come before
 * EnsureRecords, which seeds one record per catalogue mode. SelectMode and LoadCurrentMode decide
 * which mode is current and cache its mask for the worker. Each setter goes through Edit, which
 * reads the current record, changes one field and writes it back. The setter's LightChange tells
 * the caller whether the record should also be applied to the keyboard.
 */
#include "app/lighting/LightModel.h"

#include <algorithm>

#include "app/LanguageTexts.h"
#include "base/Parse.h"

namespace kl {

namespace {

constexpr int kDirection200Left = 1;
constexpr int kDirection200Right = 2;
constexpr int kDirectionLeft = 0;
constexpr int kDirectionRight = 1;
constexpr int kDirectionTop = 2;
constexpr int kByteMax = 255;

// Only types 200..299 use the 1/2 direction pair; every other type, including the 300 series, uses
// 0/1.
bool Is200Series(int deviceType) { return deviceType >= 200 && deviceType <= 299; }

}  // namespace

int DirectionValue(int deviceType, Horizontal choice) {
  if (Is200Series(deviceType)) return choice == Horizontal::Left ? kDirection200Left : kDirection200Right;
  return choice == Horizontal::Left ? kDirectionLeft : kDirectionRight;
}

Horizontal ShownHorizontal(int deviceType, int direction) {
  // A record shows the choice that stored it.
  const int left = DirectionValue(deviceType, Horizontal::Left);
  // Any value other than the series' left value shows Right, so a 200-series record holding 0
  // shows Right.
  return direction == left ? Horizontal::Left : Horizontal::Right;
}

Vertical ShownVertical(int direction) { return direction == kDirectionTop ? Vertical::Top : Vertical::Bottom; }

LightModel::LightModel(DataStore& store) : m_store(store) {}

void LightModel::SetKeyboard(const KeyboardLayout& layout, int deviceType) {
  m_layout = layout;
  m_deviceType = deviceType;
}

bool LightModel::EnsureRecords() {
  // When records already exist, nothing is created and the current mode stays as stored.
  if (m_store.CountLightModes(kLightProfile) > 0) return true;
  LightModeRecord record;
  record.profile = kLightProfile;
  record.brightness = m_layout.defaultBrightness;
  record.speed = m_layout.defaultSpeed;
  record.direction = Is200Series(m_deviceType) ? kDirection200Right : kDirectionLeft;
  record.colorful = 1;
  record.colorIndex = kMulticolouredIndex;
  record.colorValue = kRed;
  // One record object is reused for every entry, so each entry gets the same defaults and only the
  // name, mode and attribute change. An add returning 0 makes the body return false, and then no
  // default mode is selected.
  const bool created = m_store.RunInTransaction([&] {
    for (const LightModeInfo& info : m_layout.lightModes) {
      record.name = info.name;
      record.mode = info.mode;
      record.configFunc = info.attribute;
      if (m_store.AddLightMode(record) == 0) return false;
    }
    return true;
  });
  return created && SelectMode(m_layout.defaultMode);
}

std::vector<LightModel::ModeEntry> LightModel::ListModes() {
  std::vector<LightModeRecord> records;
  m_store.ListLightModes(kLightProfile, records);
  std::vector<ModeEntry> modes;
  for (const LightModeRecord& record : records)
    modes.push_back({GetText(kTextSection, ParseDecimal(record.name)), record.mode});
  return modes;
}

int LightModel::LoadCurrentMode() {
  const int mode = m_store.CurrentLightMode(kLightProfile);
  LightModeRecord record;
  m_currentMode = mode;
  // Mode 0, or a current mode whose record cannot be read, caches mask 0, so the worker sees no
  // music or screen bits.
  m_currentMask = mode != 0 && Read(mode, record) ? record.configFunc : 0;
  return mode;
}

bool LightModel::SelectMode(int mode) {
  // A mode without a record would leave no record current at all.
  LightModeRecord record;
  // The record is read first, so an unknown mode changes neither the store nor the cached mode and
  // mask.
  if (!Read(mode, record) || !m_store.MakeLightModeCurrent(kLightProfile, mode)) return false;
  m_currentMode = mode;
  m_currentMask = record.configFunc;
  return true;
}

bool LightModel::Read(int mode, LightModeRecord& record) { return m_store.ReadLightMode(kLightProfile, mode, record); }

bool LightModel::Update(int mode, const LightModeRecord& record) {
  return m_store.UpdateLightMode(kLightProfile, mode, record);
}

template <typename Change>
LightChange LightModel::Edit(Change change, bool applies) {
  // The atomic mode is read once, so the read and the update always target the same record.
  const int mode = m_currentMode;
  LightModeRecord record;
  if (!Read(mode, record)) return LightChange::None;
  change(record);
  if (!Update(mode, record)) return LightChange::None;
  return applies ? LightChange::Apply : LightChange::Stored;
}

LightChange LightModel::SetBrightness(int position) {
  // The position is clamped to the layout's range; for example, 12 with a brightnessMax of 10
  // stores 10.
  return Edit([&](LightModeRecord& r) { r.brightness = std::clamp(position, 0, m_layout.brightnessMax); });
}

LightChange LightModel::SetSpeed(int position) {
  return Edit([&](LightModeRecord& r) { r.speed = std::clamp(position, 0, m_layout.speedMax); });
}

LightChange LightModel::SetDirection(Horizontal choice) {
  return Edit([&](LightModeRecord& r) { r.direction = DirectionValue(m_deviceType, choice); });
}

LightChange LightModel::SetColorIndex(int button, int firstButton) {
  // For example, button 15 with firstButton 10 gives index 5; buttons outside the eight palette
  // positions write nothing.
  const int index = button - firstButton;
  if (index < 0 || index >= kPaletteSize) return LightChange::None;
  return Edit([&](LightModeRecord& r) { r.colorIndex = index; });
}

LightChange LightModel::SetColourful(bool on, bool clickedDirectly) {
  return Edit([&](LightModeRecord& r) {
    r.colorful = on ? 1 : 0;
    // Turning the switch off any other way keeps the stored colour.
    if (!on && clickedDirectly) r.colorValue = kRed;
  });
}

LightChange LightModel::SetColour(int red, int green, int blue) {
  // Red goes in the low byte, as in kFirstPalette: (255, 128, 0) packs to 0x0080FF.
  const int colour = std::clamp(red, 0, kByteMax) | std::clamp(green, 0, kByteMax) << 8 |
                     std::clamp(blue, 0, kByteMax) << 16;
  // The custom mode's colour is the paint colour: it changes nothing on the keyboard by itself.
  const bool applies = (m_currentMask & kLightCustom) == 0;
  return Edit([&](LightModeRecord& r) { r.colorValue = colour; }, applies);
}

}  // namespace kl
