// The seam between the main window and its pages. The window (app/window/KeyboardDlg) owns the
// frame, the worker, the device set and the store, and implements PageHost; each page (keys and
// profiles, macros, lighting, settings) is a Page that builds its controls into its tab layout
// and handles them. Page tests use a fake PageHost on the headless backend.
//
// Threads: everything here runs on the window thread, except Page::RunTask, which runs on the
// worker thread and may touch only models, the store and the device set, never a control (it
// hands UI work back with platform::GetWindowSystem()->PostTask).
#pragma once

#include <string>

#include "app/config/Layout.h"
#include "app/device/DeviceConnection.h"
#include "app/device/HidDeviceSet.h"
#include "app/files/ChooseFile.h"
#include "app/store/DataStore.h"
#include "platform/Messages.h"

namespace kl {

namespace vela {
class MControl;
class MDialog;
}  // namespace vela

// Message box styles of the program's own message box (the Windows MB_ values it was made with).
inline constexpr int kMessageOk = 0;        // one button
inline constexpr int kMessageOkCancel = 1;  // two buttons; OK answers 1
inline constexpr int kMessageYesNo = 4;     // two buttons; Yes answers 1 (kAnswerFirstButton)

class PageHost {
 public:
  virtual ~PageHost() = default;
  // Queues worker task `task` (see app/worker/TaskDispatcher.h). With `showWait` the wait dialog
  // shows until the task has run.
  virtual void QueueTask(int task, bool showWait) = 0;
  // The program's message box over the window, texts given as language text numbers. Returns 1
  // for OK / Yes, 2 for Cancel / No, -1 when it could not be shown: only 1 confirms.
  virtual int ShowMessage(int textId, int captionTextId, int style) = 0;
  // The same with a message already in the user's language.
  virtual int ShowMessageText(const std::wstring& text, int captionTextId, int style) = 0;
  virtual DataStore& Store() = 0;
  // Single short reports from the window thread (the Fn switch, sleep time, the apply button).
  virtual HidDeviceSet& Devices() = 0;
  virtual int DeviceType() const = 0;
  // The selected keyboard model's layout (keys, light modes, page flags).
  virtual const KeyboardLayout& Layout() const = 0;
  // The main window: the owner of the pages' dialogs, menus and popups.
  virtual vela::MDialog& Window() = 0;
  // The file to import from or export to (app/files/ChooseFile.h); false: cancelled.
  virtual bool ChooseFile(const FileRequest& request, std::wstring& path) = 0;
};

class Page {
 public:
  virtual ~Page() = default;
  // Creates the page's controls inside `layout` (its MTabLayout, in the window's coordinates).
  virtual void Build(vela::MControl* layout) = 0;
  // A control notification of the window (control id, code, parameter); true when it was the
  // page's.
  virtual bool OnMessage(UINT controlId, UINT code, WPARAM param, LPARAM lParam) = 0;
  // A window message routed to the pages (menu commands 1825 and 1827, key capture); true when
  // handled.
  virtual bool OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) { return false; }
  // Every text of the page again, in the current language (message 2022).
  virtual void ApplyLanguageTexts() = 0;
  // Task 5, on the window thread: bring the page in line with the keyboard just connected (also
  // after tasks that change what the pages show: a macro deleted, a profile imported, a
  // factory restore).
  virtual void Reload() {}
  // Its tab was selected / left.
  virtual void Shown() {}
  virtual void Hidden() {}
  // The main window is being hidden, minimised or ended: a page lets go of the user's input.
  virtual void WindowHidden() {}
  // [worker] Runs task `task` when it is the page's (6..10, 12); true when it was. Task 5 reaches
  // every page before its Reload: what a page reads from or sends to the keyboard at a connection.
  virtual bool RunTask(int task) { return false; }
  // [worker] Task `task` was dropped unrun (a device task while no keyboard is connected).
  virtual void TaskDropped(int task) {}
};

// The live lighting the worker drives (the lighting page's): music and screen modes stream
// whatever page shows and whether or not the window is on screen.
class LiveLight {
 public:
  virtual ~LiveLight() = default;
  // [worker] Every idle pass: live lighting follows the stored light mode while a keyboard is
  // connected (`connected`). True while a music or screen mode streams.
  virtual bool FollowLiveLighting(bool connected) = 0;
};

}  // namespace kl
