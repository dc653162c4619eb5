/*
 * Exercises the HTTP client from makeCurlHttpClient against a local workshop server that SetUp
 * starts for each test, with pages that redirect, answer 404 or 429, stall, reset or come back
 * empty. Each test makes its own client from the fixture's options, so tests that need other
 * limits change them before making it. The server's request and connection counts show whether the
 * client reuses connections. Blocking gets take an optional idle callback, and batches hand back
 * replies by tag.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "platform/curl_http.h"
#include "support/fakes.h"
#include "workshop_server_lib.h"

namespace qlx {
namespace {

using Clock = std::chrono::steady_clock;

// A local workshop with a few pages, and a client with short time-outs.
struct ServerFixture : ::testing::Test {
  test::TempDir root;
  std::unique_ptr<tools::WorkshopServer> server;
  CurlHttpOptions options;

  void SetUp() override {
    // Every page body is "<html>page " plus its id, the same text the tests build to compare
    // against, behaviour pages included.
    for (const char* id : {"1", "2", "3", "moved", "404", "stall", "reset", "empty"})
      root.write(std::string("pages/") + id + ".html", std::string("<html>page ") + id + "</html>");
    // At 5000 bytes this is over the 4096-byte maxBodyBytes two tests set, so "big" fails there.
    root.write("pages/big.html", std::string(5000, 'x'));
    server = std::make_unique<tools::WorkshopServer>(
        tools::WorkshopServerOptions{root.str(), "127.0.0.1", 0, 10000});
    // Tests look pages up through pagePrefix, so no fixed port is assumed.
    server->setBehaviour("moved", tools::Behaviour::Redirect);
    server->setBehaviour("404", tools::Behaviour::NotFound);
    server->setBehaviour("stall", tools::Behaviour::Stall);
    server->setBehaviour("reset", tools::Behaviour::Reset);
    server->setBehaviour("empty", tools::Behaviour::Empty);
    ASSERT_TRUE(server->start());
    options.connectTimeoutMs = 2000;
    // A one-second low-speed limit is what ends the stall test after about a second, well inside
    // the five-second total.
    options.lowSpeedSeconds = 1;
    options.totalTimeoutMs = 5000;
  }
  std::string page(const std::string& id) const { return server->pagePrefix() + id; }
};

TEST_F(ServerFixture, OneConnectionServesManyRequests) {
  const auto http = makeCurlHttpClient(options);
  std::string body;
  for (int round = 0; round < 3; ++round) {
    for (const char* id : {"1", "2", "3"}) {
      ASSERT_TRUE(http->get(page(id), body));
      EXPECT_EQ(body, std::string("<html>page ") + id + "</html>");
    }
  }
  // Nine requests on one connection show each get reuses the open connection.
  EXPECT_EQ(server->requestCount(), 9);
  EXPECT_EQ(server->connectionCount(), 1);
}

TEST_F(ServerFixture, BodyWhateverTheStatusAndRedirectsFollowed) {
  const auto http = makeCurlHttpClient(options);
  std::string body = "stale";
  // A 404 still returns true with the server's body: the result reports the transfer, not the
  // status.
  EXPECT_TRUE(http->get(page("404"), body));
  EXPECT_EQ(body, "<html><body>404 Not Found</body></html>\n");
  EXPECT_TRUE(http->get(page("moved"), body));
  EXPECT_EQ(body, "<html>page moved</html>");
  EXPECT_TRUE(http->get(page("empty"), body));
  EXPECT_EQ(body, "");
}

TEST_F(ServerFixture, FailuresGiveFalseAndAnEmptyBodyNeverAPartialOne) {
  // With these limits "big" fails on size and "moved" on its single redirect.
  options.maxBodyBytes = 4096;
  options.maxRedirects = 0;
  const auto http = makeCurlHttpClient(options);
  const struct {
    const char* what;
    std::string url;
  } cases[] = {
      {"connection dropped mid-body", page("reset")}, {"body over the size limit", page("big")},
      {"redirect beyond the limit", page("moved")},   {"nobody listening", "http://127.0.0.1:1/x"},
      {"not http", "file:///etc/hostname"},           {"not an address", "::"},
  };
  for (const auto& c : cases) {
    // Starting from "stale" shows a failure empties the body rather than leaving old or partial
    // text.
    std::string body = "stale";
    EXPECT_FALSE(http->get(c.url, body)) << c.what;
    EXPECT_EQ(body, "") << c.what;
  }
  // The client is still usable afterwards.
  std::string body;
  EXPECT_TRUE(http->get(page("1"), body));
  EXPECT_EQ(body, "<html>page 1</html>");
}

TEST_F(ServerFixture, StalledServerIsGivenUpWhileTheWindowKeepsBeingCalled) {
  const auto http = makeCurlHttpClient(options);
  int idleCalls = 0;
  std::string body;
  const auto start = Clock::now();
  EXPECT_FALSE(http->get(page("stall"), body, [&] { ++idleCalls; }));
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_EQ(body, "");
  EXPECT_GE(ms, 900);
  EXPECT_LT(ms, 4000);  // the server would answer only after 10 s
  // Called about every 30 ms for the whole second.
  EXPECT_GE(idleCalls, 10);
  // The bound of ms / 20 + 2 catches idle calls that come much more often than the expected
  // interval.
  EXPECT_LE(idleCalls, ms / 20 + 2);
}

TEST_F(ServerFixture, ARequestFromInsideTheIdleCallbackFailsInsteadOfSharingTheConnection) {
  const auto http = makeCurlHttpClient(options);
  bool innerResult = true;
  std::string inner = "stale", outer;
  // Page "3" now stalls, so the outer get keeps calling the callback. The nested get on the same
  // client must fail there, and innerResult stops it being tried again once it has.
  server->setBehaviour("3", tools::Behaviour::Stall);
  EXPECT_FALSE(http->get(page("3"), outer, [&] {
    if (innerResult) innerResult = http->get(page("1"), inner);
  }));
  EXPECT_FALSE(innerResult);
  EXPECT_EQ(inner, "");
}

// Several requests in flight on one batch: each reply comes back with its
// own tag, failures as failures, a 429's Retry-After in milliseconds; a
// batch dropped with a stalled request in flight lets it go at once.
TEST_F(ServerFixture, ABatchHandsBackEachReplyWithItsTag) {
  options.maxBodyBytes = 4096;
  server->setBehaviour("3", tools::Behaviour::TooMany);
  const auto http = makeCurlHttpClient(options);
  auto batch = http->startBatch(4);
  const std::vector<std::string> ids = {"1", "2", "3", "404", "reset", "big", "empty", "stall"};
  // Each tag is the page's index in ids, so replies[i] belongs to ids[i].
  for (size_t i = 0; i < ids.size(); ++i) batch->start(i, page(ids[i]));
  std::map<uint64_t, HttpReply> replies;
  std::vector<std::pair<uint64_t, HttpReply>> done;
  int idleCalls = 0;
  // The loop stops once every reply but the stalled one is in, or after 100 waits of up to 100 ms.
  for (int round = 0; round < 100 && replies.size() < ids.size() - 1; ++round) {
    done.clear();
    batch->wait(done, 100, [&] { ++idleCalls; });
    for (auto& [tag, reply] : done)
      EXPECT_TRUE(replies.emplace(tag, std::move(reply)).second) << tag;
  }
  ASSERT_EQ(replies.size(), ids.size() - 1);
  EXPECT_EQ(batch->inFlight(), 1u);  // the stalled one
  EXPECT_TRUE(replies[0].ok);
  EXPECT_EQ(replies[0].body, "<html>page 1</html>");
  EXPECT_EQ(replies[1].body, "<html>page 2</html>");
  EXPECT_EQ(replies[2].status, 429);
  EXPECT_EQ(replies[2].retryAfterMs, 1000);
  EXPECT_EQ(replies[3].status, 404);
  EXPECT_EQ(replies[3].body, "<html><body>404 Not Found</body></html>\n");
  for (const uint64_t failed : {4, 5}) {
    EXPECT_FALSE(replies[failed].ok) << failed;
    EXPECT_EQ(replies[failed].body, "") << failed;
  }
  EXPECT_TRUE(replies[6].ok);
  EXPECT_EQ(replies[6].body, "");
  EXPECT_LE(server->connectionCount(), 4 + 2);  // four at most, and the two dropped ones replaced
  const auto start = Clock::now();
  // Dropping the batch with the stalled request still in flight must return at once, not wait out
  // the stall.
  batch.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  // The client itself is still usable.
  std::string body;
  EXPECT_TRUE(http->get(page("2"), body));
  EXPECT_EQ(body, "<html>page 2</html>");
}

}  // namespace
}  // namespace qlx
