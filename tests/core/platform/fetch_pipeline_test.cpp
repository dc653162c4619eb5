#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/fetch_pipeline.h"
#include "support/scripted_http.h"

namespace qlx {
namespace {

using Clock = std::chrono::steady_clock;

// A loop over jobs "0".."n-1", each with the given forms, recording the
// order of before() and apply() calls.
struct Recorder {
  std::vector<std::vector<std::string>> forms;
  std::vector<std::string> keys;
  size_t next = 0;
  std::vector<std::string> events;  // "before 3", "apply 3 <body> <forms asked>"
  FetchLoop loop;
  FetchPipeline* pipeline = nullptr;
  int settles = 0;

  Recorder() {
    loop.next = [this](FetchJob& job) {
      if (next >= forms.size()) return FetchLoop::Next::End;
      if (next < keys.size() && pipeline && pipeline->keyBusy(keys[next]))
        return FetchLoop::Next::Wait;
      job.forms = forms[next];
      if (next < keys.size()) job.key = keys[next];
      ++next;
      return FetchLoop::Next::Job;
    };
    loop.before = [this](size_t i) {
      events.push_back("before " + std::to_string(i));
      return true;
    };
    loop.apply = [this](size_t i, HttpReply& r, size_t asked) {
      events.push_back("apply " + std::to_string(i) + " " + r.body + " " + std::to_string(asked));
    };
    loop.settle = [this] {
      ++settles;
      events.push_back("settle");
    };
  }
  bool run(HttpClient& http, int transfers, FetchPacing pacing = {}) {
    FetchPipeline p(&http, transfers, pacing);
    pipeline = &p;
    const bool finished = p.run(loop);
    pipeline = nullptr;
    return finished;
  }
};

TEST(FetchPipeline, RepliesInAnyOrderAreAppliedInJobOrder) {
  for (const int transfers : {1, 3, 8}) {
    test::ScriptedHttp http;
    Recorder r;
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
      const std::string url = "http://x/" + std::to_string(i);
      // Every fifth job has nothing to fetch; it still takes its turn.
      if (i % 5 == 4) {
        r.forms.push_back({});
      } else {
        r.forms.push_back({url});
        http.replies[url] = "b" + std::to_string(i);
      }
      expected.push_back("before " + std::to_string(i));
      expected.push_back("apply " + std::to_string(i) + " " +
                         (i % 5 == 4 ? "" : "b" + std::to_string(i)) + " " +
                         (i % 5 == 4 ? "0" : "1"));
    }
    EXPECT_TRUE(r.run(http, transfers));
    EXPECT_EQ(r.events, expected) << transfers;
    EXPECT_EQ(http.peakInFlight, static_cast<size_t>(transfers));
    EXPECT_EQ(http.requested.size(), 16u);
  }
}

TEST(FetchPipeline, TheNextFormOnlyWhenTheReplyBeforeIsNotEnough) {
  test::ScriptedHttp http;
  Recorder r;
  r.forms = {{"a1", "a2", "a3"}, {"b1", "b2", "b3"}, {"c1", "c2", "c3"}, {"d1"}};
  http.replies = {{"a1", "A"}, {"b1", ""}, {"b2", "B"}, {"c1", ""},
                  {"c2", ""},  {"c3", ""}, {"d1", ""}};
  r.loop.enough = [](size_t, size_t, const HttpReply& reply) { return !reply.body.empty(); };
  EXPECT_TRUE(r.run(http, 8));
  EXPECT_EQ(r.events,
            (std::vector<std::string>{"before 0", "apply 0 A 1", "before 1", "apply 1 B 2",
                                      "before 2", "apply 2  3", "before 3", "apply 3  1"}));
  std::sort(http.requested.begin(), http.requested.end());
  EXPECT_EQ(http.requested, (std::vector<std::string>{"a1", "b1", "b2", "c1", "c2", "c3", "d1"}));
}

TEST(FetchPipeline, AStopAbandonsWhatIsInFlightAndAppliesNothingMore) {
  for (const bool byBefore : {false, true}) {
    test::ScriptedHttp http;
    Recorder r;
    for (int i = 0; i < 100; ++i) {
      r.forms.push_back({"u" + std::to_string(i)});
      http.replies["u" + std::to_string(i)] = "x";
    }
    size_t applied = 0;
    auto apply = r.loop.apply;
    r.loop.apply = [&](size_t i, HttpReply& reply, size_t asked) {
      apply(i, reply, asked);
      ++applied;
    };
    if (byBefore) {
      r.loop.before = [&](size_t i) { return i < 5; };
    } else {
      r.loop.stopped = [&] { return applied >= 5; };
    }
    EXPECT_FALSE(r.run(http, 8));
    EXPECT_EQ(applied, 5u);
    // Requests run ahead of the job being applied by a bounded number of
    // jobs (four per transfer), never to the end of a long list.
    EXPECT_LE(http.requested.size(), 5u + 4 * 8u);
    EXPECT_GT(http.requested.size(), 5u);
  }
}

TEST(FetchPipeline, AJobWhoseKeyIsBusyWaitsForTheJobsBeforeItAndASettle) {
  test::ScriptedHttp http;
  Recorder r;
  r.forms = {{"a"}, {"b"}, {"c"}, {"d"}};
  r.keys = {"1", "2", "1", "3"};
  for (const char* u : {"a", "b", "c", "d"}) http.replies[u] = u;
  std::vector<std::string> decidedAfter;
  auto next = r.loop.next;
  r.loop.next = [&](FetchJob& job) {
    decidedAfter.push_back(std::to_string(r.events.size()));
    return next(job);
  };
  EXPECT_TRUE(r.run(http, 8));
  EXPECT_EQ(r.settles, 1);
  // The third job is decided only after the first two are applied and settled.
  const auto settle = std::find(r.events.begin(), r.events.end(), "settle");
  ASSERT_NE(settle, r.events.end());
  EXPECT_EQ(std::vector<std::string>(r.events.begin(), settle),
            (std::vector<std::string>{"before 0", "apply 0 a 1", "before 1", "apply 1 b 1"}));
  EXPECT_EQ(r.events.back(), "apply 3 d 1");
}

TEST(FetchPipeline, AnOverloadedServerGetsFewerRequestsAndThePauseItAsksFor) {
  // Every reply is a 429 asking for 40 ms: after each, nothing new is asked
  // for before the time is up, and soon only one request is in flight.
  test::ScriptedHttp http;
  Recorder r;
  for (int i = 0; i < 12; ++i) {
    const std::string u = "u" + std::to_string(i);
    r.forms.push_back({u});
    http.replies[u] = "busy";
    http.statuses[u] = 429;
    http.retryAfterMs[u] = 40;
  }
  auto apply = r.loop.apply;
  r.loop.apply = [&](size_t i, HttpReply& reply, size_t asked) {
    apply(i, reply, asked);
    EXPECT_EQ(reply.status, 429);
  };
  const auto begin = Clock::now();
  EXPECT_TRUE(r.run(http, 8, FetchPacing{1000, 1000}));
  const auto took = Clock::now() - begin;
  EXPECT_EQ(http.requested.size(), 12u);
  // The first eight go out together; after the first 429 the four left are
  // asked for one pause apart at least.
  EXPECT_GE(took, std::chrono::milliseconds(4 * 40));
  // Halved on every 429: the last requests went out one at a time.
  EXPECT_EQ(http.peakInFlight, 8u);
}

TEST(FetchPipeline, FailedRequestsHalveTheNumberInFlightAndGoodOnesWinItBack) {
  // Requests fail for the first 16 jobs (a server resetting connections),
  // then succeed for 64.
  struct CountingHttp : test::ScriptedHttp {
    std::vector<size_t> inFlightAtStart;
    class B : public Batch {
     public:
      B(CountingHttp& h) : Batch(h), h_(h) {}
      void start(uint64_t tag, const std::string& url) override {
        h_.inFlightAtStart.push_back(inFlight());
        Batch::start(tag, url);
      }
      CountingHttp& h_;
    };
    std::unique_ptr<HttpBatch> startBatch(int) override { return std::make_unique<B>(*this); }
  } http;
  Recorder r;
  for (int i = 0; i < 80; ++i) {
    const std::string u = "u" + std::to_string(i);
    r.forms.push_back({u});
    if (i >= 16) http.replies[u] = "ok";
  }
  EXPECT_TRUE(r.run(http, 8));
  ASSERT_EQ(http.inFlightAtStart.size(), 80u);
  // Some request after the failures went out alone ...
  const auto firstGood = http.inFlightAtStart.begin() + 17;
  EXPECT_NE(std::find(http.inFlightAtStart.begin() + 8, firstGood, 0u), firstGood);
  // ... and by the end eight were in flight again.
  EXPECT_EQ(*std::max_element(http.inFlightAtStart.end() - 10, http.inFlightAtStart.end()), 7u);
}

TEST(FetchPipeline, WithoutAClientEveryJobIsAppliedAsFailed) {
  Recorder r;
  r.forms = {{"a"}, {"b", "c"}};
  FetchPipeline p(nullptr, 8);
  EXPECT_TRUE(p.run(r.loop));
  EXPECT_EQ(r.events,
            (std::vector<std::string>{"before 0", "apply 0  0", "before 1", "apply 1  0"}));
}

}  // namespace
}  // namespace qlx
