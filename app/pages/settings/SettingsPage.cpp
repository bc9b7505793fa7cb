#include "app/pages/settings/SettingsPage.h"

#include <iterator>
#include <string>

#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "app/config/Configuration.h"
#include "app/device/StatusCommands.h"
#include "app/lighting/LightCommands.h"
#include "base/Parse.h"
#include "platform/Autostart.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/SystemLanguage.h"
#include "platform/WindowSystem.h"
#include "velaui/controls/CCheckButton.h"
#include "velaui/controls/MButton.h"
#include "velaui/controls/MComboBox.h"
#include "velaui/controls/MPanel.h"
#include "velaui/controls/MText.h"
#include "velaui/controls/UpgradeButton.h"
#include "velaui/core/CArea.h"
#include "velaui/core/MDialog.h"
#include "velaui/core/Notify.h"

namespace kl {

// A keyboard option: where the store keeps it, the label that names it, how many choices its
// box has (data 1..count) and the report that sends it.
struct KeyboardOption {
  const wchar_t* setting;
  int labelText;
  int count;
  bool (*send)(HidDeviceSet& devices, int code);
};

namespace {

using namespace vela;

constexpr int kAnswerYes = 1;
constexpr int kTaskFirmwareUpdate = 18;

constexpr int kTextLanguage = 150;
constexpr int kTextAutostart = 151;
constexpr int kTextResetKeys = 152;
constexpr int kTextFactory = 153;
constexpr int kTextSoftware = 156;
constexpr int kTextFirmware = 157;
constexpr int kTextFactoryQuestion = 167;
constexpr int kTextFactoryTitle = 168;
constexpr int kTextFactoryRefused = 1520;
constexpr int kTextLatestVersion = 175;
constexpr int kTextFirmwareNewer = 176;
constexpr int kTextFirmwareForce = 177;
constexpr int kTextSleep = 178;
constexpr int kTextResponse = 183;
constexpr int kSleepTexts[] = {179, 180, 181, 182};     // data 1..4
constexpr int kResponseTexts[] = {184, 185, 186};       // data 1..3
constexpr int kNoteTexts[] = {187, 188, 189, 190, 197};  // controls 204..208
constexpr int kTextOptionNotTaken = 1530;

constexpr KeyboardOption kSleepOption{L"sleeptime", kTextSleep, static_cast<int>(std::size(kSleepTexts)), &SetSleepTime};
constexpr KeyboardOption kResponseOption{L"key_responsetime", kTextResponse, static_cast<int>(std::size(kResponseTexts)),
                                         &SetKeyResponseTime};

constexpr wchar_t kExitMode[] = L"exit_mode";
constexpr wchar_t kExitModeAsk[] = L"0";
constexpr wchar_t kLanguageSetting[] = L"LCID";

// Colours of the page, matching the window's dark frame.
constexpr COLORREF kPanelFill = 0x1C1814;  // BGR
constexpr ARGB kPanelFrame = 0xFF343B47;
constexpr ARGB kLabelColor = 0xFFE6E9EE;
constexpr ARGB kNoteColor = 0xFF9AA3AE;
constexpr int kPanelTransparency = 25;
constexpr int kLabelFontSize = 14;
constexpr int kNoteFontSize = 12;
constexpr int kStateFrames = 4;  // normal, hover, pressed, disabled
constexpr int kCheckFrames = 8;  // the same, unchecked and checked


template <class T>
T* Make(MPanel& panel, const wchar_t* className, UINT id, CRect rect, const wchar_t* title = L"") {
  return static_cast<T*>(panel.CreateControl(className, id, rect, title, 1, 1));
}

}  // namespace

SettingsPage::SettingsPage(PageHost& host, std::function<void()> resetProfileKeys, LightCommands& lightCommands,
                           IFactoryReloads& reloads)
    : m_host(host), m_resetProfileKeys(std::move(resetProfileKeys)), m_lightCommands(lightCommands), m_reloads(reloads) {}

void SettingsPage::Build(MControl* layout) {
  auto& panel = static_cast<MPanel&>(*layout);
  const CRect page = layout->GetRect();
  const int x = page.left + 40;
  const int y = page.top + 30;

  auto* area = static_cast<CArea*>(panel.CreateArea(L"CArea", kArea, CRect(page.left + 16, page.top + 10, page.right - 16, page.bottom - 10), nullptr, 1, 1));
  if (area) {
    area->SetTransparent(kPanelTransparency, kPanelTransparency, kPanelFill);
    area->SetFrame(1, kPanelFrame);
  }

  // Left column: a label with its box on each row.
  constexpr int kLabelWidth = 200;
  constexpr int kBoxWidth = 240;
  constexpr int kRowHeight = 36;
  constexpr int kRowStep = 56;
  auto label = [&](UINT id, int row) {
    auto* text = Make<MText>(panel, L"MText", id, CRect(x, y + row * kRowStep, x + kLabelWidth, y + row * kRowStep + kRowHeight));
    text->SetFont(L"", kLabelFontSize, 0);
    text->SetTextColor(kLabelColor);
    return text;
  };
  auto combo = [&](UINT id, int row) {
    const int top = y + row * kRowStep;
    auto* box = Make<MComboBox>(panel, L"MComboBox", id, CRect(x + kLabelWidth, top, x + kLabelWidth + kBoxWidth, top + kRowHeight));
    box->SetImage(L"img_combobox.png", kStateFrames);
    return box;
  };

  m_labels[0] = label(kLanguageLabel, 0);
  m_language = combo(kLanguageBox, 0);
  m_language->AddItem(L"Chinese(简体中文)", kLanguageChinese);
  m_language->AddItem(L"English", kLanguageEnglish);

  m_labels[1] = label(kSleepLabel, 1);
  m_sleep = combo(kSleepBox, 1);
  for (size_t i = 0; i < std::size(kSleepTexts); ++i) m_sleep->AddItem(L"", static_cast<long>(i + 1));
  m_labels[2] = label(kResponseLabel, 2);
  m_response = combo(kResponseBox, 2);
  for (size_t i = 0; i < std::size(kResponseTexts); ++i) m_response->AddItem(L"", static_cast<long>(i + 1));

  m_autostart = Make<CCheckButton>(panel, L"CCheckButton", kAutostartBox, CRect(x, y + 3 * kRowStep, x + kLabelWidth + kBoxWidth, y + 3 * kRowStep + kRowHeight));
  m_autostart->SetImage(L"btn_checkbox.png", kCheckFrames);
  m_autostart->SetFont(L"", kLabelFontSize, 0);

  // The four actions in a row under the options.
  constexpr int kButtonWidth = 200;
  constexpr int kButtonHeight = 40;
  constexpr int kButtonGap = 24;
  const int buttonTop = y + 4 * kRowStep + 16;
  auto button = [&](const wchar_t* className, UINT id, int index) {
    const int left = x + index * (kButtonWidth + kButtonGap);
    auto* b = Make<MButton>(panel, className, id, CRect(left, buttonTop, left + kButtonWidth, buttonTop + kButtonHeight));
    b->SetImage(L"btn_apply.png", kStateFrames);
    b->SetFont(L"", kLabelFontSize, 0);
    return b;
  };
  m_resetKeys = button(L"MButton", kResetKeysButton, 0);
  m_factory = button(L"MButton", kFactoryButton, 1);
  m_software = static_cast<UpgradeButton*>(button(L"UpgradeButton", kSoftwareButton, 2));
  m_firmware = static_cast<UpgradeButton*>(button(L"UpgradeButton", kFirmwareButton, 3));

  // The explanatory lines under the buttons.
  constexpr int kNoteHeight = 24;
  const int notesTop = buttonTop + kButtonHeight + 28;
  for (size_t i = 0; i < std::size(m_notes); ++i) {
    const int top = notesTop + static_cast<int>(i) * (kNoteHeight + 4);
    m_notes[i] = Make<MText>(panel, L"MText", kFirstNote + static_cast<UINT>(i), CRect(x, top, page.right - 56, top + kNoteHeight));
    m_notes[i]->SetFont(L"", kNoteFontSize, 0);
    m_notes[i]->SetTextColor(kNoteColor);
  }

  m_language->SelectData(CurrentLanguage());
  m_sleep->SetCurSel(0);
  m_response->SetCurSel(0);
  ApplyLanguageTexts();
  Reload();
}

void SettingsPage::ApplyLanguageTexts() {
  m_labels[0]->SetTitle(GetText(kTextSection, kTextLanguage).c_str());
  m_labels[1]->SetTitle(GetText(kTextSection, kTextSleep).c_str());
  m_labels[2]->SetTitle(GetText(kTextSection, kTextResponse).c_str());
  m_autostart->SetTitle(GetText(kTextSection, kTextAutostart).c_str());
  m_resetKeys->SetTitle(GetText(kTextSection, kTextResetKeys).c_str());
  m_factory->SetTitle(GetText(kTextSection, kTextFactory).c_str());
  m_software->SetTitle(GetText(kTextSection, kTextSoftware).c_str());
  m_firmware->SetTitle(GetText(kTextSection, kTextFirmware).c_str());
  for (size_t i = 0; i < std::size(kSleepTexts); ++i) m_sleep->SetItemText(static_cast<int>(i), GetText(kTextSection, kSleepTexts[i]).c_str());
  for (size_t i = 0; i < std::size(kResponseTexts); ++i) m_response->SetItemText(static_cast<int>(i), GetText(kTextSection, kResponseTexts[i]).c_str());
  // The box shows the chosen item's text: choose again so that it shows the new one.
  m_sleep->SetCurSel(m_sleep->GetCurSel());
  m_response->SetCurSel(m_response->GetCurSel());
  for (size_t i = 0; i < std::size(m_notes); ++i) m_notes[i]->SetTitle(GetText(kTextSection, kNoteTexts[i]).c_str());
  m_language->SelectData(CurrentLanguage());
}

void SettingsPage::Reload() {
  SelectStoredOption(m_sleep, kSleepOption);
  SelectStoredOption(m_response, kResponseOption);
  // A model whose sleep time cannot be set shows no such option.
  const int sleepShown = m_host.Layout().sleepTimeSupported ? 1 : 0;
  m_labels[1]->SetVisible(sleepShown);
  m_sleep->SetVisible(sleepShown);
  ShowAutostartState();
  m_firmware->SetVisible(m_host.Layout().firmwareButtonVisible ? 1 : 0);
}

// The stored choice, 0 when none is stored or it is not one of the option's choices.
int SettingsPage::StoredOption(const KeyboardOption& option) {
  std::wstring value;
  if (!m_host.Store().ReadSetting(option.setting, value)) return 0;
  const int data = ParseDecimal(value);
  return data >= 1 && data <= option.count ? data : 0;
}

void SettingsPage::SelectStoredOption(MComboBox* box, const KeyboardOption& option) {
  if (const int data = StoredOption(option)) box->SelectData(data);
}

void SettingsPage::ShowAutostartState() { m_autostart->SetCheck(platform::IsAutostartEnabled(ApplicationName()) ? 1 : 0); }

bool SettingsPage::OnMessage(UINT controlId, UINT code, WPARAM, LPARAM) {
  const bool clicked = code == NotifyClick;
  switch (controlId) {
    case kLanguageBox: if (clicked) ChangeLanguage(); return true;
    case kAutostartBox: if (clicked || code == NotifyCheck) SetAutostart(); return true;
    case kResetKeysButton: if (clicked && m_resetProfileKeys) m_resetProfileKeys(); return true;
    case kFactoryButton: if (clicked) RestoreFactory(); return true;
    case kSoftwareButton: if (clicked) OnSoftwareUpdateButton(); return true;
    case kFirmwareButton: if (clicked) OnFirmwareUpdateButton(); return true;
    case kSleepBox: if (clicked) SendOption(m_sleep, kSleepOption); return true;
    case kResponseBox: if (clicked) SendOption(m_response, kResponseOption); return true;
    default: return false;
  }
}

void SettingsPage::ChangeLanguage() {
  const int language = static_cast<int>(m_language->GetCurData());
  if (language != kLanguageChinese && language != kLanguageEnglish) return;
  ApplyLanguage(language);
}

void SettingsPage::ApplyLanguage(int language) {
  SetCurrentLanguage(language);
  platform::SettingsStore settings(ApplicationName());
  if (settings.Open()) WriteLanguageSetting(settings, language);
  m_language->SelectData(language);
  // The window re-texts itself and every page, this one included.
  platform::GetWindowSystem()->Post(m_host.Window().GetSafeHwnd(), kMsgApplyLanguage, 0, 0);
}

void SettingsPage::SetAutostart() {
  if (m_autostart->GetCheck())
    platform::EnableAutostart(ApplicationName(), platform::ExecutablePath());
  else
    platform::DisableAutostart(ApplicationName());
  // The box shows what the session will do, also when writing the entry failed.
  ShowAutostartState();
}

// The store keeps what the keyboard has: a choice the keyboard did not take is not stored, and
// the box shows the stored one again.
void SettingsPage::SendOption(MComboBox* box, const KeyboardOption& option) {
  const int code = static_cast<int>(box->GetCurData());
  if (option.send(m_host.Devices(), code)) {
    m_host.Store().WriteSetting(option.setting, std::to_wstring(code));
    return;
  }
  SelectStoredOption(box, option);
  m_host.ShowMessage(kTextOptionNotTaken, option.labelText, kMessageOk);
}

void SettingsPage::RestoreFactory() {
  if (m_host.ShowMessage(kTextFactoryQuestion, kTextFactoryTitle, kMessageOkCancel) != kAnswerYes) return;
  m_host.QueueTask(kTaskFactoryRestore, true);
}

// Window thread, once the keyboard has taken the reset: the program's own settings and the
// store start again.
void SettingsPage::StartAfresh() {
  platform::SettingsStore settings(ApplicationName());
  if (settings.Open()) settings.Set(kExitMode, kExitModeAsk);
  ApplyLanguage(platform::SystemUiLanguage() == kLanguageChinese ? kLanguageChinese : kLanguageEnglish);
  m_sleep->SelectData(1);
  m_response->SelectData(1);
  m_autostart->SetCheck(0);
  SetAutostart();
  RecreateStore();
}

// The store of the connected keyboard's model starts again from nothing. The model comes from
// the keyboard list entry of the device type; without one no file is touched.
void SettingsPage::RecreateStore() {
  Configuration config;
  if (!LoadConfiguration(platform::ModuleFolder(), config)) return;
  const KeyboardModel model = FindKeyboardModel(config, m_host.DeviceType());
  if (model.name.empty()) return;
  DataStore& store = m_host.Store();
  store.Close();
  store.DeleteStoreFile(DataFolder(), model.name);
  store.OpenForDevice(DataFolder(), model.name);
}

bool SettingsPage::RunTask(int task) {
  if (task == kTaskSyncPages) {
    ResendOptions();
    return true;
  }
  if (task != kTaskFactoryRestore) return false;
  // The fresh start runs on the window thread before the pages' reloads, which wait for it.
  platform::WindowSystem* ws = platform::GetWindowSystem();
  const bool reset = m_lightCommands.FactoryReset(m_reloads, [this, ws] { ws->PostTask([this] { StartAfresh(); }); });
  // Gone or refused: everything stays as it was, and the user learns why nothing changed.
  if (!reset) ws->PostTask([this] { m_host.ShowMessage(kTextFactoryRefused, kTextFactoryTitle, kMessageOk); });
  return true;
}

// [worker] A keyboard just connected may have lost its options (another computer, a
// restore): it gets the stored ones again. One it does not take is tried at the next connection.
void SettingsPage::ResendOptions() {
  HidDeviceSet& devices = m_host.Devices();
  if (m_host.Layout().sleepTimeSupported)
    if (const int sleep = StoredOption(kSleepOption)) kSleepOption.send(devices, sleep);
  if (const int response = StoredOption(kResponseOption)) kResponseOption.send(devices, response);
}

void SettingsPage::OnSoftwareUpdateButton() {
  if (m_software->GetUpgradeStatus()) {
    m_host.QueueTask(kTaskSoftwareUpdate, false);
    return;
  }
  m_host.ShowMessage(kTextLatestVersion, kTextSoftware, kMessageOk);
}

void SettingsPage::OnFirmwareUpdateButton() {
  const int question = m_firmware->GetUpgradeStatus() ? kTextFirmwareNewer : kTextFirmwareForce;
  if (m_host.ShowMessage(question, kTextFirmware, kMessageYesNo) == kAnswerYes) m_host.QueueTask(kTaskFirmwareUpdate, false);
}

void SettingsPage::MarkSoftwareUpdate() { m_software->SetUpgradeStatus(1); }
void SettingsPage::MarkFirmwareUpdate() { m_firmware->SetUpgradeStatus(1); }

}  // namespace kl
