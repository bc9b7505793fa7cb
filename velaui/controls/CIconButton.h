// CIconButton: a tab-like button of a group (ButtonGroup.h). It shows look 3 while checked,
// look 1 while selected (the last one clicked in its group), else its state. A press inside
// selects it and sends NotifyPress; the release inside keeps it selected, unselects the rest of
// the group and sends NotifyClick. With SetShowTips(true) hovering shows a key tip window with
// the three strings of SetTips above the button.
#pragma once

#include <memory>
#include <string>

#include "velaui/controls/MButton.h"

namespace kl::vela {

class CKeyboardTips;

class CIconButton : public MButton {
 public:
  CIconButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);
  ~CIconButton() override;

  const wchar_t* GetClassNameW() const override { return L"IconButton"; }
  void DrawControl(Canvas& canvas, CRect clip) override;
  int OnControlMouseMove(UINT flags, CPoint pt) override;
  int OnControlLButtonDown(UINT flags, CPoint pt) override;
  int OnControlLButtonUp(UINT flags, CPoint pt) override;

  // Stores the check and drops the pressed and selected looks.
  void SetCheck(int check);
  int GetCheck() const { return m_check; }
  // Shows (1) or drops (0) the selected look without touching the check.
  void SetDownState(int down);
  // Selects (pressed look) or unselects without touching the group.
  void SetControlCheck(int selected);
  bool IsSelected() const { return m_selected; }
  void SetGroupName(const wchar_t* name) { m_group = name ? name : L""; }
  const std::wstring& GetGroupName() const { return m_group; }
  int ResetGroupCheck();
  void SetTips(const wchar_t* title, const wchar_t* text, const wchar_t* extra);
  void SetShowTips(bool show) { m_showTips = show; }
  CKeyboardTips* GetTipsWindow() const { return m_tips.get(); }

 private:
  void ShowTips(bool show);

  int m_check = 0;
  int m_selected = 0;
  std::wstring m_group;
  bool m_showTips = false;
  std::wstring m_tipTitle, m_tipText, m_tipExtra;
  std::unique_ptr<CKeyboardTips> m_tips;
};

}  // namespace kl::vela
