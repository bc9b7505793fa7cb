// A dialog that keeps every control notification it receives, for tests of one control.
#pragma once

#include <vector>

#include "velaui/core/MDialog.h"

namespace kl::test {

struct Note {
  UINT code;
  UINT wParam;
  LPARAM lParam;
  bool operator==(const Note&) const = default;
};

class NotedDialog : public vela::MDialog {
 public:
  LRESULT OnMessage(UINT, UINT code, UINT wParam, LPARAM lParam) override {
    notes.push_back({code, wParam, lParam});
    return 0;
  }
  std::vector<Note> notes;
};

}  // namespace kl::test
