// Writing small skin pictures for the UI tests.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kl::test {

// Writes a PNG of w x h whose columns take the colours in `columns` in turn (premultiplied opaque).
inline void WriteStrip(const std::filesystem::path& path, int w, int h, std::vector<uint32_t> columns) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  const int stride = cairo_image_surface_get_stride(s) / 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * stride + x] = columns[static_cast<size_t>(x) * columns.size() / w];
  cairo_surface_mark_dirty(s);
  std::filesystem::create_directories(path.parent_path());
  ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
}

}  // namespace kl::test
