#include "platform/curl_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

namespace qlx {
namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The options every request of the program is made with.
void configureEasy(CURL* easy, const CurlHttpOptions& o) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, o.maxRedirects);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, o.connectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, o.totalTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, o.lowSpeedBytes);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, o.lowSpeedSeconds);
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBodyBytes));
  // The address is requested as written: no folding of "." and ".."
  // segments that came from a folder name.
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "qinglanxia/1.76");
  // Several transfers to one server share a connection where it speaks
  // HTTP/2, rather than each opening one of its own.
  curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
  // A page of a few dozen KiB comes in one read from the socket, not in
  // pieces of the default 16 KiB.
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024);
}

// Requests in flight together on one multi handle: its connections are
// kept and reused across the batch, at most maxConnections to a server.
class CurlBatch final : public HttpBatch {
 public:
  CurlBatch(const CurlHttpOptions& o, int maxConnections) : options_(o) {
    multi_ = curl_multi_init();
    if (!multi_) return;
    const long n = maxConnections < 1 ? 1L : static_cast<long>(maxConnections);
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, n);
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, n);
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
  }

  ~CurlBatch() override {
    // What is still in flight is abandoned: its bytes go nowhere.
    for (auto& t : running_) {
      curl_multi_remove_handle(multi_, t->easy);
      curl_easy_cleanup(t->easy);
    }
    for (CURL* e : spare_) curl_easy_cleanup(e);
    if (multi_) curl_multi_cleanup(multi_);
  }

  CurlBatch(const CurlBatch&) = delete;
  CurlBatch& operator=(const CurlBatch&) = delete;

  void start(uint64_t tag, const std::string& url) override {
    auto t = std::make_unique<Transfer>();
    t->tag = tag;
    if (!bodies_.empty()) {
      t->body = std::move(bodies_.back());
      bodies_.pop_back();
    }
    t->maxBytes = options_.maxBodyBytes;
    if (!spare_.empty()) {
      t->easy = spare_.back();
      spare_.pop_back();
    } else if (multi_) {
      t->easy = curl_easy_init();
      if (t->easy) configureEasy(t->easy, options_);
    }
    if (!t->easy) {
      failed_.push_back(tag);
      return;
    }
    curl_easy_setopt(t->easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, &CurlBatch::onBody);
    curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(t->easy, CURLOPT_PRIVATE, t.get());
    if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
      spare_.push_back(t->easy);
      failed_.push_back(tag);
      return;
    }
    running_.push_back(std::move(t));
    // The request goes out now, while the caller does other work, not at
    // the next wait(); what ends meanwhile is collected there.
    int stillRunning = 0;
    curl_multi_perform(multi_, &stillRunning);
  }

  void wait(std::vector<std::pair<uint64_t, HttpReply>>& done, int timeoutMs,
            const std::function<void()>& idle) override {
    using Clock = std::chrono::steady_clock;
    const size_t before = done.size();
    for (const uint64_t tag : failed_) done.emplace_back(tag, HttpReply{});
    failed_.clear();
    if (running_.empty() || !multi_) return;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto interval = std::chrono::milliseconds(options_.idleIntervalMs);
    auto lastIdle = Clock::now();
    for (;;) {
      int stillRunning = 0;
      const bool broken = curl_multi_perform(multi_, &stillRunning) != CURLM_OK;
      collect(done, broken);
      if (done.size() > before || running_.empty()) return;
      const auto now = Clock::now();
      if (now >= end) return;
      if (idle && now - lastIdle >= interval) {
        idle();
        lastIdle = Clock::now();
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
      int pollMs =
          static_cast<int>(std::min<long long>(left, idle ? options_.idleIntervalMs : 1000));
      if (pollMs < 1) pollMs = 1;
      int fds = 0;
      if (curl_multi_poll(multi_, nullptr, 0, pollMs, &fds) != CURLM_OK) {
        collect(done, true);
        return;
      }
    }
  }

  size_t inFlight() const override { return running_.size() + failed_.size(); }

  void reuse(std::string&& body) override {
    // A few bodies of a usual size are kept; a large picture's room is not.
    if (body.capacity() < (4u << 10) || body.capacity() > (1u << 20) || bodies_.size() >= 16)
      return;
    body.clear();
    bodies_.push_back(std::move(body));
  }

 private:
  struct Transfer {
    CURL* easy = nullptr;
    uint64_t tag = 0;
    std::string body;
    int64_t maxBytes = 0;
    bool tooBig = false;
  };

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    if (static_cast<int64_t>(t->body.size() + n) > t->maxBytes) {
      t->tooBig = true;
      return 0;  // ends the transfer with an error
    }
    if (t->body.empty()) {
      // Room for the length the server announced, so the body is not
      // copied as it grows; a large announcement gets no more than a start.
      curl_off_t length = -1;
      if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length > 0)
        t->body.reserve(
            static_cast<size_t>(std::min<curl_off_t>({length, t->maxBytes, curl_off_t{8} << 20})));
    }
    t->body.append(data, n);
    return n;
  }

  // Hands back the ended transfers; all of them when the handle broke.
  void collect(std::vector<std::pair<uint64_t, HttpReply>>& done, bool broken) {
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      finish(msg->easy_handle, msg->data.result == CURLE_OK, done);
    }
    if (broken)
      while (!running_.empty()) finish(running_.front()->easy, false, done);
  }

  void finish(CURL* easy, bool ok, std::vector<std::pair<uint64_t, HttpReply>>& done) {
    auto it = std::find_if(running_.begin(), running_.end(),
                           [&](const auto& t) { return t->easy == easy; });
    if (it == running_.end()) return;
    std::unique_ptr<Transfer> t = std::move(*it);
    running_.erase(it);
    HttpReply reply;
    long status = 0;
    if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) reply.status = status;
    curl_off_t wait = -1;
    if (curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &wait) == CURLE_OK && wait > 0)
      reply.retryAfterMs = static_cast<long long>(wait) * 1000;
    reply.ok = ok && !t->tooBig;
    if (reply.ok) reply.body = std::move(t->body);
    else reuse(std::move(t->body));
    curl_multi_remove_handle(multi_, easy);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, nullptr);
    spare_.push_back(easy);
    done.emplace_back(t->tag, std::move(reply));
  }

  CurlHttpOptions options_;
  CURLM* multi_ = nullptr;
  std::vector<std::unique_ptr<Transfer>> running_;
  std::vector<CURL*> spare_;
  std::vector<std::string> bodies_;  // room for the next bodies
  std::vector<uint64_t> failed_;
};

class CurlHttp final : public HttpClient {
 public:
  explicit CurlHttp(const CurlHttpOptions& o) : options_(o) {
    initCurlOnce();
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    if (!multi_ || !easy_) return;
    configureEasy(easy_, o);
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
    std::function<bool()> keepGoing;
    if (idle)
      keepGoing = [&idle] {
        idle();
        return true;
      };
    return request(url, nullptr, body, keepGoing);
  }

  bool post(const std::string& url, const std::string& formBody, std::string& body,
            const std::function<bool()>& keepGoing) override {
    return request(url, &formBody, body, keepGoing);
  }

 private:
  // One request: a GET, or a POST of formBody when it is set.
  bool request(const std::string& url, const std::string* formBody, std::string& body,
               const std::function<bool()>& keepGoing) {
    body.clear();
    // A request started from inside the idle callback would share the one
    // connection with the request in flight: it fails instead.
    if (!multi_ || !easy_ || inFlight_) return false;
    inFlight_ = true;
    status_ = 0;
    buffer_.clear();
    tooBig_ = false;
    if (formBody) {
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(formBody->size()));
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, formBody->c_str());
    } else {
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    }
    const bool ok = perform(url, keepGoing);
    if (formBody)
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);  // the form is not kept past its request
    inFlight_ = false;
    if (ok && !tooBig_) body.swap(buffer_);
    buffer_.clear();
    buffer_.shrink_to_fit();
    return ok && !tooBig_;
  }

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

  bool perform(const std::string& url, const std::function<bool()>& idle) {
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
        if (!idle()) {
          ok = false;  // abandoned by the caller
          break;
        }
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
    long status = 0;
    if (done && curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
      status_ = status;
    curl_multi_remove_handle(multi_, easy_);
    return ok && done && result == CURLE_OK;
  }

 public:
  long lastStatus() const override { return status_; }

  std::unique_ptr<HttpBatch> startBatch(int maxConnections) override {
    return std::make_unique<CurlBatch>(options_, maxConnections);
  }

 private:
  CurlHttpOptions options_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  std::string buffer_;
  bool tooBig_ = false;
  bool inFlight_ = false;
  long status_ = 0;
};

}  // namespace

bool pageReplyUsable(bool ok, long status) {
  return ok && status != 429 && !(status >= 500 && status <= 599);
}

bool looksLikePicture(std::string_view b) {
  return b.starts_with("\xFF\xD8\xFF") || b.starts_with("\x89PNG\r\n\x1A\n") ||
         b.starts_with("GIF87a") || b.starts_with("GIF89a") ||
         (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP");
}

bool pictureReplyUsable(const HttpReply& reply) {
  return reply.ok && reply.status >= 200 && reply.status <= 299 && looksLikePicture(reply.body);
}

std::unique_ptr<HttpClient> makeCurlHttpClient(const CurlHttpOptions& options) {
  return std::make_unique<CurlHttp>(options);
}

std::unique_ptr<HttpClient> makeCurlHttpClient() { return makeCurlHttpClient(CurlHttpOptions{}); }

}  // namespace qlx
