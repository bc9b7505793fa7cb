// The desktop's own file chooser and "open this address" through xdg-desktop-portal
// (org.freedesktop.portal.Desktop on the session bus), over a private GDBus connection.
//
// A chooser call is a request: FileChooser.OpenFile / SaveFile answer at once with a request
// object, and the choice arrives later as that object's Response signal:
//
// | response | meaning                    | results                          |
// |----------|----------------------------|----------------------------------|
// | 0        | the user chose             | "uris": file:// addresses        |
// | 1        | the user cancelled         |                                  |
// | 2        | the portal ended it        |                                  |
//
// The request object's path is known before the call (handle_token), so the answer cannot
// arrive before the program listens for it.
#pragma once

#include <string>

namespace kl::platform {

struct PortalFileRequest {
  bool save = false;          // SaveFile (a new or existing file to write) instead of OpenFile
  std::string title;          // UTF-8
  std::string patternName;    // "Profile files"
  std::string pattern;        // "*.xml"; several separated by ';'
  std::string suggestedName;  // a save's proposed name
};

enum class PortalAnswer {
  Chosen,       // `path` holds the chosen local file
  Cancelled,    // the user cancelled, or the portal went away while it was asked
  Unavailable,  // no session bus, no portal, or it refused the call: use another chooser
};

// True when a portal answers on the session bus or can be started by it. Any thread; blocks
// for at most one bus round trip (a missing bus answers at once).
bool PortalRuns();

// Asks the portal's file chooser and waits for the user's answer, running a private GLib main
// context on the calling thread. Call it from a thread other than the UI thread (the UI goes
// on running its own loop meanwhile). A chosen address that is not a local file counts as
// Cancelled.
PortalAnswer ChooseFileThroughPortal(const PortalFileRequest& request, std::string& path);

// OpenURI.OpenURI for `uri` (the portal shows it in the user's browser). False when there is
// no portal or it refused the call; the caller then opens the address another way. Any thread;
// does not wait for the browser.
bool OpenUriThroughPortal(const std::string& uri);

}  // namespace kl::platform
