#include "X11TrayIcon.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>

#include "base/Encoding.h"

namespace kl::platform {
namespace {

// System tray protocol: a ClientMessage to the tray's window with this opcode asks it to embed
// the window named in data.l[2].
constexpr long kSystemTrayRequestDock = 0;
// _XEMBED_INFO: protocol version 0, flag "mapped" (the embedder maps the icon).
constexpr unsigned long kXEmbedVersion = 0;
constexpr unsigned long kXEmbedMapped = 1;
// The size asked for before the tray gives the icon its own.
constexpr int kInitialIconSize = 22;
// Icon pixels at least this opaque are drawn; the rest shows the tray's background.
constexpr uint32_t kOpaqueAlpha = 0x80;
constexpr unsigned kLeftButton = Button1;
constexpr unsigned kRightButton = Button3;

// Xlib reports errors to one handler for the whole process. Errors on the tray's connections
// (a tray closing while it is being asked) are expected and ignored; others go to the handler
// that was installed before (the window system's, or Xlib's default).
std::mutex g_displaysLock;
std::set<Display*> g_trayDisplays;
XErrorHandler g_previousHandler = nullptr;

int TrayErrorHandler(Display* dpy, XErrorEvent* error) {
  {
    std::lock_guard lock(g_displaysLock);
    if (g_trayDisplays.count(dpy)) return 0;
  }
  return g_previousHandler ? g_previousHandler(dpy, error) : 0;
}

void InstallErrorHandler() {
  static std::once_flag once;
  std::call_once(once, [] { g_previousHandler = XSetErrorHandler(TrayErrorHandler); });
}

// The pixel value of an 8-bit channel in a TrueColor visual's mask.
unsigned long Channel(uint32_t value8, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  int bits = 0;
  while ((mask >> (shift + bits)) & 1) ++bits;
  const unsigned long scaled = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
  return (scaled << shift) & mask;
}

constexpr int kArgbDepth = 32;

Visual* VisualById(Display* dpy, VisualID id) {
  XVisualInfo wanted{};
  wanted.visualid = id;
  int count = 0;
  XVisualInfo* found = XGetVisualInfo(dpy, VisualIDMask, &wanted, &count);
  Visual* visual = found && count > 0 ? found->visual : nullptr;
  if (found) XFree(found);
  return visual;
}

// The 32-bit TrueColor visual a compositing tray names in _NET_SYSTEM_TRAY_VISUAL; 0 when it
// names none or another kind.
VisualID TrayArgbVisual(Display* dpy, ::Window manager) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  VisualID id = 0;
  if (XGetWindowProperty(dpy, manager, XInternAtom(dpy, "_NET_SYSTEM_TRAY_VISUAL", False), 0, 1, False, XA_VISUALID, &type,
                         &format, &count, &after, &data) == Success &&
      data && type == XA_VISUALID && format == 32 && count == 1)
    id = static_cast<VisualID>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  if (!id) return 0;
  XVisualInfo wanted{};
  wanted.visualid = id;
  int n = 0;
  XVisualInfo* found = XGetVisualInfo(dpy, VisualIDMask, &wanted, &n);
  const bool argb = found && n > 0 && found->depth == kArgbDepth && found->c_class == TrueColor;
  if (found) XFree(found);
  return argb ? id : 0;
}

}  // namespace

std::unique_ptr<X11TrayIcon> X11TrayIcon::Open(const TrayContent& content, TrayEventSink& sink) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return nullptr;
  InstallErrorHandler();
  {
    std::lock_guard lock(g_displaysLock);
    g_trayDisplays.insert(dpy);
  }
  return std::unique_ptr<X11TrayIcon>(new X11TrayIcon(dpy, content, sink));
}

X11TrayIcon::X11TrayIcon(Display* dpy, const TrayContent& content, TrayEventSink& sink)
    : m_dpy(dpy), m_content(content), m_sink(sink) {
  const int screen = DefaultScreen(dpy);
  m_root = RootWindow(dpy, screen);
  m_trayAtom = XInternAtom(dpy, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
  // A starting tray announces itself with a MANAGER message to the root's structure listeners.
  XSelectInput(dpy, m_root, StructureNotifyMask);
  XFlush(dpy);
}

X11TrayIcon::~X11TrayIcon() {
  Undock();
  XCloseDisplay(m_dpy);
  std::lock_guard lock(g_displaysLock);
  g_trayDisplays.erase(m_dpy);
}

int X11TrayIcon::ConnectionFd() const { return ConnectionNumber(m_dpy); }

bool X11TrayIcon::Dock() {
  if (m_icon) return true;
  const ::Window manager = XGetSelectionOwner(m_dpy, m_trayAtom);
  if (manager == None) return false;
  XSetWindowAttributes attributes{};
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
  unsigned long mask = CWEventMask;
  Visual* visual = nullptr;
  if (const VisualID argb = TrayArgbVisual(m_dpy, manager)) {
    // Transparent where the icon is: the tray composites it over its own background.
    visual = VisualById(m_dpy, argb);
    m_depth = kArgbDepth;
    m_colormap = XCreateColormap(m_dpy, m_root, visual, AllocNone);
    attributes.colormap = m_colormap;
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    mask |= CWColormap | CWBackPixel | CWBorderPixel;
  } else {
    visual = DefaultVisual(m_dpy, DefaultScreen(m_dpy));
    m_depth = DefaultDepth(m_dpy, DefaultScreen(m_dpy));
    attributes.background_pixmap = ParentRelative;  // the tray's own background shows around the icon
    mask |= CWBackPixmap;
  }
  m_visualId = XVisualIDFromVisual(visual);
  m_width = m_height = kInitialIconSize;
  m_icon = XCreateWindow(m_dpy, m_root, 0, 0, kInitialIconSize, kInitialIconSize, 0, m_depth, InputOutput, visual, mask,
                         &attributes);
  const unsigned long info[2] = {kXEmbedVersion, kXEmbedMapped};
  XChangeProperty(m_dpy, m_icon, XInternAtom(m_dpy, "_XEMBED_INFO", False), XInternAtom(m_dpy, "_XEMBED_INFO", False), 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(info), 2);
  XClassHint hint{const_cast<char*>(m_content.appName.c_str()), const_cast<char*>(m_content.appName.c_str())};
  XSetClassHint(m_dpy, m_icon, &hint);
  ContentChanged();
  // Hear of the tray's end while it holds the icon.
  XSelectInput(m_dpy, manager, StructureNotifyMask);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = manager;
  e.xclient.message_type = XInternAtom(m_dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = kSystemTrayRequestDock;
  e.xclient.data.l[2] = static_cast<long>(m_icon);
  XSendEvent(m_dpy, manager, False, NoEventMask, &e);
  XSync(m_dpy, False);
  // The tray may have ended between the look-up and the request.
  if (XGetSelectionOwner(m_dpy, m_trayAtom) != manager) {
    Undock();
    return false;
  }
  m_manager = manager;
  return true;
}

void X11TrayIcon::Undock() {
  if (m_icon) XDestroyWindow(m_dpy, m_icon);
  if (m_colormap) XFreeColormap(m_dpy, m_colormap);
  m_colormap = 0;
  if (m_manager) XSelectInput(m_dpy, m_manager, NoEventMask);
  m_icon = 0;
  m_manager = 0;
  XFlush(m_dpy);
}

bool X11TrayIcon::Dispatch() {
  bool changed = false;
  while (XPending(m_dpy)) {
    XEvent e;
    XNextEvent(m_dpy, &e);
    switch (e.type) {
      case ClientMessage:
        if (e.xclient.window == m_root && e.xclient.message_type == XInternAtom(m_dpy, "MANAGER", False) &&
            static_cast<unsigned long>(e.xclient.data.l[1]) == m_trayAtom)
          changed = true;
        break;
      case DestroyNotify:
        if (m_manager && e.xdestroywindow.window == m_manager) {
          m_manager = 0;  // gone: no more selecting on it
          Undock();
          changed = true;
        }
        break;
      case ReparentNotify:
        // A tray that lets the icon go puts it back on the root.
        if (m_icon && e.xreparent.window == m_icon && e.xreparent.parent == m_root) {
          Undock();
          changed = true;
        }
        break;
      case ConfigureNotify:
        if (m_icon && e.xconfigure.window == m_icon) {
          m_width = e.xconfigure.width;
          m_height = e.xconfigure.height;
        }
        break;
      case Expose:
        if (m_icon && e.xexpose.window == m_icon && e.xexpose.count == 0) Draw();
        break;
      case ButtonPress:
        if (m_icon && e.xbutton.window == m_icon && e.xbutton.button == kLeftButton) m_sink.OnActivate();
        break;
      case ButtonRelease:
        if (m_icon && e.xbutton.window == m_icon && e.xbutton.button == kRightButton)
          m_sink.OnContextMenu(CPoint(e.xbutton.x_root, e.xbutton.y_root));
        break;
      default:
        break;
    }
  }
  return changed;
}

void X11TrayIcon::ContentChanged() {
  if (!m_icon) return;
  // Trays that show anything on hovering show the window's name: the tooltip's first line.
  const std::string text = WideToUtf8(m_content.toolTip);
  const std::string title = text.substr(0, text.find('\n'));
  XChangeProperty(m_dpy, m_icon, XInternAtom(m_dpy, "_NET_WM_NAME", False), XInternAtom(m_dpy, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  XStoreName(m_dpy, m_icon, title.c_str());
  Draw();
}

// Scales the icon (nearest pixel) into the largest centred square of the window. With the
// 32-bit visual every pixel goes out premultiplied; otherwise only the opaque ones are drawn,
// through a clip mask, over the tray's background.
void X11TrayIcon::Draw() {
  if (!m_icon) return;
  XClearWindow(m_dpy, m_icon);
  const int side = std::min(m_width, m_height);
  Visual* visual = VisualById(m_dpy, m_visualId);
  if (m_content.icon.empty() || side <= 0 || !visual || visual->c_class != TrueColor) {
    XFlush(m_dpy);
    return;
  }
  XImage* image = XCreateImage(m_dpy, visual, static_cast<unsigned>(m_depth), ZPixmap, 0, nullptr, static_cast<unsigned>(side),
                               static_cast<unsigned>(side), 32, 0);
  if (!image) return;
  image->data = static_cast<char*>(calloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(side), 1));
  const bool argb = m_colormap != 0;
  const unsigned long alphaMask = argb ? ~(visual->red_mask | visual->green_mask | visual->blue_mask) & 0xFFFFFFFFul : 0;
  const int maskStride = (side + 7) / 8;
  std::string clipBits(static_cast<size_t>(maskStride * side), '\0');
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int sx = x * m_content.iconWidth / side;
      const int sy = y * m_content.iconHeight / side;
      const uint32_t pixel = m_content.icon[static_cast<size_t>(sy) * static_cast<size_t>(m_content.iconWidth) + static_cast<size_t>(sx)];
      const uint32_t alpha = pixel >> 24;
      uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
      if (argb) {
        r = r * alpha / 0xFF;
        g = g * alpha / 0xFF;
        b = b * alpha / 0xFF;
      } else if (alpha < kOpaqueAlpha) {
        continue;
      } else {
        char& bits = clipBits[static_cast<size_t>(y * maskStride + x / 8)];
        bits = static_cast<char>(bits | (1 << (x % 8)));
      }
      XPutPixel(image, x, y,
                Channel(r, visual->red_mask) | Channel(g, visual->green_mask) | Channel(b, visual->blue_mask) | Channel(alpha, alphaMask));
    }
  const int left = (m_width - side) / 2;
  const int top = (m_height - side) / 2;
  GC gc = XCreateGC(m_dpy, m_icon, 0, nullptr);
  Pixmap clip = None;
  if (!argb) {
    clip = XCreateBitmapFromData(m_dpy, m_icon, clipBits.data(), static_cast<unsigned>(side), static_cast<unsigned>(side));
    XSetClipMask(m_dpy, gc, clip);
    XSetClipOrigin(m_dpy, gc, left, top);
  }
  XPutImage(m_dpy, m_icon, gc, image, 0, 0, left, top, static_cast<unsigned>(side), static_cast<unsigned>(side));
  XFreeGC(m_dpy, gc);
  if (clip != None) XFreePixmap(m_dpy, clip);
  XDestroyImage(image);  // frees the pixel buffer too
  XFlush(m_dpy);
}

}  // namespace kl::platform
