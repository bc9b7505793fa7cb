/*
 * Wraps a cairo ARGB32 image surface as a canvas offering fills, lines, images, blits and text,
 * with Pango for layout. Most drawing calls enclose their clip, operator and antialias changes in
 * cairo_save/cairo_restore so nothing leaks to later calls; Save, Restore and ClipRect let callers
 * hold a clip across several calls. Direct pixel access flushes cairo first. MakeLayout turns DT_*
 * flags into Pango width, wrap, ellipsis and alignment; DrawText and MeasureText build a fresh
 * layout per call, while TextLayout keeps one and maps character indexes to UTF-8 byte offsets for
 * carets, selections and word and cursor steps.
 */
#include "velaui/core/Canvas.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <numbers>

#include "base/Encoding.h"
#include "velaui/core/Fonts.h"
#include "velaui/core/Image.h"

namespace kl::vela {

// Cairo takes channels as 0..1, so each 8-bit ARGB channel is divided by 255.
void SetSourceArgb(cairo_t* cr, ARGB c) {
  cairo_set_source_rgba(cr, ArgbRed(c) / 255.0, ArgbGreen(c) / 255.0, ArgbBlue(c) / 255.0, ArgbAlpha(c) / 255.0);
}

namespace {

void RectPath(cairo_t* cr, const CRect& r) { cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height()); }

// paint_with_alpha takes a double; this one lands exactly on the integer alpha (n/255 rounds back).
void PaintAlpha(cairo_t* cr, uint8_t alpha) {
  if (alpha == 255) cairo_paint(cr);
  else cairo_paint_with_alpha(cr, alpha / 255.0);
}

}  // namespace

// Sizes below 1 become 1 so cairo always gets a non-empty surface; these initialisers need
// m_width, m_height, m_surface and m_cr declared in that order.
Canvas::Canvas(int width, int height)
    : m_width(std::max(width, 1)),
      m_height(std::max(height, 1)),
      m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height)),
      m_cr(cairo_create(m_surface)) {
  cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_GRAY);
}

Canvas::~Canvas() {
  cairo_destroy(m_cr);
  cairo_surface_destroy(m_surface);
}

uint32_t* Canvas::Pixels() {
  // Flushes pending drawing so the pixels are current; after writing through the pointer,
  // MarkDirty must be called before cairo draws again.
  Flush();
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(m_surface));
}

// Cairo's stride is in bytes and ARGB32 pixels are 4 bytes, so this is pixels per row, which can
// exceed the width.
int Canvas::StridePixels() const { return cairo_image_surface_get_stride(m_surface) / 4; }

platform::PixelView Canvas::View() { return {Pixels(), m_width, m_height, StridePixels()}; }

uint32_t Canvas::PixelAt(int x, int y) {
  // Coordinates outside the surface read as 0; values are cairo's premultiplied pixels.
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  return Pixels()[static_cast<size_t>(y) * StridePixels() + x];
}

void Canvas::Flush() { cairo_surface_flush(m_surface); }
void Canvas::MarkDirty() { cairo_surface_mark_dirty(m_surface); }

void Canvas::Save() { cairo_save(m_cr); }
void Canvas::Restore() { cairo_restore(m_cr); }

// Narrows the current clip; only a Restore matching an earlier Save widens it again.
void Canvas::ClipRect(const CRect& rect) {
  RectPath(m_cr, rect);
  cairo_clip(m_cr);
}

void Canvas::FillRect(const CRect& rect, ARGB color) {
  if (ArgbAlpha(color) == 0 || rect.IsRectEmpty()) return;
  SetSourceArgb(m_cr, color);
  RectPath(m_cr, rect);
  cairo_fill(m_cr);
}

void Canvas::FillSolidRect(const CRect& rect, COLORREF color) {
  if (rect.IsRectEmpty()) return;
  cairo_save(m_cr);
  // SOURCE replaces the pixels, alpha included, instead of blending over them.
  cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
  SetSourceArgb(m_cr, ColorRefToArgb(color));
  RectPath(m_cr, rect);
  cairo_fill(m_cr);
  cairo_restore(m_cr);
}

void Canvas::ClearRect(const CRect& rect) {
  if (rect.IsRectEmpty()) return;
  cairo_save(m_cr);
  // CLEAR leaves the rectangle fully transparent.
  cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
  RectPath(m_cr, rect);
  cairo_fill(m_cr);
  cairo_restore(m_cr);
}

void Canvas::DrawLine(int x1, int y1, int x2, int y2, ARGB color, float width) {
  if (ArgbAlpha(color) == 0) return;
  cairo_save(m_cr);
  SetSourceArgb(m_cr, color);
  cairo_set_line_width(m_cr, width);
  // Odd widths sit on pixel centres, so a 1-pixel line covers exactly one row or column.
  const double shift = (static_cast<int>(width + 0.5f) % 2) ? 0.5 : 0.0;
  const bool horizontal = y1 == y2;
  const bool vertical = x1 == x2;
  // The shift is applied only across the line, so a horizontal line moves down half a pixel but
  // not along its length.
  cairo_move_to(m_cr, x1 + (horizontal ? 0 : shift), y1 + (vertical ? 0 : shift));
  cairo_line_to(m_cr, x2 + (horizontal ? 0 : shift), y2 + (vertical ? 0 : shift));
  // Axis-aligned lines are stroked without antialiasing; diagonal ones keep the canvas's gray
  // antialiasing.
  if (horizontal || vertical) cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
  cairo_stroke(m_cr);
  cairo_restore(m_cr);
}

void Canvas::DrawRectOutline(const CRect& rect, ARGB color) {
  if (rect.IsRectEmpty() || ArgbAlpha(color) == 0) return;
  cairo_save(m_cr);
  SetSourceArgb(m_cr, color);
  cairo_set_line_width(m_cr, 1.0);
  // The half-pixel inset keeps the 1 px stroke on the rectangle's outer pixel rows and columns: a
  // 10 x 10 rect strokes a 9 x 9 path starting at left+0.5.
  cairo_rectangle(m_cr, rect.left + 0.5, rect.top + 0.5, rect.Width() - 1, rect.Height() - 1);
  cairo_stroke(m_cr);
  cairo_restore(m_cr);
}

void Canvas::FillRoundRect(const CRect& rect, double radius, ARGB color) {
  if (rect.IsRectEmpty() || ArgbAlpha(color) == 0) return;
  // The radius is held to 0..half the shorter side, e.g. 8 on a 16 x 16 rect gives a circle.
  const double r = std::clamp(radius, 0.0, std::min(rect.Width(), rect.Height()) / 2.0);
  const double l = rect.left, t = rect.top, rt = rect.right, b = rect.bottom;
  // A new sub-path keeps the first arc from joining a leftover current point; the arcs run
  // clockwise from the top-right corner.
  cairo_new_sub_path(m_cr);
  cairo_arc(m_cr, rt - r, t + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(m_cr, rt - r, b - r, r, 0, std::numbers::pi / 2);
  cairo_arc(m_cr, l + r, b - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(m_cr, l + r, t + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(m_cr);
  SetSourceArgb(m_cr, color);
  cairo_fill(m_cr);
}

void Canvas::DrawImage(const Image& image, const CRect& dest, const CRect& src, uint8_t alpha, int frame) {
  if (dest.IsRectEmpty() || src.IsRectEmpty() || alpha == 0) return;
  cairo_save(m_cr);
  RectPath(m_cr, dest);
  cairo_clip(m_cr);
  cairo_translate(m_cr, dest.left, dest.top);
  // Scale maps the source size onto the destination: a 10 px wide src into a 20 px wide dest gives
  // sx 2.
  const double sx = static_cast<double>(dest.Width()) / src.Width();
  const double sy = static_cast<double>(dest.Height()) / src.Height();
  cairo_scale(m_cr, sx, sy);
  // A sub-surface keeps neighbouring pixels of the strip out, and EXTEND_PAD repeats the edge
  // pixels instead of fading them into transparency.
  cairo_surface_t* part = cairo_surface_create_for_rectangle(image.Frame(frame), src.left, src.top, src.Width(), src.Height());
  cairo_set_source_surface(m_cr, part, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(m_cr);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  // An exact 1:1 copy uses nearest filtering so pixels stay sharp; any scaling uses bilinear.
  cairo_pattern_set_filter(pattern, (sx == 1.0 && sy == 1.0) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  PaintAlpha(m_cr, alpha);
  cairo_restore(m_cr);
  // The sub-surface is destroyed only after Restore has dropped the source pattern that used it.
  cairo_surface_destroy(part);
}

void Canvas::BitBlt(const CRect& dest, const Canvas& src, CPoint srcPoint) {
  if (dest.IsRectEmpty()) return;
  cairo_save(m_cr);
  // Copies unblended, so transparent source pixels clear the destination; srcPoint in src lines up
  // with dest's top-left corner.
  cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
  RectPath(m_cr, dest);
  cairo_clip(m_cr);
  cairo_set_source_surface(m_cr, src.m_surface, dest.left - srcPoint.x, dest.top - srcPoint.y);
  cairo_paint(m_cr);
  cairo_restore(m_cr);
}

void Canvas::AlphaBlend(const CRect& dest, const Canvas& src, const CRect& srcRect, uint8_t alpha) {
  if (dest.IsRectEmpty() || srcRect.IsRectEmpty() || alpha == 0) return;
  cairo_save(m_cr);
  RectPath(m_cr, dest);
  cairo_clip(m_cr);
  cairo_translate(m_cr, dest.left, dest.top);
  cairo_scale(m_cr, static_cast<double>(dest.Width()) / srcRect.Width(), static_cast<double>(dest.Height()) / srcRect.Height());
  // The translate and scale map srcRect onto dest; unlike DrawImage there is no edge padding and
  // filtering is always nearest.
  cairo_set_source_surface(m_cr, src.m_surface, -srcRect.left, -srcRect.top);
  cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
  PaintAlpha(m_cr, alpha);
  cairo_restore(m_cr);
}

namespace {

// Width is set only when maxWidth > 0: word wrapping when DT_WORDBREAK comes without
// DT_SINGLELINE, otherwise height 0 asks for a single line. With neither ellipsis nor word break
// the width is then removed again (-1), leaving a natural-width line that DrawText positions
// itself.
PangoLayout* MakeLayout(const std::wstring& text, const Font& font, int maxWidth, unsigned format) {
  PangoLayout* layout = pango_layout_new(SharedPangoContext());
  const std::string utf8 = WideToUtf8(text);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  PangoFontDescription* desc = CreateFontDescription(font);
  pango_layout_set_font_description(layout, desc);
  // The layout keeps its own copy of the description, so this one can be freed at once.
  pango_font_description_free(desc);
  if (font.style & (FontStyleUnderline | FontStyleStrikeout)) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (font.style & FontStyleUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.style & FontStyleStrikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  if (maxWidth > 0) {
    pango_layout_set_width(layout, maxWidth * PANGO_SCALE);
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else {
      pango_layout_set_height(layout, 0);  // one line
    }
    pango_layout_set_ellipsize(layout, (format & DT_END_ELLIPSIS) ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    if (!(format & DT_END_ELLIPSIS) && !(format & DT_WORDBREAK)) pango_layout_set_width(layout, -1);
  }
  // Pango's alignment only acts when the layout has a width; for an unbounded line DrawText shifts
  // x instead.
  pango_layout_set_alignment(layout, (format & DT_CENTER) ? PANGO_ALIGN_CENTER : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
  return layout;
}

}  // namespace

void Canvas::DrawText(const std::wstring& text, const CRect& rect, const Font& font, ARGB color, unsigned format) {
  if (text.empty() || rect.IsRectEmpty() || ArgbAlpha(color) == 0) return;
  PangoLayout* layout = MakeLayout(text, font, rect.Width(), format);
  // Without wrapping or ellipsis the layout has no width: place it by its own size.
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  int x = rect.left;
  // A negative width means the line is unbounded, so it is centred or right-aligned by its
  // measured width, e.g. text 40 px wide in a 100 px rect centres at left+30.
  if (pango_layout_get_width(layout) < 0) {
    if (format & DT_CENTER) x = rect.left + (rect.Width() - w) / 2;
    else if (format & DT_RIGHT) x = rect.right - w;
  }
  int y = rect.top;
  // Vertical placement uses the layout's whole height: a 16 px line in a 20 px rect with
  // DT_VCENTER starts at top+2.
  if (format & DT_VCENTER) y = rect.top + (rect.Height() - h) / 2;
  else if (format & DT_BOTTOM) y = rect.bottom - h;
  cairo_save(m_cr);
  // Text is clipped to its rectangle, so anything running past it is cut off.
  RectPath(m_cr, rect);
  cairo_clip(m_cr);
  SetSourceArgb(m_cr, color);
  cairo_move_to(m_cr, x, y);
  pango_cairo_show_layout(m_cr, layout);
  cairo_restore(m_cr);
  g_object_unref(layout);
}

// Empty text measures 0 x 0 without building a layout; the same flags as DrawText yield the size
// DrawText places.
CSize Canvas::MeasureText(const std::wstring& text, const Font& font, int maxWidth, unsigned format) {
  if (text.empty()) return {};
  PangoLayout* layout = MakeLayout(text, font, maxWidth, format);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  return {w, h};
}

TextLayout::TextLayout(const std::wstring& text, const Font& font, int wrapWidth)
    : m_layout(MakeLayout(text, font, wrapWidth, wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE)) {
  int byte = 0;
  // m_byteOf[i] is the UTF-8 byte offset of character i, with one more entry for the end, counting
  // each wchar_t as one code point; e.g. L"aé€" gives 0, 1, 3, 6.
  for (wchar_t ch : text) {
    m_byteOf.push_back(byte);
    const auto c = static_cast<uint32_t>(ch);
    byte += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  m_byteOf.push_back(byte);
}

TextLayout::~TextLayout() { g_object_unref(m_layout); }

// Indexes outside 0..Length() are clamped before the lookup.
int TextLayout::ByteOf(int index) const { return m_byteOf[static_cast<size_t>(std::clamp(index, 0, Length()))]; }

int TextLayout::IndexOf(int byte) const {
  // Finds the last character starting at or before byte, so a byte inside a multi-byte character
  // maps to that character: offsets 0, 1, 3, 6 and byte 2 give index 1.
  const auto it = std::upper_bound(m_byteOf.begin(), m_byteOf.end(), byte);
  return static_cast<int>(it - m_byteOf.begin()) - 1;
}

CSize TextLayout::Size() const {
  int w = 0, h = 0;
  pango_layout_get_pixel_size(m_layout, &w, &h);
  return {w, h};
}

int TextLayout::IndexAtPoint(CPoint pt) const {
  int byte = 0, trailing = 0;
  // Points are in layout pixels and are scaled to Pango units.
  pango_layout_xy_to_index(m_layout, pt.x * PANGO_SCALE, pt.y * PANGO_SCALE, &byte, &trailing);
  // `trailing` counts the characters of the cluster when the point is in its second half.
  return std::clamp(IndexOf(byte) + trailing, 0, Length());
}

CRect TextLayout::CaretRect(int index) const {
  PangoRectangle strong{};
  pango_layout_get_cursor_pos(m_layout, ByteOf(index), &strong, nullptr);
  const int x = PANGO_PIXELS(strong.x);
  const int y = PANGO_PIXELS(strong.y);
  // A one-pixel-wide rectangle at the strong cursor position, as tall as the line.
  return CRect(x, y, x + 1, y + PANGO_PIXELS(strong.height));
}

std::vector<CRect> TextLayout::SelectionRects(int from, int to) const {
  std::vector<CRect> rects;
  // The order of the ends does not matter, and an empty range gives no rectangles.
  if (from > to) std::swap(from, to);
  const int startByte = ByteOf(from);
  const int endByte = ByteOf(to);
  if (startByte == endByte) return rects;
  PangoLayoutIter* iter = pango_layout_get_iter(m_layout);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    int top = 0, bottom = 0;
    pango_layout_iter_get_line_yrange(iter, &top, &bottom);
    int* ranges = nullptr;
    int count = 0;
    // Each line reports x pairs (start, end, in Pango units) for the part of the byte span it
    // holds; a line holding none reports none.
    pango_layout_line_get_x_ranges(line, startByte, endByte, &ranges, &count);
    for (int r = 0; r < count; ++r) {
      const CRect rect(PANGO_PIXELS(ranges[2 * r]), PANGO_PIXELS(top), PANGO_PIXELS(ranges[2 * r + 1]), PANGO_PIXELS(bottom));
      if (!rect.IsRectEmpty()) rects.push_back(rect);
    }
    g_free(ranges);
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return rects;
}

int TextLayout::StepCursor(int index, int direction) const {
  int count = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(m_layout, &count);
  const int step = direction > 0 ? 1 : -1;
  // Steps once, then keeps going until Pango marks a cursor position, so a cluster of several
  // characters is crossed whole; 0 and Length() always stop the walk.
  int i = std::clamp(index, 0, Length()) + step;
  while (i > 0 && i < Length() && i < count && !attrs[i].is_cursor_position) i += step;
  return std::clamp(i, 0, Length());
}

void TextLayout::WordAt(int index, int& start, int& end) const {
  int count = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(m_layout, &count);
  index = std::clamp(index, 0, Length());
  int wordStart = -1;
  // Pairs each word start with the next word end and returns the first such span [start, end) that
  // holds index.
  for (int i = 0; i < count && i <= Length(); ++i) {
    if (attrs[i].is_word_end && wordStart >= 0) {
      if (wordStart <= index && index < i) {
        start = wordStart;
        end = i;
        return;
      }
      wordStart = -1;
    }
    if (attrs[i].is_word_start) wordStart = i;
  }
  // Outside every word the result is the one cluster after index.
  start = index;
  end = StepCursor(index, 1);
  if (start == end) start = StepCursor(index, -1);  // at the very end: the last cluster
}

void TextLayout::Draw(Canvas& canvas, CPoint origin, ARGB color) const {
  // Draws with origin at the layout's top-left and without any clip of its own.
  cairo_t* cr = canvas.Cr();
  cairo_save(cr);
  SetSourceArgb(cr, color);
  cairo_move_to(cr, origin.x, origin.y);
  pango_cairo_show_layout(cr, m_layout);
  cairo_restore(cr);
}

// Turns a premultiplied pixel back into straight ARGB, rounding and capping at 255; alpha 0 gives
// 0. E.g. 0x80404040: 0x40 * 255 + 64 = 16384, / 128 = 128, so 0x80808080.
ARGB UnpremultiplyArgb(uint32_t pixel) {
  const uint32_t a = pixel >> 24;
  auto straight = [a](uint32_t c) { return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
  return (a << 24) | (straight((pixel >> 16) & 0xFF) << 16) | (straight((pixel >> 8) & 0xFF) << 8) | straight(pixel & 0xFF);
}

}  // namespace kl::vela
