/*
 * Drives Updater end to end against a local HTTP test server that serves version files and zipped
 * packages from a scratch folder, with the first path segment choosing how the server behaves.
 * Each test builds an updater through the fixture, runs a check task or CheckSoftwareVersion, then
 * InstallUpdate, and reads back what FakeHost recorded: marks, queued tasks, questions, progress,
 * exit codes and settings. A software install needs a successful check first, while firmware
 * installs fetch their version themselves. After an install, the files left under the scratch
 * folder are compared with an exact set, so failed installs must clean up as well.
 */
#include "app/updates/Updater.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "app/updates/Sha256.h"
#include "tests/TestSupport.h"
#include "tests/app/updates/ArchiveFixtures.h"
#include "tests/app/updates/UpdateServer.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// Names of the programs packed into the fixture archives; a started program leaves "<name>.ran" in
// the temp folder, which ProgramRan waits for.
constexpr const char* kSoftwareProgram = "KeyloftSetup-2.1.3";
constexpr const char* kKeyboardProgram = "KeyboardFwUpdater-106";
constexpr const char* kReceiverProgram = "ReceiverFwUpdater-106";

// A message and title pair as passed to AskQuestion, compared whole so a test can check the exact
// list of prompts.
struct Question {
  int message;
  int title;
  bool operator==(const Question&) const = default;
};

// Records each host call instead of acting on it; tests reset it by assigning a fresh FakeHost,
// which keeps the same object that the next updater is constructed with.
class FakeHost : public IUpdateHost {
 public:
  void MarkSoftwareUpdate() override { softwareMarked = true; }
  void MarkFirmwareUpdate() override { firmwareMarked = true; }
  void QueueTask(int task) override { queued.push_back(task); }
  // Succeeds only for a release of zero or more, so the default of -1 makes a device check find no
  // release and change nothing.
  bool GetFirmwareRelease(int& release) override {
    release = firmwareRelease;
    return firmwareRelease >= 0;
  }
  bool GetReceiverRelease(int& release) override {
    release = receiverRelease;
    return receiverRelease >= 0;
  }
  // Returns the scripted answer; kAnswerFirstButton accepts, and every other value tried here,
  // including -1 for a prompt that could not be shown, ends as Declined.
  int AskQuestion(int message, int title) override {
    questions.push_back({message, title});
    return answer;
  }
  void DownloadStarted() override { ++downloadsStarted; }
  void DownloadEnded() override { ++downloadsEnded; }
  // Runs inside InstallUpdate, which the cancel test starts with std::async, so the cancel reaches
  // the updater while its transfer is under way.
  void ReportDownloadProgress(uint64_t done, uint64_t total) override {
    progress.push_back({done, total});
    // The wait dialog's Cancel, clicked once part of the package has arrived.
    if (cancelAfterFirstBytes && done > 0) cancelAfterFirstBytes->CancelDownload();
  }
  // Recorded rather than acted on, so a test can check that an accepted install asks for exit code
  // 0.
  void ExitProgram(int code) override { exitCodes.push_back(code); }
  // An absent setting reads as an empty string, as on a first start with nothing stored.
  std::wstring ReadSetting(const std::wstring& name) override {
    const auto it = settings.find(name);
    return it == settings.end() ? L"" : it->second;
  }
  void WriteSetting(const std::wstring& name, const std::wstring& value) override { settings[name] = value; }

  int firmwareRelease = -1;  // -1: none
  int receiverRelease = -1;
  int answer = kAnswerFirstButton;
  bool softwareMarked = false;
  bool firmwareMarked = false;
  std::vector<int> queued;
  std::vector<Question> questions;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::vector<int> exitCodes;
  int downloadsStarted = 0;
  int downloadsEnded = 0;
  std::map<std::wstring, std::wstring> settings;
  // When set, the first progress report with bytes received calls CancelDownload on this updater.
  Updater* cancelAfterFirstBytes = nullptr;
};

class UpdaterTest : public ::testing::Test {
 protected:
  // Unsets the usual proxy variables first so the machine's environment plays no part. It then
  // builds the archives, serves versions 2.1.3 and 106 with their packages, and starts the server
  // only once every file is in place; a failed start aborts the test.
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    test::MakeArchives(m_archives, m_scratch / "outside",
                       std::string(kSoftwareProgram) + " " + kKeyboardProgram + " " + kReceiverProgram);
    Serve("sw/version", "2.1.3");
    Serve("fw/version", "106");
    Serve("fw/dongle_version", "106");
    ServeArchive("sw/KeyloftSetup-2.1.3.zip", kSoftwareProgram);
    ServeArchive("fw/KeyboardFwUpdater-106.zip", kKeyboardProgram);
    ServeArchive("fw/ReceiverFwUpdater-106.zip", kReceiverProgram);
    ASSERT_TRUE(m_server.Start(m_root));
  }

  // Writes under the server root, where the next request sees it; the change lasts for the rest of
  // the test, so loops that change a served file restore it or overwrite it each case.
  void Serve(const std::string& name, const std::string& bytes) { test::WriteBytes(m_root / name, bytes); }
  void ServeArchive(const std::string& name, const std::string& archive) {
    fs::copy_file(m_archives / (archive + ".zip"), m_root / name, fs::copy_options::overwrite_existing);
  }

  // An updater whose addresses go through the server mode `mode`.
  // `lowSpeedSeconds`: how long a transfer may crawl before it fails by itself.
  std::unique_ptr<Updater> MakeUpdater(const std::string& mode, std::wstring installed = L"2.1.2",
                                       long lowSpeedSeconds = 1) {
    // The mode is the first path segment of every address, as the request log's "/ok/sw///..."
    // shows. Keyboard and receiver firmware share the fw folder but read different version files.
    UpdateSources sources;
    sources.softwareVersion = std::move(installed);
    sources.upgradeUrl = m_server.Base(mode) + L"sw/";
    sources.firmwareUrl = m_server.Base(mode) + L"fw/";
    sources.receiverFirmwareUrl = m_server.Base(mode) + L"fw/";
    // Packages are unpacked in the temp subfolder of this data folder, which the Written checks
    // inspect.
    sources.dataFolder = test::Wide(m_data);
    HttpSettings http;
    // A short connect timeout and the default one-second low-speed limit let slow or stalled
    // server modes fail within seconds.
    http.connectTimeoutMs = 2000;
    http.lowSpeedSeconds = lowSpeedSeconds;
    // 16 << 20 is 16,777,216 bytes.
    http.maxDownloadBytes = 16 << 20;  // the 10 MB bomb fits, the 100 MB answer does not
    return std::make_unique<Updater>(m_host, sources, m_running, http);
  }

  // Waits a bounded time for the detached program to leave its mark.
  bool ProgramRan(const std::string& program) const {
    // 200 tries 50 ms apart bound the wait at about 10 seconds.
    for (int i = 0; i < 200; ++i) {
      if (fs::exists(m_temp / (program + ".ran"))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Everything the program wrote: the whole scratch folder but the server's files and the
  // fixtures.
  std::set<std::string> Written() const { return test::Walk(m_scratch, {"server", "archives"}); }

  // All paths hang off one scratch folder; Written lists everything under it except the server and
  // archives folders.
  fs::path m_scratch = test::ScratchFolder();
  fs::path m_root = m_scratch / "server";
  fs::path m_archives = m_scratch / "archives";
  fs::path m_data = m_scratch / "data";
  fs::path m_temp = m_data / "temp";
  test::UpdateServer m_server;
  // Shared with every updater and HttpClient; setting it to false ends a running download, which
  // then reports DownloadFailed.
  std::atomic<bool> m_running{true};
  FakeHost m_host;
};

TEST_F(UpdaterTest, SoftwareCheckMarksAndQueuesOnlyANewerVersion) {
  struct Case {
    const char* served;
    const wchar_t* installed;
    bool update;
    const wchar_t* latest;
  };
  // 1.0.10 beats 1.0.9 because parts compare as numbers. 1.1.0 against 1.1 is no update yet still
  // becomes the latest version. Texts rejected outright (too long, path-like, inner space, empty)
  // leave the latest version empty, while surrounding white space is trimmed.
  const Case cases[] = {
      {"2.1.3", L"2.1.2", true, L"2.1.3"},
      {"1.0.10", L"1.0.9", true, L"1.0.10"},
      {"2.1.3", L"2.1.3", false, L"2.1.3"},
      {"1.1.0", L"1.1", false, L"1.1.0"},
      {"2.0.0.0.0.0", L"1.0", false, L""},  // 11 characters
      {"1.0/../x", L"1.0", false, L""},
      // White space around the version (an editor's newline) is not part of it.
      {"2.0\n", L"1.0", true, L"2.0"},
      {"2.0 ", L"1.0", true, L"2.0"},
      {"1.2.3\n  ", L"1.2.2", true, L"1.2.3"},
      {"2 .0", L"1.0", false, L""},
      {"", L"1.0", false, L""},
  };
  for (const Case& c : cases) {
    Serve("sw/version", c.served);
    // A fresh host per case; the version file is rewritten before each updater is built.
    m_host = FakeHost();
    auto updater = MakeUpdater("ok", c.installed);
    EXPECT_EQ(updater->CheckSoftwareVersion(), c.update) << c.served;
    EXPECT_EQ(m_host.softwareMarked, c.update) << c.served;
    // An update queues task 17, the software install task, and nothing else.
    EXPECT_EQ(m_host.queued, c.update ? std::vector<int>{17} : std::vector<int>{}) << c.served;
    EXPECT_EQ(updater->LatestSoftwareVersion(), c.latest) << c.served;
  }
  // Error answers (whose bodies look like versions), endless or dripping bodies and redirect
  // loops give no version.
  Serve("sw/version", "2.1.3");
  // The served version stays valid here, so each rejection comes from the server mode alone.
  for (const char* mode : {"404", "500", "huge", "hugelen", "drip", "trunc", "loop"}) {
    m_host = FakeHost();
    auto updater = MakeUpdater(mode);
    EXPECT_FALSE(updater->CheckSoftwareVersion()) << mode;
    EXPECT_TRUE(m_host.queued.empty()) << mode;
    EXPECT_EQ(updater->LatestSoftwareVersion(), L"") << mode;
  }
}

TEST_F(UpdaterTest, FirmwareChecksCompareTheDeviceRelease) {
  struct Case {
    int task;
    int release;
    const char* served;
    bool update;
  };
  // Releases are hex whose digits read as decimal: 0x0105 gives 105, below the served 106, so task
  // 15 marks and queues 18; 0x0100 gives 100, not below 99. Task 16 reads dongle_version, queues
  // 19 and accepts a version ending in CRLF.
  const Case cases[] = {
      {15, 0x0105, "106", true},  {15, 0x0106, "106", false}, {15, 0x0100, "99", false},
      {15, -1, "106", false},     // no keyboard release: nothing
      {16, 0x0105, "106", true},  {16, -1, "106", false},     {16, 0x0105, "106\r\n", true},
  };
  for (const Case& c : cases) {
    // Only the file for the task under test changes; the other keeps 106.
    Serve(c.task == 15 ? "fw/version" : "fw/dongle_version", c.served);
    m_host = FakeHost();
    (c.task == 15 ? m_host.firmwareRelease : m_host.receiverRelease) = c.release;
    auto updater = MakeUpdater("ok");
    updater->RunTask(c.task);
    EXPECT_EQ(m_host.firmwareMarked, c.update) << c.task << " " << c.served;
    EXPECT_EQ(m_host.queued, c.update ? std::vector<int>{c.task == 15 ? 18 : 19} : std::vector<int>{})
        << c.task << " " << c.served;
    // Firmware checks never set the software mark.
    EXPECT_FALSE(m_host.softwareMarked);
  }
}

TEST_F(UpdaterTest, AnAcceptedUpdateStartsItsProgramAndExits) {
  auto updater = MakeUpdater("ok");
  ASSERT_TRUE(updater->CheckSoftwareVersion());
  // Download and unpacking come before the question; on the first button the program is started
  // and exit code 0 is requested.
  ASSERT_EQ(updater->InstallUpdate(UpdateKind::Software), InstallOutcome::Started);
  EXPECT_EQ(m_host.questions, (std::vector<Question>{{193, 194}}));
  EXPECT_EQ(m_host.exitCodes, std::vector<int>{0});
  EXPECT_TRUE(ProgramRan(kSoftwareProgram));
  // The unpacked program must carry its owner's execute bit; the zip itself is gone afterwards,
  // leaving only the unpacked files and the marker.
  struct stat info {};
  ASSERT_EQ(::stat((m_temp / kSoftwareProgram).c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  EXPECT_EQ(Written(), (std::set<std::string>{"data/", "data/temp/", "data/temp/KeyloftSetup-2.1.3",
                                               "data/temp/KeyloftSetup-2.1.3.ran", "data/temp/readme.txt"}));
  // The package is asked for with two slashes after the base address.
  std::wstring requests;
  // Reads the server's request log, capped at 1 << 16 = 65,536 bytes.
  HttpClient(m_running).FetchText(Utf8ToWide(m_server.Url("__requests")), requests, 1 << 16);
  EXPECT_NE(requests.find(L"\"/ok/sw///KeyloftSetup-2.1.3.zip\""), std::wstring::npos) << WideToUtf8(requests);
  // The wait dialog hears how far the download is.
  ASSERT_FALSE(m_host.progress.empty());
  // The last report must cover the whole file, with bytes done equal to the total.
  const uint64_t size = fs::file_size(m_root / "sw/KeyloftSetup-2.1.3.zip");
  EXPECT_EQ(m_host.progress.back(), std::make_pair(size, size));
}

// A no is remembered for the version asked about: the next checks (the next start, the next
// plug) mark the button but ask nothing; a newer version is offered again.
TEST_F(UpdaterTest, ADeclinedVersionIsNotOfferedAgainButANewerOneIs) {
  struct Case {
    UpdateKind kind;
    int check, install;
    const char* versionFile;
    const char* newer;
    const wchar_t* setting;
  };
  // Each kind pairs its check task with the install task it queues (14 with 17, 15 with 18, 16
  // with 19) and the setting that stores a declined version.
  const Case cases[] = {
      {UpdateKind::Software, 14, 17, "sw/version", "2.1.4", L"declined_software_version"},
      {UpdateKind::KeyboardFirmware, 15, 18, "fw/version", "107", L"declined_keyboard_firmware_version"},
      {UpdateKind::ReceiverFirmware, 16, 19, "fw/dongle_version", "107", L"declined_receiver_firmware_version"},
  };
  for (const Case& c : cases) {
    m_host = FakeHost();
    // Both device releases read as 105, below the served 106, so either firmware check finds an
    // update.
    m_host.firmwareRelease = m_host.receiverRelease = 0x0105;
    m_host.answer = kAnswerNo;
    auto updater = MakeUpdater("ok");
    updater->RunTask(c.check);
    ASSERT_EQ(m_host.queued, std::vector<int>{c.install}) << c.check;
    EXPECT_EQ(updater->InstallUpdate(c.kind), InstallOutcome::Declined) << c.check;
    EXPECT_EQ(m_host.questions.size(), 1u) << c.check;
    // A no stores the exact version that was offered.
    EXPECT_EQ(m_host.settings[c.setting], c.kind == UpdateKind::Software ? L"2.1.3" : L"106") << c.check;

    // The next start: a fresh updater, the same settings.
    const std::map<std::wstring, std::wstring> settings = m_host.settings;
    // The updater is rebuilt with the copied settings, so only what was stored carries over.
    m_host = FakeHost();
    m_host.firmwareRelease = m_host.receiverRelease = 0x0105;
    m_host.settings = settings;
    updater = MakeUpdater("ok");
    updater->RunTask(c.check);
    EXPECT_TRUE(m_host.queued.empty()) << c.check << ": the declined version is offered again";
    EXPECT_TRUE(m_host.softwareMarked || m_host.firmwareMarked) << c.check << ": the button still installs it";

    // Serving a newer version to the same updater queues the install again.
    Serve(c.versionFile, c.newer);
    updater->RunTask(c.check);
    EXPECT_EQ(m_host.queued, std::vector<int>{c.install}) << c.check << ": a newer version is offered";
    // Restores the served version so the next kind starts from the same files.
    Serve(c.versionFile, c.kind == UpdateKind::Software ? "2.1.3" : "106");
  }
  // Only a no is remembered: a question that could not be shown asks again next time.
  m_host = FakeHost();
  m_host.answer = -1;
  auto updater = MakeUpdater("ok");
  ASSERT_TRUE(updater->CheckSoftwareVersion());
  EXPECT_EQ(updater->InstallUpdate(UpdateKind::Software), InstallOutcome::Declined);
  EXPECT_TRUE(m_host.settings.empty());
}

TEST_F(UpdaterTest, FirmwareUpdatesFetchTheirVersionAnew) {
  struct Case {
    UpdateKind kind;
    const char* program;
    Question question;
  };
  const Case cases[] = {{UpdateKind::KeyboardFirmware, kKeyboardProgram, {191, 192}},
                        {UpdateKind::ReceiverFirmware, kReceiverProgram, {195, 196}}};
  for (const Case& c : cases) {
    m_host = FakeHost();
    auto updater = MakeUpdater("ok");
    // No check ran first: the firmware install fetches the version itself and keeps it as the
    // latest firmware version.
    EXPECT_EQ(updater->InstallUpdate(c.kind), InstallOutcome::Started) << c.program;
    EXPECT_EQ(updater->LatestFirmwareVersion(), L"106");
    EXPECT_EQ(m_host.questions, std::vector<Question>{c.question}) << c.program;
    EXPECT_EQ(m_host.exitCodes, std::vector<int>{0}) << c.program;
    EXPECT_TRUE(ProgramRan(c.program)) << c.program;
  }
  // A served version that is no version ends the task and forgets the last one.
  Serve("fw/version", "107/../../x");
  m_host = FakeHost();
  auto updater = MakeUpdater("ok");
  EXPECT_EQ(updater->InstallUpdate(UpdateKind::KeyboardFirmware), InstallOutcome::NoVersion);
  EXPECT_EQ(updater->LatestFirmwareVersion(), L"");
  EXPECT_TRUE(m_host.questions.empty());
  // Without a successful software check there is no version to install.
  EXPECT_EQ(updater->InstallUpdate(UpdateKind::Software), InstallOutcome::NoVersion);
}

TEST_F(UpdaterTest, OnlyTheFirstButtonStartsAnything) {
  // Every answer but the first button declines: the question is asked once, nothing exits, and
  // neither marker nor package is left in temp.
  for (const int answer : {2, -1, 0, 7}) {
    m_host = FakeHost();
    m_host.answer = answer;
    auto updater = MakeUpdater("ok");
    ASSERT_TRUE(updater->CheckSoftwareVersion());
    m_host.queued.clear();
    EXPECT_EQ(updater->InstallUpdate(UpdateKind::Software), InstallOutcome::Declined) << answer;
    EXPECT_EQ(m_host.questions.size(), 1u) << answer;
    EXPECT_TRUE(m_host.exitCodes.empty()) << answer;
    EXPECT_FALSE(fs::exists(m_temp / "KeyloftSetup-2.1.3.ran")) << answer;
    EXPECT_FALSE(fs::exists(m_temp / "KeyloftSetup-2.1.3.zip")) << answer;
  }
}

TEST_F(UpdaterTest, AHostileServerStartsNothingAndLeavesNothing) {
  struct Case {
    const char* name;
    std::string mode;
    std::string package;  // the archive served as the package, empty: the good one
    std::string digest;   // served as the package's ".sha256", empty: none
    InstallOutcome outcome;
  };
  const std::string zeros(64, '0');
  // The pkg- modes disturb only the package request, since every case still passes its version
  // check. The digest cases serve a .sha256 that does not match, and the remaining cases serve
  // archives that must not be unpacked.
  const Case cases[] = {
      {"404", "pkg-404", "", "", InstallOutcome::DownloadFailed},
      {"500", "pkg-500", "", "", InstallOutcome::DownloadFailed},
      {"drip", "pkg-drip", "", "", InstallOutcome::DownloadFailed},
      {"truncated", "pkg-trunc", "", "", InstallOutcome::DownloadFailed},
      {"redirect loop", "pkg-loop", "", "", InstallOutcome::DownloadFailed},
      {"too large", "pkg-hugelen", "", "", InstallOutcome::DownloadFailed},
      {"redirect to ftp", "pkg-toftp", "", "", InstallOutcome::DownloadFailed},
      {"digest mismatch", "ok", "", zeros + "  KeyloftSetup-2.1.3.zip\n", InstallOutcome::DigestMismatch},
      {"digest garbage", "ok", "", "not a digest\n", InstallOutcome::DigestMismatch},
      {"not a zip", "ok", "notzip", "", InstallOutcome::NotExtracted},
      {"parent folder", "ok", "dotdot", "", InstallOutcome::NotExtracted},
      {"symbolic link", "ok", "symlink", "", InstallOutcome::NotExtracted},
      {"zip bomb", "ok", "bomb_declared", "", InstallOutcome::NotExtracted},
  };
  for (const Case& c : cases) {
    ServeArchive("sw/KeyloftSetup-2.1.3.zip", c.package.empty() ? kSoftwareProgram : c.package);
    // Removes a digest left by the previous case, so only cases that set one have it.
    fs::remove(m_root / "sw/KeyloftSetup-2.1.3.zip.sha256");
    if (!c.digest.empty()) Serve("sw/KeyloftSetup-2.1.3.zip.sha256", c.digest);
    m_host = FakeHost();
    auto updater = MakeUpdater(c.mode);
    ASSERT_TRUE(updater->CheckSoftwareVersion()) << c.name;
    EXPECT_EQ(updater->InstallUpdate(UpdateKind::Software), c.outcome) << c.name;
    // Every failure comes before the question, and temp is emptied again, leaving only the two
    // folders.
    EXPECT_TRUE(m_host.questions.empty()) << c.name;
    EXPECT_TRUE(m_host.exitCodes.empty()) << c.name;
    EXPECT_EQ(Written(), (std::set<std::string>{"data/", "data/temp/"})) << c.name;
  }
}

TEST_F(UpdaterTest, APackageMatchingItsDigestIsInstalled) {
  std::string digest;
  ASSERT_TRUE(Sha256OfFile(test::Wide(m_root / "sw/KeyloftSetup-2.1.3.zip"), digest));
  // The served digest is upper case and uses the "*name" form; both must be accepted.
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Serve("sw/KeyloftSetup-2.1.3.zip.sha256", digest + " *KeyloftSetup-2.1.3.zip\n");
  auto updater = MakeUpdater("ok");
  ASSERT_TRUE(updater->CheckSoftwareVersion());
  EXPECT_EQ(updater->InstallUpdate(UpdateKind::Software), InstallOutcome::Started);
}

TEST_F(UpdaterTest, APackageWithoutItsProgramIsNotOffered) {
  ServeArchive("sw/KeyloftSetup-2.1.3.zip", kKeyboardProgram);  // the wrong program inside
  // This stale copy is gone afterwards and nothing is started, so a leftover cannot stand in for
  // the program missing from the package.
  test::WriteBytes(m_temp / kSoftwareProgram, "#!/bin/sh\n");  // left by an earlier run
  auto updater = MakeUpdater("ok");
  ASSERT_TRUE(updater->CheckSoftwareVersion());
  EXPECT_EQ(updater->InstallUpdate(UpdateKind::Software), InstallOutcome::NoProgram);
  EXPECT_TRUE(m_host.questions.empty());
  EXPECT_TRUE(m_host.exitCodes.empty());
  EXPECT_EQ(Written(), (std::set<std::string>{"data/", "data/temp/", "data/temp/KeyboardFwUpdater-106",
                                               "data/temp/readme.txt"}));
}

// The wait dialog's Cancel during a download (one byte a second): the task ends with the
// partial package gone, nothing asked, nothing started; the dialog was shown and closed.
TEST_F(UpdaterTest, CancellingADownloadLeavesNothingAndStartsNothing) {
  // 600 seconds of low-speed tolerance keep the drip from failing by itself, so only the cancel
  // can end it in time.
  auto updater = MakeUpdater("pkg-drip", L"2.1.2", 600);  // the drip would take minutes
  ASSERT_TRUE(updater->CheckSoftwareVersion());
  m_host.cancelAfterFirstBytes = updater.get();
  // Runs on another thread so the wait can be bounded; the progress callback cancels after the
  // first bytes.
  auto install = std::async(std::launch::async, [&] { return updater->InstallUpdate(UpdateKind::Software); });
  const bool ended = install.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Clearing the shared flag frees the install thread if the cancel failed, so install.get()
  // cannot hang the test.
  m_running = false;  // ends a download the cancel did not end
  EXPECT_TRUE(ended) << "the download went on after its cancel";
  EXPECT_EQ(install.get(), InstallOutcome::Cancelled);
  // The wait dialog opens and closes exactly once even when cancelled.
  EXPECT_EQ(m_host.downloadsStarted, 1);
  EXPECT_EQ(m_host.downloadsEnded, 1);
  EXPECT_TRUE(m_host.questions.empty());
  EXPECT_TRUE(m_host.exitCodes.empty());
  EXPECT_EQ(Written(), (std::set<std::string>{"data/", "data/temp/"}));
}

TEST_F(UpdaterTest, TheProgramsExitCancelsADownload) {
  auto updater = MakeUpdater("pkg-stall");
  ASSERT_TRUE(updater->CheckSoftwareVersion());
  // After 300 ms the running flag drops as on program exit; the stalled download ends as
  // DownloadFailed, not Cancelled.
  std::thread exitSoon([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    m_running = false;
  });
  EXPECT_EQ(updater->InstallUpdate(UpdateKind::Software), InstallOutcome::DownloadFailed);
  // Joined before the remaining checks so the thread never outlives the fixture.
  exitSoon.join();
  EXPECT_TRUE(m_host.questions.empty());
  EXPECT_EQ(Written(), (std::set<std::string>{"data/", "data/temp/"}));
}

}  // namespace
}  // namespace kl
