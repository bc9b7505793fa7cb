/*
 * Draws a static text that can have a filled back, a state image at its left, a one-pixel shadow
 * and one marked substring in a second colour. The setters store the title, mark, mark colour and
 * search start, then repaint through UpdateControl(1, 0). DrawControl looks for the mark at or
 * after the start. When it finds it, the title is split into three single-line pieces placed side
 * by side by their measured widths. Otherwise the whole title is drawn with the control's
 * alignment, wrapped when multi-line.
 */
#include "velaui/controls/MText.h"

#include <algorithm>

namespace kl::vela {

namespace {
constexpr int kImageTextGap = 5;  // between a state image and the text
constexpr int kMarkGap = 2;       // around the marked piece
}  // namespace

MText::MText(MObject* parent, UINT id, CRect rect, const wchar_t* title, int visible)
    : MControlFont(parent, id, rect, title, visible, 0, 1) {}

void MText::SetMarkText(const wchar_t* mark) {
  m_mark = mark ? mark : L"";
  UpdateControl(1, 0);
}

void MText::SetMarkText(const wchar_t* mark, ARGB color, int start) {
  m_mark = mark ? mark : L"";
  m_markColor = color;
  // A negative start is clamped to 0, so the search begins at the title's first character.
  m_markStart = std::max(start, 0);
  UpdateControl(1, 0);
}

void MText::SetMarkText(const wchar_t* title, const wchar_t* mark, ARGB color, int start) {
  m_title = title ? title : L"";
  SetMarkText(mark, color, start);
}

void MText::SetTitleMarkText(const wchar_t* title, const wchar_t* mark, int start) {
  m_title = title ? title : L"";
  m_mark = mark ? mark : L"";
  m_markStart = std::max(start, 0);
  UpdateControl(1, 0);
}

void MText::EnableTextBack(bool enable, ARGB color) {
  m_textBack = enable;
  m_backColor = color;
  UpdateControl(1, 0);
}

void MText::DrawPiece(Canvas& canvas, const std::wstring& text, const CRect& rect, ARGB color, unsigned format) const {
  // The shadow is drawn first, one pixel right and down, so the real text paints over it.
  if (m_shadow) {
    CRect shadow = rect;
    shadow.OffsetRect(1, 1);
    canvas.DrawText(text, shadow, GetFont(), m_shadowColor, format);
  }
  canvas.DrawText(text, rect, GetFont(), color, format);
}

void MText::DrawControl(Canvas& canvas, CRect clip) {
  if (CRect::Intersect(m_rect, clip).IsRectEmpty()) return;
  if (m_textBack) canvas.FillRect(m_rect, m_backColor);
  int start = 0;
  // Only the first frame of the image strip is drawn, centred vertically; the text then starts 5
  // px after it, e.g. a 16 px frame moves the text 21 px right.
  if (m_image && m_frameWidth > 0) {
    const int top = m_rect.top + (m_rect.Height() - m_imageHeight) / 2;
    canvas.DrawImage(*m_image, CRect(m_rect.left, top, m_rect.left + m_frameWidth, top + m_imageHeight), CRect(0, 0, m_frameWidth, m_imageHeight));
    start = m_frameWidth + kImageTextGap;
  }
  const CRect area(m_rect.left + start, m_rect.top, m_rect.right, m_rect.bottom);
  // An empty mark, or a start past the title's end, means no match and the plain path is taken.
  const size_t at = m_mark.empty() || static_cast<size_t>(m_markStart) > m_title.size() ? std::wstring::npos
                                                                                     : m_title.find(m_mark, static_cast<size_t>(m_markStart));
  if (at == std::wstring::npos) {
    unsigned format = static_cast<unsigned>(m_hAlign);
    // m_vCenter overrides m_vAlign only for wrapped text.
    if (m_multiLine) format |= DT_WORDBREAK | (m_vCenter ? DT_VCENTER : static_cast<unsigned>(m_vAlign));
    else format |= DT_SINGLELINE | static_cast<unsigned>(m_vAlign);
    DrawPiece(canvas, m_title, area, m_textColor, format);
    return;
  }
  // Three pieces on one line: before the mark, the mark, the rest.
  const std::wstring before = m_title.substr(0, at);
  const std::wstring rest = m_title.substr(at + m_mark.size());
  // The split path is always left-aligned and single-line, whatever m_hAlign or the multi-line
  // setting say.
  const unsigned format = DT_LEFT | DT_SINGLELINE | static_cast<unsigned>(m_vAlign);
  const int wBefore = Canvas::MeasureText(before, GetFont()).cx;
  const int wMark = Canvas::MeasureText(m_mark, GetFont()).cx;
  DrawPiece(canvas, before, area, m_textColor, format);
  // The mark starts 2 px after the text before it and the rest 2 px after the mark. E.g. 40 px
  // before and 30 px mark put the mark at left+42 and the rest at left+74. Each piece is clipped
  // at the area's right edge.
  DrawPiece(canvas, m_mark, CRect(area.left + wBefore + kMarkGap, area.top, area.right, area.bottom), m_markColor, format);
  DrawPiece(canvas, rest, CRect(area.left + wBefore + wMark + 2 * kMarkGap, area.top, area.right, area.bottom), m_textColor, format);
}

}  // namespace kl::vela
