#pragma once

// A local stand-in for the workshop's item pages and image host, for tests,
// benchmarks and the sample run. It serves a folder:
//   GET /sharedfiles/filedetails/?id=<id>   -> <root>/pages/<id>.html
//   GET /images/<name>[637x358.resizedimage|512x0.resizedimage]
//                                           -> <root>/images/<name>
// (a "/" directly before the size suffix is dropped as well), and misbehaves
// for the items that <root>/behaviour.txt or setBehaviour() name, one
// "<key> <behaviour>" per line. The key is a page id, an image name, or an
// image name with its size suffix (that one form only).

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
  Empty,     // 200 with an empty body
  Three,     // 200 with a 3-byte body
  NotFound,  // 404 with an error page as body
  Stall,     // keeps the client waiting stallMs before answering normally
  Reset,     // announces a long body, sends a few bytes and drops the connection
  Redirect,  // 302 to an address that serves the same file
};

// "empty", "three", "404", "stall", "reset", "redirect"; false for others.
bool parseBehaviour(const std::string& word, Behaviour& out);

struct WorkshopServerOptions {
  std::string root;                // holds pages/, images/, behaviour.txt
  std::string host = "127.0.0.1";  // only ever a loopback address in tests
  int port = 0;                    // 0: any free port
  int stallMs = 30000;
  // Pages go out compressed to clients that accept it, as the real workshop
  // does; off, the server's own compression stays out of timings.
  bool compressPages = true;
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
  std::string base() const;         // "http://127.0.0.1:<port>"
  std::string pagePrefix() const;   // base() + "/sharedfiles/filedetails/?id="
  std::string imagePrefix() const;  // base() + "/images/"

  void setBehaviour(const std::string& key, Behaviour b);

  // What the server saw: requests answered, distinct client connections,
  // and the targets requested, as sent (still percent-encoded).
  int requestCount() const;
  int connectionCount() const;
  std::vector<std::string> targets() const;

 private:
  Behaviour behaviourFor(const std::string& key, const std::string& other) const;
  void record(const std::string& target, const std::string& remoteAddr, int remotePort);
  bool stallOrStop();

  WorkshopServerOptions options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> listenEnded_{false};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::map<std::string, Behaviour> behaviours_;
  std::set<std::pair<std::string, int>> connections_;
  std::vector<std::string> targets_;
};

}  // namespace qlx::tools
