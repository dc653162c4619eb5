#include "platform/curl_http.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <string>

namespace qlx {
namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlHttp final : public HttpClient {
 public:
  explicit CurlHttp(const CurlHttpOptions& o) : options_(o) {
    initCurlOnce();
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    if (!multi_ || !easy_) return;
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, o.maxRedirects);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, o.connectTimeoutMs);
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, o.totalTimeoutMs);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, o.lowSpeedBytes);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, o.lowSpeedSeconds);
    curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBodyBytes));
    // The address is requested as written: no folding of "." and ".."
    // segments that came from a folder name.
    curl_easy_setopt(easy_, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy_, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, "qinglanxia/1.76");
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlHttp::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  }

  ~CurlHttp() override {
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
  }

  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  bool get(const std::string& url, std::string& body, const std::function<void()>& idle) override {
    body.clear();
    // A request started from inside the idle callback would share the one
    // connection with the request in flight: it fails instead.
    if (!multi_ || !easy_ || inFlight_) return false;
    inFlight_ = true;
    buffer_.clear();
    tooBig_ = false;
    const bool ok = perform(url, idle);
    inFlight_ = false;
    if (ok && !tooBig_) body.swap(buffer_);
    buffer_.clear();
    buffer_.shrink_to_fit();
    return ok && !tooBig_;
  }

 private:
  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* me = static_cast<CurlHttp*>(self);
    const size_t n = size * count;
    if (static_cast<int64_t>(me->buffer_.size() + n) > me->options_.maxBodyBytes) {
      me->tooBig_ = true;
      return 0;  // ends the transfer with an error
    }
    me->buffer_.append(data, n);
    return n;
  }

  bool perform(const std::string& url, const std::function<void()>& idle) {
    using Clock = std::chrono::steady_clock;
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return false;
    const auto interval = std::chrono::milliseconds(options_.idleIntervalMs);
    auto lastIdle = Clock::now();
    bool ok = true;
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi_, &running) != CURLM_OK) {
        ok = false;
        break;
      }
      if (running == 0) break;
      int fds = 0;
      if (curl_multi_poll(multi_, nullptr, 0, idle ? options_.idleIntervalMs : 1000, &fds) !=
          CURLM_OK) {
        ok = false;
        break;
      }
      if (idle && Clock::now() - lastIdle >= interval) {
        idle();
        lastIdle = Clock::now();
      }
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
        result = msg->data.result;
        done = true;
      }
    }
    curl_multi_remove_handle(multi_, easy_);
    return ok && done && result == CURLE_OK;
  }

  CurlHttpOptions options_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  std::string buffer_;
  bool tooBig_ = false;
  bool inFlight_ = false;
};

}  // namespace

std::unique_ptr<HttpClient> makeCurlHttpClient(const CurlHttpOptions& options) {
  return std::make_unique<CurlHttp>(options);
}

std::unique_ptr<HttpClient> makeCurlHttpClient() { return makeCurlHttpClient(CurlHttpOptions{}); }

}  // namespace qlx
