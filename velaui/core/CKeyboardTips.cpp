#include "velaui/core/CKeyboardTips.h"

#include "velaui/core/MRender.h"
#include "velaui/core/Manager.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

bool CKeyboardTips::Create(platform::WindowId owner, PaintManager* images) {
  if (images) m_back = images->AddImgResInfo(L"img_tip_bk.png", 1);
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
  constexpr int kBorder = 6;
  constexpr int kMargin = 10;
  constexpr int kLineHeight = 20;
  constexpr ARGB kTitleColor = 0xFFC8C8C8;
  constexpr ARGB kWhite = 0xFFFFFFFF;
  const CRect r = canvas.Bounds();
  if (m_back && m_back->image)
    MRender::DrawImageFrame(canvas, *m_back->image, CRect(0, 0, r.right - 1, r.bottom - 1), 0, 0, m_back->image->Width(),
                            m_back->image->Height(), kBorder);
  if (m_title.empty()) return;
  const std::wstring face = Manager::GetFontName();
  const unsigned centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
  auto line = [&](const std::wstring& text, int top, int size, ARGB color) {
    canvas.DrawText(text, CRect(kMargin, top, r.right - kMargin, top + kLineHeight), Font{face, size, FontStyleRegular}, color, centred);
  };
  line(m_title, 8, 14, kTitleColor);
  line(m_text, 35, 14, kWhite);
  line(m_detail, 63, 18, kWhite);
}

LRESULT CKeyboardTips::OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if ((msg == WM_TIMER && wParam == kHideTimer) || msg == WM_KILLFOCUS) {
    if (msg == WM_TIMER) KillTimer(kHideTimer);
    ShowWindow(SW_HIDE);
    return 0;
  }
  return MPaintedWnd::OnOtherMessage(msg, wParam, lParam);
}

}  // namespace kl::vela
