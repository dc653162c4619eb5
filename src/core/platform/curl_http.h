#pragma once

#include <cstdint>
#include <memory>

#include "platform/http.h"

namespace qlx {

// Limits of the program's HTTP client. A request that exceeds one of them
// fails: false and an empty body, never a partial one.
struct CurlHttpOptions {
  long connectTimeoutMs = 10000;
  // A transfer that moves fewer than lowSpeedBytes per second for
  // lowSpeedSeconds is given up (a stalled server).
  long lowSpeedBytes = 1;
  long lowSpeedSeconds = 20;
  long totalTimeoutMs = 120000;
  long maxRedirects = 10;
  int64_t maxBodyBytes = int64_t{64} << 20;
  // How often the idle callback is called while a request is in flight.
  int idleIntervalMs = 30;
};

// The program's HTTP client on libcurl: one connection kept alive across
// requests, redirects followed, http and https only.
std::unique_ptr<HttpClient> makeCurlHttpClient();
std::unique_ptr<HttpClient> makeCurlHttpClient(const CurlHttpOptions& options);

}  // namespace qlx
