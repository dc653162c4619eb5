#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qlx {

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
};

}  // namespace qlx
