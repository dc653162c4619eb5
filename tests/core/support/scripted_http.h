#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http.h"

namespace qlx::test {

// Answers each address from a table; an address not in it is a failed
// request. Records the addresses asked for, in order.
//
// Its batches answer out of order on purpose: each wait() ends the request
// started last, and a stalled address only once nothing else is in flight
// (then as a failed request), so that results applied in any other order
// than the jobs' own show up.
class ScriptedHttp : public HttpClient {
 public:
  std::map<std::string, std::string> replies;
  std::map<std::string, long> statuses;           // 200 when not named
  std::map<std::string, long long> retryAfterMs;  // none when not named
  std::set<std::string> stalls;                   // fail after everything else
  // Held addresses: answered after everything else, and only after this
  // many wait() calls more, each of holdStepMs without calling idle (a
  // server keeping the client waiting); holding is true meanwhile.
  std::map<std::string, int> holds;
  int holdStepMs = 40;
  bool holding = false;
  std::vector<std::string> requested;
  int idleCallsPerRequest = 0;
  size_t peakInFlight = 0;

  HttpReply reply(const std::string& url) const {
    HttpReply r;
    const auto it = replies.find(url);
    if (it == replies.end() || stalls.count(url)) return r;
    r.ok = true;
    r.body = it->second;
    const auto s = statuses.find(url);
    r.status = s == statuses.end() ? 200 : s->second;
    const auto w = retryAfterMs.find(url);
    if (w != retryAfterMs.end()) r.retryAfterMs = w->second;
    return r;
  }

  bool get(const std::string& url, std::string& body, const std::function<void()>& idle) override {
    requested.push_back(url);
    for (int i = 0; i < idleCallsPerRequest && idle; ++i) idle();
    HttpReply r = reply(url);
    body = std::move(r.body);
    status = r.status;
    return r.ok;
  }
  long lastStatus() const override { return status; }
  long status = 0;

  class Batch : public HttpBatch {
   public:
    explicit Batch(ScriptedHttp& http) : http_(http) {}
    void start(uint64_t tag, const std::string& url) override {
      http_.requested.push_back(url);
      flight_.emplace_back(tag, url);
      if (flight_.size() > http_.peakInFlight) http_.peakInFlight = flight_.size();
    }
    void wait(std::vector<std::pair<uint64_t, HttpReply>>& done, int,
              const std::function<void()>& idle) override {
      if (flight_.empty()) return;
      auto held = [&](const std::string& url) {
        const auto h = http_.holds.find(url);
        return h != http_.holds.end() && h->second > 0 ? &h->second : nullptr;
      };
      size_t pick = flight_.size();
      for (size_t k = flight_.size(); k-- > 0;)
        if (!http_.stalls.count(flight_[k].second) && !held(flight_[k].second)) {
          pick = k;
          break;
        }
      if (pick == flight_.size()) {
        for (const auto& [tag, url] : flight_)
          if (int* left = held(url)) {
            --*left;
            http_.holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(http_.holdStepMs));
            return;
          }
        pick = flight_.size() - 1;
      }
      http_.holding = false;
      for (int i = 0; i < http_.idleCallsPerRequest && idle; ++i) idle();
      done.emplace_back(flight_[pick].first, http_.reply(flight_[pick].second));
      flight_.erase(flight_.begin() + static_cast<long>(pick));
    }
    size_t inFlight() const override { return flight_.size(); }

   private:
    ScriptedHttp& http_;
    std::vector<std::pair<uint64_t, std::string>> flight_;
  };
  std::unique_ptr<HttpBatch> startBatch(int) override { return std::make_unique<Batch>(*this); }
};

}  // namespace qlx::test
