/*
 * Implements a group button with three pieces of state: m_check (drawn as look 3), m_selected
 * (drawn as look 1) and the mouse look m_state. A press selects it and sends NotifyPress. A
 * release inside reselects it, unselects the group through ResetButtonGroup and sends NotifyClick;
 * a release outside returns to the normal look. Hover also drives an optional CKeyboardTips
 * window, made on first use and owned by m_tips.
 */
#include "velaui/controls/CIconButton.h"

#include <algorithm>

#include "velaui/controls/ButtonGroup.h"
#include "velaui/core/CKeyboardTips.h"
#include "velaui/core/MRender.h"
#include "velaui/core/MWindow.h"
#include "velaui/core/Notify.h"
#include "velaui/core/PaintManager.h"

namespace kl::vela {

namespace {
constexpr int kIconFrameBorder = 20;
constexpr ARGB kQuietText = 0xFEC8C8C8;
// The tip's anchor sits this far below the button's top edge.
constexpr int kTipDrop = 10;
}  // namespace

CIconButton::CIconButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MButton(parent, id, rect, title, visible, enabled) {}

CIconButton::~CIconButton() = default;

void CIconButton::SetCheck(int check) {
  // Storing a check also drops the selection and the mouse look.
  m_check = check ? 1 : 0;
  m_state = BUTTON_NORMAL;
  m_selected = 0;
  UpdateControl(1, 0);
}

void CIconButton::SetDownState(int down) {
  m_state = BUTTON_NORMAL;
  m_selected = down ? 1 : 0;
  UpdateControl(1, 0);
}

void CIconButton::SetControlCheck(int selected) {
  m_selected = selected ? 1 : 0;
  m_state = m_selected ? BUTTON_PRESSED : BUTTON_NORMAL;
  UpdateControl(0, 0);
}

int CIconButton::ResetGroupCheck() {
  // Other members lose their selection and look, but keep their check.
  return ResetButtonGroup(*this, true, [](CIconButton& other) {
    other.m_selected = 0;
    other.m_state = BUTTON_NORMAL;
  });
}

void CIconButton::SetTips(const wchar_t* title, const wchar_t* text, const wchar_t* extra) {
  m_tipTitle = title ? title : L"";
  m_tipText = text ? text : L"";
  m_tipExtra = extra ? extra : L"";
}

void CIconButton::ShowTips(bool show) {
  // With tips off or no manager, the call does nothing, not even hide a window that is already
  // shown.
  if (!m_showTips || !m_manager) return;
  if (!show) {
    if (m_tips) m_tips->ShowWindow(SW_HIDE);
    return;
  }
  if (!m_tips) {
    m_tips = std::make_unique<CKeyboardTips>();
    // If creation fails, the window is dropped so the next hover tries again.
    if (!m_tips->Create(m_manager->GetPaintWnd(), m_manager)) {
      m_tips.reset();
      return;
    }
  }
  // The anchor is the horizontal centre, 10 pixels below the top: rect (100, 50, 160, 90) gives
  // (130, 60) before conversion.
  CPoint at{m_rect.left + m_rect.Width() / 2, m_rect.top + kTipDrop};
  if (MWindow* window = m_manager->GetMDialog()) at = window->ClientToScreen(at);
  m_tips->SetBalloonMsg(m_tipTitle.c_str(), m_tipText.c_str(), m_tipExtra.c_str(), at);
  m_tips->ShowWindow(SW_SHOWNOACTIVATE);
}

int CIconButton::OnControlMouseMove(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  const bool inside = m_rect.PtInRect(pt);
  SetCursorEx(inside ? CURSOR_HAND : CURSOR_ARROW);
  const int state = inside ? BUTTON_HOVER : BUTTON_NORMAL;
  // Only a change of look goes on; a move while pressed still switches to hover or normal and
  // shows or hides the tips.
  if (state == m_state) return 0;
  ShowTips(inside);
  ChangeState(state);
  return 1;
}

int CIconButton::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  m_selected = 1;
  ChangeState(BUTTON_PRESSED);
  SendMessageW(NotifyPress, 0, 0);
  return 1;
}

int CIconButton::OnControlLButtonUp(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  if (!m_rect.PtInRect(pt)) {
    // The look returns to normal, but m_selected stays 1 from the press, so the button still draws
    // look 1.
    ChangeState(BUTTON_NORMAL);
    return 1;
  }
  m_selected = 1;
  ResetGroupCheck();
  ChangeState(BUTTON_PRESSED);
  SendMessageW(NotifyClick, 0, 0);
  return 1;
}

void CIconButton::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  // Check wins over selection, and selection over the mouse look: checked and selected together
  // give cell 3.
  const int cell = m_check ? BUTTON_DISABLED : m_selected ? BUTTON_HOVER : m_state;
  canvas.Save();
  canvas.ClipRect(part);
  if (m_image && m_frameWidth > 0) {
    // The frame index is clamped, so a strip of 2 frames draws frame 1 for cell 3.
    const int f = std::clamp(cell, 0, m_frameCount - 1);
    MRender::DrawImageFrame(canvas, *m_image, m_rect, f * m_frameWidth, 0, m_frameWidth, m_imageHeight, kIconFrameBorder);
  }
  if (!m_title.empty()) {
    // The text uses the quiet grey unless there is no text rect or the cell is look 1.
    const ARGB color = m_textRect.IsRectEmpty() || cell == BUTTON_HOVER ? m_textColor : kQuietText;
    canvas.DrawText(m_title, TitleRect(cell), GetFont(), color, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  canvas.Restore();
}

}  // namespace kl::vela
