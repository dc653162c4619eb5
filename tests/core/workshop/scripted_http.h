#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/http.h"

namespace qlx::test {

// Answers each address from a table; an address not in it is a failed
// request. Records the addresses asked for, in order.
class ScriptedHttp : public HttpClient {
 public:
  std::map<std::string, std::string> replies;
  std::map<std::string, long> statuses;  // 200 when not named
  std::vector<std::string> requested;
  int idleCallsPerRequest = 0;

  bool get(const std::string& url, std::string& body, const std::function<void()>& idle) override {
    requested.push_back(url);
    for (int i = 0; i < idleCallsPerRequest && idle; ++i) idle();
    const auto it = replies.find(url);
    if (it == replies.end()) {
      body.clear();
      status = 0;
      return false;
    }
    body = it->second;
    const auto s = statuses.find(url);
    status = s == statuses.end() ? 200 : s->second;
    return true;
  }
  long lastStatus() const override { return status; }
  long status = 0;
};

}  // namespace qlx::test
