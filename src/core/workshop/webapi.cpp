/*
 * Turns a list of WorkshopIds into the form body for the workshop details interface, reads the
 * JSON reply into Details, lines the answers up with the asked ids and writes one answer into an
 * index record. The expected order is requestBody, then parseReply on the reply text, then
 * answersFor, then apply for each record that got an answer. Reading tolerates missing or mistyped
 * fields: a bad field falls back to empty or zero, and a bad entry is skipped. Texts stay UTF-8
 * until apply converts them to GBK.
 */
#include "workshop/webapi.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/codepage.h"

namespace qlx::webapi {

namespace {

using Json = nlohmann::json;

// A missing key and a value of another JSON type both give "", so a numeric title reads as no
// title.
std::string textOf(const Json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A field given as a number or as a string of digits (the interface writes
// 64-bit values as strings); fallback for anything else.
int64_t integerOf(const Json& o, const char* key, int64_t fallback) {
  const auto it = o.find(key);
  if (it == o.end()) return fallback;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned()) {
    const uint64_t u = it->get<uint64_t>();
    // Above INT64_MAX the value would turn negative if cast, so it gives the fallback instead.
    return u > static_cast<uint64_t>(INT64_MAX) ? fallback : static_cast<int64_t>(u);
  }
  if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    // 18 digits always fit, so v * 10 + digit cannot overflow; a 19-digit string such as
    // "9223372036854775808" gives the fallback rather than wrapping.
    if (s.empty() || s.size() > 18) return fallback;
    int64_t v = 0;
    for (const char c : s) {
      if (c < '0' || c > '9') return fallback;
      v = v * 10 + (c - '0');
    }
    return v;
  }
  return fallback;
}

// The id as the text of its digits; empty when the entry has no usable one.
std::string idOf(const Json& o) {
  const auto it = o.find("publishedfileid");
  if (it == o.end()) return {};
  // A string id passes only if askableId accepts it: "12a" or "" gives empty, and parseReply then
  // skips the entry. A negative number is refused below.
  if (it->is_string()) {
    std::string s = it->get<std::string>();
    return askableId(s) ? s : std::string();
  }
  if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
  if (it->is_number_integer() && it->get<int64_t>() >= 0) return std::to_string(it->get<int64_t>());
  return {};
}

}  // namespace

bool askableId(std::string_view code) {
  // 20 digits are enough for any 64-bit unsigned id.
  if (code.empty() || code.size() > 20) return false;
  for (const char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string requestBody(const std::vector<std::string>& ids) {
  // For example, ids {"11","22"} give
  // "itemcount=2&publishedfileids%5B0%5D=11&publishedfileids%5B1%5D=22".
  std::string body = "itemcount=" + std::to_string(ids.size());
  body.reserve(body.size() + ids.size() * 45);
  for (size_t i = 0; i < ids.size(); ++i) {
    // "[" and "]" percent-encoded, as a form encodes them.
    body += "&publishedfileids%5B";
    body += std::to_string(i);
    body += "%5D=";
    body += ids[i];
  }
  return body;
}

bool parseReply(std::string_view json, std::vector<Details>& out) {
  out.clear();
  // With exceptions off, malformed or truncated text yields a discarded value that is not an
  // object, so the function returns false and out stays empty.
  const Json doc = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return false;
  const auto response = doc.find("response");
  if (response == doc.end() || !response->is_object()) return false;
  const auto list = response->find("publishedfiledetails");
  if (list == response->end() || !list->is_array()) return false;
  out.reserve(list->size());
  for (const Json& e : *list) {
    // A bad entry is skipped and the rest of the list is still read. The result is true even when
    // no entry is kept.
    if (!e.is_object()) continue;
    Details d;
    d.id = idOf(e);
    const auto result = e.find("result");
    if (d.id.empty() || result == e.end() || !result->is_number_integer()) continue;
    d.result = result->get<int>();
    d.title = textOf(e, "title");
    d.description = textOf(e, "description");
    d.previewUrl = textOf(e, "preview_url");
    d.timeUpdated = integerOf(e, "time_updated", 0);
    if (const auto tags = e.find("tags"); tags != e.end() && tags->is_array()) {
      for (const Json& t : *tags) {
        if (t.is_object()) {
          if (const auto tag = t.find("tag"); tag != t.end() && tag->is_string())
            d.tags.push_back(tag->get<std::string>());
        }
      }
    }
    if (const auto banned = e.find("banned"); banned != e.end())
      d.banned = banned->is_boolean() ? banned->get<bool>() : integerOf(e, "banned", 0) != 0;
    out.push_back(std::move(d));
  }
  return true;
}

std::vector<std::optional<Details>> answersFor(const std::vector<std::string>& ids,
                                               std::vector<Details> reply) {
  std::unordered_map<std::string, size_t> first;
  // emplace keeps the first index of a repeated id, so later duplicates are ignored. Reply ids
  // that were never asked for are never looked up.
  for (size_t i = 0; i < reply.size(); ++i) first.emplace(reply[i].id, i);
  std::vector<std::optional<Details>> answers(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    const auto it = first.find(ids[i]);
    // The entry is copied, so an id asked for twice gets the same answer in both places.
    if (it != first.end()) answers[i] = reply[it->second];
  }
  return answers;
}

std::string previewAddress(std::string_view url) {
  const size_t query = url.find('?');
  if (query == std::string_view::npos) return std::string(url);
  const size_t slash = url.substr(0, query).rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(url.substr(0, slash + 1));
}

std::string descriptionText(std::string_view utf8) {
  std::string s;
  s.reserve(utf8.size() + 64);
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r') {
      // CR LF becomes a single "<br>", so "a\r\nb" gives "a<br>b", but "a\r\rb" gives two.
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
      s += "<br>";
    } else if (utf8[i] == '\n') {
      s += "<br>";
    } else {
      s += utf8[i];
    }
  }
  return utf8ToGbk(s);
}

std::optional<std::vector<int>> apply(IndexRecord& record, const Details& d) {
  // No field has been set yet, so a refused answer leaves the record untouched.
  if (d.result != kFound && d.result != kGone) return std::nullopt;
  std::vector<int> changed;
  auto put = [&](int fieldNo, FieldValue value) {
    record.set(fieldNo, std::move(value));
    changed.push_back(fieldNo);
  };
  // The gone flag is always written. An item that is gone then changes only this field.
  put(field::kGone, d.result == kGone);
  if (d.result == kGone) return changed;

  if (record.name.empty() && !d.title.empty()) put(field::kName, utf8ToGbk(d.title));
  if (record.desc[0].empty() && !d.description.empty()) {
    const auto pieces = splitDescription(descriptionText(d.description));
    // The split is written into all kDescCount fields, but only when the first description field
    // was empty.
    for (int i = 0; i < field::kDescCount; ++i)
      put(field::kDesc1 + i, pieces[static_cast<size_t>(i)]);
  }
  // The address stays as the interface gives it, as the one cut from a page does.
  if (record.imageUrl.empty()) {
    if (std::string a = previewAddress(d.previewUrl); !a.empty())
      put(field::kImageUrl, std::move(a));
  }
  // At most four tags fill consecutive fields from kMainType. Fields after the last tag keep their
  // old values.
  for (size_t i = 0; i < d.tags.size() && i < 4; ++i)
    put(field::kMainType + static_cast<int>(i), utf8ToGbk(d.tags[i]));
  // Times the clock cannot hold (past the year 2200) are no real update time.
  if (d.timeUpdated > 0 && d.timeUpdated < int64_t{7258118400}) {
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(d.timeUpdated));
    put(field::kUpdated, localDateTime(when));
  }
  return changed;
}

}  // namespace qlx::webapi
