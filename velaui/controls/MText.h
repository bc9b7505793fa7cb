// MText: a static text. Optionally a part of the title (the mark) shows in a second colour,
// every piece can get a one-pixel shadow, the text can wrap and can sit on a filled back.
#pragma once

#include <string>

#include "velaui/core/MControlFont.h"

namespace kl::vela {

class MText : public MControlFont {
 public:
  static constexpr ARGB kMarkColor = 0xFFED801B;
  static constexpr ARGB kBackColor = 0xFF008000;
  static constexpr ARGB kShadowColor = 0xFF505050;

  // Created disabled and responding.
  MText(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible);

  const wchar_t* GetClassNameW() const override { return L"MText"; }

  // Null strings count as empty.
  void SetMarkText(const wchar_t* mark);
  void SetMarkText(const wchar_t* mark, ARGB color, int start);
  void SetMarkText(const wchar_t* title, const wchar_t* mark, ARGB color, int start);
  void SetTitleMarkText(const wchar_t* title, const wchar_t* mark, int start);
  void EnableTextBack(bool enable, ARGB color);
  // These three take effect at the next repaint.
  void EnableShadow(bool enable) { m_shadow = enable; }
  void EnableMultiLine(bool enable) { m_multiLine = enable; }
  void EnableVCenter(bool enable) { m_vCenter = enable; }
  int GetVirtualHeight() const { return 0; }
  const std::wstring& GetMarkText() const { return m_mark; }

  int OnControlScroll(int bar, UINT down, CPoint pt) override { return 1; }  // a text swallows the wheel
  void DrawControl(Canvas& canvas, CRect clip) override;

 private:
  void DrawPiece(Canvas& canvas, const std::wstring& text, const CRect& rect, ARGB color, unsigned format) const;

  std::wstring m_mark;
  int m_markStart = 0;
  ARGB m_markColor = kMarkColor;
  bool m_textBack = false;
  ARGB m_backColor = kBackColor;
  bool m_shadow = false;
  ARGB m_shadowColor = kShadowColor;
  bool m_multiLine = false;
  bool m_vCenter = false;
};

}  // namespace kl::vela
