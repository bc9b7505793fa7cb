#include "app/updates/HttpClient.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <optional>

#include "base/Encoding.h"
#include "platform/Files.h"

namespace kl {

namespace {

constexpr const char* kUserAgent = "KeyloftUpdater/1.0";
constexpr const char* kAllowedProtocols = "http,https";
// How long the transfer loop waits for network activity before it looks at the running flag
// again: well inside the 100 ms in which a cleared flag must stop a transfer.
constexpr int kPollMs = 50;
constexpr long kNotFound = 404;
constexpr long kGone = 410;

bool IsSuccess(long status) { return status >= 200 && status < 300; }
bool IsRedirect(long status) { return status >= 300 && status < 400; }

std::string SchemeOf(std::string_view url) {
  const size_t end = url.find("://");
  if (end == std::string_view::npos) return {};
  std::string scheme(url.substr(0, end));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return scheme;
}

void InitialiseCurlOnce() {
  // curl_global_init is not thread-safe; the first transfer on any thread runs it once.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Where the body of a 2xx answer goes, and what stopped it.
struct HttpClient::Sink {
  CURL* easy = nullptr;
  uint64_t limit = 0;
  uint64_t received = 0;
  std::string* text = nullptr;             // a text fetch
  platform::FileWriter* file = nullptr;    // a download
  IDownloadProgress* progress = nullptr;
  uint64_t reported = 0;
  const std::atomic<bool>* running = nullptr;
  const std::function<bool()>* cancelled = nullptr;  // a download the user may cancel
  std::optional<std::chrono::steady_clock::time_point> deadline;  // a text fetch
  bool tooLarge = false;
  bool writeFailed = false;

  // The program is ending or the user cancelled: the transfer ends as Cancelled.
  bool Stopped() const { return !running->load() || (cancelled && *cancelled && (*cancelled)()); }
  bool PastDeadline() const { return deadline && std::chrono::steady_clock::now() >= *deadline; }
};

namespace {

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<HttpClient::Sink*>(user);
  long status = 0;
  curl_easy_getinfo(sink.easy, CURLINFO_RESPONSE_CODE, &status);
  if (!IsSuccess(status)) return CURL_WRITEFUNC_ERROR;  // the body of an error or a redirect
  const size_t bytes = size * count;
  if (sink.received + bytes > sink.limit) {
    sink.tooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (sink.text) {
    sink.text->append(data, bytes);
  } else if (sink.file->Write(std::string_view(data, bytes)) != platform::FileError::None) {
    sink.writeFailed = true;
    return CURL_WRITEFUNC_ERROR;
  }
  sink.received += bytes;
  return bytes;
}

int OnTransferInfo(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto& sink = *static_cast<HttpClient::Sink*>(user);
  if (sink.Stopped()) return 1;  // aborts the transfer
  if (sink.progress && sink.received != sink.reported) {
    sink.reported = sink.received;
    long status = 0;
    curl_easy_getinfo(sink.easy, CURLINFO_RESPONSE_CODE, &status);
    sink.progress->OnDownloadProgress(sink.received, IsSuccess(status) && total > 0 ? static_cast<uint64_t>(total) : 0);
  }
  return 0;
}

}  // namespace

HttpClient::HttpClient(const std::atomic<bool>& running, HttpSettings settings)
    : m_running(running), m_settings(settings) {}

bool HttpClient::IsRedirectAllowed(std::string_view from, std::string_view to) {
  const std::string target = SchemeOf(to);
  if (target == "https") return true;
  return target == "http" && SchemeOf(from) != "https";
}

HttpResult HttpClient::Get(const std::wstring& url, Sink& sink) {
  InitialiseCurlOnce();
  sink.running = &m_running;
  std::string address = WideToUtf8(url);
  for (int hop = 0;; ++hop) {
    if (sink.Stopped()) return HttpResult::Cancelled;
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
    headers = headers ? curl_slist_append(headers, "Cache-Control: no-cache") : nullptr;
    headers = headers ? curl_slist_append(headers, "Pragma: no-cache") : nullptr;
    if (!easy || !multi || !headers) {
      curl_slist_free_all(headers);
      if (multi) curl_multi_cleanup(multi);
      if (easy) curl_easy_cleanup(easy);
      return HttpResult::NoHandle;
    }
    sink.easy = easy;
    // Every option must take: a refused one (the protocol list above all) would leave the
    // transfer less guarded than this table promises.
    CURLcode setup = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
      if (setup == CURLE_OK) setup = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_URL, address.c_str());
    set(CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, m_settings.connectTimeoutMs);
    set(CURLOPT_LOW_SPEED_LIMIT, m_settings.lowSpeedBytesPerSecond);
    set(CURLOPT_LOW_SPEED_TIME, m_settings.lowSpeedSeconds);
    // An announced size above the limit is refused before any byte is read.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
    set(CURLOPT_WRITEFUNCTION, OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&sink));
    if (setup != CURLE_OK || curl_multi_add_handle(multi, easy) != CURLM_OK) {
      curl_slist_free_all(headers);
      curl_multi_cleanup(multi);
      curl_easy_cleanup(easy);
      return HttpResult::Failed;
    }

    // The multi interface instead of curl_easy_perform: it returns to this loop at least
    // every kPollMs even while nothing arrives, so a cleared running flag is seen in time.
    bool cancelled = false;
    bool multiFailed = false;
    int active = 1;
    while (active > 0) {
      if (sink.Stopped()) {
        cancelled = true;
        break;
      }
      if (sink.PastDeadline()) {
        multiFailed = true;
        break;
      }
      if (curl_multi_perform(multi, &active) != CURLM_OK) {
        multiFailed = true;
        break;
      }
      if (active > 0 && curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
        multiFailed = true;
        break;
      }
    }
    CURLcode done = CURLE_FAILED_INIT;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued))
      if (message->msg == CURLMSG_DONE) done = message->data.result;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    const char* location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    const std::string next = location ? location : "";
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    sink.easy = nullptr;

    if (cancelled || done == CURLE_ABORTED_BY_CALLBACK) return sink.Stopped() ? HttpResult::Cancelled : HttpResult::Failed;
    if (multiFailed || sink.tooLarge || sink.writeFailed) return HttpResult::Failed;
    if (IsSuccess(status)) return done == CURLE_OK ? HttpResult::Ok : HttpResult::Failed;
    if (status == kNotFound || status == kGone) return HttpResult::NotFound;
    if (!IsRedirect(status) || next.empty() || hop >= m_settings.maxRedirects || !IsRedirectAllowed(address, next))
      return HttpResult::Failed;
    address = next;
  }
}

HttpResult HttpClient::FetchText(const std::wstring& url, std::wstring& text, size_t maxBytes) {
  text.clear();
  std::string body;
  Sink sink;
  sink.limit = maxBytes;
  sink.text = &body;
  sink.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_settings.textDeadlineMs);
  const HttpResult result = Get(url, sink);
  if (result == HttpResult::Ok) text = Utf8ToWide(body);
  return result;
}

HttpResult HttpClient::DownloadFile(const std::wstring& url, const std::wstring& target, IDownloadProgress* progress,
                                    const std::function<bool()>& cancelled) {
  const std::wstring part = target + L".part";
  // Leftovers of an earlier run: a missing file is fine, anything that stays is not.
  for (const std::wstring& path : {target, part}) {
    const platform::FileError removed = platform::RemoveFile(path);
    if (removed != platform::FileError::None && removed != platform::FileError::NotFound) return HttpResult::Failed;
  }
  platform::FileWriter file;
  if (file.Create(part) != platform::FileError::None) return HttpResult::Failed;
  Sink sink;
  sink.limit = m_settings.maxDownloadBytes;
  sink.file = &file;
  sink.progress = progress;
  sink.cancelled = &cancelled;
  const HttpResult result = Get(url, sink);
  if (result != HttpResult::Ok) return result;  // the writer removes the partial file
  if (file.Close() != platform::FileError::None) return HttpResult::Failed;
  if (platform::RenamePath(part, target) != platform::FileError::None) {
    platform::RemoveFile(part);
    return HttpResult::Failed;
  }
  if (progress) progress->OnDownloadProgress(sink.received, sink.received);
  return HttpResult::Ok;
}

}  // namespace kl
