#pragma once

// A local stand-in for the workshop's item pages and image host, for tests,
// benchmarks and the sample run. It serves a folder:
//   GET /sharedfiles/filedetails/?id=<id>   -> <root>/pages/<id>.html
//   GET /images/<name>[637x358.resizedimage|512x0.resizedimage]
//                                           -> <root>/images/<name>
//   GET /ugc/<id>/<n>/                      -> <root>/full/<id>_<n>.jpg
//   GET /ugc/<id>/0/[?imw=637&...|?imw=512&...]
//                                           -> <root>/images/<id>.jpg
// (today's picture host sizes by query; "ugc/<id>/0?637" and
// "ugc/<id>/0?512" name the sized forms for misbehaving)
// (a "/" directly before the size suffix is dropped as well), and misbehaves
// for the items that <root>/behaviour.txt or setBehaviour() name, one
// "<key> <behaviour>" per line. The key is a page id, an image name, or an
// image name with its size suffix (that one form only).
//
// It also answers the workshop's details interface:
//   POST /ISteamRemoteStorage/GetPublishedFileDetails/v1/
//        itemcount=N&publishedfileids[0]=..    -> {"response": {...}}
// from the items in <root>/webapi.json (a JSON array of detail objects as
// the interface writes them, each with its "publishedfileid") and those
// setApiItem() adds; an id it does not know is answered as gone (result 9).
// A batch holding an id keyed "api/<id>" misbehaves for the whole batch
// (toomany, busy, stall, reset, empty, 404, truncated), except "wrongids",
// which answers that one item under an id that was not asked for.

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace qlx::tools {

enum class Behaviour {
  Normal,
  Empty,      // 200 with an empty body
  Three,      // 200 with a 3-byte body
  NotFound,   // 404 with an error page as body
  Stall,      // keeps the client waiting stallMs before answering normally
  Reset,      // announces a long body, sends a few bytes and drops the connection
  Redirect,   // 302 to an address that serves the same file
  Busy,       // 503 with an error page that even holds the session marker
  TooMany,    // 429 with Retry-After and an error page
  Truncated,  // 200 with the first half of the body only
  WrongIds,   // the interface answers the item under another id
};

// "empty", "three", "404", "stall", "reset", "redirect", "busy", "toomany",
// "truncated", "wrongids";
// false for others.
bool parseBehaviour(const std::string& word, Behaviour& out);

struct WorkshopServerOptions {
  std::string root;                // holds pages/, images/, behaviour.txt
  std::string host = "127.0.0.1";  // only ever a loopback address in tests
  int port = 0;                    // 0: any free port
  int stallMs = 30000;
  // Pages go out compressed to clients that accept it, as the real workshop
  // does; off, the server's own compression stays out of timings.
  bool compressPages = true;
  // Every reply leaves this long after its request came (the far end's
  // latency).
  int latencyMs = 0;
  // Connections beyond this many at once are dropped at their first
  // request; 0: no limit.
  int maxConnections = 0;
  // Requests beyond this many at once are answered 429 with Retry-After
  // retryAfterSeconds; 0: no limit.
  int tooManyAbove = 0;
  int retryAfterSeconds = 1;
};

class WorkshopServer {
 public:
  explicit WorkshopServer(WorkshopServerOptions options);
  ~WorkshopServer();
  WorkshopServer(const WorkshopServer&) = delete;
  WorkshopServer& operator=(const WorkshopServer&) = delete;

  // Reads behaviour.txt, binds and serves on a thread of its own. False when
  // the address cannot be bound.
  bool start();
  // Ends stalls at once and stops serving; also done by the destructor.
  void stop();

  int port() const { return port_; }
  std::string base() const;           // "http://127.0.0.1:<port>"
  std::string pagePrefix() const;     // base() + "/sharedfiles/filedetails/?id="
  std::string imagePrefix() const;    // base() + "/images/"
  std::string webApiAddress() const;  // base() + the details interface's path

  // Adds or replaces the interface's entry for an item: a JSON object with
  // at least "publishedfileid" (a string) and "result". False when it is not one.
  bool setApiItem(const std::string& jsonObject);

  void setBehaviour(const std::string& key, Behaviour b);

  // What the server saw: requests answered, distinct client connections,
  // and the targets requested, as sent (still percent-encoded).
  int requestCount() const;
  int connectionCount() const;
  std::vector<std::string> targets() const;
  // The number of ids of each details request, in order.
  std::vector<int> apiBatchSizes() const;
  // The most requests that were being answered at once, the 429 replies
  // given for too many at once, the connections dropped over the limit.
  int peakConcurrent() const { return peak_; }
  int tooManyCount() const { return tooMany_; }
  int droppedConnections() const { return dropped_; }

 private:
  Behaviour behaviourFor(const std::string& key, const std::string& other) const;
  void record(const std::string& target, const std::string& remoteAddr, int remotePort);
  bool stallOrStop();
  std::string apiReply(const std::vector<std::string>& ids, Behaviour& batch);

  WorkshopServerOptions options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> listenEnded_{false};
  int port_ = 0;
  int listenSocket_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::map<std::string, Behaviour> behaviours_;
  std::map<std::string, std::string> apiItems_;  // id -> its JSON object
  std::set<std::pair<std::string, int>> connections_;
  std::vector<std::string> targets_;
  std::vector<int> apiBatchSizes_;
  std::atomic<int> openConnections_{0}, active_{0}, peak_{0}, tooMany_{0}, dropped_{0};
  friend class ConnectionQueue;
};

}  // namespace qlx::tools
