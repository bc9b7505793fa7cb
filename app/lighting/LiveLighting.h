// The live frame of the worker's idle step: in music mode (mask 0x200) every key takes the
// colour of its point of the music picture, in screen mode (0x400) that of its screen cell;
// the key colour model shows them and one live frame carries them to the keyboard. The frame
// is built from the newest colours at the moment it is sent, so frames never queue up behind
// a slow keyboard.
//
// Threads: SendFrame on the worker; SetLayout on the worker (task 5) or before it starts;
// ModeSelected on the window thread.
#pragma once

#include <vector>

#include "app/config/Layout.h"
#include "app/lighting/KeyColourModel.h"
#include "app/lighting/LightCommands.h"
#include "app/lighting/ScreenLight.h"
#include "app/lighting/Visualizer.h"
#include "platform/AudioCapture.h"

namespace kl {

class LiveLighting {
 public:
  LiveLighting(LightCommands& commands, KeyColourModel& keys, Visualizer& music, ScreenLight& screen);

  // Worker task 1, once: the capture feeds the music picture and its render thread starts
  // (idle until a music mode is selected). False when the capture thread could not start;
  // the picture then shows its background. The capture feeds the picture until it is
  // stopped: stop it before the picture goes.
  bool StartMusic(platform::AudioCapture& capture);
  void SetLayout(const KeyboardLayout& layout);
  // A mode with `mask` was selected on the light page of a keyboard of `deviceType`: music
  // renders (not for the 200 series, which streams nothing), screen captures, and the next
  // frame starts with 0x09.
  void ModeSelected(int mask, int deviceType);
  // One frame for the current mask; false when nothing was sent.
  bool SendFrame(int mask);

 private:
  LightCommands& m_commands;
  KeyColourModel& m_keys;
  Visualizer& m_music;
  ScreenLight& m_screen;
  KeyboardLayout m_layout;
  std::vector<KeyColour> m_sampled;  // worker only, kept to spare an allocation per frame
};

}  // namespace kl
