// The user's music lighting choices, kept as layer 1 of t_musiclayer_data: foreground and
// background patterns, amplitude (the page's slider shows it divided by 5) and background
// brightness in percent. Loading gives them to the music picture; each change is given to the
// picture and stored at once.
//
// Threads: Load on the worker (task 5) or the window thread, the setters on the window
// thread; the picture's parameters are atomics, so it takes a change between two frames.
#pragma once

#include <functional>

#include "app/lighting/Visualizer.h"
#include "app/store/DataStore.h"

namespace kl {

constexpr int kAmplitudeSliderStep = 5;

class MusicLayer {
 public:
  MusicLayer(DataStore& store, Visualizer& music);

  // Makes layer 1 when the store has none (foreground 17, the hue wheel, on an RGB keyboard,
  // else 1, white) and selects it; then reads the selected layer into `shown` and the
  // picture. False when no layer could be read: the picture keeps what it had.
  bool Load(bool rgbKeyboard, MusicLayerRecord& shown);

  bool SetForeground(int pattern);
  bool SetAmplitudeSlider(int position);
  bool SetBackground(int pattern);
  bool SetBackgroundBrightness(int percent);

 private:
  bool Store(const std::function<void(MusicLayerRecord&)>& change);

  DataStore& m_store;
  Visualizer& m_music;
};

}  // namespace kl
