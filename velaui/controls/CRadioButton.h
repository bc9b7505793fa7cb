// CRadioButton: a check box that a click only ever checks, and that unchecks the other members
// of its group (ButtonGroup.h) when it becomes checked.
#pragma once

#include <string>

#include "velaui/controls/CCheckButton.h"

namespace kl::vela {

class CRadioButton : public CCheckButton {
 public:
  using CCheckButton::CCheckButton;

  const wchar_t* GetClassNameW() const override { return L"RadioButton"; }
  void DrawControl(Canvas& canvas, CRect clip) override;
  int SetCheck(int check) override;
  // Sets the check without the enabled test and without touching the group; always repaints.
  void SetControlCheck(int check);
  void SetGroupName(const wchar_t* name) { m_group = name ? name : L""; }
  const std::wstring& GetGroupName() const { return m_group; }
  int ResetGroupCheck();

 protected:
  void CheckByUser() override;

 private:
  std::wstring m_group;
};

}  // namespace kl::vela
