// The gallery's page of the keyboard family: the keyboard view filled from a layout file, the
// display modes on layer buttons, the key function palette, the macro record list, the device
// list, the battery gauge, the level bar and the DPI swatches.
//
// What it reports on stdout (through the callback it is given):
//   key <index> <x> <y> <w> <h>      where a key is (screen rect), for a few keys, after Report()
//   delay <row> <x> <y> <w> <h>      where a record row's delay cell is (screen rect)
//   key-click <index> <value> <checked>   a release on the keyboard view (index -1 over no key),
//                                         with the number of checked keys
//   record-delay <row> <delay>       a delay was edited in place
#pragma once

#include <functional>
#include <string>

#include "velaui/core/MDialog.h"

namespace kl::vela {

class KeyboardCtrl;
class CRecordList;
class MControlFont;

class KeyboardPage : public MDialog {
 public:
  static constexpr int kWidth = 1410;
  static constexpr int kHeight = 880;

  // `layoutFile`: the keyboard layout whose picture and keys the view shows.
  KeyboardPage(std::function<void(const std::string&)> report, std::wstring layoutFile, bool still);

  void InitUI(CRect client) override;
  LRESULT OnMessage(UINT id, UINT code, UINT wParam, LPARAM lParam) override;
  void OnEscape() override {}  // a main window: only its close button ends it
  // Reports where the keys and delay cells the tests use are.
  void Report();

 private:
  void LoadLayout();
  void ShowMode(int mode);

  std::function<void(const std::string&)> m_report;
  std::wstring m_layoutFile;
  bool m_still;
  KeyboardCtrl* m_keyboard = nullptr;
  CRecordList* m_records = nullptr;
  MControlFont* m_status = nullptr;
};

}  // namespace kl::vela
