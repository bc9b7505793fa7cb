#include "app/window/WaitDlg.h"

#include <string>

#include "velaui/controls/MText.h"
#include "velaui/core/CGifPicture.h"
#include "velaui/core/Canvas.h"

namespace kl {

using namespace vela;

namespace {
constexpr COLORREF kDarkGrey = 0x333333;
constexpr UINT kTickMs = 10;  // the animation advances every fifth tick
constexpr int kPercent = 100;
}  // namespace

UINT WaitDlg::ShowOver(platform::WindowId parent) {
  platform::WindowSystem* ws = platform::GetWindowSystem();
  if (!ws) return static_cast<UINT>(-1);
  const CRect owner = ws->GetWindowBounds(parent);
  const int x = owner.left + (owner.Width() - kSize) / 2;
  const int y = owner.top + (owner.Height() - kSize) / 2;
  if (!Create(parent, L"WaitDlg", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, CRect(x, y, x + kSize, y + kSize)))
    return static_cast<UINT>(-1);
  return ShowModal(SW_SHOW);
}

void WaitDlg::SetDownloadProgress(uint64_t done, uint64_t total) {
  auto* text = static_cast<MText*>(GetControl(kProgressText));
  if (!text) return;
  const std::wstring percent =
      total == 0 ? L"" : std::to_wstring(std::min<uint64_t>(done, total) * kPercent / total) + L"%";
  if (text->GetTitle() != percent) text->SetTitle(percent.c_str());
}

void WaitDlg::InitUI(CRect) {
  SetLayeredWindow(1);
  auto* animation = new CGifPicture(this, kAnimation, CRect(1, 1, kSize - 1, kSize - 1), 1, 1);
  GetPaintManager().AddControl(animation, 1);
  animation->SetImage(L"loading.gif", 1);
  animation->SetRunState(1, 0);
  GetPaintManager().AddMTimer(animation);
  auto* progress = new MText(this, kProgressText, CRect(1, kSize - 26, kSize - 1, kSize - 4), L"", 1);
  GetPaintManager().AddControl(progress, 1);
  progress->SetTextColor(0xFFFFFFFF);
  progress->SetAlignment(DT_CENTER, DT_VCENTER);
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
