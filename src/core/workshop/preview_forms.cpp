#include "workshop/page_address.h"
#include "workshop/preview.h"

namespace qlx {

std::vector<std::string> previewForms(std::string_view storedAddress) {
  std::vector<std::string> forms;
  for (const char* suffix : {"637x358.resizedimage", "512x0.resizedimage", ""})
    forms.push_back(requestAddress(std::string(storedAddress) + suffix));
  return forms;
}

bool previewReplyUsable(const HttpReply& reply) {
  return pictureReplyUsable(reply.ok, reply.status) && !reply.body.empty();
}

}  // namespace qlx
