// The two HTTP operations of the update code: fetching a short text (a version number, a
// digest) and downloading a package into a file. This class and its .cpp are the only code
// that knows libcurl.
//
// Every request: GET, user agent "KeyloftUpdater/1.0", "Accept: */*", no caching on the way
// ("Cache-Control: no-cache", "Pragma: no-cache"), only http and https, the proxy from the
// environment (https_proxy, http_proxy, no_proxy as libcurl reads them).
//
// What ends a transfer, and its result:
//
// | event                                                          | result              |
// |----------------------------------------------------------------|---------------------|
// | a 2xx answer read to its end                                   | Ok                  |
// | 404 or 410                                                     | NotFound            |
// | any other non-2xx answer (its body is never taken)             | Failed              |
// | no connection within the connect timeout (15 s)                | Failed              |
// | a text fetch not done within its deadline (10 s in all,        | Failed              |
// | redirects included)                                            |                     |
// | below 1 KB/s for 30 s                                          | Failed              |
// | more than the size limit (64 bytes of text, 512 MiB of file)   | Failed              |
// | a body shorter than its Content-Length                         | Failed              |
// | a 6th redirect, a redirect from https to http or to any other  | Failed              |
// | scheme                                                         |                     |
// | the running flag cleared, or the download's cancel asked for   | Cancelled           |
// | (both checked at least every 50 ms)                            |                     |
// | the libcurl handle could not be created                        | NoHandle            |
//
// Redirects are followed here, hop by hop, so that the scheme rule holds for every hop.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kl {

enum class HttpResult {
  Ok = 1,
  Failed = -1,
  Cancelled = -2,
  NoHandle = 0,
  NotFound = -3,
};

inline constexpr size_t kMaxVersionTextBytes = 64;

// Limits of every transfer. Tests shorten the times; the program uses the defaults.
struct HttpSettings {
  long connectTimeoutMs = 15000;
  // A version text is a few bytes: a server or proxy that has not delivered them by then
  // is not waited for.
  long textDeadlineMs = 10000;
  long lowSpeedBytesPerSecond = 1024;
  long lowSpeedSeconds = 30;
  uint64_t maxDownloadBytes = 512ull << 20;
  int maxRedirects = 5;
};

// Told how far a download is, on the thread that runs it.
class IDownloadProgress {
 public:
  virtual ~IDownloadProgress() = default;
  // `total` is 0 while the size is not known.
  virtual void OnDownloadProgress(uint64_t done, uint64_t total) = 0;
};

class HttpClient {
 public:
  // `running` is read during every transfer; clearing it (the program's exit) cancels.
  explicit HttpClient(const std::atomic<bool>& running, HttpSettings settings = {});

  // GETs `url` and returns the body (UTF-8) as `text`; an answer longer than `maxBytes` fails.
  // `text` is empty unless the result is Ok.
  HttpResult FetchText(const std::wstring& url, std::wstring& text, size_t maxBytes = kMaxVersionTextBytes);

  // GETs `url` into the file `target`. A file already at `target` is deleted first. The body
  // goes to "<target>.part" and is renamed to `target` only when complete, so unless the
  // result is Ok nothing is left at either path. `cancelled` (when given) is asked on the
  // transfer's thread at least every 50 ms; true ends the download as Cancelled.
  HttpResult DownloadFile(const std::wstring& url, const std::wstring& target, IDownloadProgress* progress = nullptr,
                          const std::function<bool()>& cancelled = {});

  // The redirect rule: only to http or https, and never from https to anything but https.
  static bool IsRedirectAllowed(std::string_view from, std::string_view to);

  // The state of one transfer, shared with the libcurl callbacks (defined in the .cpp).
  struct Sink;

 private:
  HttpResult Get(const std::wstring& url, Sink& sink);

  const std::atomic<bool>& m_running;
  HttpSettings m_settings;
};

}  // namespace kl
