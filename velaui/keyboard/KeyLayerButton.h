// KeyLayerButton: a text button that behaves like a radio button within its group (the buttons of
// one parent with the same group name); the key page switches key layers with it.
//
// | state | look                 | text colour              |
// |-------|----------------------|--------------------------|
// | 0     | normal               | white                    |
// | 1 2   | hovered, pressed     | 0xC8FFFFFF               |
// | 4 5   | checked (, hovered)  | the library selection colour |
// | 6     | checked and pressed  | 0xC8FFFFFF               |
//
// Notifications: a click (release inside after a press) checks the button, unchecks the rest of
// its group and sends NotifyClick (2) with wParam 0, lParam 0. The hotkey, or Space without a
// modifier while focused, checks it the same way and sends NotifyCheck (7), wParam 0, lParam 1.
#pragma once

#include <string>

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class KeyLayerButton : public MControlFont {
 public:
  enum State : int { Normal = 0, Hover = 1, Pressed = 2, Checked = 4, CheckedHover = 5, CheckedPressed = 6 };

  KeyLayerButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);

  const wchar_t* GetClassNameW() const override { return L"KeyLayerButton"; }
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;
  int OnControlKeyDown(UINT vk, UINT repeat, UINT modifier) override;

  void SetGroupName(const wchar_t* name) { m_group = name ? name : L""; }
  const std::wstring& GetGroupName() const { return m_group; }
  // Only while enabled: stores the check, unchecks the group when it became checked, repaints.
  // Returns the check state.
  bool SetCheck(bool check);
  bool GetCheck() const { return m_check; }
  // The check and its look, without touching the group.
  void SetControlCheck(bool check);
  // Unchecks the other buttons of this group under the same parent.
  void ResetGroupCheck();
  int GetState() const { return m_state; }

 private:
  void SetState(int state);
  int Resting(bool hovered) const { return m_check ? (hovered ? CheckedHover : Checked) : (hovered ? Hover : Normal); }

  int m_state = Normal;
  bool m_check = false;
  bool m_pressed = false;
  std::wstring m_group = L"KeyLayerButton";
};

}  // namespace kl::vela
