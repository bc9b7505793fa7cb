/*
 * Runs the update tasks by number. A check fetches a served version text and stores it as the
 * latest under m_lock. It then compares that text with the installed version or the device's
 * release, marks the host, and queues the install task unless that version was declined. An
 * install takes its version, downloads the package into the temporary folder, checks it against a
 * published digest, unpacks it, asks, then starts the program detached and exits. m_cancel,
 * cleared at each install's start, stops the download and the unpacking together with the running
 * flag.
 */
#include "app/updates/Updater.h"

#include <cstdio>

#include "app/updates/Sha256.h"
#include "app/updates/Versions.h"
#include "base/Path.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace kl {

namespace {

// Worker task numbers: RunTask dispatches on them and the checks queue the install numbers, so
// each must match the number the worker is given.
constexpr int kTaskCheckSoftware = 14;
constexpr int kTaskCheckFirmware = 15;
constexpr int kTaskCheckReceiver = 16;
constexpr int kTaskInstallSoftware = 17;
constexpr int kTaskInstallFirmware = 18;
constexpr int kTaskInstallReceiver = 19;

constexpr wchar_t kVersionFile[] = L"version";
constexpr wchar_t kReceiverVersionFile[] = L"dongle_version";
constexpr wchar_t kDigestSuffix[] = L".sha256";
// A digest file holds 64 hex digits and perhaps a file name.
constexpr size_t kMaxDigestFileBytes = 1024;
constexpr size_t kDigestHexDigits = 64;
constexpr int kExitAfterStart = 0;

struct InstallNames {
  const wchar_t* package;  // %s: the version
  const wchar_t* program;
  int message;
  int title;
  const wchar_t* declined;  // the setting that keeps the version the user said no to
};

InstallNames NamesOf(UpdateKind kind) {
  switch (kind) {
    case UpdateKind::Software:
      return {L"KeyloftSetup-%ls.zip", L"KeyloftSetup-%ls", 193, 194, L"declined_software_version"};
    case UpdateKind::KeyboardFirmware:
      return {L"KeyboardFwUpdater-%ls.zip", L"KeyboardFwUpdater-%ls", 191, 192, L"declined_keyboard_firmware_version"};
    case UpdateKind::ReceiverFirmware:
      return {L"ReceiverFwUpdater-%ls.zip", L"ReceiverFwUpdater-%ls", 195, 196, L"declined_receiver_firmware_version"};
  }
  return {L"", L"", 0, 0, L""};
}

// `pattern` with its one %ls replaced by `version` (a checked version text: digits and dots).
std::wstring WithVersion(const wchar_t* pattern, const std::wstring& version) {
  // The pattern holds %ls once, so three characters are replaced: "KeyloftSetup-%ls.zip" with
  // "1.0.10" gives "KeyloftSetup-1.0.10.zip".
  std::wstring text(pattern);
  const size_t at = text.find(L"%ls");
  return text.replace(at, 3, version);
}

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

// The digest at the start of a ".sha256" file, lower-cased; empty when the text has none.
std::string ParseDigest(const std::wstring& text) {
  std::string digest;
  size_t i = 0;
  // Upper-case digits are lowered so that a published digest written in either case equals the
  // lower-case hex the file's hash gives.
  for (; i < text.size() && IsHexDigit(text[i]); ++i) {
    const wchar_t c = text[i];
    digest.push_back(static_cast<char>(c >= L'A' && c <= L'F' ? c - L'A' + L'a' : c));
  }
  // Exactly 64 digits must end at the text's end or at white space before a file name: 65 digits,
  // or 64 followed by "g", yield empty, which the caller treats as a mismatch.
  const bool ends = i == text.size() || text[i] == L' ' || text[i] == L'\t' || text[i] == L'\r' || text[i] == L'\n';
  return digest.size() == kDigestHexDigits && ends ? digest : std::string();
}

}  // namespace

// m_running is kept by reference, so the flag must outlive the Updater; the HTTP client gets it
// too, which lets clearing it end a transfer.
Updater::Updater(IUpdateHost& host, UpdateSources sources, const std::atomic<bool>& running, HttpSettings http,
                 ExtractLimits extract)
    : m_host(host), m_sources(std::move(sources)), m_running(running), m_http(running, http), m_extract(extract) {}

void Updater::RunTask(int task) {
  switch (task) {
    case kTaskCheckSoftware: CheckSoftwareVersion(); return;
    case kTaskCheckFirmware: CheckFirmwareVersion(); return;
    case kTaskCheckReceiver: CheckReceiverVersion(); return;
    case kTaskInstallSoftware: InstallUpdate(UpdateKind::Software); return;
    case kTaskInstallFirmware: InstallUpdate(UpdateKind::KeyboardFirmware); return;
    case kTaskInstallReceiver: InstallUpdate(UpdateKind::ReceiverFirmware); return;
    default: return;
  }
}

std::wstring Updater::LatestSoftwareVersion() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_latestSoftware;
}

std::wstring Updater::LatestFirmwareVersion() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_latestFirmware;
}

std::wstring Updater::TemporaryFolder() const { return JoinPath(m_sources.dataFolder, L"temp"); }

std::wstring Updater::FetchVersion(const std::wstring& url) {
  std::wstring text;
  // Any failed fetch gives empty, like an unusable answer, so callers treat both as no version.
  if (m_http.FetchText(url, text) != HttpResult::Ok) return {};
  return ServedVersion(text);
}

bool Updater::WasDeclined(UpdateKind kind, const std::wstring& version) {
  // An exact text match: a declined "1.0.9" does not hold back "1.0.10".
  return m_host.ReadSetting(NamesOf(kind).declined) == version;
}

bool Updater::CheckSoftwareVersion() {
  const std::wstring served = FetchVersion(m_sources.upgradeUrl + kVersionFile);
  if (served.empty()) return false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Stored even when not newer: install task 17 reads this value, so a check must have run
    // before it.
    m_latestSoftware = served;
  }
  if (!SoftwareUpdateAvailable(m_sources.softwareVersion, served)) return false;
  m_host.MarkSoftwareUpdate();
  if (!WasDeclined(UpdateKind::Software, served)) m_host.QueueTask(kTaskInstallSoftware);
  return true;
}

bool Updater::CheckFirmware(const std::wstring& url, UpdateKind kind) {
  const bool receiver = kind == UpdateKind::ReceiverFirmware;
  const std::wstring served = FetchVersion(url);
  if (served.empty()) return false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Keyboard and receiver checks share this one value; the later check overwrites the earlier.
    m_latestFirmware = served;
  }
  int release = 0;
  // Without a release from the host there is nothing to compare, and no update is reported.
  if (!(receiver ? m_host.GetReceiverRelease(release) : m_host.GetFirmwareRelease(release))) return false;
  if (!FirmwareUpdateAvailable(release, served)) return false;
  m_host.MarkFirmwareUpdate();
  if (!WasDeclined(kind, served)) m_host.QueueTask(receiver ? kTaskInstallReceiver : kTaskInstallFirmware);
  return true;
}

bool Updater::CheckFirmwareVersion() {
  return CheckFirmware(m_sources.firmwareUrl + kVersionFile, UpdateKind::KeyboardFirmware);
}

bool Updater::CheckReceiverVersion() {
  return CheckFirmware(m_sources.receiverFirmwareUrl + kReceiverVersionFile, UpdateKind::ReceiverFirmware);
}

bool Updater::MatchesPublishedDigest(const std::wstring& packageUrl, const std::wstring& path) {
  std::wstring text;
  const HttpResult fetched = m_http.FetchText(packageUrl + kDigestSuffix, text, kMaxDigestFileBytes);
  if (fetched == HttpResult::NotFound) return true;  // the server publishes no digest
  // Any other fetch failure refuses the package rather than skipping the check.
  if (fetched != HttpResult::Ok) return false;
  const std::string expected = ParseDigest(text);
  std::string actual;
  return !expected.empty() && Sha256OfFile(path, actual) && actual == expected;
}

InstallOutcome Updater::InstallUpdate(UpdateKind kind) {
  std::wstring version;
  std::wstring base;
  if (kind == UpdateKind::Software) {
    version = LatestSoftwareVersion();
    base = m_sources.upgradeUrl;
  } else {
    const bool receiver = kind == UpdateKind::ReceiverFirmware;
    base = receiver ? m_sources.receiverFirmwareUrl : m_sources.firmwareUrl;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Cleared before fetching so readers during the fetch see no version rather than a stale
      // one; the result, empty on failure, is stored after.
      m_latestFirmware.clear();
    }
    version = FetchVersion(base + (receiver ? kReceiverVersionFile : kVersionFile));
    std::lock_guard<std::mutex> lock(m_lock);
    m_latestFirmware = version;
  }
  // The version becomes part of a file name and an address; an empty one (no check yet, or a
  // failed fetch) ends here.
  if (!IsVersionText(version)) return InstallOutcome::NoVersion;

  const InstallNames names = NamesOf(kind);
  const std::wstring packageName = WithVersion(names.package, version);
  // Two slashes between the base address and the name, as the update server has always been
  // addressed; servers treat them as one.
  const std::wstring packageUrl = base + L"//" + packageName;
  const std::wstring temp = TemporaryFolder();
  const std::wstring packagePath = JoinPath(temp, packageName);
  if (!platform::CreateFolderRecursive(temp)) return InstallOutcome::DownloadFailed;
  // The program must come from this package, never from an earlier run's leftovers.
  const std::wstring program = JoinPath(temp, WithVersion(names.program, version));
  platform::RemoveFile(program);
  // Clears a Cancel from an earlier install, which would otherwise end this one at once.
  m_cancel = false;
  // The host's wait dialog spans the download, digest check and unpacking; DownloadEnded follows
  // whatever FetchPackage returns.
  m_host.DownloadStarted();
  const std::optional<InstallOutcome> failed = FetchPackage(packageUrl, packagePath);
  m_host.DownloadEnded();
  if (failed) return *failed;
  // A package without its program has nothing to start: the user is not asked.
  if (platform::GetPathKind(program) != platform::PathKind::File) return InstallOutcome::NoProgram;
  const int answer = m_host.AskQuestion(names.message, names.title);
  // Only the first button goes on; a No is remembered so later checks queue nothing for this
  // version, while any other answer declines just this time.
  if (answer != kAnswerFirstButton) {
    if (answer == kAnswerNo) m_host.WriteSetting(names.declined, version);
    return InstallOutcome::Declined;
  }
  // The program is made executable before it is spawned; if either step fails, the program stays
  // in the temporary folder and nothing is started.
  if (platform::SetExecutable(program) != platform::FileError::None || !platform::SpawnDetached(program))
    return InstallOutcome::StartFailed;
  m_host.ExitProgram(kExitAfterStart);
  return InstallOutcome::Started;
}

std::optional<InstallOutcome> Updater::FetchPackage(const std::wstring& packageUrl, const std::wstring& packagePath) {
  // Progress goes to OnDownloadProgress through this object; the cancel test reads only m_cancel,
  // since the client also holds the running flag.
  const HttpResult downloaded = m_http.DownloadFile(packageUrl, packagePath, this, [this] { return m_cancel.load(); });
  // Checked whatever the download returned, so a Cancel wins over a failure and over a complete
  // download.
  if (m_cancel) {
    platform::RemoveFile(packagePath);  // cancelled just as the download completed
    return InstallOutcome::Cancelled;
  }
  if (downloaded != HttpResult::Ok) return InstallOutcome::DownloadFailed;
  if (!MatchesPublishedDigest(packageUrl, packagePath)) {
    std::fprintf(stderr, "keyloft: update package refused: it does not match its published digest\n");
    platform::RemoveFile(packagePath);
    return InstallOutcome::DigestMismatch;
  }
  const std::wstring temp = TemporaryFolder();
  // Stopped also covers a cleared running flag, so either a Cancel or the program ending ends the
  // unpacking.
  const ExtractResult extracted = ExtractPackage(packagePath, temp, [this] { return Stopped(); }, m_extract);
  // The package file is removed whatever the unpacking gave; the unpacked program stays for
  // InstallUpdate.
  platform::RemoveFile(packagePath);
  // A stop counts as a cancel and prints nothing; only a refused package is reported.
  if (extracted == ExtractResult::Stopped) return InstallOutcome::Cancelled;
  if (extracted != ExtractResult::Ok) {
    std::fprintf(stderr, "keyloft: update package refused: %s\n", ExtractResultText(extracted));
    return InstallOutcome::NotExtracted;
  }
  return std::nullopt;
}

void Updater::OnDownloadProgress(uint64_t done, uint64_t total) { m_host.ReportDownloadProgress(done, total); }

}  // namespace kl
