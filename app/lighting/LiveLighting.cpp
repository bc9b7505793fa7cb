#include "app/lighting/LiveLighting.h"

#include "app/device/Protocol.h"

namespace kl {

LiveLighting::LiveLighting(LightCommands& commands, KeyColourModel& keys, Visualizer& music, ScreenLight& screen)
    : m_commands(commands), m_keys(keys), m_music(music), m_screen(screen) {}

bool LiveLighting::StartMusic(platform::AudioCapture& capture) {
  m_music.Start();
  return capture.Start([this](const float* data, size_t frames, int channels) {
    m_music.PushSamples(data, frames, channels);
  });
}

void LiveLighting::SetLayout(const KeyboardLayout& layout) {
  m_layout = layout;
  m_screen.SetGrid(layout.columnCount, layout.rowCount);
}

void LiveLighting::ModeSelected(int mask, int deviceType) {
  const bool music = (mask & kLightMusic) != 0;
  const bool screen = (mask & kLightScreen) != 0;
  const Series series = SeriesOf(deviceType);
  m_music.SetEnabled(music && (series == Series::S100 || series == Series::S300));
  m_screen.SetEnabled(screen);
  if (music || screen) m_commands.MarkFrameStart();
}

bool LiveLighting::SendFrame(int mask) {
  if ((mask & kLightScreen) != 0) {
    if (!m_screen.SampleKeys(m_layout, m_sampled)) return false;
  } else if ((mask & kLightMusic) != 0) {
    m_music.SampleKeys(m_layout, m_sampled);
  } else {
    return false;
  }
  m_keys.SetColours(m_sampled);
  return m_commands.SendLiveFrame(m_keys);
}

}  // namespace kl
