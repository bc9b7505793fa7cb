#include "platform/Process.h"

#include <spawn.h>
#include <sys/types.h>

#include "base/Path.h"

extern char** environ;

namespace kl::platform {

bool SpawnDetached(const std::wstring& program) {
  const std::string path = NativePath(program);
  posix_spawnattr_t attributes;
  if (::posix_spawnattr_init(&attributes) != 0) return false;
  // A session of its own: the started program is not hit by signals sent to ours (a closed
  // terminal, Ctrl+C) and outlives the program, which exits right after starting it.
  bool started = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0;
  if (started) {
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    started = ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv, environ) == 0;
  }
  ::posix_spawnattr_destroy(&attributes);
  return started;
}

}  // namespace kl::platform
