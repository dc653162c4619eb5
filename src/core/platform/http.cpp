/*
 * Keeps each started GET in a queue and runs one of them per wait() call through the client's
 * blocking get(), so wait hands back at most one reply and ignores its time-out. inFlight() is the
 * number of queued requests still to run.
 */
#include "platform/http.h"

#include <deque>

namespace qlx {

namespace {

// Requests run one after another through the client's get(), each when
// wait() is called.
class SequentialBatch final : public HttpBatch {
 public:
  explicit SequentialBatch(HttpClient& http) : http_(http) {}
  void start(uint64_t tag, const std::string& url) override { queue_.emplace_back(tag, url); }
  void wait(std::vector<std::pair<uint64_t, HttpReply>>& done, int,
            const std::function<void()>& idle) override {
    if (queue_.empty()) return;
    auto [tag, url] = std::move(queue_.front());
    queue_.pop_front();
    HttpReply reply;
    reply.ok = http_.get(url, reply.body, idle);
    reply.status = http_.lastStatus();
    // A failed get() may leave partial bytes, and HttpReply promises an empty body when ok is
    // false.
    if (!reply.ok) reply.body.clear();
    done.emplace_back(tag, std::move(reply));
  }
  size_t inFlight() const override { return queue_.size(); }

 private:
  HttpClient& http_;
  std::deque<std::pair<uint64_t, std::string>> queue_;
};

}  // namespace

// maxConnections is ignored, since requests run one at a time.
std::unique_ptr<HttpBatch> HttpClient::startBatch(int) {
  return std::make_unique<SequentialBatch>(*this);
}

}  // namespace qlx
