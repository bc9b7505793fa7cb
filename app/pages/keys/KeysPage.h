// The keys page: the profile list with its buttons (add, delete, rename in place, import,
// export), the layer and Fn-switch buttons, the keyboard view (a click selects a key, a right
// click opens the key menu) and the function palette. Every assignment is stored at once and
// sent to the keyboard by the worker: task 6 (the changed key, or the whole profile after a
// profile change) and task 8 (the full upload after an import), with the wait dialog. At a
// connection (task 5) a 200-series keyboard's slot table is read first and the store follows it.
//
// | id    | control         | does                                       |
// |-------|-----------------|--------------------------------------------|
// | 59    | CArea           | page area                                  |
// | 60-64 | CImageButton    | add, delete, rename, import, export        |
// | 65/66 | CArea, DListBox | the profiles                               |
// | 67    | KeyboardCtrl    | the keys of the current layer              |
// | 68/69 | MButton         | base layer, Fn layer                       |
// | 70/71 | KeyLayerButton  | Fn switch off, on (command 0x10)           |
// | 73    | KeyFuncControl  | the function palette                       |
// Key menu (window message 1825, command in lParam): 606 default, 607 disable, 608 macro,
// 609 shortcut.
#pragma once

#include <atomic>

#include "app/keys/KeyboardProfileDevice.h"
#include "app/keys/Profiles.h"
#include "app/pages/PageHost.h"
#include "app/uploads/KeyUploader.h"

namespace kl {

namespace vela {
class MButton;
class DListBox;
class KeyboardCtrl;
class KeyFuncControl;
class KeyLayerButton;
class MenuWnd;
}  // namespace vela

constexpr UINT kMsgKeyMenu = 1825;

class KeysPage : public Page {
 public:
  enum ControlId : UINT {
    kArea = 59, kAddButton = 60, kDeleteButton = 61, kRenameButton = 62, kImportButton = 63,
    kExportButton = 64, kListArea = 65, kProfileList = 66, kKeyView = 67, kBaseLayerButton = 68,
    kFnLayerButton = 69, kFnOffButton = 70, kFnOnButton = 71, kPalette = 73,
  };
  enum MenuCommand : int { kMenuDefault = 606, kMenuDisable = 607, kMenuMacro = 608, kMenuShortcut = 609 };

  KeysPage(PageHost& host, KeyUploader& uploader);
  ~KeysPage() override;

  void Build(vela::MControl* layout) override;
  bool OnMessage(UINT controlId, UINT code, WPARAM param, LPARAM lParam) override;
  bool OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void ApplyLanguageTexts() override;
  // The keys of the layout and the profiles of the store; sends nothing.
  void Reload() override;
  bool RunTask(int task) override;

  // The settings page's reset button: asks, clears the current profile's keys, uploads.
  void ResetProfileKeys();
  // The custom-key dialog's run, replaceable by tests: answers true when it stored something.
  virtual bool RunCustomKeyDialog(int keyCode, int mode);

  Profiles& ProfileList() { return m_profiles; }
  // The key the view shows selected; 0 for none.
  int SelectedKey() const;

 private:
  void LoadKeys();
  void FillProfileList();
  void ScrollToSelectedProfile();
  void ShowLayer();
  void ShowFnSwitch();
  void RefreshKeyView();
  void SetKeyTip(const KeyAssignmentRecord& assignment);
  // The profile, layer and device type the next upload task sends: the ones shown now.
  void TakeUploadTarget();
  void QueueUpload(int task);
  void QueueKeyUpload();

  void SelectProfile(int row);
  void AddProfile();
  void DeleteProfile();
  void FinishRename(int row);
  void ImportProfile();
  void ExportProfile();
  void SelectLayer(int layer);
  void SetFnSwitch(int state);

  void ShowKeyFunction();
  void DeselectKey();
  void OpenKeyMenu();
  void KeyMenuCommand(int command);
  void ApplyPaletteFunction();
  void AssignKey(KeyAssignmentRecord record);
  bool RefuseLockedKey();
  int CountLayerAssignments(int typeA, int typeB);

  PageHost& m_host;
  KeyUploader& m_uploader;
  KeyboardProfileDevice m_device;
  Profiles m_profiles;
  // What the next task uploads, handed to the worker.
  std::atomic<int> m_uploadProfile{0};
  std::atomic<int> m_uploadLayer{0};
  std::atomic<int> m_uploadDeviceType{0};

  vela::MButton* m_buttons[5] = {};
  vela::DListBox* m_list = nullptr;
  vela::KeyboardCtrl* m_keys = nullptr;
  vela::MButton* m_layerButtons[2] = {};
  vela::KeyLayerButton* m_fnButtons[2] = {};
  vela::KeyFuncControl* m_palette = nullptr;
};

}  // namespace kl
