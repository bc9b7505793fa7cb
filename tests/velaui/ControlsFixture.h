// A headless dialog that writes down every notification its controls send, for the tests of
// the standard controls.
#pragma once

#include <vector>

#include "tests/velaui/HeadlessFixture.h"
#include "velaui/core/MDialog.h"

namespace kl::test {

struct Note {
  UINT id, code, wParam;
  LPARAM lParam;
  friend bool operator==(const Note&, const Note&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Note& n) {
  return os << "{id " << n.id << ", code " << n.code << ", w " << n.wParam << ", l " << n.lParam << "}";
}

class NotingDialog : public vela::MDialog {
 public:
  LRESULT OnMessage(UINT id, UINT code, UINT wParam, LPARAM lParam) override {
    notes.push_back({id, code, wParam, lParam});
    return 0;
  }
  std::vector<Note> notes;
};

// The dialog's client area starts at (100, 100) on the screen.
class ControlsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_NE(dlg.Create(0, L"Controls", vela::WS_VISIBLE, 0, CRect(100, 100, 700, 500)), 0u);
    m_ws.PumpMessages();
  }
  void TearDown() override {
    dlg.DestroyWindow();
    HeadlessTest::TearDown();
  }
  // Puts a control on the dialog (the dialog owns it from now on).
  template <class T>
  T* Add(T* control) {
    dlg.GetPaintManager().AddControl(control, 1);
    m_ws.PumpMessages();
    return control;
  }
  static CPoint Screen(int x, int y) { return {x + 100, y + 100}; }
  static CPoint Screen(CPoint client) { return Screen(client.x, client.y); }
  void Move(int x, int y) { m_ws.MouseMove(Screen(x, y)); }
  void Press(int x, int y) { m_ws.MouseButton(WM_LBUTTONDOWN, Screen(x, y), true); }
  void Release(int x, int y) { m_ws.MouseButton(WM_LBUTTONDOWN, Screen(x, y), false); }
  void Click(int x, int y) {
    m_ws.AdvanceTime(1000);  // never a double click with the previous click
    m_ws.Click(Screen(x, y));
  }
  void Tap(UINT vk) {
    m_ws.Key(vk, true);
    m_ws.Key(vk, false);
  }
  // The notes since the last call.
  std::vector<Note> Take() {
    std::vector<Note> notes;
    notes.swap(dlg.notes);
    return notes;
  }

  NotingDialog dlg;
};

}  // namespace kl::test
