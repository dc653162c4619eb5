#include "workshop_server_lib.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace qlx::tools {

namespace {

const char kPageRoute[] = "/sharedfiles/filedetails/";
const char* const kSizeSuffixes[] = {"637x358.resizedimage", "512x0.resizedimage"};

fs::path utf8Path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// A name that stays inside its folder.
bool safeName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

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
  if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".html") == 0)
    return compressPages ? "text/html; charset=utf-8" : "application/octet-stream";
  return "image/jpeg";
}

std::string percentEncode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : s) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

bool parseBehaviour(const std::string& word, Behaviour& out) {
  static const std::map<std::string, Behaviour> kWords = {
      {"empty", Behaviour::Empty},  {"three", Behaviour::Three}, {"404", Behaviour::NotFound},
      {"stall", Behaviour::Stall},  {"reset", Behaviour::Reset}, {"redirect", Behaviour::Redirect},
      {"normal", Behaviour::Normal}};
  const auto it = kWords.find(word);
  if (it == kWords.end()) return false;
  out = it->second;
  return true;
}

WorkshopServer::WorkshopServer(WorkshopServerOptions options) : options_(std::move(options)) {}

WorkshopServer::~WorkshopServer() { stop(); }

std::string WorkshopServer::base() const {
  return "http://" + options_.host + ":" + std::to_string(port_);
}
std::string WorkshopServer::pagePrefix() const { return base() + kPageRoute + "?id="; }
std::string WorkshopServer::imagePrefix() const { return base() + "/images/"; }

void WorkshopServer::setBehaviour(const std::string& key, Behaviour b) {
  std::lock_guard lock(mutex_);
  behaviours_[key] = b;
}

int WorkshopServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(targets_.size());
}

int WorkshopServer::connectionCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(connections_.size());
}

std::vector<std::string> WorkshopServer::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

Behaviour WorkshopServer::behaviourFor(const std::string& key, const std::string& other) const {
  std::lock_guard lock(mutex_);
  auto it = behaviours_.find(key);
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
  return !stopped_.wait_for(lock, std::chrono::milliseconds(options_.stallMs),
                            [this] { return stopping_; });
}

bool WorkshopServer::start() {
  {
    std::ifstream in(utf8Path(options_.root) / "behaviour.txt");
    std::string key, word;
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
  svr.set_socket_options([](int sock) {
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  });
  svr.set_keep_alive_max_count(1000000);
  svr.set_keep_alive_timeout(30);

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
      case Behaviour::Reset:
        res.set_content_provider(1 << 20, "application/octet-stream",
                                 [](size_t, size_t, httplib::DataSink& sink) {
                                   sink.write("partial", 7);
                                   return false;  // drops the connection
                                 });
        return;
      case Behaviour::Redirect: res.set_redirect(redirectTo); return;
      case Behaviour::Stall:
        if (!stallOrStop()) {
          res.status = 503;
          return;
        }
        break;
      case Behaviour::Normal: break;
    }
    std::string body;
    if (!readWhole(file, body)) {
      res.status = 404;
      res.set_content("<html><body>No such item</body></html>\n", "text/html");
      return;
    }
    res.set_content(std::move(body), contentType(name, options_.compressPages).c_str());
  };

  svr.Get(R"(/sharedfiles/filedetails/?)",
          [this, answer](const httplib::Request& req, httplib::Response& res) {
            record(req.target, req.remote_addr, req.remote_port);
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
    const std::string requested = req.matches[1];
    std::string name = requested;
    for (const char* suffix : kSizeSuffixes) {
      const std::string s(suffix);
      if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
        name.resize(name.size() - s.size());
        if (!name.empty() && name.back() == '/') name.pop_back();
        break;
      }
    }
    if (!safeName(name)) {
      res.status = 404;
      return;
    }
    answer(utf8Path(options_.root) / "images" / utf8Path(name), name, behaviourFor(requested, name),
           "/direct/images/" + percentEncode(name), res);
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
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenEnded_ = true;
  });
  while (!server_->is_running() && !listenEnded_)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !listenEnded_;
}

void WorkshopServer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace qlx::tools
