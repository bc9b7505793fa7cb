/*
 * Builds and runs the program's message box. ShowMessageBox makes a MessageBoxDlg over the prompt
 * frame, sized as a message or a notice, and runs it modally. InitUI lays out the title, the
 * wrapping message and the buttons chosen by the style. OnMessage turns a click on the first or
 * second button into DoOK or DoCancel, which ShowMessageBox then maps to 1 or 2.
 */
#include "app/window/MessageBoxDlg.h"

#include "app/LanguageTexts.h"
#include "app/pages/PageHost.h"
#include "velaui/controls/MButton.h"
#include "velaui/controls/MText.h"
#include "velaui/core/Canvas.h"
#include "velaui/core/Notify.h"

namespace kl {

using namespace vela;

namespace {

constexpr ARGB kWhite = 0xFFFFFFFF;
constexpr int kTextSize = 16;
constexpr int kButtonTextSize = 14;
constexpr int kFrameWidth = 30;
constexpr int kButtonBorder = 8;
constexpr int kButtonStates = 4;
constexpr int kMessageTop = 45;        // under the title
constexpr int kMessageBottomGap = 50;  // above the buttons

// Makes a button labelled with language text `textId` from kTextSection, registers it with the
// paint manager and draws it from the four states of btn_apply.png.
MButton* AddButton(MDialog& dlg, UINT id, CRect rect, int textId) {
  auto* button = new MButton(&dlg, id, rect, GetText(kTextSection, textId).c_str(), 1, 1);
  dlg.GetPaintManager().AddControl(button, 1);
  button->SetImage(L"btn_apply.png", kButtonStates);
  button->SetFrameSize(kButtonBorder);
  button->SetFontWidth(kButtonTextSize);
  button->SetTextColor(kWhite);
  return button;
}

}  // namespace

MessageBoxDlg::MessageBoxDlg(std::wstring title, std::wstring message, int style)
    : m_title(std::move(title)), m_message(std::move(message)), m_style(style) {}

void MessageBoxDlg::InitUI(CRect client) {
  SetLayeredWindow(1);
  const int height = client.Height();
  auto* title = new MText(this, 31, CRect(20, 15, client.right - 20, 40), m_title.c_str(), 1);
  GetPaintManager().AddControl(title, 1);
  title->SetFontWidth(kTextSize);
  title->SetTextColor(kWhite);
  title->SetAlignment(DT_CENTER, DT_VCENTER);

  // The message has the room between the title and the buttons (long texts wrap there).
  auto* message = new MText(this, 32, CRect(20, kMessageTop, client.right - 20, height - kMessageBottomGap), m_message.c_str(), 1);
  GetPaintManager().AddControl(message, 1);
  message->SetFontWidth(kTextSize);
  message->SetTextColor(kWhite);
  message->SetAlignment(DT_CENTER, DT_VCENTER);
  message->EnableMultiLine(true);
  message->EnableVCenter(true);

  const int middle = client.Width() / 2;
  // Only the band's top and bottom are used, so every button sits 40 to 10 pixels above the
  // client's bottom edge; with a client bottom of 200 that is 160..190.
  const CRect band(0, client.bottom - 40, 0, client.bottom - 10);
  // Style 0 gets one wide button (text 20), inset 60 on each side. Styles 1 and 4 get two 100-wide
  // buttons 20 pixels either side of the middle (texts 23 and 25); for a 380-wide client they span
  // 70..170 and 210..310.
  if (m_style == kMessageOk) {
    AddButton(*this, kFirstButton, CRect(60, band.top, client.right - 60, band.bottom), 20);
  } else if (m_style == kMessageYesNo || m_style == kMessageOkCancel) {
    AddButton(*this, kFirstButton, CRect(middle - 120, band.top, middle - 20, band.bottom), 23);
    AddButton(*this, kSecondButton, CRect(middle + 20, band.top, middle + 120, band.bottom), 25);
  }
}

int MessageBoxDlg::OnInitDialog() {
  const int result = MDialog::OnInitDialog();
  BringToTop();
  return result;
}

LRESULT MessageBoxDlg::OnMessage(UINT controlId, UINT code, UINT, LPARAM) {
  // Only clicks are handled: the first button ends the modal loop as OK, the second as cancel.
  if (code != NotifyClick) return 0;
  if (controlId == kFirstButton) {
    DoOK();
    return 1;
  }
  if (controlId == kSecondButton) {
    DoCancel();
    return 1;
  }
  return 0;
}

int ShowMessageBox(platform::WindowId parent, const std::wstring& message, const std::wstring& title, int style,
                   BoxKind kind) {
  MessageBoxDlg box(title, message, style);
  box.LoadBKImage(L"bk_prompt.png");
  box.SetBackMode(BACK_MODE_FRAME, kFrameWidth);
  const bool notice = kind == BoxKind::Notice;
  const CRect size = notice ? CRect(0, 0, MessageBoxDlg::kNoticeWidth, MessageBoxDlg::kNoticeHeight)
                            : CRect(0, 0, MessageBoxDlg::kWidth, MessageBoxDlg::kHeight);
  // A failed create returns -1 without entering the modal loop.
  if (!box.Create(parent, notice ? kNoticeBoxTitle : kMessageBoxTitle, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, size))
    return -1;
  box.CenterWindow();
  const UINT result = box.ShowModal(SW_SHOWNORMAL);
  // IDOK becomes 1 and (UINT)-1 stays -1; every other result, whether the second button's cancel
  // or a close request, becomes 2.
  if (result == IDOK) return 1;
  if (result == static_cast<UINT>(-1)) return -1;
  return 2;
}

}  // namespace kl
