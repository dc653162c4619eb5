/*
 * Supplies an HTTP client whose every get fails at once, leaving an empty body, as what
 * makeCurlHttpClient returns.
 */
#include "platform/curl_http.h"

namespace qlx {
namespace {
class NullHttp final : public HttpClient {
 public:
  bool get(const std::string&, std::string& body, const std::function<void()>&) override {
    // The body is cleared so that a failed get never leaves a caller's earlier bytes looking like
    // a reply.
    body.clear();
    return false;
  }
};
}  // namespace
std::unique_ptr<HttpClient> makeCurlHttpClient() { return std::make_unique<NullHttp>(); }
}  // namespace qlx
