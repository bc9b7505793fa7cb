// Live lighting: while the connected keyboard's stored light mode is a music mode (mask 0x200)
// or a screen mode (0x400), every key takes the colour of its point of the music picture or of
// its screen cell, the key colour model shows them and one live frame carries them to the
// keyboard. It follows the stored mode, not the page on screen: the window may show another
// page, be minimised or sit in the tray. The sound is captured only while a music mode is the
// stored one and a keyboard is connected, so the sound card may sleep and the program is not
// listed as recording otherwise. The frame is built from the newest colours at the moment it
// is sent, so frames never queue up behind a slow keyboard.
//
// Threads: Follow on the worker (it alone starts and stops the capture); SetLayout on the
// worker (task 5, the pages' reload) or before it starts.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/config/Layout.h"
#include "app/lighting/KeyColourModel.h"
#include "app/lighting/LightCommands.h"
#include "app/lighting/LightModel.h"
#include "app/lighting/ScreenLight.h"
#include "app/lighting/Visualizer.h"
#include "platform/AudioCapture.h"

namespace kl {

class LiveLighting {
 public:
  // Makes the capture of the sound the computer plays (null when there is none to make).
  using CaptureMaker = std::function<std::unique_ptr<platform::AudioCapture>()>;

  // The music picture's render thread belongs to its owner; this feeds it and turns it on and
  // off.
  LiveLighting(LightCommands& commands, LightModel& model, KeyColourModel& keys, Visualizer& music,
               ScreenLight& screen, CaptureMaker makeCapture);
  // Stops the capture (before the picture it feeds goes).
  ~LiveLighting();

  void SetLayout(const KeyboardLayout& layout);
  // [worker] Every idle pass: music capture and screen sampling follow the stored mode of the
  // keyboard (`connected` false: none is connected, nothing runs), and a music or screen mode
  // of a keyboard that takes live frames (100 and 300 series) gets one frame; a live mode that
  // has just become current starts with 0x09. True while such a mode streams.
  bool Follow(bool connected);

 private:
  void StartCapture();
  void StopCapture();
  void SendFrame(int mask);

  LightCommands& m_commands;
  LightModel& m_model;
  KeyColourModel& m_keys;
  Visualizer& m_music;
  ScreenLight& m_screen;
  CaptureMaker m_makeCapture;
  KeyboardLayout m_layout;
  // Worker only: the live mode streamed by the last pass (0: none) and the running capture.
  int m_liveMode = 0;
  std::unique_ptr<platform::AudioCapture> m_capture;
  std::vector<KeyColour> m_sampled;  // kept to spare an allocation per frame
};

}  // namespace kl
