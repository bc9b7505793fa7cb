// The main window's part of the page seam, for page tests: control notifications and routed
// window messages go to the page.
#pragma once

#include "app/pages/PageHost.h"
#include "velaui/core/MDialog.h"

namespace kl::test {

class RoutingDialog : public vela::MDialog {
 public:
  LRESULT OnMessage(UINT id, UINT code, UINT wParam, LPARAM lParam) override {
    if (page) page->OnMessage(id, code, wParam, lParam);
    return 0;
  }
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (page && page->OnWindowMessage(msg, wParam, lParam)) return 0;
    return MDialog::OnWindowMessage(msg, wParam, lParam);
  }
  Page* page = nullptr;
};

}  // namespace kl::test
