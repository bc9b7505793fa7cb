/*
 * Implements the group-exclusive text button. Every mouse and key path changes the check first and
 * then calls ResetGroupCheck, which walks the parent's control list and unchecks other buttons of
 * the same group through SetControlCheck. That call never reaches the group or sends a
 * notification. The visual state is kept apart from the check and mapped to a text colour when
 * drawing.
 */
#include "velaui/keyboard/KeyLayerButton.h"

#include "velaui/core/MDialog.h"
#include "velaui/core/Manager.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {
constexpr int kFrames = 8;
constexpr ARGB kNormalText = 0xFFFFFFFF;
constexpr ARGB kActiveText = 0xC8FFFFFF;
}  // namespace

KeyLayerButton::KeyLayerButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
    : MControlFont(parent, id, rect, title, visible, enabled, 1) {
  // Tab stop lets the button take the focus, which the Space path in OnControlKeyDown requires.
  m_frameCount = kFrames;
  SetTabStop(1);
}

void KeyLayerButton::SetState(int state) {
  if (state == m_state) return;
  m_state = state;
  UpdateControl(1, 0);
}

void KeyLayerButton::SetControlCheck(bool check) {
  m_check = check;
  // The look falls back to the unhovered resting state wherever the pointer is.
  m_state = Resting(false);
  UpdateControl(1, 0);
}

bool KeyLayerButton::SetCheck(bool check) {
  if (!m_enabled) return m_check;
  const bool changed = check != m_check;
  SetControlCheck(check);
  // The group is reset only when the button turns from unchecked to checked; unchecking leaves the
  // other buttons as they are.
  if (changed && check) ResetGroupCheck();
  return m_check;
}

void KeyLayerButton::ResetGroupCheck() {
  std::vector<MControl*>* siblings = nullptr;
  // Siblings come from a dialog or a control parent; with any other parent nothing is unchecked.
  if (auto* dialog = dynamic_cast<MDialog*>(m_parent)) siblings = &dialog->GetControls();
  else if (auto* parent = dynamic_cast<MControl*>(m_parent)) siblings = &parent->GetControls();
  if (!siblings) return;
  for (MControl* c : *siblings) {
    auto* other = dynamic_cast<KeyLayerButton*>(c);
    // Group names must match exactly. Buttons never given a group share the default name and so
    // form one group.
    if (other && other != this && other->m_group == m_group && other->m_check) other->SetControlCheck(false);
  }
}

int KeyLayerButton::OnControlMouseMove(UINT, CPoint pt) {
  if (!m_enabled) return 0;
  const bool inside = m_rect.PtInRect(pt);
  // While a press is held, leaving the button shows its unhovered resting look, and coming back
  // shows the pressed look again.
  if (m_pressed) SetState(inside ? (m_check ? CheckedPressed : Pressed) : Resting(false));
  else SetState(Resting(inside));
  return inside ? 1 : 0;
}

int KeyLayerButton::OnControlLButtonDown(UINT, CPoint pt) {
  if (!m_enabled || !m_rect.PtInRect(pt)) return 0;
  m_pressed = true;
  SetState(m_check ? CheckedPressed : Pressed);
  return 1;
}

int KeyLayerButton::OnControlLButtonUp(UINT, CPoint pt) {
  const bool clicked = m_pressed && m_rect.PtInRect(pt);
  // The press is cleared before the enabled check, so disabling mid-press cannot leave it armed.
  m_pressed = false;
  if (!m_enabled) return 0;
  if (!clicked) {
    SetState(Resting(false));
    return 0;
  }
  // The check is set directly and the group reset on every click, so NotifyClick is sent even when
  // the button was already checked.
  m_check = true;
  ResetGroupCheck();
  SetState(CheckedHover);
  SendMessageW(NotifyClick, 0, 0);
  return 1;
}

int KeyLayerButton::OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) {
  if (!m_enabled) return 0;
  // A non-zero result from the base handler is taken as the hotkey matching; Space counts only
  // without modifiers and while focused.
  const bool hotkey = MControlFont::OnControlKeyDown(vk, repeat, modifier) != 0;
  const bool space = vk == VK_SPACE && modifier == 0 && IsFocusControl();
  if (!hotkey && !space) return 0;
  const bool changed = !m_check;
  // SetControlCheck leaves the unhovered checked look, and NotifyCheck follows even when nothing
  // changed.
  SetControlCheck(true);
  if (changed) ResetGroupCheck();
  SendMessageW(NotifyCheck, 0, 1);
  return 1;
}

void KeyLayerButton::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  // States 1, 2 and 6 keep the dimmed white; disabled overrides every state with the manager's
  // colour, or grey when there is no manager.
  ARGB color = kActiveText;
  if (m_state == Normal) color = kNormalText;
  else if (m_state == Checked || m_state == CheckedHover) color = Manager::GetSelectColor();
  if (!m_enabled) color = ColorRefToArgb(m_manager ? m_manager->GetDefaultEnabledColor() : 0x808080);
  canvas.Save();
  canvas.ClipRect(part);
  canvas.DrawText(m_title, m_rect, GetFont(), color, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  canvas.Restore();
}

}  // namespace kl::vela
