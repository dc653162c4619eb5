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
  std::vector<std::string> requested;
  int idleCallsPerRequest = 0;

  bool get(const std::string& url, std::string& body, const std::function<void()>& idle) override {
    requested.push_back(url);
    for (int i = 0; i < idleCallsPerRequest && idle; ++i) idle();
    const auto it = replies.find(url);
    if (it == replies.end()) {
      body.clear();
      return false;
    }
    body = it->second;
    return true;
  }
};

}  // namespace qlx::test
