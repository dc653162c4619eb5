/*
 * Runs a local HTTP server over a folder using httplib, answering page, image and
 * details-interface requests and misbehaving on demand. start() loads detail items from
 * webapi.json and key/behaviour pairs from behaviour.txt, registers a pre-routing handler and the
 * routes, binds, and runs the listen loop on its own thread. Each connection runs on a
 * ConnectionQueue worker that counts open connections and flags, in a thread-local, those over
 * maxConnections; the pre-routing handler reads that flag, applies the latency and applies the 429
 * limit. Routes record each request under mutex_, map it to a file and a behaviour key, and pass
 * these to a shared answer lambda. stop() sets stopping_ and wakes every latency or stall wait
 * before stopping the server and joining its thread.
 */
#include "workshop_server_lib.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace qlx::tools {

namespace {

// pagePrefix() and webApiAddress() build on these, and the POST route is registered on kApiRoute.
const char kPageRoute[] = "/sharedfiles/filedetails/";
const char kApiRoute[] = "/ISteamRemoteStorage/GetPublishedFileDetails/v1/";
// Only the first matching suffix is stripped, so "a.jpg637x358.resizedimage" is served from
// images/a.jpg.
const char* const kSizeSuffixes[] = {"637x358.resizedimage", "512x0.resizedimage"};

// Treats the bytes as UTF-8, so a name with non-ASCII characters maps to the same file whatever
// the narrow encoding of the locale.
fs::path utf8Path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// A name that stays inside its folder.
bool safeName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Reads in binary so the bytes are unchanged; false only when the file cannot be opened.
bool readWhole(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// The server compresses text for clients that accept it; a page sent as
// octet-stream is sent as it is.
std::string contentType(const std::string& name, bool compressPages) {
  // Only names ending in ".html" count as pages; for example, "7.html" with compressPages off is
  // sent as octet-stream, and every other name is labelled image/jpeg.
  if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".html") == 0)
    return compressPages ? "text/html; charset=utf-8" : "application/octet-stream";
  return "image/jpeg";
}

// Keeps only unreserved characters, so "a b" becomes "a%20b"; this keeps redirect targets valid
// for any id or image name.
std::string percentEncode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : s) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high nibble comes first, then the low one, so the byte 0xC3 becomes "%C3".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Returns -1 for a non-hex character, which formDecode checks before it decodes.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns '+' into a space and a valid %XX into its byte, so "a%2Fb+c" becomes "a/b c"; a '%' not
// followed by two hex digits is kept as it is.
std::string formDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
               hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The ids of a details request, in the order of their numbers; false when
// the form is not one (no itemcount, or a count that the ids do not match).
bool requestedIds(const std::string& form, std::vector<std::string>& ids) {
  std::map<std::string, std::string> fields;
  size_t pos = 0;
  // The "<=" bound visits a trailing empty pair too; pairs without '=' are ignored, and a repeated
  // name keeps its last value.
  while (pos <= form.size()) {
    size_t end = form.find('&', pos);
    if (end == std::string::npos) end = form.size();
    const std::string pair = form.substr(pos, end - pos);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos)
      fields[formDecode(pair.substr(0, eq))] = formDecode(pair.substr(eq + 1));
    pos = end + 1;
  }
  const auto count = fields.find("itemcount");
  // At most six digits keeps the value within int range for stoi.
  if (count == fields.end() || count->second.empty() || count->second.size() > 6) return false;
  for (const char c : count->second)
    if (c < '0' || c > '9') return false;
  const int n = std::stoi(count->second);
  // The ids must be numbered 0 to n-1 with none missing, and indices at n or above are ignored;
  // itemcount=0 gives true with no ids.
  for (int i = 0; i < n; ++i) {
    const auto id = fields.find("publishedfileids[" + std::to_string(i) + "]");
    if (id == fields.end()) return false;
    ids.push_back(id->second);
  }
  return true;
}
// Whether the connection this thread serves is over the limit.
thread_local bool overConnectionLimit = false;

}  // namespace

// The server's threads, one per connection, counting the open connections.
class ConnectionQueue final : public httplib::TaskQueue {
 public:
  ConnectionQueue(WorkshopServer& server, size_t threads) : server_(server), pool_(threads) {}
  void enqueue(std::function<void()> fn) override {
    // Wraps each connection's task so the count and flag surround the whole connection, across all
    // its kept-alive requests.
    pool_.enqueue([this, fn = std::move(fn)] {
      const int limit = server_.options_.maxConnections;
      // The count goes up before the check, so with a limit of 2 the third open connection sees 3
      // > 2 and is flagged; a limit of 0 never flags.
      overConnectionLimit = ++server_.openConnections_ > limit && limit > 0;
      fn();
      // Cleared before this worker thread takes another connection, since the flag is per thread
      // and not per connection.
      overConnectionLimit = false;
      --server_.openConnections_;
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  WorkshopServer& server_;
  httplib::ThreadPool pool_;
};

bool parseBehaviour(const std::string& word, Behaviour& out) {
  // Matching is exact and case-sensitive; "normal" lets a later setBehaviour() or line undo an
  // earlier one.
  static const std::map<std::string, Behaviour> kWords = {
      {"empty", Behaviour::Empty},         {"three", Behaviour::Three},
      {"404", Behaviour::NotFound},        {"busy", Behaviour::Busy},
      {"toomany", Behaviour::TooMany},     {"stall", Behaviour::Stall},
      {"reset", Behaviour::Reset},         {"redirect", Behaviour::Redirect},
      {"truncated", Behaviour::Truncated}, {"wrongids", Behaviour::WrongIds},
      {"normal", Behaviour::Normal}};
  const auto it = kWords.find(word);
  if (it == kWords.end()) return false;
  out = it->second;
  return true;
}

WorkshopServer::WorkshopServer(WorkshopServerOptions options) : options_(std::move(options)) {}

// stop() here joins the serving thread before the members it uses are destroyed.
WorkshopServer::~WorkshopServer() { stop(); }

// port_ is 0 until start() has bound.
std::string WorkshopServer::base() const {
  return "http://" + options_.host + ":" + std::to_string(port_);
}
std::string WorkshopServer::pagePrefix() const { return base() + kPageRoute + "?id="; }
std::string WorkshopServer::imagePrefix() const { return base() + "/images/"; }
std::string WorkshopServer::webApiAddress() const { return base() + kApiRoute; }

bool WorkshopServer::setApiItem(const std::string& jsonObject) {
  // Parses without exceptions; malformed text gives a discarded value, which fails the object
  // check.
  const nlohmann::json item = nlohmann::json::parse(jsonObject, nullptr, false);
  if (!item.is_object()) return false;
  const auto id = item.find("publishedfileid");
  if (id == item.end() || !id->is_string()) return false;
  std::lock_guard lock(mutex_);
  // Stores the object re-serialized, replacing any earlier entry with the same id.
  apiItems_[id->get<std::string>()] = item.dump();
  return true;
}

// The reply to a batch, and how the batch as a whole misbehaves.
std::string WorkshopServer::apiReply(const std::vector<std::string>& ids, Behaviour& batch) {
  batch = Behaviour::Normal;
  std::string items;
  std::lock_guard lock(mutex_);
  // The size is recorded before any behaviour is applied, so batches later answered 400-free but
  // with an error still appear in apiBatchSizes().
  apiBatchSizes_.push_back(static_cast<int>(ids.size()));
  for (const std::string& id : ids) {
    Behaviour b = Behaviour::Normal;
    if (const auto it = behaviours_.find("api/" + id); it != behaviours_.end()) b = it->second;
    std::string entry;
    if (const auto it = apiItems_.find(id); it != apiItems_.end()) {
      entry = it->second;
    } else {
      // An unknown id gets a minimal entry with result 9.
      entry = nlohmann::json{{"publishedfileid", id}, {"result", 9}}.dump();
    }
    // WrongIds changes only its own entry and never sets the batch behaviour; otherwise the first
    // non-normal id in request order wins, so ids [a, b] keyed busy and stall give busy.
    if (b == Behaviour::WrongIds) {
      nlohmann::json e = nlohmann::json::parse(entry);
      // For example, id "5" is answered as "51".
      e["publishedfileid"] = id + "1";  // an id nobody asked for
      entry = e.dump();
    } else if (b != Behaviour::Normal && batch == Behaviour::Normal) {
      batch = b;
    }
    if (!items.empty()) items += ",";
    items += entry;
  }
  // resultcount is the number of ids asked for, whatever their entries hold.
  return "{\"response\":{\"result\":1,\"resultcount\":" + std::to_string(ids.size()) +
         ",\"publishedfiledetails\":[" + items + "]}}";
}

void WorkshopServer::setBehaviour(const std::string& key, Behaviour b) {
  std::lock_guard lock(mutex_);
  behaviours_[key] = b;
}

int WorkshopServer::requestCount() const {
  std::lock_guard lock(mutex_);
  // Counts only requests that reached a route, since record() is called there; drops and 429s from
  // the pre-routing handler are left out.
  return static_cast<int>(targets_.size());
}

int WorkshopServer::connectionCount() const {
  std::lock_guard lock(mutex_);
  // A set of address/port pairs, so many requests on one kept-alive connection count once.
  return static_cast<int>(connections_.size());
}

std::vector<int> WorkshopServer::apiBatchSizes() const {
  std::lock_guard lock(mutex_);
  return apiBatchSizes_;
}

std::vector<std::string> WorkshopServer::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

Behaviour WorkshopServer::behaviourFor(const std::string& key, const std::string& other) const {
  std::lock_guard lock(mutex_);
  auto it = behaviours_.find(key);
  // The second key is tried only when the first is absent and it is non-empty.
  if (it == behaviours_.end() && !other.empty()) it = behaviours_.find(other);
  return it == behaviours_.end() ? Behaviour::Normal : it->second;
}

void WorkshopServer::record(const std::string& target, const std::string& remoteAddr,
                            int remotePort) {
  std::lock_guard lock(mutex_);
  targets_.push_back(target);
  connections_.emplace(remoteAddr, remotePort);
}

bool WorkshopServer::stallOrStop() {
  std::unique_lock lock(mutex_);
  // True when stallMs passed without a stop, so the caller goes on to answer normally; false when
  // stop() ended the wait.
  return !stopped_.wait_for(lock, std::chrono::milliseconds(options_.stallMs),
                            [this] { return stopping_; });
}

bool WorkshopServer::start() {
  {
    // The interface's items: a JSON array of detail objects.
    std::string text;
    // A missing file or a non-array is ignored, and setApiItem() skips elements that are not valid
    // items.
    if (readWhole(utf8Path(options_.root) / "webapi.json", text)) {
      const nlohmann::json items = nlohmann::json::parse(text, nullptr, false);
      if (items.is_array())
        for (const nlohmann::json& item : items) setApiItem(item.dump());
    }
  }
  {
    std::ifstream in(utf8Path(options_.root) / "behaviour.txt");
    std::string key, word;
    // Tokens are read in pairs regardless of line breaks; unknown words are skipped, and a later
    // line for the same key wins.
    while (in >> key >> word) {
      Behaviour b;
      if (parseBehaviour(word, b)) setBehaviour(key, b);
    }
  }
  server_ = std::make_unique<httplib::Server>();
  httplib::Server& svr = *server_;
  // Headers and body leave in separate writes; with Nagle's algorithm every
  // answer on a kept-alive connection would wait for the client's delayed
  // acknowledgement (about 40 ms). Accepted sockets inherit the option.
  svr.set_socket_options([this](int sock) {
    // The descriptor is kept so start() can call listen again with a longer queue after binding.
    listenSocket_ = sock;
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  });
  // Effectively no limit on requests per kept-alive connection.
  svr.set_keep_alive_max_count(1000000);
  svr.set_keep_alive_timeout(30);
  // A thread per connection, enough for every client the tests and
  // benchmarks run, and for those over the limit to be dropped at once.
  const size_t threads = static_cast<size_t>(std::max(options_.maxConnections, 0)) + 64;
  // httplib calls this factory to make the queue that runs each accepted connection.
  svr.new_task_queue = [this, threads] { return new ConnectionQueue(*this, threads); };

  // Before any route: connections over the limit, requests over the limit,
  // and the latency of every reply.
  svr.set_pre_routing_handler([this](const httplib::Request&, httplib::Response& res) {
    if (overConnectionLimit) {
      ++dropped_;
      // Announces a 1 MiB body and fails at the first chunk, so the client gets headers and then a
      // closed connection.
      res.set_content_provider(1 << 20, "application/octet-stream",
                               [](size_t, size_t, httplib::DataSink&) {
                                 return false;  // drops the connection
                               });
      return httplib::Server::HandlerResponse::Handled;
    }
    // active_ counts requests inside this handler; the compare-exchange loop raises peak_ to now,
    // reloading seen on each failure, and ends once seen is at least now.
    const int now = ++active_;
    for (int seen = peak_; now > seen && !peak_.compare_exchange_weak(seen, now);) {
    }
    // Judged on arrival, so with tooManyAbove 4 the fifth concurrent request still waits out the
    // latency and then gets 429.
    const bool tooMany = options_.tooManyAbove > 0 && now > options_.tooManyAbove;
    if (options_.latencyMs > 0) {
      std::unique_lock lock(mutex_);
      // The wait ends early once stop() sets stopping_.
      stopped_.wait_for(lock, std::chrono::milliseconds(options_.latencyMs),
                        [this] { return stopping_; });
    }
    // Decremented before routing, so peakConcurrent() measures requests within the latency window,
    // not time spent in routes.
    --active_;
    if (!tooMany) return httplib::Server::HandlerResponse::Unhandled;
    ++tooMany_;
    res.status = 429;
    res.set_header("Retry-After", std::to_string(options_.retryAfterSeconds));
    res.set_content("<html><body>429 Too Many Requests</body></html>\n", "text/html");
    return httplib::Server::HandlerResponse::Handled;
  });

  // Answers for one file, behaving as told. redirectTo is where a redirect
  // points; it serves the same file without misbehaving.
  auto answer = [this](const fs::path& file, const std::string& name, Behaviour b,
                       const std::string& redirectTo, httplib::Response& res) {
    switch (b) {
      case Behaviour::Empty: res.set_content("", "text/plain"); return;
      case Behaviour::Three: res.set_content("abc", "text/plain"); return;
      case Behaviour::NotFound:
        res.status = 404;
        res.set_content("<html><body>404 Not Found</body></html>\n", "text/html");
        return;
      case Behaviour::Busy:
        res.status = 503;
        res.set_content(
            "<html><script>var session_id = \"x\";</script><body>503 Service Unavailable</body></html>\n",
            "text/html");
        return;
      case Behaviour::TooMany:
        res.status = 429;
        res.set_header("Retry-After", "1");
        res.set_content("<html><body>429 Too Many Requests</body></html>\n", "text/html");
        return;
      case Behaviour::Reset:
        // Announces 1 MiB, sends 7 bytes and then fails, which drops the connection mid-body.
        res.set_content_provider(1 << 20, "application/octet-stream",
                                 [](size_t, size_t, httplib::DataSink& sink) {
                                   sink.write("partial", 7);
                                   return false;  // drops the connection
                                 });
        return;
      // The target is a /direct/ address, which always answers Normal, so following it cannot
      // redirect again.
      case Behaviour::Redirect: res.set_redirect(redirectTo); return;
      case Behaviour::Stall:
        // After a stop the answer is a bodiless 503; after the timeout the file is served as
        // usual.
        if (!stallOrStop()) {
          res.status = 503;
          return;
        }
        break;
      case Behaviour::Truncated:
      case Behaviour::WrongIds:
      // WrongIds only means something to the interface, so files keyed with it are served
      // normally.
      case Behaviour::Normal: break;
    }
    std::string body;
    if (!readWhole(file, body)) {
      res.status = 404;
      res.set_content("<html><body>No such item</body></html>\n", "text/html");
      return;
    }
    // An odd size rounds down, so a 5-byte file sends 2 bytes.
    if (b == Behaviour::Truncated) body.resize(body.size() / 2);
    res.set_content(std::move(body), contentType(name, options_.compressPages).c_str());
  };

  svr.Post(kApiRoute, [this](const httplib::Request& req, httplib::Response& res) {
    record(req.target, req.remote_addr, req.remote_port);
    std::vector<std::string> ids;
    // record() has already run, so a malformed form is still counted as a request.
    if (!requestedIds(req.body, ids)) {
      res.status = 400;
      res.set_content("<html><body>400 Bad Request</body></html>\n", "text/html");
      return;
    }
    Behaviour batch = Behaviour::Normal;
    std::string reply = apiReply(ids, batch);
    switch (batch) {
      case Behaviour::Empty: reply.clear(); break;
      case Behaviour::Three: reply = "abc"; break;
      case Behaviour::Truncated: reply.resize(reply.size() / 2); break;
      case Behaviour::NotFound:
        res.status = 404;
        res.set_content("<html><body>404 Not Found</body></html>\n", "text/html");
        return;
      case Behaviour::Busy:
      // The interface has no address to redirect to, so Redirect is answered like Busy.
      case Behaviour::Redirect:
        res.status = 503;
        res.set_content("<html><body>503 Service Unavailable</body></html>\n", "text/html");
        return;
      case Behaviour::TooMany:
        res.status = 429;
        res.set_header("Retry-After", "1");
        res.set_content("<html><body>429 Too Many Requests</body></html>\n", "text/html");
        return;
      case Behaviour::Reset:
        res.set_content_provider(1 << 20, "application/json",
                                 [](size_t, size_t, httplib::DataSink& sink) {
                                   // 12 is the length of the opening fragment, so the client gets
                                   // JSON that breaks off.
                                   sink.write("{\"response\":", 12);
                                   return false;  // drops the connection
                                 });
        return;
      case Behaviour::Stall:
        if (!stallOrStop()) {
          res.status = 503;
          return;
        }
        break;
      case Behaviour::WrongIds:
      case Behaviour::Normal: break;
    }
    res.set_content(std::move(reply), "application/json; charset=utf-8");
  });

  // The pattern accepts the path with or without its trailing slash; the id comes from the query.
  svr.Get(R"(/sharedfiles/filedetails/?)",
          [this, answer](const httplib::Request& req, httplib::Response& res) {
            record(req.target, req.remote_addr, req.remote_port);
            // A missing id gives an empty string, which safeName() rejects, giving a 404.
            const std::string id = req.get_param_value("id");
            if (!safeName(id)) {
              res.status = 404;
              res.set_content("<html><body>No such item</body></html>\n", "text/html");
              return;
            }
            answer(utf8Path(options_.root) / "pages" / utf8Path(id + ".html"), id + ".html",
                   behaviourFor(id, ""), "/direct/pages/" + percentEncode(id), res);
          });

  svr.Get(R"(/images/(.+))", [this, answer](const httplib::Request& req, httplib::Response& res) {
    record(req.target, req.remote_addr, req.remote_port);
    // Behaviour is looked up first under this suffixed form, then under the stripped name.
    const std::string requested = req.matches[1];
    std::string name = requested;
    for (const char* suffix : kSizeSuffixes) {
      const std::string s(suffix);
      // The strict ">" leaves a name that is only a suffix unstripped rather than empty.
      if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
        name.resize(name.size() - s.size());
        // For example, "a.jpg/512x0.resizedimage" gives "a.jpg/" and then "a.jpg".
        if (!name.empty() && name.back() == '/') name.pop_back();
        break;
      }
    }
    // Answered 404 with no body.
    if (!safeName(name)) {
      res.status = 404;
      return;
    }
    answer(utf8Path(options_.root) / "images" / utf8Path(name), name, behaviourFor(requested, name),
           "/direct/images/" + percentEncode(name), res);
  });

  svr.Get(R"(/ugc/(\d+)/(\d+)/?)", [this, answer](const httplib::Request& req,
                                                  httplib::Response& res) {
    record(req.target, req.remote_addr, req.remote_port);
    // Both parts match only digits, so they cannot leave their folder and need no safeName()
    // check.
    const std::string id = req.matches[1], n = req.matches[2];
    const std::string key = "ugc/" + id + "/" + n;
    // For example, ugc/7/0/?imw=637 serves images/7.jpg keyed "ugc/7/0?637", falling back to
    // "ugc/7/0".
    if (n == "0") {
      // The preview, in the size the query asks for.
      const std::string imw = req.get_param_value("imw");
      const std::string name = id + ".jpg";
      answer(utf8Path(options_.root) / "images" / utf8Path(name), name,
             behaviourFor(imw.empty() ? key : key + "?" + imw, key), "", res);
      return;
    }
    const std::string name = id + "_" + n + ".jpg";
    // For example, ugc/7/2 serves full/7_2.jpg.
    answer(utf8Path(options_.root) / "full" / utf8Path(name), name, behaviourFor(key, ""), "", res);
  });

  svr.Get(R"(/direct/(pages|images)/(.+))", [this, answer](const httplib::Request& req,
                                                           httplib::Response& res) {
    record(req.target, req.remote_addr, req.remote_port);
    const std::string folder = req.matches[1];
    std::string name = req.matches[2];
    if (!safeName(name)) {
      res.status = 404;
      return;
    }
    // Pages are named without ".html" in redirect targets, so it is added back here.
    if (folder == "pages") name += ".html";
    answer(utf8Path(options_.root) / folder / utf8Path(name), name, Behaviour::Normal, "", res);
  });

  if (options_.port == 0) {
    port_ = svr.bind_to_any_port(options_.host);
    if (port_ <= 0) return false;
  } else {
    if (!svr.bind_to_port(options_.host, options_.port)) return false;
    port_ = options_.port;
  }
  // The library listens with a queue of 5 connections. A client that opens
  // more at once (the program opens one per transfer in flight) would find
  // the queue full and wait a second to try again; listening again takes
  // the system's longest queue.
  if (listenSocket_ >= 0) ::listen(listenSocket_, SOMAXCONN);
  // listenEnded_ is set when the listen loop returns, whether it failed at once or stop() ended
  // it.
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenEnded_ = true;
  });
  // Polls until the server runs or its loop has ended; in the second case start() reports failure.
  while (!server_->is_running() && !listenEnded_)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !listenEnded_;
}

void WorkshopServer::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so every waiting predicate sees it after notify_all.
    stopping_ = true;
  }
  stopped_.notify_all();
  // server_ is null when start() was never called.
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace qlx::tools
