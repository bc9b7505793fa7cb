// MEditEx: a one-line rich text field drawn with its state strip as a frame picture (border 4),
// showing its tip in grey while empty.
#pragma once

#include "velaui/controls/MRichEdit.h"

namespace kl::vela {

class MEditEx : public MRichEdit {
 public:
  MEditEx(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled)
      : MRichEdit(parent, id, rect, title, visible, enabled) {
    EnableMultiLineMode(false);
  }
  const wchar_t* GetClassNameW() const override { return L"MEditEx"; }
};

}  // namespace kl::vela
