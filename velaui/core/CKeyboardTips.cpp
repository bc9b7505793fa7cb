#include "velaui/core/CKeyboardTips.h"

#include "velaui/core/MRender.h"
#include "velaui/core/Manager.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

bool CKeyboardTips::Create(platform::WindowId owner, PaintManager* images) {
  if (images) m_back = images->AddImgResInfo(L"img_tip_bk.png", 1);
  // Layered: the rounded corners of the background picture are see-through; the pointer goes
  // through to the keys beneath.
  return MWindow::Create(owner, L"KeyboardTip Window", 0, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT,
                         CRect(0, 0, kWidth, kHeight)) != 0;
}

int CKeyboardTips::SetBalloonMsg(const wchar_t* title, const wchar_t* text, const wchar_t* detail, CPoint anchor) {
  if (!IsWindow()) return 0;
  const std::wstring t = title ? title : L"", x = text ? text : L"", d = detail ? detail : L"";
  if (t == m_title && x == m_text && d == m_detail && anchor == m_anchor) return 1;
  m_title = t;
  m_text = x;
  m_detail = d;
  m_anchor = anchor;
  MoveWindow(CRect(anchor.x - kWidth / 2, anchor.y - kHeight, anchor.x - kWidth / 2 + kWidth, anchor.y));
  InvalidateRect(nullptr);
  return 1;
}

void CKeyboardTips::Paint(Canvas& canvas) {
  const CRect r = canvas.Bounds();
  // The picture leaves the last column and row free (its shadow side in the original art).
  const CRect back(0, 0, r.right - 1, r.bottom - 1);
  if (m_back && m_back->image)
    MRender::DrawImageFrame(canvas, *m_back->image, back, 0, 0, m_back->image->Width(), m_back->image->Height(), kBackBorder);
  if (m_title.empty()) return;
  const std::wstring face = Manager::GetFontName();
  const unsigned centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  const int w = r.Width() - 20;
  canvas.DrawText(m_title, CRect(10, 8, 10 + w, 28), Font{face, kSmallText, FontStyleRegular}, kTitleColor, centred);
  canvas.DrawText(m_text, CRect(10, 35, 10 + w, 55), Font{face, kSmallText, FontStyleRegular}, kTextColor, centred);
  canvas.DrawText(m_detail, CRect(10, 63, 10 + w, 83), Font{face, kLargeText, FontStyleRegular}, kTextColor, centred);
}

LRESULT CKeyboardTips::OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The hide timer and a lost focus both put the tip away.
  if ((msg == WM_TIMER && wParam == kHideTimer) || msg == WM_KILLFOCUS) {
    if (msg == WM_TIMER)
      if (platform::WindowSystem* ws = platform::GetWindowSystem()) ws->KillTimer(GetSafeHwnd(), kHideTimer);
    ShowWindow(SW_HIDE);
    return 0;
  }
  return MPaintedWnd::OnOtherMessage(msg, wParam, lParam);
}

}  // namespace kl::vela
