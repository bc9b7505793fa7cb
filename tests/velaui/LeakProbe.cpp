// Leaks one cairo surface of ours after drawing text (which fills the font library's caches):
// run with leak detection, the report must name the surface and nothing of the caches.
#include <cairo.h>
#include <pango/pangocairo.h>

int main() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 16);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_text(layout, "Keyloft 配置", -1);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  return 0;  // the surface is never destroyed
}
