// The raise request of the single-instance rule on X11.
//
// The running instance publishes its main window by making it the owner of an X selection
// named after the program ("_VELA_INSTANCE_<app>" on the display). The server clears the
// ownership by itself when that window is destroyed or the process's connection closes, so a
// crashed instance is never asked and never blocks a later one. A later start looks up the
// owner and sends it a ClientMessage of type kInstanceRaiseMessageType; the running instance's
// X11WindowSystem turns it into WM_INSTANCE_RAISE for the window's listener, on the UI thread.
// The listener then shows, restores and activates the window (also when it is hidden to the
// tray): the window's owner decides what "raise" means, the platform only carries the request.
#pragma once

#include <string>

#include "platform/x11/X11WindowSystem.h"

namespace kl::platform {

// The ClientMessage type of a raise request (an atom name).
inline constexpr char kInstanceRaiseMessageType[] = "_VELA_INSTANCE_RAISE";

// [ui] Makes `window` the one a later start of `appName` raises. False when the window is not
// one of ours or the selection could not be taken (the later start then finds no instance
// and the program behaves as if the raise were not possible).
bool PublishInstanceWindow(X11WindowSystem& system, WindowId window, const std::wstring& appName);

enum class RaiseResult {
  Sent,        // the request reached the published window's connection
  NoInstance,  // nothing published on this display
  NoDisplay,   // no X server could be reached
};

// From a later start, before it opens a window system (or on the UI thread): asks the running instance of `appName` on `display` (null:
// $DISPLAY) to raise its window. Uses a connection of its own, closed before returning; the
// request has reached the server (not necessarily been handled) when this returns Sent. The
// process's X error handler is replaced while the request is sent, so that a window closing at
// that moment is a NoInstance and not the end of this process.
RaiseResult RequestInstanceRaise(const std::wstring& appName, const char* display = nullptr);

}  // namespace kl::platform
