/*
 * Builds the dialog that binds a macro or a shortcut to one key, then stores that binding. InitUI
 * lays out the title bar, the key's name, a type box holding one item and a value box, then calls
 * FillValues. FillValues fills the value box from the store's macros in macro mode, or from the
 * fixed function list otherwise. A click on apply runs Apply, which checks the choice, writes a
 * KeyAssignmentRecord through the host's store and sets m_applied. OnMessage closes with OK only
 * when Apply succeeds. InitUI must run first, since FillValues and Apply use the combo boxes it
 * creates.
 */
#include "app/pages/keys/CustomKeyDlg.h"

#include <vector>

#include "app/LanguageTexts.h"
#include "app/Startup.h"
#include "velaui/controls/MButton.h"
#include "velaui/controls/MComboBox.h"
#include "velaui/controls/MText.h"
#include "velaui/core/CArea.h"
#include "velaui/core/Notify.h"

namespace kl {

namespace {

using namespace vela;

constexpr int kTextMacro = 206;
constexpr int kTextShortcut = 209;
constexpr int kTextFunctionType = 204;
constexpr int kTextApply = 22;
constexpr int kTextMacroEmpty = 293;
constexpr int kTextMacroWord = 331;
constexpr int kTextNoMacro = 1475;
constexpr COLORREF kTitleFill = 0x2A241F;  // BGR
constexpr COLORREF kKeyFill = 0x473B34;
constexpr ARGB kTitleColor = 0xFFE6E9EE;
constexpr int kTitleFontSize = 16;
constexpr int kStateFrames = 4;       // normal, hover, pressed, disabled
constexpr int kBackgroundBorder = 30;  // the frame picture's fixed border


}  // namespace

CustomKeyDlg::CustomKeyDlg(PageHost& host, int keyCode, int profile, int layer, int mode)
    : m_host(host), m_keyCode(keyCode), m_profile(profile), m_layer(layer), m_mode(mode) {}

void CustomKeyDlg::InitUI(CRect client) {
  const int w = client.Width();
  const int h = client.Height();
  LoadBKImage(L"main_bkg.png");
  SetBackMode(BACK_MODE_FRAME, kBackgroundBorder);
  const bool macro = m_mode == kAssignMacro;
  // The mode picks one text, used both for the title and for the type box's single item.
  const int typeText = macro ? kTextMacro : kTextShortcut;

  if (auto* bar = static_cast<CArea*>(CreateArea(L"CArea", kTitleBar, CRect(1, 1, w - 1, 51), nullptr, 1, 1)))
    bar->SetTransparent(0, 0, kTitleFill);
  auto* title = static_cast<MText*>(CreateControl(L"MText", kTitle, CRect(w / 2 - 100, 1, w / 2 + 100, 51), GetText(kTextSection, typeText).c_str(), 1, 1));
  title->SetFont(L"", kTitleFontSize, 0);
  title->SetTextColor(kTitleColor);
  title->SetAlignment(DT_CENTER);
  auto* close = static_cast<MButton*>(CreateControl(L"CImageButton", kClose, CRect(w - 50, 10, w - 20, 40), L"", 1, 1));
  close->SetImage(L"main_sysbtn_close.png", kStateFrames);

  if (auto* back = static_cast<CArea*>(CreateArea(L"CArea", kKeyBack, CRect(50, 130, 170, 198), nullptr, 1, 1)))
    back->SetTransparent(0, 0, kKeyFill);
  auto* name = static_cast<MText*>(CreateControl(L"MText", kKeyName, CRect(50, 130, 170, 198), KeyCodeName(m_keyCode).c_str(), 1, 1));
  name->SetAlignment(DT_CENTER);
  name->SetFont(L"", kTitleFontSize, 0);
  auto* label = static_cast<MText*>(CreateControl(L"MText", kTypeLabel, CRect(200, 130, 320, 160), GetText(kTextSection, kTextFunctionType).c_str(), 1, 1));
  label->SetTextColor(kTitleColor);

  m_types = static_cast<MComboBox*>(CreateControl(L"MComboBox", kTypeBox, CRect(200, 160, 400, 198), nullptr, 1, 1));
  m_types->SetImage(L"img_combobox.png", kStateFrames);
  // The item's data is the mode itself, so Apply's GetCurData() stores the mode as the record's
  // macroType.
  m_types->AddItem(GetText(kTextSection, typeText).c_str(), m_mode);
  m_types->SetCurSel(0);
  m_values = static_cast<MComboBox*>(CreateControl(L"MComboBox", kValueBox, CRect(410, 160, 610, 198), nullptr, 1, 1));
  m_values->SetImage(L"img_combobox.png", kStateFrames);
  auto* apply = static_cast<MButton*>(CreateControl(L"MButton", kApply, CRect(w - 170, h - 50, w - 50, h - 12), GetText(kTextSection, kTextApply).c_str(), 1, 1));
  apply->SetImage(L"btn_apply.png", kStateFrames);
  FillValues();
}

void CustomKeyDlg::FillValues() {
  m_values->DelAllItems();
  if (m_mode == kAssignMacro) {
    std::vector<MacroRecord> macros;
    m_host.Store().ListMacros(macros);
    const std::wstring word = GetText(kTextSection, kTextMacroWord);
    for (const MacroRecord& macro : macros)
      m_values->AddItem(RelabelDefaultName(macro.name, CurrentLanguage(), DefaultName::Macro, word).c_str(), macro.macroId);
  } else {
    for (const FunctionListEntry& entry : FunctionList7()) m_values->AddItem(GetText(kTextSection, entry.textId).c_str(), entry.value);
  }
  // An empty box gets no selection, and Apply then takes the value 0.
  if (m_values->GetItemCount() > 0) m_values->SetCurSel(0);
}

bool CustomKeyDlg::Apply() {
  const int chosen = m_values->GetCurSel();
  // A negative index yields 0, which the later checks treat as nothing to store.
  const int value = chosen >= 0 ? static_cast<int>(m_values->GetItemData(chosen)) : 0;
  // With no macro at all the user is sent to make one, not told about a selected macro.
  if (m_mode == kAssignMacro && m_values->GetItemCount() == 0) {
    m_host.ShowMessage(kTextNoMacro, kTextMacro, kMessageOk);
    return false;
  }
  // A macro without a key event would bind nothing the keyboard can play.
  if (m_mode == kAssignMacro && (value <= 0 || m_host.Store().CountNonType1Steps(value) <= 0)) {
    m_host.ShowMessage(kTextMacroEmpty, kTextMacro, kMessageOk);
    return false;
  }
  // For a shortcut, a missing or non-positive value fails without a message and the dialog stays
  // open.
  if (value <= 0) return false;
  KeyAssignmentRecord record;
  record.profile = m_profile;
  record.fnLayer = m_layer;
  record.keyCode = m_keyCode;
  record.macroType = static_cast<int>(m_types->GetCurData());
  record.macroValue = value;
  // The description is the value box's title text as it shows now.
  record.macroDesc = m_values->GetTitle();
  // A store answer of zero or below leaves m_applied false, so Applied() reports that nothing was
  // stored.
  if (m_host.Store().SetKeyAssignment(record) <= 0) return false;
  m_applied = true;
  return true;
}

LRESULT CustomKeyDlg::OnMessage(UINT controlId, UINT code, UINT, LPARAM) {
  // Only clicks are handled; any other notification is answered 0 and ignored.
  if (code != NotifyClick) return 0;
  if (controlId == kClose) DoCancel();
  else if (controlId == kApply && Apply()) DoOK();
  return 0;
}

}  // namespace kl
