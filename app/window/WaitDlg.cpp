/*
 * Runs the wait dialog. ShowOver centres a square over the parent window, taller by the cancel
 * band when a cancel function was given, and runs it modally. InitUI adds the looping animation,
 * an empty progress text and, for a download, the Cancel button, whose click OnMessage forwards to
 * the cancel function. SetDownloadProgress fills the text while the dialog is up.
 */
#include "app/window/WaitDlg.h"

#include <string>

#include "app/LanguageTexts.h"
#include "velaui/controls/MButton.h"
#include "velaui/controls/MText.h"
#include "velaui/core/CGifPicture.h"
#include "velaui/core/Canvas.h"
#include "velaui/core/Notify.h"

namespace kl {

using namespace vela;

namespace {
constexpr COLORREF kDarkGrey = 0x333333;
constexpr UINT kTickMs = 10;  // the animation advances every fifth tick
constexpr int kPercent = 100;
constexpr int kTextCancel = 25;
constexpr int kButtonStates = 4;
constexpr int kButtonBorder = 8;
constexpr int kButtonTextSize = 14;
constexpr int kButtonInset = 11;
}  // namespace

UINT WaitDlg::ShowOver(platform::WindowId parent) {
  platform::WindowSystem* ws = platform::GetWindowSystem();
  // Without a window system there is nothing to centre over, so this returns -1 as a failed create
  // does.
  if (!ws) return static_cast<UINT>(-1);
  const CRect owner = ws->GetWindowBounds(parent);
  const int height = kSize + (m_cancel ? kCancelBand : 0);
  // For a 1280 x 720 owner at 0,0, a download dialog (102 x 142) is placed at 589,289.
  const int x = owner.left + (owner.Width() - kSize) / 2;
  const int y = owner.top + (owner.Height() - height) / 2;
  if (!Create(parent, m_cancel ? L"DownloadWaitDlg" : L"WaitDlg", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW,
              CRect(x, y, x + kSize, y + height)))
    return static_cast<UINT>(-1);
  return ShowModal(SW_SHOW);
}

void WaitDlg::SetDownloadProgress(uint64_t done, uint64_t total) {
  auto* text = static_cast<MText*>(GetControl(kProgressText));
  if (!text) return;
  // done is capped at total, so the text never passes 100%: 30 of 120 shows 25%. A total of 0
  // clears the text instead of dividing.
  const std::wstring percent =
      total == 0 ? L"" : std::to_wstring(std::min<uint64_t>(done, total) * kPercent / total) + L"%";
  // The title is set only when it changes, so repeated reports of the same percentage leave the
  // control alone.
  if (text->GetTitle() != percent) text->SetTitle(percent.c_str());
}

void WaitDlg::InitUI(CRect) {
  SetLayeredWindow(1);
  auto* animation = new CGifPicture(this, kAnimation, CRect(1, 1, kSize - 1, kSize - 1), 1, 1);
  GetPaintManager().AddControl(animation, 1);
  animation->SetImage(L"loading.gif", 1);
  animation->SetRunState(1, 0);
  // The animation is registered as a timer target, so the dialog's timer set in OnInitDialog
  // advances it.
  GetPaintManager().AddMTimer(animation);
  auto* progress = new MText(this, kProgressText, CRect(1, kSize - 26, kSize - 1, kSize - 4), L"", 1);
  GetPaintManager().AddControl(progress, 1);
  progress->SetTextColor(0xFFFFFFFF);
  progress->SetAlignment(DT_CENTER, DT_VCENTER);
  // Only a download's dialog gets the Cancel button, in the band below the square.
  if (!m_cancel) return;
  auto* cancel = new MButton(this, kCancelButton, CRect(kButtonInset, kSize + 2, kSize - kButtonInset, kSize + kCancelBand - 8),
                             GetText(kTextSection, kTextCancel).c_str(), 1, 1);
  GetPaintManager().AddControl(cancel, 1);
  cancel->SetImage(L"btn_apply.png", kButtonStates);
  cancel->SetFrameSize(kButtonBorder);
  cancel->SetFontWidth(kButtonTextSize);
  cancel->SetTextColor(0xFFFFFFFF);
}

LRESULT WaitDlg::OnMessage(UINT controlId, UINT code, UINT, LPARAM) {
  // Without a cancel function, no click is handled.
  if (controlId != kCancelButton || code != NotifyClick || !m_cancel) return 0;
  m_cancel();
  return 1;
}

int WaitDlg::OnInitDialog() {
  const int result = MDialog::OnInitDialog();
  GetPaintManager().SetBackColor(kDarkGrey, kDarkGrey);
  SetTopmost(true);
  SetMTimer(kTickMs);
  EnableWndDrag(1);
  return result;
}

}  // namespace kl
