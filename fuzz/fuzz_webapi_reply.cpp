// The interface's reply read from arbitrary bytes, and every answer in it
// applied to an empty and to a filled record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "workshop/webapi.h"

namespace {

// The record comes by value, so each call works on its own copy. apply must never change author,
// code or seq. When it reports no change, every field must stay as it was. When it does change
// something, each description piece must fit in kDescPieceBytes, a name or image address that was
// already set must be kept, and an image address it fills in must hold no '?'.
void check(qlx::IndexRecord r, const qlx::webapi::Details& d) {
  const qlx::IndexRecord before = r;
  const auto changed = qlx::webapi::apply(r, d);
  if (r.author != before.author || r.code != before.code || r.seq != before.seq) std::abort();
  if (!changed) {
    for (int f = 1; f <= qlx::field::kCount; ++f)
      if (!(r.get(f) == before.get(f))) std::abort();
    return;
  }
  for (const std::string& piece : r.desc)
    if (piece.size() > qlx::field::kDescPieceBytes) std::abort();
  if (!before.name.empty() && r.name != before.name) std::abort();
  if (!before.imageUrl.empty() && r.imageUrl != before.imageUrl) std::abort();
  if (r.imageUrl.find('?') != std::string::npos && before.imageUrl.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<qlx::webapi::Details> reply;
  // A reply that fails to parse must leave the list empty.
  if (!qlx::webapi::parseReply(bytes, reply)) {
    if (!reply.empty()) std::abort();
    return 0;
  }
  qlx::IndexRecord empty;
  empty.code = "1";
  qlx::IndexRecord filled = empty;
  filled.name = "n";
  filled.author = "a";
  filled.imageUrl = "http://x/";
  filled.desc[0] = "d";
  // Every answer needs an id that may be asked about. Each answer is applied both to the bare
  // record (code "1") and to one with name, author, image address and first description piece set.
  for (const auto& d : reply) {
    if (!qlx::webapi::askableId(d.id)) std::abort();
    check(empty, d);
    check(filled, d);
  }
  std::vector<std::string> ids;
  for (const auto& d : reply) ids.push_back(d.id);
  // answersFor gets the reply's own ids in reply order, so slot i must hold an answer whose id is
  // ids[i].
  const auto answers = qlx::webapi::answersFor(ids, reply);
  for (size_t i = 0; i < ids.size(); ++i)
    if (!answers[i] || answers[i]->id != ids[i]) std::abort();
  return 0;
}
