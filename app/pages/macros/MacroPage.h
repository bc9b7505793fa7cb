// The macro page: the macro list (with its menu and in-place rename), the selected macro's
// events in the record list (move, delete, delay edited in place, save), the event editor, the
// play settings, import and export of macro files, and recording.
//
// Recording takes the whole keyboard through a KeyCapture (on X11 an active grab): while it
// runs, every key goes to the recorder and to no other program. When the keyboard cannot be
// taken (another program holds it), recording does not start and the user is told why.
//
//   idle --record button, room in the macro, keyboard taken--> recording
//   recording --stop button / the event limit / a reload / the page hidden / the window hidden
//               or ending--> idle (the events are saved into the macro the recording started on)
//
// The recording is a RecordingSession that owns its macro, the capture and the recorder. The
// capture delivers on its own thread; each key is posted to the window thread, where the session
// and the record list are updated. Deleting a macro queues task 7, which gives the
// keys that bound it their default function on 300-series keyboards.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/macros/MacroModel.h"
#include "app/pages/PageHost.h"
#include "app/pages/macros/RecordingSession.h"
#include "app/uploads/KeyUploader.h"
#include "platform/KeyCapture.h"

namespace kl {

namespace vela {
class CRecordList;
class DListBox;
}  // namespace vela

// Control ids of the page.
enum MacroPageControl : UINT {
  kMacroArea = 152,
  kMacroListTitle = 153,
  kMacroList = 154,
  kEventActionLabel = 155,
  kEventAction = 156,  // press (data 0) / release (data 1)
  kEventKeyRadio = 157,
  kEventMouseRadio = 158,
  kEventDelayRadio = 159,
  kEventKeyField = 160,
  kEventDelayField = 161,
  kEventMouseChoice = 162,
  kEventInsert = 163,
  kMacroNew = 164,
  kMacroDelete = 165,
  kMacroCopy = 166,
  kMacroImport = 167,
  kMacroExport = 168,
  kMacroRename = 169,
  kPlayCount = 170,
  kPlayCountLabel = 171,
  kDelayMeasuredRadio = 172,
  kDelayNoneRadio = 173,
  kDelayFixedRadio = 174,
  kFixedDelayField = 175,
  kFixedDelayUnit = 176,
  kRecordStart = 177,
  kRecordStop = 178,
  kEventFrame = 179,
  kEventListTitle = 180,
  kEventTimeButton = 181,
  kEventUp = 182,
  kEventDown = 183,
  kEventDelete = 184,
  kEditorFrame = 185,
  kHeadingKey = 186,
  kHeadingAction = 187,
  kHeadingDelay = 188,
  kEventList = 189,
  kEventsSave = 190,
};

// Commands of the macro list's menu (window message kMacroMenuMessage, lParam = command).
enum MacroMenuCommand : int {
  kMenuNew = 600,
  kMenuDelete = 605,
  kMenuCopy = 606,
  kMenuImport = 607,
  kMenuExport = 608,
  kMenuRename = 609,
  kMenuPaste = 610,
};
inline constexpr UINT kMacroMenuMessage = 1827;

class MacroPage : public Page {
 public:
  using KeyCaptureFactory = std::function<std::unique_ptr<platform::KeyCapture>()>;
  // `keyTarget` tells which profile and layer the key page shows; asked on the window thread
  // when task 7 is queued.
  MacroPage(PageHost& host, KeyUploader& uploader, std::function<UploadTarget()> keyTarget,
            KeyCaptureFactory captureFactory);
  ~MacroPage() override;

  void Build(vela::MControl* layout) override;
  bool OnMessage(UINT controlId, UINT code, WPARAM param, LPARAM lParam) override;
  bool OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void ApplyLanguageTexts() override;
  // Ends a recording, then fills the macro list from the store and shows the first macro.
  void Reload() override;
  // Leaving the page or the window ends a recording: the user gets the keyboard back.
  void Hidden() override { EndRecording(); }
  void WindowHidden() override { EndRecording(); }
  bool RunTask(int task) override;

  // From a started capture until the recording ends.
  bool IsRecording() const { return m_recording != nullptr; }
  // The macro the list selects; 0 when none.
  int SelectedMacro() const;

 private:
  template <class T>
  T* Control(UINT id) const;
  void SelectMacro(int index);
  void ShowMacro(int macroId);
  void ShowEvents(const std::vector<MacroItemRecord>& events);
  std::vector<MacroItemRecord> ListEvents() const;
  bool SaveEvents();
  void SavePlaySettings();
  int DelayPolicy() const;
  int FixedDelay() const;
  void SetEditingEnabled(bool enabled);
  void ShowEditor(UINT radio);

  void NewMacro();
  void DeleteMacro();
  void CopyMacro(int macroId);
  void RenameEnded(int row);
  void ImportMacro();
  void ExportMacro();
  void OpenMenu(int row);
  void MoveEvent(int step);
  void DeleteEvent();
  void InsertEvent();
  void KeyFieldKey(UINT virtualKey);

  void StartRecording();
  // Every end of a recording comes here: keyboard given back, events saved into the session's
  // macro, the page and the tab strip usable again.
  void EndRecording();
  void OnCapturedKey(const platform::CapturedKeyEvent& event);

  PageHost& m_host;
  KeyUploader& m_uploader;
  std::function<UploadTarget()> m_keyTarget;
  KeyCaptureFactory m_captureFactory;
  MacroModel m_model;
  // Keys posted by the capture thread hold it weakly: none reaches a session that has ended
  // (or the page once it is gone, which ends the session with it).
  std::shared_ptr<RecordingSession> m_recording;
  vela::MControl* m_layout = nullptr;
  int m_copySource = 0;    // the macro remembered for copying
  int m_capturedKey = 0;   // virtual-key code in the event editor's key field
  int m_lastFixedDelay = 10;
};

}  // namespace kl
