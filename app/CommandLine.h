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
//   keyloft --set-light MODE [--brightness N] [--speed N] [--colour RRGGBB]
//                                             a light mode of the keyboard's catalogue (by its
//                                             name), stored and sent as the light page does
//   ... --virtual-keyboard                    any of the commands against the built-in virtual
//                                             keyboard (cable) instead of real keyboards
//   keyloft [--virtual-keyboard] --screenshot FILE   the window's home page written to a PNG
//
// While the window runs it owns the keyboards and the store: a command is then handed to it
// (EncodeCommandRequest) and runs on its worker; its answer (EncodeCommandAnswer) carries
// the exit code and the texts back. Otherwise the command runs in its own process.
//
// Results go to standard output, errors to standard error; the exit codes are below.
#pragma once

#include <string>
#include <vector>

#include "app/config/Configuration.h"
#include "app/config/Layout.h"
#include "app/device/HidDeviceSet.h"
#include "app/store/DataStore.h"
#include "base/Clock.h"
#include "base/IHidBackend.h"

namespace kl {

enum ExitCode {
  kExitOk = 0,
  kExitFailed = 1,         // the command failed (file, store, keyboard), or --doctor found a problem
  kExitUsage = 2,          // the arguments were not understood
  kExitNoKeyboard = 3,     // the command needs a connected keyboard and none answered
  kExitNoAnswer = 4,       // the running window did not take the command in time: it did not
                           // run, or (when the window went quiet while running it) its outcome
                           // is unknown
};

struct CommandLine {
  enum class Action { Window, Help, Version, Doctor, List, ExportProfile, ImportProfile, SleepTime, SetLight };
  static constexpr int kNotGiven = -1;
  Action action = Action::Window;
  bool virtualKeyboard = false;
  std::wstring profileName;  // --export-profile
  std::wstring file;         // --export-profile, --import-profile
  int number = 0;            // --sleep-time
  std::wstring lightMode;    // --set-light: a mode's name as typed
  int brightness = kNotGiven;
  int speed = kNotGiven;
  int colour = kNotGiven;    // 0xRRGGBB as typed
  std::wstring screenshot;   // the window: a PNG of its home page, then end
  std::string error;         // not empty: what was not understood
};

// `args` without the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
// The arguments that ParseCommandLine reads back as `command` (a command, not the window).
std::vector<std::string> CommandArguments(const CommandLine& command);

extern const char kUsage[];

// What a keyboard command works on: the keyboards, the store (open for the model this build
// serves) and that model's layout with its light catalogue.
struct CommandTarget {
  HidDeviceSet& devices;
  DataStore& store;
  const Configuration& config;
  const KeyboardLayout& layout;
};

// Runs one command (not Window, Help or Version) in its own process against `backend` and the
// store of the model this build serves in `dataFolder`. Appends what it tells the user to
// `out` and `err`.
int RunCommand(const CommandLine& command, IHidBackend& backend, const Clock& clock, const Configuration& config,
               DataStore& store, const std::wstring& dataFolder, std::wstring& out, std::wstring& err);
// The same on a target that is ready: the window's worker runs a handed-over command with it.
int RunKeyboardCommand(const CommandLine& command, const CommandTarget& target, std::wstring& out, std::wstring& err);

// The messages of the hand-over (the channel frames them; these are their payloads). Decoding
// refuses anything that is not exactly one well-formed message within the limits below.
inline constexpr size_t kMaxCommandArguments = 16;
inline constexpr size_t kMaxCommandText = 64 * 1024;  // one argument, or one answer text
std::string EncodeCommandRequest(const std::vector<std::string>& args);
bool DecodeCommandRequest(const std::string& payload, std::vector<std::string>& args);
struct CommandAnswer {
  int code = kExitFailed;
  std::wstring out;
  std::wstring err;
};
std::string EncodeCommandAnswer(const CommandAnswer& answer);
bool DecodeCommandAnswer(const std::string& payload, CommandAnswer& answer);

}  // namespace kl
