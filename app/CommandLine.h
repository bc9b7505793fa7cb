// The program's command line (the same binary as the window):
//
//   keyloft                                   the window
//   keyloft --help | --version
//   keyloft --doctor                          can every configured keyboard be reached?
//   keyloft --list                            configured keyboards; which are connected, how,
//                                             and the battery of a wireless one
//   keyloft --export-profile NAME FILE        a profile of the store written to a file
//   keyloft --import-profile FILE             a profile file added to the store as the current
//                                             profile, and sent to a connected keyboard
//   keyloft --sleep-time N                    the keyboard's sleep time, 1 to 4, sent and stored
//   ... --virtual-keyboard                    any of the commands against the built-in virtual
//                                             keyboard (cable) instead of real keyboards
//   keyloft [--virtual-keyboard] --screenshot FILE   the window's home page written to a PNG
//
// Results go to standard output, errors to standard error; the exit codes are below.
#pragma once

#include <string>
#include <vector>

#include "app/config/Configuration.h"
#include "app/store/DataStore.h"
#include "base/Clock.h"
#include "base/IHidBackend.h"

namespace kl {

enum ExitCode {
  kExitOk = 0,
  kExitFailed = 1,         // the command failed (file, store, keyboard), or --doctor found a problem
  kExitUsage = 2,          // the arguments were not understood
  kExitNoKeyboard = 3,     // the command needs a connected keyboard and none answered
  kExitWindowRunning = 4,  // the window is running: it owns the keyboard and the store
};

struct CommandLine {
  enum class Action { Window, Help, Version, Doctor, List, ExportProfile, ImportProfile, SleepTime };
  Action action = Action::Window;
  bool virtualKeyboard = false;
  std::wstring profileName;  // --export-profile
  std::wstring file;         // --export-profile, --import-profile
  int number = 0;            // --sleep-time
  std::wstring screenshot;   // the window: a PNG of its home page, then end
  std::string error;         // not empty: what was not understood
};

// `args` without the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char kUsage[];

// Runs one command (not Window, Help or Version) against `backend` and the store of the model
// this build serves in `dataFolder`. Appends what it tells the user to `out` and `err`.
int RunCommand(const CommandLine& command, IHidBackend& backend, const Clock& clock, const Configuration& config,
               DataStore& store, const std::wstring& dataFolder, std::wstring& out, std::wstring& err);

}  // namespace kl
