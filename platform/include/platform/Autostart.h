// Start at login: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<app>.desktop.
//
// The desktop session starts every entry of the user's autostart folder at login, and every
// entry of the system folders ($XDG_CONFIG_DIRS/autostart, default /etc/xdg/autostart) that the
// user has no entry of the same name for. An entry with Hidden=true (or
// X-GNOME-Autostart-enabled=false) is not started and masks a system entry of its name.
//
// Every function may be called from any thread, never throws, and leaves the folder as it was
// on failure.
#pragma once

#include <string>

#include "platform/Files.h"

namespace kl::platform {

// The user's entry for `appName` ($XDG_CONFIG_HOME/autostart/<appName>.desktop).
std::wstring AutostartEntryPath(const std::wstring& appName);

// True when the session will start the program at login: the user's entry exists and is not
// hidden or switched off, or the user has no entry and a system folder has a live one.
// An unreadable entry counts as absent.
bool IsAutostartEnabled(const std::wstring& appName);

// Writes the user's entry (atomically) so that the session runs `executable` (ExecutablePath() for the running program) with no
// arguments
// at login; the autostart folder is created when missing. Returns why it failed; a failure
// leaves any earlier entry unchanged.
FileError EnableAutostart(const std::wstring& appName, const std::wstring& executable);

// Stops the start at login: removes the user's entry, or, when a system folder holds an entry
// of the same name that would then start the program, replaces the user's entry with a hidden
// one. None when nothing starts the program afterwards (also when there was no entry).
FileError DisableAutostart(const std::wstring& appName);

// `path` as the Exec= value of a desktop entry: quoted, with the characters that are special
// inside quotes, '%' (field codes) and the key file's own escapes written out.
std::string DesktopExecValue(const std::wstring& path);

}  // namespace kl::platform
