// What a user does when the system lets the program see a keyboard but not open it. Linux: a
// udev rules file tags the keyboards' hidraw nodes with "uaccess", which gives the user at the
// seat access; it must be installed where udev reads rules and applied (or the keyboard plugged
// in again). May be called from any thread; reads the file system only.
#pragma once

#include <string>

namespace kl::platform {

struct DeviceAccessFix {
  std::wstring rulesFile;  // the installed rules file, or the one to install
  bool installed = false;  // udev already reads `rulesFile`
  std::wstring command;    // the shell command (run as root) that installs and applies it
};

// Looks for `rulesName` where udev reads rules (/etc/udev/rules.d, /usr/lib/udev/rules.d,
// /lib/udev/rules.d); when it is in none of them, names the copy shipped with the program
// (beside it, or in the build tree's packaging folder) for the command to install.
DeviceAccessFix FindDeviceAccessFix(const std::wstring& rulesName);

}  // namespace kl::platform
