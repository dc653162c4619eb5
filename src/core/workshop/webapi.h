#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/record.h"

namespace qlx::webapi {

// The workshop's public interface for the details of many items at once:
// a POST of "itemcount=N&publishedfileids[0]=..&.." answered with JSON.
inline constexpr std::string_view kDefaultAddress =
    "https://api.steampowered.com/ISteamRemoteStorage/GetPublishedFileDetails/v1/";
// The most ids the interface takes in one request.
inline constexpr size_t kMaxIdsPerRequest = 100;

// Whether a WorkshopId can be asked for: 1 to 20 ASCII digits.
bool askableId(std::string_view code);

// The form body for these ids, in their order (each an askable id).
std::string requestBody(const std::vector<std::string>& ids);

// What the reply says about one item. Texts are as the reply has them (UTF-8).
struct Details {
  std::string id;
  int result = 0;  // 1 found, 9 gone, others: not known now
  std::string title, description, previewUrl;
  int64_t timeUpdated = 0;  // Unix seconds; 0 when the reply has none
  std::vector<std::string> tags;
  bool banned = false;
};

inline constexpr int kFound = 1;
inline constexpr int kGone = 9;

// Reads a reply: {"response": {"publishedfiledetails": [ ... ]}}. False for
// anything else (not JSON, cut off, another shape); then out is empty. An
// entry without a publishedfileid or a numeric result is left out, so its
// item counts as unanswered.
bool parseReply(std::string_view json, std::vector<Details>& out);

// The answer for each asked id, in the order asked: the first entry of the
// reply with that id, nullopt when the reply has none. Entries for ids not
// asked for are dropped.
std::vector<std::optional<Details>> answersFor(const std::vector<std::string>& ids,
                                               std::vector<Details> reply);

// The stored form of a preview address, as pages give it: up to and
// including the last "/" before the query, or the whole address when it has
// none; empty when a query has no "/" before it.
std::string previewAddress(std::string_view url);

// A description as the record keeps it: every line break (CR LF, LF, CR)
// written as "<br>", converted to GBK.
std::string descriptionText(std::string_view utf8);

// Applies an answer to a record, the way the stored pages fill it: validity
// always; name, description and preview address only when empty; categories
// from the tags in order and the update date whenever the answer has them.
// The author is left alone. Returns the fields it set (a value may be the
// same as before: the list cells show it all the same), or
// nullopt when the answer is no usable one (a result other than found or
// gone): the record is then unchanged and the item a failure.
std::optional<std::vector<int>> apply(IndexRecord& record, const Details& details);

}  // namespace qlx::webapi
