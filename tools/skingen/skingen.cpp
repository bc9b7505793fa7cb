// skingen: draws every skin image of the program (buttons, icons, frames, the loading animation,
// the keyboard picture) into <out>/skins/theme1, deterministically: the same sources give the
// same bytes. Run at build time; nothing it writes is kept in the source tree.
//
//   skingen <output folder> <layouts folder>
//
// The dark theme: background #14171C, panels #1C2027, surfaces #232933, borders #343B47 and the
// accent #10A8FD. State strips hold their looks side by side:
//   4 frames: normal, hover, pressed, disabled
//   8 frames: the same four unchecked, then the four checked
#include <cairo.h>
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "app/config/Layout.h"
#include "base/Encoding.h"

namespace {

namespace fs = std::filesystem;
using Painter = std::function<void(cairo_t*, double w, double h)>;
// Half and whole turns for cairo_arc and cairo_rotate. Angles grow clockwise on screen because
// cairo's y axis points down, so kPi / 2 points down and -kPi / 2 points up.
constexpr double kPi = std::numbers::pi;

// A colour with each channel in 0..1, the range cairo_set_source_rgba takes.
struct Rgb {
  double r, g, b;
};
// Splits 0xRRGGBB into three channels scaled by 255, so the accent 0x10A8FD becomes (16/255,
// 168/255, 253/255).
constexpr Rgb Hex(unsigned v) { return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0}; }

const Rgb kBack = Hex(0x14171C);
const Rgb kPanel = Hex(0x1C2027);
const Rgb kSurface = Hex(0x232933);
// kSurfaceHover and kAccentDark are the hover and pressed fills that Plate and several strips use.
const Rgb kSurfaceHover = Hex(0x2B3240);
const Rgb kBorder = Hex(0x343B47);
const Rgb kAccent = Hex(0x10A8FD);
const Rgb kAccentDark = Hex(0x0B7FC2);
// kDisabled fills disabled plates and boxes; kMuted colours disabled glyphs and also the normal
// look of the tab icons.
const Rgb kDisabled = Hex(0x1D2128);
const Rgb kText = Hex(0xE8ECF0);
const Rgb kMuted = Hex(0x6A717C);

// Sets the source for the next fill or stroke. Alpha defaults to opaque; a lower one lets the
// layer beneath show, as the accent strip of the keyboard picture does at 0.8.
void Set(cairo_t* cr, Rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Adds a closed rounded rectangle as a new sub-path, corners clockwise from the top right. The
// radius is clamped to half the width and half the height so opposite arcs never cross: a 42 x 20
// switch track with radius 10 becomes a pill. cairo_new_sub_path keeps the first arc from being
// joined by a line to the point where the path ended before.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Set by every step that cannot write its output (a PNG, the loading GIF, the ICO, or a label that
// does not fit). Drawing goes on, so one failure does not hide the rest, and main turns the flag
// into exit status 1 at the end.
bool g_failed = false;

// The program's icon: the keyboard glyph on an accent tile. The small sizes keep a wider margin
// so that the glyph stays readable.
constexpr int kAppIconSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

// Paints one picture. An ARGB32 surface of w x h starts fully transparent, the painter draws on it
// in pixel coordinates, and the result is written as root/name. Parent folders are created first,
// so names such as "icon/tab_home.png" need no setup. create_directories throws on failure and
// main reports it; a failed PNG write only sets g_failed.
void Save(const fs::path& root, const std::string& name, int w, int h, const Painter& paint) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  paint(cr, w, h);
  cairo_destroy(cr);
  const fs::path path = root / name;
  fs::create_directories(path.parent_path());
  if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "skingen: cannot write %s\n", path.c_str());
    g_failed = true;
  }
  cairo_surface_destroy(s);
}

// A strip of `frames` looks, each `fw` x `fh`, drawn by `look(cr, w, h, state)`.
void Strip(const fs::path& root, const std::string& name, int frames, int fw, int fh,
           const std::function<void(cairo_t*, double, double, int)>& look) {
  // The strip is one picture `frames` times as wide as a frame: btn_apply.png is 4 x 120 = 480 by
  // 38 pixels, and frame i starts at x = i * 120.
  Save(root, name, fw * frames, fh, [&](cairo_t* cr, double, double) {
    for (int i = 0; i < frames; ++i) {
      // Each frame is translated so `look` draws from (0, 0), and clipped to its own fw x fh box
      // so a stroke past the edge cannot spill into the neighbouring look. cairo_restore undoes
      // both before the next frame.
      cairo_save(cr);
      cairo_translate(cr, i * fw, 0);
      cairo_rectangle(cr, 0, 0, fw, fh);
      cairo_clip(cr);
      look(cr, fw, fh, i);
      cairo_restore(cr);
    }
  });
}

// The plate of a button in one of the four states.
void Plate(cairo_t* cr, double w, double h, int state, double radius) {
  // Indexed by state: 0 normal, 1 hover, 2 pressed, 3 disabled. state % 4 lets the 8-frame strips
  // reuse the same plates for their checked half.
  const Rgb fill[] = {kSurface, kSurfaceHover, kAccentDark, kDisabled};
  const Rgb edge[] = {kBorder, kAccent, kAccent, Hex(0x2A2F38)};
  // Inset by one pixel so the 1.5-pixel border, centred on the path, stays inside the frame.
  // fill_preserve keeps the path for the stroke that follows.
  RoundRect(cr, 1, 1, w - 2, h - 2, radius);
  Set(cr, fill[state % 4]);
  cairo_fill_preserve(cr);
  Set(cr, edge[state % 4]);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

// Disabled glyphs are muted, normal ones use the text colour, and hover and pressed ones are pure
// white. state % 4 folds the checked frames 4..7 onto the same rule.
Rgb GlyphColor(int state) { return state % 4 == 3 ? kMuted : state % 4 == 0 ? kText : Hex(0xFFFFFF); }

// ---- glyphs, drawn in a unit box of size s centred at (cx, cy) ----

using Glyph = std::function<void(cairo_t*, double cx, double cy, double s)>;

// Strokes and clears the current path with round caps and joins. A glyph can therefore build
// several sub-paths (the two bars of kPlus, say) and draw them all with one call and one width.
void Stroke(cairo_t* cr, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// Each glyph scales its strokes with s: kPlus at s = 14 gets 2-pixel lines, and kCross at 11 gets
// about 1.4.
const Glyph kPlus = [](cairo_t* cr, double x, double y, double s) {
  cairo_move_to(cr, x - s / 2, y);
  cairo_line_to(cr, x + s / 2, y);
  cairo_move_to(cr, x, y - s / 2);
  cairo_line_to(cr, x, y + s / 2);
  Stroke(cr, s / 7);
};
const Glyph kMinus = [](cairo_t* cr, double x, double y, double s) {
  cairo_move_to(cr, x - s / 2, y);
  cairo_line_to(cr, x + s / 2, y);
  Stroke(cr, s / 7);
};
const Glyph kCross = [](cairo_t* cr, double x, double y, double s) {
  cairo_move_to(cr, x - s / 2, y - s / 2);
  cairo_line_to(cr, x + s / 2, y + s / 2);
  cairo_move_to(cr, x + s / 2, y - s / 2);
  cairo_line_to(cr, x - s / 2, y + s / 2);
  Stroke(cr, s / 8);
};
// Draws the lid, its handle and three sides of the can; the sides narrow from s/3 to s/4 towards
// the bottom.
const Glyph kTrash = [](cairo_t* cr, double x, double y, double s) {
  cairo_move_to(cr, x - s / 2, y - s / 3);
  cairo_line_to(cr, x + s / 2, y - s / 3);
  cairo_move_to(cr, x - s / 6, y - s / 2);
  cairo_line_to(cr, x + s / 6, y - s / 2);
  cairo_move_to(cr, x - s / 3, y - s / 3);
  cairo_line_to(cr, x - s / 4, y + s / 2);
  cairo_line_to(cr, x + s / 4, y + s / 2);
  cairo_line_to(cr, x + s / 3, y - s / 3);
  Stroke(cr, s / 9);
};
const Glyph kPencil = [](cairo_t* cr, double x, double y, double s) {
  cairo_move_to(cr, x - s / 2, y + s / 2);
  cairo_line_to(cr, x - s / 2 + s / 5, y + s / 2 - s / 20);
  cairo_line_to(cr, x + s / 2, y - s / 3);
  cairo_line_to(cr, x + s / 3, y - s / 2);
  cairo_line_to(cr, x - s / 2 + s / 20, y + s / 2 - s / 5);
  cairo_close_path(cr);
  Stroke(cr, s / 10);
};
// A straight arrow pointing along `angle` (0 right, kPi / 2 down). The path is built in the
// rotated frame, then the transform is restored before stroking. cairo keeps the path in device
// coordinates, so only the stroke width is taken with the plain transform.
Glyph Arrow(double angle) {
  return [angle](cairo_t* cr, double x, double y, double s) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, -s / 2, 0);
    cairo_line_to(cr, s / 2, 0);
    cairo_move_to(cr, s / 6, -s / 3);
    cairo_line_to(cr, s / 2, 0);
    cairo_line_to(cr, s / 6, s / 3);
    cairo_restore(cr);
    Stroke(cr, s / 8);
  };
}
// An open chevron whose tip points along `angle`: Chevron(0) points right, Chevron(-kPi / 2) up
// and Chevron(kPi / 2) down.
Glyph Chevron(double angle) {
  return [angle](cairo_t* cr, double x, double y, double s) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, -s / 4, -s / 2);
    cairo_line_to(cr, s / 4, 0);
    cairo_line_to(cr, -s / 4, s / 2);
    cairo_restore(cr);
    Stroke(cr, s / 7);
  };
}
const Glyph kTray = [](cairo_t* cr, double x, double y, double s) {  // import/export base
  cairo_move_to(cr, x - s / 2, y + s / 6);
  cairo_line_to(cr, x - s / 2, y + s / 2);
  cairo_line_to(cr, x + s / 2, y + s / 2);
  cairo_line_to(cr, x + s / 2, y + s / 6);
  Stroke(cr, s / 9);
};
// Draws the outline, the equator, and a meridian that is the same circle squeezed to 45% of its
// width. Restoring before Stroke keeps the line width even all round; stroked inside the scaled
// frame, the ellipse would be thinner at its sides.
const Glyph kGlobe = [](cairo_t* cr, double x, double y, double s) {
  cairo_arc(cr, x, y, s / 2, 0, 2 * kPi);
  cairo_move_to(cr, x - s / 2, y);
  cairo_line_to(cr, x + s / 2, y);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, 0.45, 1);
  cairo_arc(cr, 0, 0, s / 2, 0, 2 * kPi);
  cairo_restore(cr);
  Stroke(cr, s / 12);
};
// Filled, so s is the dot's diameter: kDot at s = 7 has a 3.5-pixel radius.
const Glyph kDot = [](cairo_t* cr, double x, double y, double s) {
  cairo_arc(cr, x, y, s / 2, 0, 2 * kPi);
  cairo_fill(cr);
};
const Glyph kRing = [](cairo_t* cr, double x, double y, double s) {
  cairo_arc(cr, x, y, s / 2, 0, 2 * kPi);
  Stroke(cr, s / 8);
};
const Glyph kClock = [](cairo_t* cr, double x, double y, double s) {
  cairo_arc(cr, x, y, s / 2, 0, 2 * kPi);
  cairo_move_to(cr, x, y - s / 3);
  cairo_line_to(cr, x, y);
  cairo_line_to(cr, x + s / 4, y + s / 6);
  Stroke(cr, s / 10);
};
// The case is s wide and 2s/3 tall, with two rows of four filled keys stepped s/4.6 apart and a
// half-width space bar below them. The case is stroked before the keys are added, because Stroke
// clears the path and the keys are filled instead.
const Glyph kKeyboard = [](cairo_t* cr, double x, double y, double s) {
  RoundRect(cr, x - s / 2, y - s / 3, s, s * 2 / 3, s / 10);
  Stroke(cr, s / 12);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) {
      cairo_rectangle(cr, x - s / 2 + s / 8 + c * s / 4.6, y - s / 5 + r * s / 5, s / 9, s / 10);
      cairo_fill(cr);
    }
  cairo_rectangle(cr, x - s / 4, y + s / 6, s / 2, s / 12);
  cairo_fill(cr);
};
// Draws the accent tile with the keyboard glyph cut out in the background colour. At 24 pixels and
// below, the tile fills the whole square and the glyph takes 70%: size 16 gives an 11.2-pixel
// glyph. Above that, the margin is size/16 and the glyph takes 60%: size 256 gives a 224-pixel
// tile 16 pixels in, with corner radius 51.2 and a 153.6-pixel glyph.
void AppIcon(cairo_t* cr, int size) {
  const double margin = size <= 24 ? 0 : size / 16.0;
  RoundRect(cr, margin, margin, size - 2 * margin, size - 2 * margin, size / 5.0);
  Set(cr, kAccent);
  cairo_fill(cr);
  Set(cr, kBack);
  kKeyboard(cr, size / 2.0, size / 2.0, size * (size <= 24 ? 0.7 : 0.6));
}
// The ring is stroked first because Stroke clears the path; the play mark is then built and filled
// on its own.
const Glyph kMacro = [](cairo_t* cr, double x, double y, double s) {  // a play mark in a ring
  cairo_arc(cr, x, y, s / 2, 0, 2 * kPi);
  Stroke(cr, s / 12);
  cairo_move_to(cr, x - s / 8, y - s / 5);
  cairo_line_to(cr, x + s / 5, y);
  cairo_line_to(cr, x - s / 8, y + s / 5);
  cairo_close_path(cr);
  cairo_fill(cr);
};
// A bulb ring raised by s/10, with eight short rays from 0.42 s to 0.52 s from its centre, 45
// degrees apart.
const Glyph kBulb = [](cairo_t* cr, double x, double y, double s) {
  cairo_arc(cr, x, y - s / 10, s / 3, 0, 2 * kPi);
  Stroke(cr, s / 12);
  for (int i = 0; i < 8; ++i) {
    const double a = i * kPi / 4;
    cairo_move_to(cr, x + std::cos(a) * s * 0.42, y - s / 10 + std::sin(a) * s * 0.42);
    cairo_line_to(cr, x + std::cos(a) * s * 0.52, y - s / 10 + std::sin(a) * s * 0.52);
  }
  Stroke(cr, s / 14);
};
// Eight teeth from 0.3 s to 0.5 s are stroked wide, then the hub ring at 0.3 s is drawn over their
// inner ends.
const Glyph kGear = [](cairo_t* cr, double x, double y, double s) {
  for (int i = 0; i < 8; ++i) {
    const double a = i * kPi / 4;
    cairo_move_to(cr, x + std::cos(a) * s * 0.3, y + std::sin(a) * s * 0.3);
    cairo_line_to(cr, x + std::cos(a) * s * 0.5, y + std::sin(a) * s * 0.5);
  }
  Stroke(cr, s / 7);
  cairo_arc(cr, x, y, s * 0.3, 0, 2 * kPi);
  Stroke(cr, s / 10);
};
const Glyph kHome = [](cairo_t* cr, double x, double y, double s) {
  cairo_move_to(cr, x - s / 2, y);
  cairo_line_to(cr, x, y - s / 2);
  cairo_line_to(cr, x + s / 2, y);
  cairo_move_to(cr, x - s / 3, y - s / 8);
  cairo_line_to(cr, x - s / 3, y + s / 2);
  cairo_line_to(cr, x + s / 3, y + s / 2);
  cairo_line_to(cr, x + s / 3, y - s / 8);
  Stroke(cr, s / 10);
};
const Glyph kUsb = [](cairo_t* cr, double x, double y, double s) {
  cairo_move_to(cr, x, y + s / 2);
  cairo_line_to(cr, x, y - s / 2);
  cairo_move_to(cr, x - s / 6, y - s / 3);
  cairo_line_to(cr, x, y - s / 2);
  cairo_line_to(cr, x + s / 6, y - s / 3);
  cairo_move_to(cr, x, y + s / 6);
  cairo_line_to(cr, x - s / 3, y - s / 10);
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x + s / 3, y - s / 5);
  Stroke(cr, s / 10);
};
// Three arcs of radius s/6, s/3 and s/2 over the upper quarter of a circle centred s/3 below the
// middle, then the source dot. Each arc is stroked on its own: cairo_arc joins a new arc to the
// current point with a line, so building them into one path would draw connectors.
const Glyph kWireless = [](cairo_t* cr, double x, double y, double s) {
  for (int i = 1; i <= 3; ++i) {
    cairo_arc(cr, x, y + s / 3, i * s / 6, -kPi * 3 / 4, -kPi / 4);
    Stroke(cr, s / 12);
  }
  cairo_arc(cr, x, y + s / 3, s / 14, 0, 2 * kPi);
  cairo_fill(cr);
};
// Bar i stands on the bottom edge, centred at (i + 0.5) s / n. Its height follows (i * 37) % 5,
// which is 0, 2, 4, 1 for i = 0..3, giving 0.4 s, 0.7 s, 1.0 s and 0.55 s. Bars(2) therefore draws
// the first two of these and Bars(4) all four.
Glyph Bars(int n) {  // media-like glyphs: n vertical bars
  return [n](cairo_t* cr, double x, double y, double s) {
    for (int i = 0; i < n; ++i) {
      const double bx = x - s / 2 + (i + 0.5) * s / n;
      const double bh = s * (0.4 + 0.6 * ((i * 37) % 5) / 4.0);
      cairo_move_to(cr, bx, y + s / 2);
      cairo_line_to(cr, bx, y + s / 2 - bh);
    }
    // The width is s / (2.5 n), so with n = 4 each bar takes 40% of its slot.
    Stroke(cr, s / (2.5 * n));
  };
}

// A glyph centred on a button plate of 4 states.
void GlyphButton(const fs::path& root, const std::string& name, int fw, int fh, const Glyph& glyph, double glyphSize, bool plate = true,
                 bool danger = false) {
  // With `plate`, the four looks sit on Plate with a radius of a fifth of the shorter side.
  // Without it, the normal and disabled frames stay transparent behind the glyph. Only hover (0.9
  // alpha) and pressed (opaque) get a rounded backdrop, in the danger colour when `danger` is set.
  Strip(root, name, 4, fw, fh, [&](cairo_t* cr, double w, double h, int state) {
    if (plate) Plate(cr, w, h, state, std::min(w, h) / 5);
    else if (state == 1 || state == 2) {
      RoundRect(cr, 1, 1, w - 2, h - 2, 4);
      Set(cr, danger ? Hex(0xD8413A) : kSurfaceHover, state == 2 ? 1.0 : 0.9);
      cairo_fill(cr);
    }
    Set(cr, GlyphColor(state));
    // The glyph is centred and drawn at glyphSize pixels whatever the frame size.
    glyph(cr, w / 2, h / 2, glyphSize);
  });
}

// A single-look icon (page and tab icons have 3 looks: normal, hover, selected).
void Icon(const fs::path& root, const std::string& name, int size, int frames, const Glyph& glyph) {
  // A single frame is drawn in the accent. Strips with more frames go muted, then text, then
  // accent for frame 2 and every later one, so the four-frame media icons repeat the accent in
  // their last frame. The glyph takes 60% of the width: 28 pixels gives 16.8.
  Strip(root, name, frames, size, size, [&](cairo_t* cr, double w, double h, int state) {
    const Rgb color = frames == 1 ? kAccent : state == 0 ? kMuted : state == 1 ? kText : kAccent;
    Set(cr, color);
    glyph(cr, w / 2, h / 2, w * 0.6);
  });
}

// Frames 0..3 are unchecked and 4..7 checked, each in normal, hover, pressed, disabled order. In a
// 20 x 20 frame the box is 16 pixels, 2 in from the left and centred vertically. Only the
// unchecked normal box keeps the plain border; checked, hovered or pressed boxes get the accent,
// and disabled ones a separate edge colour.
void CheckLook(cairo_t* cr, double w, double h, int state, bool round) {
  const bool checked = state >= 4;
  const double s = std::min(w, h) - 4;
  const double x = 2, y = (h - s) / 2;
  if (round) cairo_arc(cr, x + s / 2, y + s / 2, s / 2, 0, 2 * kPi);
  else RoundRect(cr, x, y, s, s, 3);
  Set(cr, state % 4 == 3 ? kDisabled : checked ? kAccent : kSurface);
  cairo_fill_preserve(cr);
  Set(cr, state % 4 == 3 ? Hex(0x2A2F38) : (state % 4 == 0 && !checked) ? kBorder : kAccent);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  // Unchecked boxes end here. Checked ones get a white centre dot of radius s/5 for radios, or a
  // two-stroke tick for check boxes.
  if (!checked) return;
  Set(cr, Hex(0xFFFFFF));
  if (round) {
    cairo_arc(cr, x + s / 2, y + s / 2, s / 5, 0, 2 * kPi);
    cairo_fill(cr);
  } else {
    cairo_move_to(cr, x + s * 0.25, y + s * 0.52);
    cairo_line_to(cr, x + s * 0.43, y + s * 0.7);
    cairo_line_to(cr, x + s * 0.76, y + s * 0.3);
    Stroke(cr, 2);
  }
}

// Sets, but does not draw, a diagonal gradient from (x, y) to (x + w, y + h). It runs through
// seven hues at stops 0, 1/6 .. 1, starting at colour index seed % 7; the caller fills its path
// afterwards. Destroying the pattern right after cairo_set_source is allowed because the context
// holds its own reference.
void Rainbow(cairo_t* cr, double x, double y, double w, double h, unsigned seed) {
  cairo_pattern_t* p = cairo_pattern_create_linear(x, y, x + w, y + h);
  const unsigned colors[] = {0xFF3B30, 0xFF9500, 0xFFCC00, 0x34C759, 0x10A8FD, 0x5856D6, 0xAF52DE};
  for (int i = 0; i < 7; ++i) {
    const Rgb c = Hex(colors[(i + seed) % 7]);
    cairo_pattern_add_color_stop_rgb(p, i / 6.0, c.r, c.g, c.b);
  }
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// ---- the loading animation: 12 frames of a turning arc, written as a GIF ----

bool WriteLoadingGif(const fs::path& path, int size) {
  constexpr int kFrames = 12;
  // Palette: 0 transparent, 1 the panel, then 30 steps from the panel to the accent.
  GifColorType colors[32] = {};
  colors[1] = {0x1C, 0x20, 0x27};
  // Indexes 2..31 blend linearly from the panel to the accent with t = (i - 2) / 29. Index 2 is
  // the panel colour and index 31 exactly the accent; the conversion truncates each channel.
  for (int i = 2; i < 32; ++i) {
    const double t = (i - 2) / 29.0;
    colors[i] = {static_cast<GifByteType>(0x1C + t * (0x10 - 0x1C)), static_cast<GifByteType>(0x20 + t * (0xA8 - 0x20)),
                 static_cast<GifByteType>(0x27 + t * (0xFD - 0x27))};
  }
  fs::create_directories(path.parent_path());
  int error = 0;
  // The false argument asks giflib not to refuse an existing file, so a rebuild overwrites the old
  // animation. Nothing has been allocated yet when this fails.
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  // 32 entries give a 5-bit colour table. The map is freed only after EGifCloseFile has written
  // the file.
  ColorMapObject* map = GifMakeMapObject(32, colors);
  // Selects GIF89a, the version that carries the loop and graphics control extensions written
  // below.
  EGifSetGifVersion(gif, true);
  // Each step runs only while the previous ones succeeded, so the first giflib error stops further
  // output while the file is still closed at the end.
  bool ok = EGifPutScreenDesc(gif, size, size, 8, 0, map) == GIF_OK;
  // Loop forever (NETSCAPE2.0 application extension).
  const GifByteType loop[] = {1, 0, 0};
  // The sub-block {1, 0, 0} holds id 1 and a little-endian repeat count of 0, which players treat
  // as endless.
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
       EGifPutExtensionTrailer(gif) == GIF_OK;
  // Holds one palette index per pixel and is reused by every frame.
  std::vector<GifPixelType> pixels(static_cast<size_t>(size) * size);
  for (int f = 0; f < kFrames && ok; ++f) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    // Without antialiasing every covered pixel is fully opaque. A pixel is therefore either
    // background or exactly one segment's shade, and the palette lookup below never meets a
    // blended edge.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const double c = size / 2.0;
    // Twelve segments, 30 degrees apart, run from 22% to 38% of the size out from the centre.
    // Frame f shifts them by f steps, so 12 frames make one full turn. The shade rises from 1/12
    // to 1 along the tail, and since segments are drawn in that order, a brighter one covers any
    // overlap with a dimmer one.
    for (int seg = 0; seg < 12; ++seg) {
      const double a = (seg + f) * 2 * kPi / 12;
      const double shade = (seg + 1) / 12.0;  // brightness index along the tail
      // Red serves only as a carrier: it is read back below and turned into an index in the blend
      // from panel to accent.
      cairo_set_source_rgba(cr, shade, 0, 0, 1);
      cairo_move_to(cr, c + std::cos(a) * size * 0.22, c + std::sin(a) * size * 0.22);
      cairo_line_to(cr, c + std::cos(a) * size * 0.38, c + std::sin(a) * size * 0.38);
      cairo_set_line_width(cr, size / 14.0);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    // cairo stores ARGB32 as native 32-bit words with alpha in the top byte, and its stride is
    // counted in bytes, hence the division by 4.
    const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // Any coverage maps red 0..255 onto indexes 2..31. The brightest segment (red 255) gets 2
        // + 29 = 31, the accent, while the dimmest, red about 21, gets 2 + 609 / 255 = 4.
        // Uncovered pixels get index 1.
        const uint32_t p = px[y * stride + x];
        // Red carries the shade; no coverage shows the panel behind the spinner.
        pixels[static_cast<size_t>(y) * size + x] = (p >> 24) ? static_cast<GifPixelType>(2 + ((p >> 16) & 0xFF) * 29 / 255) : 1;
      }
    cairo_surface_destroy(s);
    // giflib's fields here are disposal, user input, delay and transparent index. Each frame waits
    // 8 hundredths of a second, so a turn takes 0.96 s. Index 1 is the transparent colour, and the
    // frame area is cleared before the next frame.
    GraphicsControlBlock gcb{DISPOSE_BACKGROUND, false, 8, 1};  // the panel index shows what lies behind
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    // The graphics control block must come before the image descriptor of the frame it governs.
    // The frame covers the whole screen from (0, 0) and uses the global colour table (nullptr).
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, size, size, false, nullptr) == GIF_OK;
    // Rows are written top to bottom, non-interlaced as the false above asks.
    for (int y = 0; y < size && ok; ++y) ok = EGifPutLine(gif, pixels.data() + static_cast<size_t>(y) * size, size) == GIF_OK;
  }
  // The close comes first in the expression so it runs even after a failure. The result is false
  // if any write or the close failed.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok;
}

// ---- the keyboard picture from a layout ----

// Key labels are never cut off. A label too wide for its key at its size is broken into two
// lines at the space that makes the longer line shortest ("Num Lock" -> "Num" / "Lock"), and
// whatever is still too wide is drawn smaller, half a pixel at a time down to kMinLabelSize.
// A label that does not fit even then fails the run rather than ship a clipped picture.
constexpr double kMinLabelSize = 7;

// The outcome of FitLabel: the font size to draw at and one or two lines.
struct LabelFit {
  double size = 0;
  std::vector<std::string> lines;
};

// Returns the right edge of the ink measured from the pen position at the given size, which is
// what must stay inside the key. Setting the size here leaves it set on the context, so the caller
// sets the final size again before drawing.
double InkWidth(cairo_t* cr, const std::string& text, double size) {
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e{};
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_bearing + e.width;
}

double WidestLine(cairo_t* cr, const std::vector<std::string>& lines, double size) {
  double widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, InkWidth(cr, line, size));
  return widest;
}

// False when the label does not fit `maxWidth` even at the smallest size (the fit then holds
// that smallest size).
bool FitLabel(cairo_t* cr, const std::string& label, double baseSize, double maxWidth, LabelFit& fit) {
  fit = {baseSize, {label}};
  if (InkWidth(cr, label, baseSize) <= maxWidth) return true;
  // Tries each space as the break. The first split always replaces the unsplit label; later ones
  // replace it only when their longer line is strictly shorter. For "Print Screen Lock" the
  // candidates are "Print" / "Screen Lock" and "Print Screen" / "Lock", and the second wins only
  // if "Print Screen" measures narrower than "Screen Lock".
  for (size_t space = label.find(' '); space != std::string::npos; space = label.find(' ', space + 1)) {
    const std::vector<std::string> lines = {label.substr(0, space), label.substr(space + 1)};
    if (fit.lines.size() == 1 || WidestLine(cr, lines, baseSize) < WidestLine(cr, fit.lines, baseSize)) fit.lines = lines;
  }
  // Shrinks in 0.5 steps and never below kMinLabelSize: from a base of 10, at most six steps reach
  // 7. If 7 is still too wide, the next step would give 6.5, so it returns false with fit.size at
  // 7. A label with a space is always split before any shrinking.
  while (WidestLine(cr, fit.lines, fit.size) > maxWidth) {
    if (fit.size - 0.5 < kMinLabelSize) return false;
    fit.size -= 0.5;
  }
  return true;
}

void KeyboardPicture(const fs::path& root, const kl::KeyboardLayout& layout) {
  // Layouts without a picture, with a non-positive size or with an empty picture name produce
  // nothing. The name may include folders, which Save creates under root.
  if (!layout.hasPicture || layout.pictureWidth <= 0 || layout.pictureHeight <= 0) return;
  std::string name = kl::WideToUtf8(layout.pictureImage);
  if (name.empty()) return;
  Save(root, name, layout.pictureWidth, layout.pictureHeight, [&](cairo_t* cr, double w, double h) {
    // The case: a dark plate with a soft top light and the accent strip along the front.
    RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 14);
    // The case gradient runs top to bottom. The accent strip below is 2 pixels tall, 24 in from
    // each side and 3 above the bottom edge.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.16, 0.18, 0.22);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.09, 0.10, 0.12);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    Set(cr, kBorder);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Set(cr, kAccent, 0.8);
    cairo_rectangle(cr, 24, h - 5, w - 48, 2);
    cairo_fill(cr);
    // The face is chosen once, before any label is measured, so FitLabel measures with the same
    // font that draws.
    cairo_select_font_face(cr, "Noto Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (const kl::KeyItem& key : layout.keys) {
      const kl::CRect& r = key.rect;
      // Keys with an empty rectangle get neither a cap nor a label.
      if (r.IsRectEmpty()) continue;
      // Key cap: a darker skirt and a lighter top face.
      RoundRect(cr, r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2, 6);
      Set(cr, Hex(0x0E1014));
      cairo_fill(cr);
      RoundRect(cr, r.left + 4, r.top + 3, r.Width() - 8, r.Height() - 9, 5);
      // The cap gradient spans the key's full height, not just the face.
      cairo_pattern_t* cap = cairo_pattern_create_linear(0, r.top, 0, r.bottom);
      cairo_pattern_add_color_stop_rgb(cap, 0, 0.20, 0.22, 0.27);
      cairo_pattern_add_color_stop_rgb(cap, 1, 0.15, 0.17, 0.21);
      cairo_set_source(cr, cap);
      cairo_fill(cr);
      cairo_pattern_destroy(cap);
      const std::string label = kl::WideToUtf8(key.name);
      if (label.empty()) continue;
      // The label sits on the top face, from 9 pixels in to 7 before the right edge.
      LabelFit fit;
      // The base size is 10 for labels over three bytes and 12 otherwise. label.size() counts
      // UTF-8 bytes, so a short label with non-ASCII letters can get the smaller size. The allowed
      // width is the key less 16 pixels.
      if (!FitLabel(cr, label, label.size() > 3 ? 10 : 12, r.Width() - 16, fit)) {
        // A misfit is reported and fails the run, but the label is still drawn at the smallest
        // size so the rest of the picture completes.
        std::fprintf(stderr, "skingen: the label \"%s\" does not fit its %d-pixel key\n", label.c_str(), r.Width());
        g_failed = true;
      }
      Set(cr, Hex(0xC9D1DA));
      cairo_set_font_size(cr, fit.size);
      // A single line sits on a baseline 20 pixels below the key's top. Two lines start at 16 and
      // step by the font size plus 2, so at size 10 the baselines are at 16 and 28.
      const double firstBaseline = fit.lines.size() == 1 ? r.top + 20 : r.top + 16;
      for (size_t i = 0; i < fit.lines.size(); ++i) {
        cairo_move_to(cr, r.left + 9, firstBaseline + static_cast<double>(i) * (fit.size + 2));
        cairo_show_text(cr, fit.lines[i].c_str());
      }
    }
  });
}

// Pictures of the standard controls: switches, icon buttons, list rows, progress bars, the
// download button, vertical tabs and the help mark.
void DrawControlSkins(const fs::path& root) {
  for (const bool on : {true, false}) {
    // Two four-frame strips, on and off. The track is a pill with radius (24 - 4) / 2 = 10. The
    // knob has radius (24 - 10) / 2 = 7 and sits 12 pixels from the right edge when on (x = 32) or
    // from the left when off (x = 12). Only hover changes the track's fill; normal and pressed
    // share it.
    Strip(root, on ? "img_switch_on.png" : "img_switch_off.png", 4, 44, 24, [on](cairo_t* cr, double w, double h, int s) {
      RoundRect(cr, 1, 2, w - 2, h - 4, (h - 4) / 2);
      Set(cr, s == 3 ? kDisabled : on ? (s == 1 ? kAccent : kAccentDark) : (s == 1 ? kSurfaceHover : kSurface));
      cairo_fill_preserve(cr);
      Set(cr, s == 3 ? Hex(0x2A2F38) : on ? kAccent : kBorder);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      const double r = (h - 10) / 2;
      cairo_arc(cr, on ? w - 5 - r : 5 + r, h / 2, r, 0, 2 * kPi);
      Set(cr, s == 3 ? kMuted : Hex(0xFFFFFF));
      cairo_fill(cr);
    });
  }
  // Icon buttons: normal, hover (selected), pressed, checked.
  Strip(root, "img_iconbtn.png", 4, 80, 80, [](cairo_t* cr, double w, double h, int s) {
    RoundRect(cr, 1, 1, w - 2, h - 2, 12);
    // Indexed directly by frame, so the strip must keep exactly four frames. The checked look also
    // gets a 2.5-pixel border.
    const Rgb fill[] = {kPanel, kSurfaceHover, kAccentDark, Hex(0x173248)};
    Set(cr, fill[s]);
    cairo_fill_preserve(cr);
    Set(cr, s == 0 ? kBorder : kAccent);
    cairo_set_line_width(cr, s == 3 ? 2.5 : 1.5);
    cairo_stroke(cr);
  });
  // A profile row's icon: a card, white on the selected row.
  Strip(root, "img_list_icon.png", 2, 24, 24, [](cairo_t* cr, double w, double h, int s) {
    // Frame 0 is the muted card and frame 1 the white one. The middle line is stroked separately
    // with round caps.
    RoundRect(cr, 4, 6, w - 8, h - 12, 2);
    Set(cr, s ? Hex(0xFFFFFF) : kMuted);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 8, h / 2);
    cairo_line_to(cr, w - 8, h / 2);
    Stroke(cr, 1.5);
  });
  Strip(root, "img_list_edit.png", 4, 60, 28, [](cairo_t* cr, double w, double h, int s) {
    RoundRect(cr, 1, 1, w - 2, h - 2, 4);
    Set(cr, Hex(0x061835));
    cairo_fill_preserve(cr);
    // All four frames share the fill; only the normal one keeps the plain border.
    Set(cr, s == 0 ? kBorder : kAccent);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  });
  // Progress: background and foreground frame pictures, and the two-look strip.
  Save(root, "img_progress_bk.png", 60, 14, [](cairo_t* cr, double w, double h) {
    // The track and fill are both pill-shaped at 60 x 14; the fill sits 2 pixels inside the
    // track's border, with radius 5 against the track's 6.5.
    RoundRect(cr, 0.5, 0.5, w - 1, h - 1, h / 2 - 0.5);
    Set(cr, kBack);
    cairo_fill_preserve(cr);
    Set(cr, kBorder);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
  Save(root, "img_progress_fg.png", 60, 14, [](cairo_t* cr, double w, double h) {
    RoundRect(cr, 2, 2, w - 4, h - 4, h / 2 - 2);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgb(p, 0, kAccentDark.r, kAccentDark.g, kAccentDark.b);
    cairo_pattern_add_color_stop_rgb(p, 1, kAccent.r, kAccent.g, kAccent.b);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  });
  // Two looks side by side: 0 is empty (panel with border) and 1 is full accent.
  Strip(root, "img_progress.png", 2, 40, 14, [](cairo_t* cr, double w, double h, int s) {
    RoundRect(cr, 0.5, 3.5, w - 1, h - 7, 3);
    Set(cr, s ? kAccent : kPanel);
    cairo_fill_preserve(cr);
    Set(cr, s ? kAccent : kBorder);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
  // The download button: the plate, and the plate filled with the accent.
  Strip(root, "btn_download.png", 2, 120, 38, [](cairo_t* cr, double w, double h, int s) { Plate(cr, w, h, s ? 2 : 0, 8); });
  // Vertical tabs: normal (nothing), hover and selected.
  Strip(root, "img_tab_v.png", 3, 160, 40, [](cairo_t* cr, double w, double h, int s) {
    // The normal frame stays fully transparent. The selected frame also gets a 3-pixel accent bar
    // along its left edge.
    if (s == 0) return;
    cairo_rectangle(cr, 0, 0, w, h);
    Set(cr, s == 1 ? kSurface : Hex(0x1A2A38));
    cairo_fill(cr);
    if (s == 2) {
      cairo_rectangle(cr, 0, 0, 3, h);
      Set(cr, kAccent);
      cairo_fill(cr);
    }
  });
  // A one-pixel-wide separator in the border colour.
  Save(root, "img_tab_sep.png", 1, 28, [](cairo_t* cr, double w, double h) {
    cairo_rectangle(cr, 0, 0, w, h);
    Set(cr, kBorder);
    cairo_fill(cr);
  });
  // A tab's badge: a small close mark, in the three looks normal, hover and pressed.
  Strip(root, "img_tab_badge.png", 3, 14, 14, [](cairo_t* cr, double w, double h, int s) {
    // A circle of radius 6 in a 14-pixel frame, with a 6-pixel cross in its middle.
    cairo_arc(cr, w / 2, h / 2, w / 2 - 1, 0, 2 * kPi);
    Set(cr, s == 0 ? kSurface : s == 1 ? kSurfaceHover : kAccentDark);
    cairo_fill(cr);
    Set(cr, s == 0 ? kMuted : kText);
    kCross(cr, w / 2, h / 2, 6);
  });
  Save(root, "img_help.png", 20, 20, [](cairo_t* cr, double w, double h) {
    cairo_arc(cr, w / 2, h / 2, w / 2 - 1.5, 0, 2 * kPi);
    Set(cr, kMuted);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The question hook is an arc of radius 3, centred 2 pixels above the middle, running from the
    // left through the top to 60 degrees below the right side. The dot below has a diameter of 2.
    cairo_arc(cr, w / 2, h / 2 - 2, 3, -kPi, kPi / 3);
    Stroke(cr, 1.5);
    kDot(cr, w / 2, h - 5.5, 2);
  });
}

// Draws everything except the controls in DrawControlSkins, with the keyboard pictures of the
// layouts folder last. Any exception from std::filesystem ends the whole run through main.
void DrawAll(const fs::path& root, const fs::path& layouts) {
  // Backgrounds and frames.
  Save(root, "main_bkg.png", 1280, 720, [](cairo_t* cr, double w, double h) {
    // A radial gradient from a 40-pixel circle at (640, 252) to a 960-pixel circle at the centre,
    // lighter inside and the background colour outwards.
    cairo_pattern_t* p = cairo_pattern_create_radial(w * 0.5, h * 0.35, 40, w * 0.5, h * 0.5, w * 0.75);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.11, 0.13, 0.16);
    cairo_pattern_add_color_stop_rgb(p, 1, kBack.r, kBack.g, kBack.b);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    Set(cr, kBorder);
    cairo_set_line_width(cr, 1);
    // Half-pixel offsets put a 1-pixel line on pixel centres, so the border covers exactly the
    // outermost pixel row and column instead of blurring across two.
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
  });
  Save(root, "pic_caption.png", 1280, 60, [](cairo_t* cr, double w, double h) {
    Set(cr, kPanel);
    cairo_paint(cr);
    Set(cr, kAccent);
    cairo_rectangle(cr, 0, h - 2, w, 2);
    cairo_fill(cr);
  });
  // Builds a painter for a bordered rounded frame. [=] copies the radius and colours so the
  // painter outlives this call.
  auto frame = [](double radius, Rgb fill, Rgb edge) {
    return [=](cairo_t* cr, double w, double h) {
      RoundRect(cr, 1, 1, w - 2, h - 2, radius);
      Set(cr, fill);
      cairo_fill_preserve(cr);
      Set(cr, edge);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
    };
  };
  Save(root, "bk_prompt.png", 90, 90, frame(10, kPanel, kBorder));
  Save(root, "img_tip_bk.png", 24, 24, frame(6, Hex(0x232831), kAccent));
  // The three tooltip arrows each fill their whole box as a triangle pointing left, right or up.
  Save(root, "img_tip_arrow_left.png", 9, 16, [](cairo_t* cr, double w, double h) {
    cairo_move_to(cr, w, 0);
    cairo_line_to(cr, 0, h / 2);
    cairo_line_to(cr, w, h);
    Set(cr, kAccent);
    cairo_fill(cr);
  });
  Save(root, "img_tip_arrow_right.png", 9, 16, [](cairo_t* cr, double w, double h) {
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, w, h / 2);
    cairo_line_to(cr, 0, h);
    Set(cr, kAccent);
    cairo_fill(cr);
  });
  Save(root, "img_tip_arrow_top.png", 16, 9, [](cairo_t* cr, double w, double h) {
    cairo_move_to(cr, 0, h);
    cairo_line_to(cr, w / 2, 0);
    cairo_line_to(cr, w, h);
    Set(cr, kAccent);
    cairo_fill(cr);
  });
  // A 30-pixel tile 2 pixels in and centred vertically (y = 10), with the keyboard glyph at 20
  // pixels on it and the word mark's baseline at 31.
  Save(root, "logo/logo.png", 129, 50, [](cairo_t* cr, double, double h) {
    Set(cr, kAccent);
    RoundRect(cr, 2, h / 2 - 15, 30, 30, 7);
    cairo_fill(cr);
    Set(cr, kBack);
    kKeyboard(cr, 17, h / 2, 20);
    // The word mark.
    cairo_select_font_face(cr, "Noto Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 17);
    Set(cr, kText);
    cairo_move_to(cr, 40, h / 2 + 6);
    cairo_show_text(cr, "KEYLOFT");
  });
  // Uses the same geometry as the loading GIF at size 100: 0.22 x 100 = 22, 0.38 x 100 = 38, and a
  // 7-pixel stroke for 100 / 14. Here the tail fades by alpha instead of by palette, and
  // antialiasing stays on.
  Save(root, "logo/logo_loading.png", 1200, 100, [](cairo_t* cr, double, double h) {  // 12 frames of 100 x 100
    for (int f = 0; f < 12; ++f) {
      cairo_save(cr);
      cairo_translate(cr, f * 100 + 50, h / 2);
      for (int seg = 0; seg < 12; ++seg) {
        const double a = (seg + f) * 2 * kPi / 12;
        Set(cr, kAccent, (seg + 1) / 12.0);
        cairo_move_to(cr, std::cos(a) * 22, std::sin(a) * 22);
        cairo_line_to(cr, std::cos(a) * 38, std::sin(a) * 38);
        Stroke(cr, 7);
      }
      cairo_restore(cr);
    }
  });

  // Buttons.
  Strip(root, "btn_apply.png", 4, 120, 38, [](cairo_t* cr, double w, double h, int s) { Plate(cr, w, h, s, 8); });
  // Normal and hover share the plain accent fill; pressed is darker, disabled takes the disabled
  // fill, and there is no border.
  Strip(root, "img_btn_layer_p.png", 4, 90, 34, [](cairo_t* cr, double w, double h, int s) {
    RoundRect(cr, 1, 1, w - 2, h - 2, 8);
    Set(cr, s == 3 ? kDisabled : s == 2 ? kAccentDark : kAccent);
    cairo_fill(cr);
  });
  Strip(root, "img_btn_layer_n.png", 4, 90, 34, [](cairo_t* cr, double w, double h, int s) { Plate(cr, w, h, s, 8); });
  Strip(root, "btn_checkbox.png", 8, 20, 20, [](cairo_t* cr, double w, double h, int s) { CheckLook(cr, w, h, s, false); });
  Strip(root, "btn_radiobox.png", 8, 20, 20, [](cairo_t* cr, double w, double h, int s) { CheckLook(cr, w, h, s, true); });
  // Angles follow cairo's downward y axis: top uses -kPi / 2 and bottom uses kPi / 2.
  const std::pair<const char*, double> directions[] = {
      {"btn_direction_left.png", kPi}, {"btn_direction_right.png", 0}, {"btn_direction_top.png", -kPi / 2}, {"btn_direction_bottom.png", kPi / 2}};
  for (const auto& [name, angle] : directions)
    Strip(root, name, 8, 40, 40, [angle = angle](cairo_t* cr, double w, double h, int s) {
      // The four checked frames look alike: each is the pressed plate with a white glyph.
      Plate(cr, w, h, s >= 4 ? 2 : s % 4, 8);
      Set(cr, GlyphColor(s >= 4 ? 1 : s));
      Arrow(angle)(cr, w / 2, h / 2, 18);
    });
  // The title bar buttons have no plate; only close uses the danger backdrop.
  GlyphButton(root, "main_sysbtn_close.png", 30, 30, kCross, 11, false, true);
  GlyphButton(root, "main_sysbtn_min.png", 30, 30, kMinus, 12, false);
  GlyphButton(root, "main_sysbtn_website.png", 30, 30, kGlobe, 15, false);
  GlyphButton(root, "imgbtn_add.png", 32, 32, kPlus, 14);
  GlyphButton(root, "imgbtn_del.png", 32, 32, kTrash, 15);
  GlyphButton(root, "imgbtn_edit.png", 32, 32, kPencil, 14);
  // Import and export share the tray and differ only in the arrow: down into the tray for import,
  // up out of it for export. The arrow is 70% of the glyph, raised by s/6.
  GlyphButton(root, "imgbtn_import.png", 32, 32, [](cairo_t* cr, double x, double y, double s) {
    kTray(cr, x, y, s);
    Arrow(kPi / 2)(cr, x, y - s / 6, s * 0.7);
  }, 16);
  GlyphButton(root, "imgbtn_export.png", 32, 32, [](cairo_t* cr, double x, double y, double s) {
    kTray(cr, x, y, s);
    Arrow(-kPi / 2)(cr, x, y - s / 6, s * 0.7);
  }, 16);
  GlyphButton(root, "btn_record_time.png", 32, 32, kClock, 16);
  GlyphButton(root, "btn_record_up.png", 32, 32, Chevron(-kPi / 2), 14);
  GlyphButton(root, "btn_record_down.png", 32, 32, Chevron(kPi / 2), 14);
  GlyphButton(root, "btn_record_del.png", 32, 32, kTrash, 15);
  GlyphButton(root, "img_spin_up.png", 18, 14, Chevron(-kPi / 2), 8, false);
  GlyphButton(root, "img_spin_down.png", 18, 14, Chevron(kPi / 2), 8, false);
  Strip(root, "btn_colorful.png", 4, 36, 36, [](cairo_t* cr, double w, double h, int s) {
    Plate(cr, w, h, s, 8);
    RoundRect(cr, 6, 6, w - 12, h - 12, 5);
    Rainbow(cr, 6, 6, w - 12, h - 12, 0);
    cairo_fill(cr);
  });
  // Variant i widens the gradient to (0.4 + 0.15 i) of the 24-pixel swatch and starts the hues at
  // colour i. At i = 1 the hues are squeezed into 13.2 pixels of width and the last one pads the
  // rest. At i = 4 they span the swatch exactly, and at i = 8 they span 38.4 pixels, so only part
  // of the range shows.
  for (unsigned i = 1; i <= 8; ++i)
    Strip(root, "btn_colorful" + std::to_string(i) + ".png", 4, 36, 36, [i](cairo_t* cr, double w, double h, int s) {
      Plate(cr, w, h, s, 8);
      RoundRect(cr, 6, 6, w - 12, h - 12, 5);
      Rainbow(cr, 6, 6, (w - 12) * (0.4 + i * 0.15), h - 12, i);
      cairo_fill(cr);
    });

  // Fields, lists, sliders, scroll bars.
  Strip(root, "img_combobox.png", 4, 200, 38, [](cairo_t* cr, double w, double h, int s) {
    // The drop-down chevron points down and is centred 18 pixels from the right edge.
    Plate(cr, w, h, s, 6);
    Set(cr, GlyphColor(s));
    Chevron(kPi / 2)(cr, w - 18, h / 2, 10);
  });
  Strip(root, "img_edit.png", 4, 120, 32, [](cairo_t* cr, double w, double h, int s) {
    RoundRect(cr, 1, 1, w - 2, h - 2, 5);
    // The field keeps the dark background fill in every state except disabled; hover and pressed
    // get the accent border.
    Set(cr, s == 3 ? kDisabled : kBack);
    cairo_fill_preserve(cr);
    Set(cr, s == 0 ? kBorder : s == 3 ? Hex(0x2A2F38) : kAccent);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  });
  Strip(root, "img_customkey.png", 4, 60, 40, [](cairo_t* cr, double w, double h, int s) { Plate(cr, w, h, s, 6); });
  Strip(root, "img_device_state.png", 2, 240, 46, [](cairo_t* cr, double w, double h, int s) {
    RoundRect(cr, 1, 1, w - 2, h - 2, 8);
    Set(cr, s ? Hex(0x1A2A38) : kSurface);
    cairo_fill_preserve(cr);
    Set(cr, s ? kAccent : kBorder);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  });
  // In the 12-pixel image, the filled row spans y = 1..5 and the empty row y = 7..11, each 4
  // pixels tall.
  Save(root, "img_slider_back.png", 300, 12, [](cairo_t* cr, double w, double h) {  // upper row filled, lower row empty
    RoundRect(cr, 0, 1, w, h / 2 - 2, 2);
    Set(cr, kAccent);
    cairo_fill(cr);
    RoundRect(cr, 0, h / 2 + 1, w, h / 2 - 2, 2);
    Set(cr, kBorder);
    cairo_fill(cr);
  });
  Strip(root, "img_thumb.png", 4, 36, 36, [](cairo_t* cr, double w, double h, int s) {
    // The thumb has radius 9, or 10 on hover, ringed by a 3-pixel border.
    cairo_arc(cr, w / 2, h / 2, 9 + (s == 1 ? 1 : 0), 0, 2 * kPi);
    Set(cr, s == 3 ? kMuted : Hex(0xFFFFFF));
    cairo_fill_preserve(cr);
    Set(cr, s == 3 ? kBorder : kAccent);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  });
  Save(root, "img_palette_thumb.png", 16, 16, [](cairo_t* cr, double w, double h) {
    cairo_arc(cr, w / 2, h / 2, 6, 0, 2 * kPi);
    Set(cr, Hex(0xFFFFFF));
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
  });
  Save(root, "img_circlepalette.png", 200, 200, [](cairo_t* cr, double w, double h) {
    // A hue wheel fading to white in the middle, in 360 wedges.
    for (int i = 0; i < 360; ++i) {
      // Each wedge covers 1.5 degrees while the steps are 1 degree, so neighbours overlap by half
      // a degree and no seam shows. The hue comes from the six-sector formula at full saturation
      // and value: i = 90 gives hue 1.5, x = 1 - |1.5 - 1| = 0.5 and sector 1, hence (0.5, 1, 0).
      const double a0 = i * kPi / 180, a1 = (i + 1.5) * kPi / 180;
      const double hue = i / 60.0;
      const double x = 1 - std::fabs(std::fmod(hue, 2) - 1);
      const double rgb[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
      const auto& c = rgb[static_cast<int>(hue) % 6];
      // Each wedge is filled with a radial gradient from white at the centre to its hue at radius
      // 100, while the wedge itself reaches only 99.
      cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, w / 2);
      cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
      cairo_pattern_add_color_stop_rgb(p, 1, c[0], c[1], c[2]);
      cairo_set_source(cr, p);
      cairo_move_to(cr, w / 2, h / 2);
      cairo_arc(cr, w / 2, h / 2, w / 2 - 1, a0, a1);
      cairo_close_path(cr);
      cairo_fill(cr);
      cairo_pattern_destroy(p);
    }
  });
  // Scroll bars: the vertical strip holds four 7-pixel looks side by side (track, thumb, hover, pressed),
  // the horizontal one four 5-pixel rows.
  auto scrollV = [](cairo_t* cr, double, double h) {
    // Looks 0..3 are track, thumb, hover and pressed. The vertical ones are 5-pixel columns 7
    // apart in a 28-pixel width, fully rounded by radius 2.5.
    const Rgb looks[] = {kPanel, kBorder, Hex(0x4A5260), kAccent};
    for (int i = 0; i < 4; ++i) {
      RoundRect(cr, i * 7 + 1, 0, 5, h, 2.5);
      Set(cr, looks[i]);
      cairo_fill(cr);
    }
  };
  auto scrollH = [](cairo_t* cr, double w, double) {
    const Rgb looks[] = {kPanel, kBorder, Hex(0x4A5260), kAccent};
    for (int i = 0; i < 4; ++i) {
      // The horizontal looks are 3-pixel rows 5 apart in a 20-pixel height.
      RoundRect(cr, 0, i * 5 + 1, w, 3, 1.5);
      Set(cr, looks[i]);
      cairo_fill(cr);
    }
  };
  Save(root, "img_scroll_v.png", 28, 239, scrollV);
  Save(root, "img_scroll_h.png", 22, 20, scrollH);
  // The same two painters are written again under resources/, with the names 102 and 101.
  Save(root, "resources/102.png", 28, 239, scrollV);
  Save(root, "resources/101.png", 22, 20, scrollH);

  // Icons.
  Icon(root, "icon/icon_keyboard.png", 28, 1, kKeyboard);
  Icon(root, "icon/icon_macro.png", 28, 1, kMacro);
  Icon(root, "icon/icon_lightmode.png", 28, 1, kBulb);
  Icon(root, "icon/icon_config.png", 28, 1, kGear);
  Icon(root, "icon/tab_home.png", 32, 3, kHome);
  Icon(root, "icon/tab_customkey.png", 32, 3, kKeyboard);
  Icon(root, "icon/tab_macro.png", 32, 3, kMacro);
  Icon(root, "icon/tab_light.png", 32, 3, kBulb);
  Icon(root, "icon/tab_config.png", 32, 3, kGear);
  Icon(root, "icon/mode_usb.png", 24, 1, kUsb);
  Icon(root, "icon/mode_24g.png", 24, 1, kWireless);
  Strip(root, "icon/icon_circle.png", 2, 12, 12, [](cairo_t* cr, double w, double h, int s) {
    Set(cr, s ? kAccent : kMuted);
    (s ? kDot : kRing)(cr, w / 2, h / 2, 7);
  });
  // The body leaves 4 pixels on the right for the 3 x 6 terminal.
  Save(root, "icon/icon_battery_bkg.png", 30, 16, [](cairo_t* cr, double w, double h) {
    RoundRect(cr, 1, 1, w - 5, h - 2, 3);
    Set(cr, kMuted);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_rectangle(cr, w - 4, h / 2 - 3, 3, 6);
    cairo_fill(cr);
  });
  // cairo_paint fills the whole 22 x 10 surface with one colour.
  Save(root, "icon/icon_batteryvalue.png", 22, 10, [](cairo_t* cr, double, double) {
    Set(cr, Hex(0x34C759));
    cairo_paint(cr);
  });
  Save(root, "icon/icon_charge.png", 12, 16, [](cairo_t* cr, double w, double h) {
    cairo_move_to(cr, w * 0.6, 0);
    cairo_line_to(cr, 0, h * 0.55);
    cairo_line_to(cr, w * 0.45, h * 0.55);
    cairo_line_to(cr, w * 0.35, h);
    cairo_line_to(cr, w, h * 0.4);
    cairo_line_to(cr, w * 0.55, h * 0.4);
    cairo_close_path(cr);
    Set(cr, Hex(0xFFCC00));
    cairo_fill(cr);
  });
  const std::pair<const char*, Glyph> media[] = {
      {"icon/icon_pc.png", kKeyboard},        {"icon/icon_cal.png", kClock},         {"icon/icon_email.png", kTray},
      {"icon/icon_multimedia.png", kMacro},   {"icon/icon_playpause.png", kMacro},   {"icon/icon_stop.png", kDot},
      {"icon/icon_pre.png", Chevron(kPi)},    {"icon/icon_next.png", Chevron(0)},    {"icon/icon_vol_down.png", Bars(2)},
      {"icon/icon_vol_up.png", Bars(4)},      {"icon/icon_vol_mute.png", kCross},    {"icon/icon_home.png", kHome},
      {"icon/icon_web_refresh.png", kRing},   {"icon/icon_web_stop.png", kCross},    {"icon/icon_web_backward.png", Arrow(kPi)},
      {"icon/icon_web_foreward.png", Arrow(0)}, {"icon/icon_favorites.png", kDot},  {"icon/icon_web_search.png", kRing},
  };
  // Media icons use four-frame strips of 28 pixels, with the last two frames in the accent.
  for (const auto& [name, glyph] : media) Icon(root, name, 28, 4, glyph);

  // The loading animation, where both the wait dialog and the loading window look for it.
  if (!WriteLoadingGif(root / "loading.gif", 100) || !WriteLoadingGif(root / "loading" / "loading.gif", 100)) {
    // The second copy is attempted only when the first succeeded, since || stops at the first
    // failure.
    std::fprintf(stderr, "skingen: cannot write the loading animation\n");
    g_failed = true;
  }

  // The program icon for the desktop's icon theme (hicolor), one picture per size.
  for (int size : kAppIconSizes)
    Save(root, "app/" + std::to_string(size) + ".png", size, size, [size](cairo_t* cr, double, double) { AppIcon(cr, size); });

  // The program icon (PNG entries inside an ICO, 32 and 256 pixels).
  std::string ico;
  // Little-endian writers for the ICO header; put32 writes the low half first.
  auto put16 = [&](std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto put32 = [&](std::string& s, unsigned v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
  };
  std::vector<std::string> entries;
  // The two ICO images are drawn again in memory rather than read back from app/, and are encoded
  // to PNG through a callback that appends to a string.
  for (int size : {32, 256}) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    AppIcon(cr, size);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
          // The closure is the std::string passed as the last argument. The captureless lambda
          // converts to the C function pointer cairo expects.
          static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
          return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(s);
    entries.push_back(png);
  }
  // The icon directory header: reserved 0, type 1 for an icon, then the image count.
  put16(ico, 0);
  put16(ico, 1);
  put16(ico, static_cast<unsigned>(entries.size()));
  // Image data starts after the 6-byte header and one 16-byte entry per image. The 32-pixel PNG
  // therefore starts at 6 + 16 x 2 = 38, and the 256-pixel one at 38 plus the first PNG's length.
  unsigned offset = 6 + 16 * static_cast<unsigned>(entries.size());
  // Must list the sizes in the same order as the loop that drew the entries.
  const int sizes[] = {32, 256};
  for (size_t i = 0; i < entries.size(); ++i) {
    // Width and height are one byte each, and 0 stands for 256.
    ico.push_back(static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]));
    ico.push_back(static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]));
    // No palette and a reserved zero come first, then one plane and 32 bits per pixel.
    ico.push_back(0);
    ico.push_back(0);
    put16(ico, 1);
    put16(ico, 32);
    put32(ico, static_cast<unsigned>(entries[i].size()));
    put32(ico, offset);
    offset += static_cast<unsigned>(entries[i].size());
  }
  for (const std::string& e : entries) ico += e;
  if (FILE* f = std::fopen((root / "Keyloft.ico").c_str(), "wb")) {
    // A short write and a failing close both count as failure.
    g_failed |= std::fwrite(ico.data(), 1, ico.size(), f) != ico.size();
    g_failed |= std::fclose(f) != 0;
  } else {
    g_failed = true;
  }

  // Keyboard pictures of every layout.
  std::error_code ec;
  // The error_code form never throws: a layouts folder that cannot be read yields no pictures and
  // no failure.
  for (const auto& entry : fs::directory_iterator(layouts, ec)) {
    // Only files whose names end exactly in ".xml" are read; a layout that fails to load is
    // skipped without a message.
    if (entry.path().extension() != ".xml") continue;
    kl::KeyboardLayout layout;
    if (kl::LoadLayoutFile(kl::Utf8ToWide(entry.path().string()), layout)) KeyboardPicture(root, layout);
  }
}

}  // namespace

// Exits with 2 for bad usage, 1 for an exception or any step that set g_failed, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skingen <output folder> <layouts folder>\n");
    return 2;
  }
  try {
    // Pictures go under <output folder>/skins/theme1, which is created up front.
    const fs::path root = fs::path(argv[1]) / "skins" / "theme1";
    fs::create_directories(root);
    // Both passes write into the same folder. DrawAll runs first, so an exception there skips the
    // control skins as well.
    DrawAll(root, argv[2]);
    DrawControlSkins(root);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skingen: %s\n", e.what());
    return 1;
  }
  return g_failed ? 1 : 0;
}
