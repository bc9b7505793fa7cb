// FaultVfs: a SQLite file system that passes every call to the real "unix" one and can be made
// to fail the Nth write, sync or lock, or to report a full disk from the Nth write on. It
// registers itself as the default file system, so every connection a test opens goes through
// it; calls are counted only between Start() and Stop(), so a test can count what one
// operation does (a dry run) and then fail each of those calls in turn.
#pragma once

#include <sqlite3.h>

#include <array>

namespace kl::test {

enum class FaultKind {
  Write,    // the Nth xWrite fails with an I/O error; later writes succeed again
  Full,     // the Nth xWrite and every later one answer SQLITE_FULL, as on a full disk
  Sync,     // the Nth xSync fails with an I/O error
  Lock,     // the Nth xLock on a file fails with an I/O error
  ShmLock,  // the Nth lock in the write-ahead log index is refused as busy (another writer)
};
inline constexpr FaultKind kFaultKinds[] = {FaultKind::Write, FaultKind::Full, FaultKind::Sync, FaultKind::Lock,
                                            FaultKind::ShmLock};
const char* FaultName(FaultKind kind);

class FaultVfs {
 public:
  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  bool Registered() const { return m_registered; }

  // Counting starts from zero; with `kind` armed, its Nth counted call fails (N from 1).
  void Start();
  void Arm(FaultKind kind, int n);
  // Stops counting and disarms.
  void Stop();
  int Count(FaultKind kind) const;
  // How many calls were made to fail since Start().
  int Injected() const { return m_injected; }

  // Called by the file wrappers for each call of `kind` (Write for every xWrite): counts it and
  // gives SQLITE_OK to pass it on, or the error the call is to report.
  int Inject(FaultKind kind);

 private:
  sqlite3_vfs m_vfs{};
  sqlite3_vfs* m_real = nullptr;
  bool m_registered = false;
  bool m_counting = false;
  std::array<int, std::size(kFaultKinds)> m_counts{};
  bool m_armed = false;
  FaultKind m_kind = FaultKind::Write;
  int m_failAt = 0;
  int m_injected = 0;
};

}  // namespace kl::test
