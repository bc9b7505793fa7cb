// The update tasks, run by the update worker (app/worker/UpdateWorker.h): the version checks
// (14 software, 15 keyboard firmware, 16 receiver firmware) and the installations (17, 18, 19).
//
// | task | version                          | package, program (%s: version)        | question |
// |------|----------------------------------|---------------------------------------|----------|
// | 17   | from the last software check     | KeyloftSetup-%s.zip, KeyloftSetup-%s  | 193, 194 |
// | 18   | fetched anew: firmware "version" | KeyboardFwUpdater-%s.zip, ...-%s      | 191, 192 |
// | 19   | fetched anew: "dongle_version"   | ReceiverFwUpdater-%s.zip, ...-%s      | 195, 196 |
//
// An installation: download "<base>//<package>" into "<data folder>/temp/<package>"; when the
// server also has "<base>//<package>.sha256", the package must match that digest; unpack into
// the temporary folder; ask; start the program detached (the package's file named like the
// Windows executable without ".exe", made executable); exit with code 0. Any failure on the way
// ends the task with nothing started, nothing asked and the package file removed; only a
// refused package is reported, on the command line. The question is asked only when the
// package really holds its program. From the download to the end of the unpacking the window
// shows a wait dialog whose Cancel button ends the task the same way.
//
// A no to the question is remembered for that version in the program settings:
//
// | kind              | setting                            |
// |-------------------|------------------------------------|
// | software          | declined_software_version          |
// | keyboard firmware | declined_keyboard_firmware_version |
// | receiver firmware | declined_receiver_firmware_version |
//
// A check that finds the declined version again still marks its button (a click installs it)
// but queues nothing, so the question is not asked at every start and plug; any other newer
// version is offered as usual.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "app/updates/HttpClient.h"
#include "app/updates/IUpdateHost.h"
#include "app/updates/PackageExtractor.h"

namespace kl {

enum class UpdateKind { Software, KeyboardFirmware, ReceiverFirmware };

// The addresses and the installed version, from config.xml and the layout file. Base
// addresses end with their own separator: file names are appended directly.
struct UpdateSources {
  std::wstring softwareVersion;
  std::wstring upgradeUrl;
  std::wstring firmwareUrl;
  std::wstring receiverFirmwareUrl;
  std::wstring dataFolder;
};

// How an installation ended (for tests and command-line messages).
enum class InstallOutcome {
  Started,
  NoVersion,
  DownloadFailed,
  DigestMismatch,
  NotExtracted,
  NoProgram,
  Cancelled,  // the wait dialog's Cancel, or the program ending, during download or unpacking
  Declined,
  StartFailed,
};

class Updater : private IDownloadProgress {
 public:
  // `running` is the program's running flag: clearing it cancels a transfer and an unpacking.
  Updater(IUpdateHost& host, UpdateSources sources, const std::atomic<bool>& running,
          HttpSettings http = {}, ExtractLimits extract = {});

  // Runs worker task 14..19; other numbers do nothing.
  void RunTask(int task);

  bool CheckSoftwareVersion();  // 14; true when an update was found
  bool CheckFirmwareVersion();  // 15
  bool CheckReceiverVersion();  // 16
  InstallOutcome InstallUpdate(UpdateKind kind);  // 17, 18, 19

  // Any thread: ends the download in progress, or the unpacking after it, with nothing left
  // and nothing started.
  void CancelDownload() { m_cancel = true; }
  std::wstring LatestSoftwareVersion() const;
  std::wstring LatestFirmwareVersion() const;
  std::wstring TemporaryFolder() const;

 private:
  void OnDownloadProgress(uint64_t done, uint64_t total) override;
  // The served version text at `url`, or empty when there is none usable.
  std::wstring FetchVersion(const std::wstring& url);
  bool CheckFirmware(const std::wstring& url, UpdateKind kind);
  bool WasDeclined(UpdateKind kind, const std::wstring& version);
  bool Stopped() const { return !m_running || m_cancel; }
  // Download, digest check and unpacking of the package; the outcome that ends the task, or
  // nothing when the package's contents are in place.
  std::optional<InstallOutcome> FetchPackage(const std::wstring& packageUrl, const std::wstring& packagePath);
  // False when the server publishes a digest for the package that `path` does not match, or
  // when the digest cannot be fetched for another reason than its absence.
  bool MatchesPublishedDigest(const std::wstring& packageUrl, const std::wstring& path);

  IUpdateHost& m_host;
  const UpdateSources m_sources;
  const std::atomic<bool>& m_running;
  std::atomic<bool> m_cancel{false};
  HttpClient m_http;
  const ExtractLimits m_extract;
  mutable std::mutex m_lock;  // guards the two latest versions
  std::wstring m_latestSoftware;
  std::wstring m_latestFirmware;
};

}  // namespace kl
