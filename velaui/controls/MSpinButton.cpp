/*
 * Holds an integer value shown as centred text beside two CImageButton children that InitControl
 * creates. Button clicks arrive in OnBaseMessage, and keys arrive in OnControlKeyDown. Both funnel
 * through Input, which notifies the parent, while SetCurValue and SetRange change the value
 * silently. Steps wrap through Wrap; typed digits append to the current value up to m_digits
 * characters.
 */
#include "velaui/controls/MSpinButton.h"

#include <algorithm>
#include <string>

#include "base/Parse.h"
#include "velaui/controls/CImageButton.h"
#include "velaui/controls/MButton.h"
#include "velaui/core/MRender.h"
#include "velaui/core/Notify.h"

namespace kl::vela {

namespace {
enum : UINT {
  kVkBack = 8,
  kVkLeft = 37,
  kVkUp = 38,
  kVkRight = 39,
  kVkDown = 40,
  kVk0 = 48,
  kVk9 = 57,
  kVkNumpad0 = 96,
  kVkNumpad9 = 105,
  kVkAdd = 107,
  kVkSubtract = 109,
};
constexpr int kButtonInset = 4;
constexpr int kFrameBorder = 6;
}  // namespace

MSpinButton::MSpinButton(MObject* parent, UINT id, CRect rect, int visible, int enabled) : MPanel(parent, id, rect, visible) {
  m_enabled = enabled;
  m_textColor = 0xFE050505;
  m_tabStop = 1;
}

void MSpinButton::InitControl(PaintManager* manager) {
  MPanel::InitControl(manager);
  // A repeated InitControl finds the buttons already present and adds no more.
  if (GetControl(kUpId)) return;
  const int mid = m_rect.top + m_rect.Height() / 2;
  const wchar_t* files[] = {L"img_spin_up.png", L"img_spin_down.png"};
  for (UINT id : {kUpId, kDownId}) {
    auto* button = new CImageButton(this, id, CRect(), L"", 1, 1);
    AddControl(button);
    button->SetImage(files[id - kUpId], 4);
    const CSize size = button->GetImageSize();
    const int right = m_rect.right - kButtonInset;
    // Each button's size comes from its own picture. Both sit kButtonInset from the right edge: up
    // ends at the vertical middle and down starts there.
    button->SetRect(id == kUpId ? CRect(right - size.cx, mid - size.cy, right, mid) : CRect(right - size.cx, mid, right, mid + size.cy));
  }
}

// Wraps only once rather than by modulo. With a range of 1..100, both 101 and 250 give 1, and 0
// gives 100.
int MSpinButton::Wrap(int value) const {
  if (value > m_max) return m_min;
  if (value < m_min) return m_max;
  return value;
}

void MSpinButton::SetCurValue(int value) {
  m_value = value;
  UpdateControl(1, 0);
}

void MSpinButton::SetRange(int min, int max) {
  m_min = min;
  // A maximum below the minimum is raised to it. The current value is kept even when it now lies
  // outside the range.
  m_max = std::max(min, max);
  SetCurValue(m_value);
}

void MSpinButton::Input(int value) {
  const bool changed = value != m_value;
  m_value = value;
  // NotifySpin goes out even for an unchanged value, such as Backspace on 0; only the repaint
  // depends on a change.
  SendMessageW(NotifySpin, static_cast<UINT>(m_value), 0);
  if (changed) UpdateControl(1, 0);
}

LRESULT MSpinButton::OnBaseMessage(UINT childId, UINT code, UINT wParam, LPARAM lParam) {
  if ((childId == kUpId || childId == kDownId) && code == NotifyClick) {
    Input(Wrap(m_value + (childId == kUpId ? 1 : -1)));
    return 1;
  }
  // Other messages from the two buttons stop here instead of reaching MPanel.
  if (childId == kUpId || childId == kDownId) return 1;
  return MPanel::OnBaseMessage(childId, code, wParam, lParam);
}

int MSpinButton::OnControlKeyDown(UINT vk, UINT, UINT) {
  if (!m_focused || !m_enabled) return 0;
  if (vk == kVkUp || vk == kVkAdd) return Input(Wrap(m_value + 1)), 1;
  if (vk == kVkDown || vk == kVkSubtract) return Input(Wrap(m_value - 1)), 1;
  if (vk == kVkLeft || vk == kVkRight) return 1;
  // Drops the last digit (123 becomes 12) without Wrap, so 5 becomes 0 even with a minimum of 1.
  if (vk == kVkBack) return Input(m_value / 10), 1;
  int digit = -1;
  if (vk >= kVk0 && vk <= kVk9) digit = static_cast<int>(vk - kVk0);
  if (vk >= kVkNumpad0 && vk <= kVkNumpad9) digit = static_cast<int>(vk - kVkNumpad0);
  if (digit < 0) return 0;
  const std::wstring typed = std::to_wstring(m_value) + std::to_wstring(digit);
  // With a limit of 3: value 12 plus digit 5 gives 125, which Wrap turns into 1 for a maximum of
  // 100. Value 100 plus digit 7 is four characters, so 7 stands alone.
  const int value = static_cast<int>(typed.size()) > m_digits ? digit : ParseDecimal(typed);
  Input(Wrap(value));
  return 1;
}

void MSpinButton::DrawControl(Canvas& canvas, CRect clip) {
  const CRect part = CRect::Intersect(m_rect, clip);
  if (part.IsRectEmpty()) return;
  canvas.Save();
  canvas.ClipRect(part);
  if (m_image && m_frameWidth > 0) {
    const int look = !m_enabled ? BUTTON_DISABLED : m_focused ? BUTTON_HOVER : BUTTON_NORMAL;
    // The look index is capped at the last frame, so a shorter strip repeats its last look.
    MRender::DrawImageFrame(canvas, *m_image, m_rect, std::min(look, m_frameCount - 1) * m_frameWidth, 0, m_frameWidth, m_imageHeight, kFrameBorder);
  }
  CRect text = m_rect;
  // The text stops kButtonInset left of the up button, so the number never runs under the buttons.
  if (MControl* up = GetControl(kUpId)) text.right = up->GetRect().left - kButtonInset;
  canvas.DrawText(std::to_wstring(m_value), text, GetFont(), m_enabled ? m_textColor : 0xFF808080, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  canvas.Restore();
}

}  // namespace kl::vela
