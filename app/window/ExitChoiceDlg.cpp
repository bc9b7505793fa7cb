/*
 * A modal dialog asks whether closing the window should hide it to the tray or exit, and stores
 * the answer under the exit_mode setting. ShowOver creates, centres and runs the dialog. InitUI
 * builds a heading, two radio choices in one group and an apply button. OnInitDialog checks a
 * choice from the saved setting and disables hiding when no tray is available. OnMessage saves the
 * choice on apply and closes with OK; any other close, or a failed create, returns kExitModeAsk.
 */
#include "app/window/ExitChoiceDlg.h"

#include "app/LanguageTexts.h"
#include "base/Parse.h"
#include "velaui/controls/CRadioButton.h"
#include "velaui/controls/MButton.h"
#include "velaui/controls/MText.h"
#include "velaui/core/Canvas.h"
#include "velaui/core/Notify.h"

namespace kl {

using namespace vela;

namespace {

constexpr ARGB kTextColour = 0xFFE8ECF0;
constexpr int kRadioStates = 8;
constexpr int kButtonStates = 4;
constexpr int kButtonBorder = 8;
constexpr COLORREF kBackground = 0x27201C;  // BGR of the pages' dark panel colour
constexpr COLORREF kBorder = 0xFDA810;  // BGR of the accent blue #10A8FD

// The shared group name makes the two choices one exclusive set.
CRadioButton* AddChoice(MDialog& dlg, UINT id, CRect rect, int textId) {
  auto* radio = new CRadioButton(&dlg, id, rect, GetText(kTextSection, textId).c_str(), 1, 1);
  dlg.GetPaintManager().AddControl(radio, 1);
  radio->SetImage(L"btn_radiobox.png", kRadioStates);
  radio->SetGroupName(L"exit_mode");
  radio->SetTextColor(kTextColour);
  return radio;
}

CRadioButton* Radio(MDialog& dlg, UINT id) { return static_cast<CRadioButton*>(dlg.GetControl(id)); }

}  // namespace

int ReadExitMode(platform::SettingsStore& settings) {
  const std::optional<std::wstring> text = settings.Get(L"exit_mode");
  // A missing setting means ask; a present one is parsed as a decimal number.
  return text ? ParseDecimal(*text) : kExitModeAsk;
}

ExitChoiceDlg::ExitChoiceDlg(platform::SettingsStore& settings, bool trayAvailable)
    : m_settings(settings), m_trayAvailable(trayAvailable) {}

int ExitChoiceDlg::ShowOver(platform::WindowId parent) {
  if (!Create(parent, L"ExitChoiceDlg", WS_POPUP | WS_VISIBLE, 0, CRect(0, 0, kWidth, kHeight))) return kExitModeAsk;
  CenterWindow();
  return ShowModal(SW_SHOW) == IDOK ? m_chosen : kExitModeAsk;
}

void ExitChoiceDlg::InitUI(CRect client) {
  GetPaintManager().SetBackColor(kBackground, kBorder);
  const int w = client.Width(), h = client.Height();
  auto* heading = new MText(this, 30, CRect(w / 2 - 130, 5, w / 2 + 130, 35), GetText(kTextSection, 170).c_str(), 1);
  GetPaintManager().AddControl(heading, 1);
  heading->SetTextColor(kTextColour);
  heading->SetAlignment(DT_CENTER, DT_VCENTER);
  AddChoice(*this, kHideChoice, CRect(30, 60, 355, 90), 171);
  AddChoice(*this, kExitChoice, CRect(30, 95, 355, 125), 170);
  auto* apply = new MButton(this, kApply, CRect(w - 120, h - 50, w - 20, h - 20), GetText(kTextSection, 22).c_str(), 1, 1);
  GetPaintManager().AddControl(apply, 1);
  apply->SetImage(L"btn_apply.png", kButtonStates);
  apply->SetFrameSize(kButtonBorder);
  apply->SetTextColor(0xFFFFFFFF);
}

int ExitChoiceDlg::OnInitDialog() {
  const int result = MDialog::OnInitDialog();
  SetTopmost(true);
  // Exit is checked when there is no tray or the saved mode is exit; otherwise hide is checked,
  // including when nothing was saved.
  const bool exitChecked = !m_trayAvailable || ReadExitMode(m_settings) == kExitModeExit;
  Radio(*this, kHideChoice)->SetCheck(exitChecked ? 0 : 1);
  Radio(*this, kExitChoice)->SetCheck(exitChecked ? 1 : 0);
  // Hiding to a tray that nobody shows would lose the window.
  if (!m_trayAvailable) Radio(*this, kHideChoice)->SetEnabled(0);
  return result;
}

LRESULT ExitChoiceDlg::OnMessage(UINT controlId, UINT code, UINT, LPARAM) {
  if (code != NotifyClick) return 0;
  if (controlId == kApply) {
    // Without a tray the choice is exit, whatever is checked.
    const bool hide = m_trayAvailable && Radio(*this, kHideChoice)->GetCheck() != 0;
    m_chosen = hide ? kExitModeHide : kExitModeExit;
    // Saved as decimal text, which ReadExitMode parses back.
    m_settings.Set(L"exit_mode", std::to_wstring(m_chosen));
    DoOK();
  }
  return 1;
}

}  // namespace kl
