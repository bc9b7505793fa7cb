// CLogonEdit: a one-line field drawn as an underline with an icon and a label; the label is
// small above the text while the field holds text and large in its place while it is empty.
#pragma once

#include "velaui/controls/MRichEdit.h"

namespace kl::vela {

class CLogonEdit : public MRichEdit {
 public:
  static constexpr ARGB kLineColor = 0xFE898989;
  static constexpr int kSmallLabel = 9;
  static constexpr int kLargeLabel = 14;

  CLogonEdit(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible, int enabled);
  const wchar_t* GetClassNameW() const override { return L"CLogonEdit"; }
  void DrawControl(Canvas& canvas, CRect clip) override;

 private:
  std::wstring m_label;
};

}  // namespace kl::vela
