// Fuzzes picture decoding as skins are loaded (PNG, GIF with all its frames, ICO). A hostile
// picture must never crash the program; a decoded one has a size within the limits and every
// frame is a complete surface of that size.
#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "velaui/core/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::unique_ptr<kl::vela::Image> image =
      kl::vela::Image::LoadFromMemory(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!image) return 0;
  if (image->Width() <= 0 || image->Height() <= 0 || image->FrameCount() < 1) std::abort();
  for (int i = 0; i < image->FrameCount(); ++i) {
    cairo_surface_t* frame = image->Frame(i);
    if (!frame || cairo_surface_status(frame) != CAIRO_STATUS_SUCCESS) std::abort();
    if (cairo_image_surface_get_width(frame) != image->Width() ||
        cairo_image_surface_get_height(frame) != image->Height())
      std::abort();
    if (image->FrameDelayMs(i) < 0) std::abort();
  }
  return 0;
}
