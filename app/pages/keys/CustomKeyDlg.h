// The custom-key dialog: binds a macro (mode 3) or a built-in shortcut (mode 7) to one key of
// one profile and layer. Run modally from the key menu; ShowModal answers IDOK when an
// assignment was stored.
//
// | id | control   | content                                     |
// |----|-----------|---------------------------------------------|
// | 30 | CArea     | title bar                                   |
// | 31 | MText     | title (text 206 macro, 209 shortcut)        |
// | 32 | CImageButton | close (cancels)                          |
// | 33 | CArea, 34 MText | the key's name                        |
// | 35 | MText     | text 204                                    |
// | 36 | MComboBox | the function type (one item: the mode)      |
// | 37 | MComboBox | the macros, or shortcuts 1..15              |
// | 44 | MButton   | apply                                       |
#pragma once

#include "app/keys/KeyCatalog.h"
#include "app/pages/PageHost.h"
#include "velaui/core/MDialog.h"

namespace kl {

namespace vela {
class MComboBox;
}

class CustomKeyDlg : public vela::MDialog {
 public:
  static constexpr int kWidth = 660;
  static constexpr int kHeight = 360;
  enum ControlId : UINT {
    kTitleBar = 30, kTitle = 31, kClose = 32, kKeyBack = 33, kKeyName = 34,
    kTypeLabel = 35, kTypeBox = 36, kValueBox = 37, kApply = 44,
  };

  // `mode`: kAssignMacro or kAssignShortcut.
  CustomKeyDlg(PageHost& host, int keyCode, int profile, int layer, int mode);

  void InitUI(CRect client) override;
  LRESULT OnMessage(UINT controlId, UINT code, UINT wParam, LPARAM lParam) override;

  // Stores the chosen function. False (dialog stays open) for a macro without key events.
  bool Apply();
  bool Applied() const { return m_applied; }
  vela::MComboBox* ValueBox() const { return m_values; }

 private:
  void FillValues();

  PageHost& m_host;
  int m_keyCode;
  int m_profile;
  int m_layer;
  int m_mode;
  bool m_applied = false;
  vela::MComboBox* m_types = nullptr;
  vela::MComboBox* m_values = nullptr;
};

}  // namespace kl
