/*
 * Wraps SQLite's unix VFS so that a test can make chosen file operations fail. The constructor
 * registers a VFS named kl-fault as the default; its Open has the unix VFS open the real file in
 * the bytes right after each FaultFile, and every file method forwards there, except that writes,
 * syncs, locks and taking a shared-memory lock first ask the one registered FaultVfs through
 * Inject. Start resets the counters and begins counting, Arm chooses which call of which kind
 * fails, and Stop ends both.
 */
#include "tests/reliability/FaultVfs.h"

#include <cstddef>

namespace kl::test {

namespace {

constexpr char kVfsName[] = "kl-fault";

// The wrapper's own part of an open file; the real file system's file follows it in the same
// block, which SQLite sizes from szOsFile.
struct FaultFile {
  // Must stay first, so that SQLite's sqlite3_file pointer can be cast to FaultFile and pMethods
  // is read from here.
  sqlite3_file base;
  // Points into the same allocation, just past this struct, where the unix VFS keeps its own file.
  sqlite3_file* real;
  FaultVfs* owner;
};

// The one instance: SQLite's callbacks reach it through here.
FaultVfs* g_owner = nullptr;

FaultFile* Wrapper(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Wrapper(file)->real; }

// The real file is closed only if its open set pMethods.
int Close(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  // A nonzero result from Inject is this write's error, and the real write never happens, so the
  // file is left unchanged.
  if (const int fault = Wrapper(file)->owner->Inject(FaultKind::Write)) return fault;
  return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) { return Real(file)->pMethods->xTruncate(Real(file), size); }
int Sync(sqlite3_file* file, int flags) {
  if (const int fault = Wrapper(file)->owner->Inject(FaultKind::Sync)) return fault;
  return Real(file)->pMethods->xSync(Real(file), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) { return Real(file)->pMethods->xFileSize(Real(file), size); }
int Lock(sqlite3_file* file, int level) {
  if (const int fault = Wrapper(file)->owner->Inject(FaultKind::Lock)) return fault;
  return Real(file)->pMethods->xLock(Real(file), level);
}
int Unlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) { return Real(file)->pMethods->xFileControl(Real(file), op, arg); }
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) { return Real(file)->pMethods->xDeviceCharacteristics(Real(file)); }
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  // Only taking a lock can be refused; releasing one always works.
  if (flags & SQLITE_SHM_LOCK)
    if (const int fault = Wrapper(file)->owner->Inject(FaultKind::ShmLock)) return fault;
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }
int ShmUnmap(sqlite3_file* file, int deleteFlag) { return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag); }
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

// Version 3 methods; the unix file system's files have all of them.
const sqlite3_io_methods kMethods = {
    3,        Close,   Read,      Write,      Truncate, Sync,  FileSize,          Lock,         Unlock,
    CheckReservedLock, FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap,
    Fetch,    Unfetch,
};

// The constructor stores the unix VFS in pAppData, so each VFS-level call is handed straight to
// it.
sqlite3_vfs* RealVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// base.pMethods is cleared first and set only if the unix VFS set its own, because SQLite takes a
// null pMethods after xOpen as a file with nothing to close; wrapper + 1 lies inside the szOsFile
// bytes the constructor asked for.
int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  FaultFile* wrapper = Wrapper(file);
  wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
  wrapper->owner = g_owner;
  wrapper->base.pMethods = nullptr;
  const int result = RealVfs(vfs)->xOpen(RealVfs(vfs), name, wrapper->real, flags, outFlags);
  if (wrapper->real->pMethods) wrapper->base.pMethods = &kMethods;
  return result;
}
int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) { return RealVfs(vfs)->xDelete(RealVfs(vfs), name, syncDir); }
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return RealVfs(vfs)->xAccess(RealVfs(vfs), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return RealVfs(vfs)->xFullPathname(RealVfs(vfs), name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return RealVfs(vfs)->xDlOpen(RealVfs(vfs), name); }
void DlError(sqlite3_vfs* vfs, int size, char* out) { RealVfs(vfs)->xDlError(RealVfs(vfs), size, out); }
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return RealVfs(vfs)->xDlSym(RealVfs(vfs), handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) { RealVfs(vfs)->xDlClose(RealVfs(vfs), handle); }
int Randomness(sqlite3_vfs* vfs, int size, char* out) { return RealVfs(vfs)->xRandomness(RealVfs(vfs), size, out); }
int Sleep(sqlite3_vfs* vfs, int microseconds) { return RealVfs(vfs)->xSleep(RealVfs(vfs), microseconds); }
int CurrentTime(sqlite3_vfs* vfs, double* out) { return RealVfs(vfs)->xCurrentTime(RealVfs(vfs), out); }
int GetLastError(sqlite3_vfs* vfs, int size, char* out) { return RealVfs(vfs)->xGetLastError(RealVfs(vfs), size, out); }
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return RealVfs(vfs)->xCurrentTimeInt64(RealVfs(vfs), out);
}

}  // namespace

// Short lowercase name of each fault kind for test output; a value outside the enum gives "?".
const char* FaultName(FaultKind kind) {
  switch (kind) {
    case FaultKind::Write: return "write";
    case FaultKind::Full: return "full";
    case FaultKind::Sync: return "sync";
    case FaultKind::Lock: return "lock";
    case FaultKind::ShmLock: return "shmlock";
  }
  return "?";
}

// Finds the unix VFS; without it, or while another FaultVfs holds g_owner, this one stays
// unregistered. szOsFile adds FaultFile to the unix file's size, so that each allocation SQLite
// makes holds both.
FaultVfs::FaultVfs() {
  m_real = sqlite3_vfs_find("unix");
  if (!m_real || g_owner) return;
  m_vfs.iVersion = 2;
  m_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + m_real->szOsFile;
  m_vfs.mxPathname = m_real->mxPathname;
  m_vfs.zName = kVfsName;
  m_vfs.pAppData = m_real;
  m_vfs.xOpen = Open;
  m_vfs.xDelete = Delete;
  m_vfs.xAccess = Access;
  m_vfs.xFullPathname = FullPathname;
  m_vfs.xDlOpen = DlOpen;
  m_vfs.xDlError = DlError;
  m_vfs.xDlSym = DlSym;
  m_vfs.xDlClose = DlClose;
  m_vfs.xRandomness = Randomness;
  m_vfs.xSleep = Sleep;
  m_vfs.xCurrentTime = CurrentTime;
  m_vfs.xGetLastError = GetLastError;
  m_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  g_owner = this;
  m_registered = sqlite3_vfs_register(&m_vfs, 1) == SQLITE_OK;
  // Cleared when registration fails, so that a later FaultVfs can try again.
  if (!m_registered) g_owner = nullptr;
}

FaultVfs::~FaultVfs() {
  if (!m_registered) return;
  sqlite3_vfs_unregister(&m_vfs);
  g_owner = nullptr;
}

// Resets the counts and the injected total and disarms, then counts; an Arm after Start chooses
// the failure.
void FaultVfs::Start() {
  m_counts.fill(0);
  m_injected = 0;
  m_armed = false;
  m_counting = true;
}

// n is the 1-based count, since Start, of calls of that kind at which to fail: after Arm(Sync, 2)
// the second sync returns SQLITE_IOERR_FSYNC.
void FaultVfs::Arm(FaultKind kind, int n) {
  m_armed = true;
  m_kind = kind;
  m_failAt = n;
}

void FaultVfs::Stop() {
  m_counting = false;
  m_armed = false;
}

int FaultVfs::Count(FaultKind kind) const {
  // A full disk is met by writes: it counts the same calls.
  if (kind == FaultKind::Full) kind = FaultKind::Write;
  return m_counts[static_cast<size_t>(kind)];
}

// Counts the call, then decides. With Full armed at 3, writes 1 and 2 go through, and write 3 and
// every later write fail; any other armed kind fails only the one call whose count equals
// m_failAt. SQLITE_OK lets the real call go ahead.
int FaultVfs::Inject(FaultKind kind) {
  if (!m_counting) return SQLITE_OK;
  const int n = ++m_counts[static_cast<size_t>(kind)];
  if (!m_armed) return SQLITE_OK;
  const bool full = m_kind == FaultKind::Full && kind == FaultKind::Write && n >= m_failAt;
  const bool once = m_kind == kind && n == m_failAt;
  if (!full && !once) return SQLITE_OK;
  ++m_injected;
  // The error follows the armed kind, not the calling one, so a full-disk fault answers a write
  // with SQLITE_FULL.
  switch (m_kind) {
    case FaultKind::Write: return SQLITE_IOERR_WRITE;
    case FaultKind::Full: return SQLITE_FULL;
    case FaultKind::Sync: return SQLITE_IOERR_FSYNC;
    case FaultKind::Lock: return SQLITE_IOERR_LOCK;
    case FaultKind::ShmLock: return SQLITE_BUSY;
  }
  return SQLITE_OK;
}

}  // namespace kl::test
