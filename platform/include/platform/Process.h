// Starting other programs.
#pragma once

#include <string>

namespace kl::platform {

// Starts the executable file `program` with no arguments, in its own session (detached from
// the program's terminal and process group, so it keeps running when the program exits).
// The program does not wait for it. False when it could not be started (missing, not
// executable, no resources). May be called from any thread.
bool SpawnDetached(const std::wstring& program);

}  // namespace kl::platform
