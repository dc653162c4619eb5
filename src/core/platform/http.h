#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qlx {

// What one request brought back. ok is false for a failed request (no
// connection, time-out, reset, a body over the size limit); the body is then
// empty. status is the HTTP status, 0 when there was no reply.
struct HttpReply {
  bool ok = false;
  long status = 0;
  std::string body;
  // How long the server asked the client to wait (Retry-After), in
  // milliseconds; -1 when it did not ask.
  long long retryAfterMs = -1;
};

// Requests that are in flight together, started and collected on the
// calling thread. Destroying a batch abandons whatever is still in flight.
class HttpBatch {
 public:
  virtual ~HttpBatch() = default;
  // Starts a GET; tag comes back with its reply.
  virtual void start(uint64_t tag, const std::string& url) = 0;
  // Waits at most timeoutMs for requests to end (less when one ends),
  // calling idle now and then meanwhile, and appends every ended request to
  // done. Returns at once when nothing is in flight.
  virtual void wait(std::vector<std::pair<uint64_t, HttpReply>>& done, int timeoutMs,
                    const std::function<void()>& idle) = 0;
  // Requests started and not yet handed back by wait.
  virtual size_t inFlight() const = 0;
  // Takes back the body of a reply that has been dealt with: its room may
  // hold a later reply's body, with no new memory for each.
  virtual void reuse(std::string&& body) { body.clear(); }
};

// HTTP GET of an address into bytes. The body is returned whatever the
// status of the reply; a failed request (no connection, time-out, reset,
// a body over the size limit) gives false and an empty body.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // idle, when set, is called now and then while the request is in flight
  // (so that a window can keep painting).
  virtual bool get(const std::string& url, std::string& body,
                   const std::function<void()>& idle = {}) = 0;
  // HTTP POST of a form (application/x-www-form-urlencoded, already
  // encoded) with the same rules for the reply. keepGoing, when set, is
  // called now and then while the request is in flight; when it returns
  // false the request is abandoned and fails. Clients that cannot post fail.
  virtual bool post(const std::string& url, const std::string& formBody, std::string& body,
                    const std::function<bool()>& keepGoing = {}) {
    (void)url;
    (void)formBody;
    (void)keepGoing;
    body.clear();
    return false;
  }
  // The HTTP status of the last reply; 0 when the last request got none.
  virtual long lastStatus() const { return 200; }
  // A batch with up to maxConnections connections to one server. This one
  // runs its requests one after another through get(), each when wait()
  // is called.
  virtual std::unique_ptr<HttpBatch> startBatch(int maxConnections);
};

// What a reply may become. A transport error, a 429 (too many requests) or
// a 5xx reply is an overloaded or broken server talking, never the item: such
// a body is neither stored as a page nor read for the session marker (an
// error page would mark a live item gone). Other replies keep their body as
// the page, whatever the status: a removed item's page is still stored and
// read.
bool pageReplyUsable(bool ok, long status);
// Whether bytes start like a JPEG, PNG, GIF or WebP picture.
bool looksLikePicture(std::string_view bytes);
// Whether a reply is a picture: the one rule for every picture any download
// writes. Only a 2xx reply whose body starts like a picture is; an error
// page, an empty body or anything else never becomes or replaces one.
bool pictureReplyUsable(const HttpReply& reply);

}  // namespace qlx
