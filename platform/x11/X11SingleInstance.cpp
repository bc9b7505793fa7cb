#include "platform/x11/X11SingleInstance.h"

#include <X11/Xlib.h>

#include "base/Encoding.h"

namespace kl::platform {
namespace {

std::string SelectionName(const std::wstring& appName) { return "_VELA_INSTANCE_" + WideToUtf8(appName); }

}  // namespace

bool PublishInstanceWindow(X11WindowSystem& system, WindowId window, const std::wstring& appName) {
  if (!IsUiThread()) return false;
  Display* dpy = system.NativeDisplay();
  const ::Window xid = system.NativeWindow(window);
  if (!dpy || !xid) return false;
  const Atom selection = XInternAtom(dpy, SelectionName(appName).c_str(), False);
  // CurrentTime is accepted for a selection nobody else holds; the read-back confirms it.
  XSetSelectionOwner(dpy, selection, xid, CurrentTime);
  return XGetSelectionOwner(dpy, selection) == xid;
}

RaiseResult RequestInstanceRaise(const std::wstring& appName, const char* display) {
  Display* dpy = XOpenDisplay(display);
  if (!dpy) return RaiseResult::NoDisplay;
  const Atom selection = XInternAtom(dpy, SelectionName(appName).c_str(), False);
  const ::Window owner = XGetSelectionOwner(dpy, selection);
  RaiseResult result = RaiseResult::NoInstance;
  if (owner != None) {
    // With an empty event mask the server hands the event to the client that created the
    // window: the running instance, whatever the window's state (hidden, iconified).
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = owner;
    e.xclient.message_type = XInternAtom(dpy, kInstanceRaiseMessageType, False);
    e.xclient.format = 32;
    // A window destroyed between the lookup and the send makes XSendEvent fail with BadWindow;
    // the default handler must not end this process for it.
    XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Status sent = XSendEvent(dpy, owner, False, NoEventMask, &e);
    XSync(dpy, False);
    XSetErrorHandler(old);
    if (sent && XGetSelectionOwner(dpy, selection) == owner) result = RaiseResult::Sent;
  }
  XCloseDisplay(dpy);
  return result;
}

}  // namespace kl::platform
