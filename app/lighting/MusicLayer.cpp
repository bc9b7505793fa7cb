/*
 * Keeps the music layer choices in the store and passes each one to the music picture. Load
 * creates and selects a default layer when the store has none, then reads the selected layer into
 * the picture, skipping any pattern that is out of range. Each setter changes the picture first
 * and then writes the field to layer 1. If that write fails, the picture keeps showing the change.
 */
#include "app/lighting/MusicLayer.h"

#include <algorithm>

#include "app/LanguageTexts.h"

namespace kl {

namespace {

constexpr int kMusicLayerId = 1;
constexpr int kLayerNameText = 101;
constexpr int kWheelPattern = 17;
constexpr int kWhitePattern = 1;
constexpr int kAmplitudeSliderMax = 200;
constexpr int kPercentMax = 100;

// A valid pattern lies in 0..kPatternCount-1.
bool IsPattern(int pattern) { return pattern >= 0 && pattern < kPatternCount; }

}  // namespace

MusicLayer::MusicLayer(DataStore& store, Visualizer& music) : m_store(store), m_music(music) {}

bool MusicLayer::Load(bool rgbKeyboard, MusicLayerRecord& shown) {
  if (m_store.CountMusicLayers() == 0) {
    const std::wstring name = GetText(kTextSection, kLayerNameText) + L" 1";
    // An AddMusicLayer result of 0 means failure; the picture is then left unchanged.
    if (m_store.AddMusicLayer(name, rgbKeyboard ? kWheelPattern : kWhitePattern) == 0) return false;
    m_store.SelectMusicLayer();
  }
  if (!m_store.ReadMusicLayer(m_store.SelectedMusicLayer(), shown)) return false;
  m_music.SetAmplitude(shown.foreAmplitude);
  if (IsPattern(shown.backMode)) m_music.SetBackground(shown.backMode);
  m_music.SetBackgroundBrightness(std::clamp(shown.backBrightness, 0, kPercentMax));
  if (IsPattern(shown.foreMode)) m_music.SetForeground(shown.foreMode);
  return true;
}

bool MusicLayer::Store(const std::function<void(MusicLayerRecord&)>& change) {
  MusicLayerRecord record;
  // If layer 1 cannot be read, nothing is stored, although the caller has already changed the
  // picture.
  if (!m_store.ReadMusicLayer(kMusicLayerId, record)) return false;
  change(record);
  return m_store.UpdateMusicLayer(record);
}

bool MusicLayer::SetForeground(int pattern) {
  if (!IsPattern(pattern)) return false;
  m_music.SetForeground(pattern);
  return Store([&](MusicLayerRecord& r) { r.foreMode = pattern; });
}

bool MusicLayer::SetAmplitudeSlider(int position) {
  // The slider position is clamped to 0..200 and multiplied by 5; for example, position 40 gives
  // amplitude 200.
  const int amplitude = std::clamp(position, 0, kAmplitudeSliderMax) * kAmplitudeSliderStep;
  m_music.SetAmplitude(amplitude);
  return Store([&](MusicLayerRecord& r) { r.foreAmplitude = amplitude; });
}

bool MusicLayer::SetBackground(int pattern) {
  if (!IsPattern(pattern)) return false;
  m_music.SetBackground(pattern);
  return Store([&](MusicLayerRecord& r) { r.backMode = pattern; });
}

bool MusicLayer::SetBackgroundBrightness(int percent) {
  const int clamped = std::clamp(percent, 0, kPercentMax);
  m_music.SetBackgroundBrightness(clamped);
  return Store([&](MusicLayerRecord& r) { r.backBrightness = clamped; });
}

}  // namespace kl
