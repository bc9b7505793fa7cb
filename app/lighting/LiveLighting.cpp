#include "app/lighting/LiveLighting.h"

#include "app/device/Protocol.h"

namespace kl {

namespace {

// Device type 200 counts as a 100-series keyboard for the apply and reset reports only; it
// streams no live frames, as the rest of the 200 series.
constexpr int kFirstTypeWithout100Frames = 200;

bool TakesLiveFrames(int deviceType) {
  return deviceType < kFirstTypeWithout100Frames || SeriesOf(deviceType) == Series::S300;
}

}  // namespace

LiveLighting::LiveLighting(LightCommands& commands, LightModel& model, KeyColourModel& keys, Visualizer& music,
                           ScreenLight& screen, CaptureMaker makeCapture)
    : m_commands(commands),
      m_model(model),
      m_keys(keys),
      m_music(music),
      m_screen(screen),
      m_makeCapture(std::move(makeCapture)) {}

LiveLighting::~LiveLighting() { StopCapture(); }

void LiveLighting::SetLayout(const KeyboardLayout& layout) {
  m_layout = layout;
  m_screen.SetGrid(layout.columnCount, layout.rowCount);
}

bool LiveLighting::Follow(bool connected) {
  const int mask = connected && TakesLiveFrames(m_model.DeviceType()) ? m_model.CurrentMask() : 0;
  const bool music = (mask & kLightMusic) != 0;
  const bool screen = (mask & kLightScreen) != 0;
  const int liveMode = music || screen ? m_model.CurrentMode() : 0;
  if (liveMode != m_liveMode) {
    m_liveMode = liveMode;
    m_music.SetEnabled(music);
    m_screen.SetEnabled(screen);
    if (music)
      StartCapture();
    else
      StopCapture();
    if (liveMode != 0) m_commands.MarkFrameStart();
  }
  if (liveMode == 0) return false;
  SendFrame(mask);
  return true;
}

void LiveLighting::StartCapture() {
  if (m_capture || !m_makeCapture) return;
  m_capture = m_makeCapture();
  // A capture whose thread could not start is kept all the same: the picture shows its
  // background, and the next music mode tries again.
  if (m_capture)
    m_capture->Start([this](const float* data, size_t frames, int channels) {
      m_music.PushSamples(data, frames, channels);
    });
}

void LiveLighting::StopCapture() {
  if (!m_capture) return;
  m_capture->Stop();
  m_capture.reset();
}

void LiveLighting::SendFrame(int mask) {
  if ((mask & kLightScreen) != 0) {
    // No screen picture yet (or none to be had): no frame rather than a black one.
    if (!m_screen.SampleKeys(m_layout, m_sampled)) return;
  } else {
    m_music.SampleKeys(m_layout, m_sampled);
  }
  m_keys.SetColours(m_sampled);
  // A frame the keyboard did not take is not repeated: the next pass sends newer colours.
  m_commands.SendLiveFrame(m_keys);
}

}  // namespace kl
