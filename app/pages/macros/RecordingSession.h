// One recording, from the record button to its end: the macro it records into, the keyboard
// capture that feeds it and the recorder that turns keys into events. The macro is fixed when
// the session is made, so whatever ends it (the stop button, the event limit, a reload of the
// page, the page or the window going) saves into that macro and never into the one the list
// happens to select by then.
#pragma once

#include <memory>
#include <vector>

#include "app/macros/MacroModel.h"
#include "app/macros/MacroRecorder.h"
#include "platform/KeyCapture.h"

namespace kl {

class RecordingSession {
 public:
  // `recorder` has been started on the macro's events so far.
  RecordingSession(int macroId, MacroRecorder recorder, std::unique_ptr<platform::KeyCapture> capture);
  // Gives the keyboard back if End did not.
  ~RecordingSession();
  RecordingSession(const RecordingSession&) = delete;
  RecordingSession& operator=(const RecordingSession&) = delete;

  int MacroId() const { return m_macroId; }
  // Takes the keyboard; keys arrive through `deliver` on the capture's thread.
  platform::KeyCaptureStart Start(platform::KeyCapture::Callback deliver);
  MacroRecorder::KeyResult HandleKey(const CapturedKey& key) { return m_recorder.HandleKey(key); }
  const std::vector<MacroItemRecord>& Events() const { return m_recorder.Events(); }
  // Gives the keyboard back, closes the recording (a release for every key still held) and
  // saves the events into the session's macro. False when the store refused them.
  bool End(MacroModel& model);

 private:
  int m_macroId;
  MacroRecorder m_recorder;
  std::unique_ptr<platform::KeyCapture> m_capture;
};

}  // namespace kl
