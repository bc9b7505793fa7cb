/*
 * Runs one recording: Start hands the capture its callback, and End gives back the keyboard,
 * closes the recorder and saves its events into the macro fixed at construction.
 */
#include "app/pages/macros/RecordingSession.h"

#include <utility>

namespace kl {

RecordingSession::RecordingSession(int macroId, MacroRecorder recorder, std::unique_ptr<platform::KeyCapture> capture)
    : m_macroId(macroId), m_recorder(std::move(recorder)), m_capture(std::move(capture)) {}

RecordingSession::~RecordingSession() {
  if (m_capture) m_capture->Stop();
}

platform::KeyCaptureStart RecordingSession::Start(platform::KeyCapture::Callback deliver) {
  // Without a capture, Start reports NoDisplay.
  if (!m_capture) return platform::KeyCaptureStart::NoDisplay;
  return m_capture->Start(std::move(deliver));
}

bool RecordingSession::End(MacroModel& model) {
  if (m_capture) m_capture->Stop();
  // Once reset, the destructor finds no capture and does not stop it again.
  m_capture.reset();
  m_recorder.Stop();  // adds the releases of keys still held
  return model.SaveEvents(m_macroId, m_recorder.Events());
}

}  // namespace kl
