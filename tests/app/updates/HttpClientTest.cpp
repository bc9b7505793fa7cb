/*
 * Tests HttpClient against a loopback server that is started for each test and serves files from a
 * scratch folder. Before the server starts, SetUp writes a version text and a 300000-byte package
 * into that folder. The client is built from the fixture's running flag and from shortened
 * settings. The server logs the requests it receives, and Requests() reads that log back through
 * the same client. The failure tests check the result code, that the call ends within a hang
 * bound, and that nothing is left in the downloads folder.
 */
#include "app/updates/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/app/updates/ArchiveFixtures.h"
#include "tests/app/updates/UpdateServer.h"

namespace kl {
namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

// Transfers end within a few seconds in these tests; the bound only catches one that hangs.
constexpr Seconds kHangBound{20};

// Connecting is cut to 2 s and the low-speed window to 1 s, so that stalled and dripping answers
// fail fast. The download cap is 1 << 20 = 1048576 bytes: the 300000-byte package fits under it,
// and the "hugelen" case goes above it.
HttpSettings QuickSettings() {
  HttpSettings settings;
  settings.connectTimeoutMs = 2000;
  settings.lowSpeedSeconds = 1;
  settings.maxDownloadBytes = 1 << 20;
  return settings;
}

// Keeps every (done, total) pair in the order it arrived, so a test can check that the values only
// grow and what the last report says.
class Progress : public IDownloadProgress {
 public:
  void OnDownloadProgress(uint64_t done, uint64_t total) override { reports.push_back({done, total}); }
  std::vector<std::pair<uint64_t, uint64_t>> reports;
};

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loopback server is reached directly, whatever proxy the machine has.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(name);
    // The files must exist before Start, because the server serves whatever is in m_root at that
    // point.
    test::WriteBytes(m_root / "version", "2.1.3");
    m_package.resize(300000);
    // Each byte comes from its index, with the cast wrapping the value into a char. The exact
    // comparison after a download therefore catches a byte that was lost or moved.
    for (size_t i = 0; i < m_package.size(); ++i) m_package[i] = static_cast<char>(i * 7 + i / 251);
    test::WriteBytes(m_root / "pkg.zip", m_package);
    // If this assertion fails in SetUp, the test body does not run, so no test runs against a
    // server whose port is unknown.
    ASSERT_TRUE(m_server.Start(m_root));
    fs::create_directories(m_downloads);
  }

  // The client takes wide strings, while the server builds its addresses as UTF-8.
  std::wstring Url(const std::string& path) const { return Utf8ToWide(m_server.Url(path)); }

  // The requests the server saw since the last call, as its JSON text.
  std::string Requests() {
    std::wstring text;
    // The log may be large, so the limit is raised to 1 << 16 = 65536 bytes.
    EXPECT_EQ(m_client.FetchText(Url("__requests"), text, 1 << 16), HttpResult::Ok);
    return WideToUtf8(text);
  }

  fs::path m_scratch = test::ScratchFolder();
  fs::path m_root = m_scratch / "server";
  fs::path m_downloads = m_scratch / "downloads";
  std::string m_package;
  test::UpdateServer m_server;
  // This member is declared before m_client, so it is constructed first and is ready when the
  // client is built from it.
  std::atomic<bool> m_running{true};
  HttpClient m_client{m_running, QuickSettings()};
};

// Pins the default settings, so that any change to the limits the program ships with must also
// change here. 536870912 bytes is 512 MiB, and the low-speed rule is 1024 bytes/s held for 30 s.
TEST(HttpSettingsTest, TheProgramsLimitsAreTheRealOnes) {
  const HttpSettings settings;
  EXPECT_EQ(settings.connectTimeoutMs, 15000);
  EXPECT_EQ(settings.textDeadlineMs, 10000);
  EXPECT_EQ(settings.lowSpeedBytesPerSecond, 1024);
  EXPECT_EQ(settings.lowSpeedSeconds, 30);
  EXPECT_EQ(settings.maxDownloadBytes, 536870912u);
  EXPECT_EQ(settings.maxRedirects, 5);
  EXPECT_EQ(kMaxVersionTextBytes, 64u);
}

// The mixed-case rows show that the schemes are compared without regard to case. A relative target
// such as "b/y" and an empty target are refused like a foreign scheme.
TEST(HttpRedirectTest, OnlyHttpAndHttpsAndNeverDownFromHttps) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  const Case cases[] = {
      {"http://a/x", "http://b/y", true},     {"http://a/x", "https://b/y", true},
      {"https://a/x", "https://b/y", true},   {"https://a/x", "http://b/y", false},
      {"HTTPS://a/x", "http://b/y", false},   {"https://a/x", "HTTP://b/y", false},
      {"https://a/x", "HTTPS://b/y", true},   {"http://a/x", "ftp://b/y", false},
      {"http://a/x", "file:///etc/passwd", false}, {"http://a/x", "b/y", false},
      {"http://a/x", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HttpClient::IsRedirectAllowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

// Expects exactly one logged request, with its path and its agent, accept and no-cache headers, in
// this fixed JSON form.
TEST_F(HttpClientTest, FetchesTextWithTheUpdatersHeaders) {
  std::wstring text;
  ASSERT_EQ(m_client.FetchText(Url("ok/version"), text), HttpResult::Ok);
  EXPECT_EQ(text, L"2.1.3");
  EXPECT_EQ(Requests(),
            "[{\"path\": \"/ok/version\", \"agent\": \"KeyloftUpdater/1.0\", \"accept\": \"*/*\", "
            "\"cache\": \"no-cache\", \"pragma\": \"no-cache\"}]");
}

// Before each fetch the text is set to "stale", so a failure must clear it and not leave the old
// value. "redir5" succeeding while "redir6" fails matches the default limit of 5 redirects.
TEST_F(HttpClientTest, HostileAnswersToATextRequestGiveNoText) {
  struct Case {
    std::string path;
    HttpResult result;
  };
  const Case cases[] = {
      {"404/version", HttpResult::NotFound},  // the bodies of errors look like versions
      {"500/version", HttpResult::Failed},
      {"huge/version", HttpResult::Failed},  // 100 MB without a length
      {"hugelen/version", HttpResult::Failed},
      {"drip/version", HttpResult::Failed},  // 1 byte a second
      {"trunc/version", HttpResult::Failed},
      {"loop/version", HttpResult::Failed},
      {"redir5/version", HttpResult::Ok},
      {"redir6/version", HttpResult::Failed},
      {"toftp/version", HttpResult::Failed},
      {"tofile/version", HttpResult::Failed},
      {"ok/absent", HttpResult::NotFound},
  };
  for (const Case& c : cases) {
    std::wstring text = L"stale";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_client.FetchText(Url(c.path), text), c.result) << c.path;
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), kHangBound.count()) << c.path;
    EXPECT_EQ(text, c.result == HttpResult::Ok ? L"2.1.3" : L"") << c.path;
  }
  // Text above the caller's limit fails; at the limit it is read.
  std::wstring text;
  // "2.1.3" is 5 bytes long, so a limit of 4 fails and a limit of 5 reads it.
  EXPECT_EQ(m_client.FetchText(Url("ok/version"), text, 4), HttpResult::Failed);
  EXPECT_EQ(m_client.FetchText(Url("ok/version"), text, 5), HttpResult::Ok);
  // Nobody listens on port 1.
  EXPECT_EQ(m_client.FetchText(L"http://127.0.0.1:1/version", text), HttpResult::Failed);
  EXPECT_EQ(m_client.FetchText(L"file:///etc/hostname", text), HttpResult::Failed);
}

// The target already holds other content before the download. Afterwards it must equal the package
// byte for byte, and no .part file may remain next to it.
TEST_F(HttpClientTest, DownloadsIntoTheTargetAndReportsProgress) {
  const fs::path target = m_downloads / "pkg.zip";
  test::WriteBytes(target, "an older package");
  Progress progress;
  ASSERT_EQ(m_client.DownloadFile(Url("ok//pkg.zip"), test::Wide(target), &progress), HttpResult::Ok);
  EXPECT_EQ(test::ReadBytes(target), m_package);
  EXPECT_EQ(test::Walk(m_downloads), std::set<std::string>{"pkg.zip"});
  ASSERT_FALSE(progress.reports.empty());
  // The last report must show the full size. A total of 0 is also accepted in earlier reports, for
  // when the length is not yet known.
  EXPECT_EQ(progress.reports.back(), std::make_pair(uint64_t{300000}, uint64_t{300000}));
  for (size_t i = 1; i < progress.reports.size(); ++i) {
    EXPECT_GE(progress.reports[i].first, progress.reports[i - 1].first);
    EXPECT_TRUE(progress.reports[i].second == 0 || progress.reports[i].second == 300000);
  }
}

TEST_F(HttpClientTest, AFailedDownloadLeavesNoFileAtAll) {
  struct Case {
    std::string path;
    HttpResult result;
  };
  const Case cases[] = {
      {"404/pkg.zip", HttpResult::NotFound},  {"500/pkg.zip", HttpResult::Failed},
      {"hugelen/pkg.zip", HttpResult::Failed},  // above the 1 MiB limit of this test
      {"huge/pkg.zip", HttpResult::Failed},     {"drip/pkg.zip", HttpResult::Failed},
      {"trunc/pkg.zip", HttpResult::Failed},    {"loop/pkg.zip", HttpResult::Failed},
      {"redir6/pkg.zip", HttpResult::Failed},   {"ok/absent.zip", HttpResult::NotFound},
  };
  const fs::path target = m_downloads / "pkg.zip";
  for (const Case& c : cases) {
    // Both an old target and a stale .part file are planted before each case. The empty walk
    // afterwards proves that both are gone whatever the failure was.
    test::WriteBytes(target, "an older package");  // deleted before the transfer
    test::WriteBytes(m_downloads / "pkg.zip.part", "left by a crash");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_client.DownloadFile(Url(c.path), test::Wide(target)), c.result) << c.path;
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), kHangBound.count()) << c.path;
    EXPECT_TRUE(test::Walk(m_downloads).empty()) << c.path;
  }
}

// The low-speed window is raised to 600 s, so only clearing the running flag can end these
// transfers. Each case gets its own flag and client, so the cancel does not carry over into the
// next case.
TEST_F(HttpClientTest, ClearingTheRunningFlagCancelsAtOnce) {
  struct Case {
    std::string path;
    int afterMs;
  };
  // A server that never answers, and a drip that has already written part of the file.
  const Case cases[] = {{"stall/pkg.zip", 200}, {"drip/pkg.zip", 2500}};
  HttpSettings patient = QuickSettings();
  patient.lowSpeedSeconds = 600;
  for (const Case& c : cases) {
    std::atomic<bool> running{true};
    HttpClient client(running, patient);
    std::thread exitSoon([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
      running = false;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.DownloadFile(Url(c.path), test::Wide(m_downloads / "pkg.zip")), HttpResult::Cancelled) << c.path;
    // The bound is the cancel delay plus 2 s. For the drip case that is 2500 ms, giving 4.5 s.
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), c.afterMs / 1000.0 + 2) << c.path;
    // A std::thread that is still joinable calls std::terminate when it is destroyed, so the
    // thread is joined before the loop moves on.
    exitSoon.join();
    EXPECT_TRUE(test::Walk(m_downloads).empty()) << c.path;
    std::wstring text;
    EXPECT_EQ(client.FetchText(Url("ok/version"), text), HttpResult::Cancelled);  // nothing starts any more
  }
}

// A server or proxy that takes the connection and never answers: a version fetch gives up at
// its deadline, whatever the low-speed rule would still allow; a download (no deadline: a
// package may take long) ends when the user cancels it, with no file left.
TEST_F(HttpClientTest, AStalledTextFetchEndsAtItsDeadlineAndAStalledDownloadAtItsCancel) {
  HttpSettings patient = QuickSettings();
  patient.lowSpeedSeconds = 600;
  // The 300 ms deadline is far below the 600 s low-speed window, so only the deadline can end the
  // text fetch.
  patient.textDeadlineMs = 300;
  std::atomic<bool> running{true};
  HttpClient client(running, patient);
  auto fetch = std::async(std::launch::async, [&] {
    std::wstring text;
    return client.FetchText(Url("stall/version"), text);
  });
  const bool fetched = fetch.wait_for(kHangBound) == std::future_status::ready;
  std::atomic<bool> cancel{false};
  auto download = std::async(std::launch::async, [&] {
    return client.DownloadFile(Url("stall/pkg.zip"), test::Wide(m_downloads / "pkg.zip"), nullptr, [&] { return cancel.load(); });
  });
  // The cancel may be set before the download has even connected. The download must then still
  // return Cancelled.
  cancel = true;
  const bool downloaded = download.wait_for(kHangBound) == std::future_status::ready;
  // The flag is cleared before get(), so that a future which is still hanging returns instead of
  // blocking the test for ever. For the same reason, the readiness flags were stored instead of
  // being asserted on the spot.
  running = false;  // ends whatever still hangs
  EXPECT_TRUE(fetched) << "the text fetch outlived its deadline";
  EXPECT_EQ(fetch.get(), HttpResult::Failed);
  EXPECT_TRUE(downloaded) << "the download outlived its cancel";
  EXPECT_EQ(download.get(), HttpResult::Cancelled);
  EXPECT_TRUE(test::Walk(m_downloads).empty());
}

TEST_F(HttpClientTest, UsesTheProxyFromTheEnvironment) {
  // The test server answers proxy requests for any host, so a name that does not resolve can
  // only be reached through it.
  const std::string proxy = "http://127.0.0.1:" + std::to_string(m_server.Port());
  ::setenv("http_proxy", proxy.c_str(), 1);
  std::wstring text;
  // The name cannot resolve, so an Ok result proves the request went through the proxy.
  EXPECT_EQ(m_client.FetchText(L"http://updates.invalid/ok/version", text), HttpResult::Ok);
  EXPECT_EQ(text, L"2.1.3");
  ::setenv("no_proxy", "updates.invalid", 1);
  // Once no_proxy names the host, the client goes direct and the lookup fails.
  EXPECT_EQ(m_client.FetchText(L"http://updates.invalid/ok/version", text), HttpResult::Failed);
  ::unsetenv("no_proxy");
  ::unsetenv("http_proxy");
  // A request sent through the proxy carries the full absolute address as its path.
  EXPECT_NE(Requests().find("\"path\": \"http://updates.invalid/ok/version\""), std::string::npos);
}

}  // namespace
}  // namespace kl
