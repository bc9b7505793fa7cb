// UpgradeButton: a push button (arrow cursor) that can carry a red "1" badge at its top-right
// corner while an upgrade is waiting.
#pragma once

#include "velaui/controls/MButton.h"

namespace kl::vela {

class UpgradeButton : public MButton {
 public:
  UpgradeButton(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);

  void DrawControl(Canvas& canvas, CRect clip) override;
  void SetUpgradeStatus(int status);
  int GetUpgradeStatus() const { return m_upgrade; }

 private:
  int m_upgrade = 0;
};

}  // namespace kl::vela
