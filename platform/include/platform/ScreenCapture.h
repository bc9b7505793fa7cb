// Capture of the primary monitor's picture for screen lighting.
//
// The X11 implementation opens its own display connection, takes the rectangle of the RandR
// primary output (the first active output when none is marked primary, the whole root window
// without RandR) and reads it with MIT-SHM (XShmGetImage), or XGetImage where shared memory is
// not available (a remote display). It cannot work without an X server the program may read
// from, as in a Wayland session without X11 access, nor on Xwayland, whose root window holds
// none of the desktop: Open then fails and the caller tells the user once.
//
// Threads: one object is used by one thread at a time (the screen capture thread).
#pragma once

#include <cstdint>
#include <memory>

namespace kl::platform {

// 32-bit pixels, blue in bits 0..7, green 8..15, red 16..23, as the X server keeps a 24- or
// 32-bit TrueColor screen.
struct ScreenPixels {
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // in pixels
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Connects to the display named by $DISPLAY and prepares a capture of the primary monitor.
  // False when there is no display, it is Xwayland, it is not a 24/32-bit TrueColor screen,
  // or the image cannot be made.
  virtual bool Open() = 0;
  // Reads the primary monitor now. The pixels stay valid until the next Grab or Close. False
  // when the read fails (the display went away, or the monitor changed size: Open again).
  virtual bool Grab(ScreenPixels& out) = 0;
  virtual void Close() = 0;
};

std::unique_ptr<ScreenCapture> CreateScreenCapture();

}  // namespace kl::platform
