// The settings page: the program's own options (language, start at login), the keyboard's
// global options (sleep time, key response time), resetting the current profile's keys, the
// factory restore and the software and firmware update buttons.
//
// | id      | control        | does                                                        |
// |---------|----------------|-------------------------------------------------------------|
// | 191     | CArea          | page background                                             |
// | 192/193 | MText/MComboBox| language (data 2052, 1033): stored as "LCID", re-texts all |
// | 194     | CCheckButton   | start at login (the autostart entry exists)                |
// | 195     | MButton        | reset the current profile's keys (confirmed), task 6       |
// | 196     | MButton        | factory restore (confirmed): fresh store, task 12 (the     |
// |         |                | light commands' restore with its reloads)                  |
// | 197/198 | UpgradeButton  | software (task 17) and firmware (task 18) update           |
// | 200/201 | MText/MComboBox| sleep time 1..4: 0x0C, stored as "sleeptime" once the      |
// |         |                | keyboard took it; hidden when the model has no sleep time  |
// | 202/203 | MText/MComboBox| key response time 1..3: 0x0D, stored as "key_responsetime" |
// |         |                | once the keyboard took it                                  |
// | task 5  |                | the stored options to the keyboard just connected          |
// | 204..208| MText          | explanatory lines                                          |
#pragma once

#include <functional>

#include "app/pages/PageHost.h"

namespace kl {

class LightCommands;
class IFactoryReloads;
struct KeyboardOption;

namespace vela {
class MComboBox;
class CCheckButton;
class UpgradeButton;
class MText;
class MButton;
}  // namespace vela

// Window message: every page takes its texts again in the current language.
constexpr UINT kMsgApplyLanguage = 2022;

class SettingsPage : public Page {
 public:
  enum ControlId : UINT {
    kArea = 191,
    kLanguageLabel = 192,
    kLanguageBox = 193,
    kAutostartBox = 194,
    kResetKeysButton = 195,
    kFactoryButton = 196,
    kSoftwareButton = 197,
    kFirmwareButton = 198,
    kSleepLabel = 200,
    kSleepBox = 201,
    kResponseLabel = 202,
    kResponseBox = 203,
    kFirstNote = 204,  // 204..208
  };

  // `resetProfileKeys`: the key page's reset of the current profile (it asks, clears, uploads).
  // Task 12 is `lightCommands`' factory restore, which reloads the pages through `reloads` in
  // the order the keyboard's series needs.
  SettingsPage(PageHost& host, std::function<void()> resetProfileKeys, LightCommands& lightCommands,
               IFactoryReloads& reloads);

  void Build(vela::MControl* layout) override;
  bool OnMessage(UINT controlId, UINT code, WPARAM param, LPARAM lParam) override;
  void ApplyLanguageTexts() override;
  // The option boxes from the store, the start-at-login box from the session, the sleep-time
  // option and the firmware button from the layout.
  void Reload() override;
  // Task 5 sends the stored keyboard options to the keyboard just connected; task 12 is the
  // factory restore.
  bool RunTask(int task) override;

  // The updates found a newer version: the buttons carry the mark. Window thread only: the
  // version checks run on the worker, so the window posts these over.
  void MarkSoftwareUpdate();
  void MarkFirmwareUpdate();

 private:
  void ChangeLanguage();
  void SetAutostart();
  void RestoreFactory();
  void StartAfresh();
  void RecreateStore();
  void OnSoftwareUpdateButton();
  void OnFirmwareUpdateButton();
  void SendOption(vela::MComboBox* box, const KeyboardOption& option);
  void ResendOptions();
  int StoredOption(const KeyboardOption& option);
  void SelectStoredOption(vela::MComboBox* box, const KeyboardOption& option);
  void ShowAutostartState();
  void ApplyLanguage(int language);

  PageHost& m_host;
  std::function<void()> m_resetProfileKeys;
  LightCommands& m_lightCommands;
  IFactoryReloads& m_reloads;
  vela::MComboBox* m_language = nullptr;
  vela::CCheckButton* m_autostart = nullptr;
  vela::MButton* m_resetKeys = nullptr;
  vela::MButton* m_factory = nullptr;
  vela::UpgradeButton* m_software = nullptr;
  vela::UpgradeButton* m_firmware = nullptr;
  vela::MComboBox* m_sleep = nullptr;
  vela::MComboBox* m_response = nullptr;
  vela::MText* m_labels[3] = {};
  vela::MText* m_notes[5] = {};
};

}  // namespace kl
