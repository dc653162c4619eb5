#include "workshop/required_cache.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <vector>

#include "workshop/page.h"

namespace qlx {

namespace {

// The file's first line; a file of another layout is not read.
constexpr std::string_view kHeader = "qinglanxia required items 1";
// The cache file holds a few hundred bytes per MOD; anything far larger is
// not one.
constexpr int64_t kMaxCacheBytes = int64_t{512} << 20;
// A page written this recently may still change within the same tick of
// the file system's clock (two seconds on FAT drives), unseen by its size
// and time: its answer is used but not kept.
constexpr std::chrono::seconds kSettled(3);

// Texts go into the file on one line each, tab-separated.
void appendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

bool unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

template <typename T>
bool number(std::string_view text, T& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Reads the file line by line; each line split at its tabs.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool next(std::vector<std::string_view>& fields) {
    if (at_ >= text_.size()) return false;
    size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) return false;  // a whole file ends in a line feed
    const std::string_view line = text_.substr(at_, end - at_);
    at_ = end + 1;
    fields.clear();
    size_t from = 0;
    for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', from)) {
      fields.push_back(line.substr(from, tab - from));
      from = tab + 1;
    }
    fields.push_back(line.substr(from));
    return true;
  }
  bool atEnd() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::string RequiredCache::fileIn(std::string_view runDir) {
  return joinPath(runDir, "qinglanxia-required.cache");
}

RequiredCache::RequiredCache(std::string path, std::string_view contentFolder, Clock now)
    : path_(std::move(path)), contentFolder_(contentFolder), now_(std::move(now)) {
  if (!load()) {
    entries_.clear();
    placeOf_.clear();
  }
}

bool RequiredCache::isCurrent(std::string_view path, std::string_view contentFolder) const {
  return path == path_ && contentFolder == contentFolder_ && fileStamp(path_) == fileStamp_;
}

void RequiredCache::pageName(const std::string& code, std::string& out) {
  constexpr char sep = static_cast<char>(std::filesystem::path::preferred_separator);
  out.assign(code).append(1, sep).append(code).append(".info.txt");
}

std::vector<std::optional<FileStamp>> RequiredCache::pageStamps(size_t count,
                                                                const CodeOf& codeOf) const {
  // The folder opened afresh for every check: it may have been replaced
  // since the last one.
  const FolderStamps pages(contentFolder_);
  return pages.stampMany(count,
                         [&codeOf](size_t i, std::string& out) { pageName(codeOf(i), out); });
}

uint32_t RequiredCache::placeOf(size_t position, const std::string& code) const {
  if (position < lastPlaces_.size()) {
    const uint32_t at = lastPlaces_[position];
    // A kept entry is the only one of its MOD.
    if (at < entries_.size() && entries_[at].kept && entries_[at].code == code) return at;
  }
  const auto it = placeOf_.find(code);
  return it == placeOf_.end() ? kNowhere : it->second;
}

void RequiredCache::drop(uint32_t place) {
  Entry& e = entries_[place];
  placeOf_.erase(e.code);
  e.kept = false;
  e.needs = {};
  dirty_ = true;
}

void RequiredCache::add(const std::string& code, Entry e) {
  const auto [it, fresh] = placeOf_.try_emplace(code, static_cast<uint32_t>(entries_.size()));
  if (!fresh) {
    entries_[it->second] = std::move(e);
    return;
  }
  entries_.push_back(std::move(e));
}

RequiredCache::PagesLooked RequiredCache::lookForRequirer(size_t count, const CodeOf& codeOf,
                                                          std::string_view id) {
  return RequirerLook(*this, count, codeOf, id).finish();
}

RequiredCache::RequirerLook::RequirerLook(RequiredCache& cache, size_t count, CodeOf codeOf,
                                          std::string_view id)
    : cache_(cache),
      codeOf_(std::move(codeOf)),
      id_(id),
      places_(count, kNowhere),
      pages_(cache.contentFolder_) {
  assert(!cache_.looking_ && "one look at a time");
  looked_.kept.assign(count, Kept::None);
  cache_.looking_ = true;
  // The entries are only read while the look goes on; each thread writes
  // only the places and answers of its own pages.
  ahead_.emplace(
      pages_, count, [this](size_t i, std::string& out) { pageName(codeOf_(i), out); },
      [this](size_t i, const std::optional<FileStamp>& stamp) {
        const uint32_t at = cache_.placeOf(i, codeOf_(i));
        places_[i] = at;
        if (!stamp || at == kNowhere || !(cache_.entries_[at].stamp == *stamp)) return;
        const std::vector<page::RequiredItem>& needs = cache_.entries_[at].needs.items;
        const bool needed =
            std::any_of(needs.begin(), needs.end(),
                        [this](const page::RequiredItem& n) { return n.id == id_; });
        looked_.kept[i] = needed ? Kept::Requires : Kept::RequiresNot;
      });
}

RequiredCache::RequirerLook::~RequirerLook() {
  ahead_.reset();  // the helpers stopped and joined before the cache is free
  cache_.looking_ = false;
}

RequiredCache::Kept RequiredCache::RequirerLook::kept(size_t i) {
  ahead_->stamp(i);
  return looked_.kept[i];
}

RequiredCache::PagesLooked RequiredCache::RequirerLook::finish() {
  ahead_->finish();
  PagesLooked looked;
  looked.kept = std::move(looked_.kept);
  looked.stamps = ahead_->take();
  ahead_.reset();
  cache_.lastPlaces_ = std::move(places_);
  cache_.looking_ = false;
  return looked;
}

bool RequiredCache::load() {
  // The look before the read: should the file change between the two, it
  // no longer matches and the next check loads it again.
  fileStamp_ = fileStamp(path_);
  std::string bytes;
  if (!readFile(path_, bytes, kMaxCacheBytes)) return false;
  // The last line gives the number of entries: room for them at once.
  if (const size_t last = bytes.rfind("\nE\t"); last != std::string::npos) {
    const size_t count =
        std::min<size_t>(std::strtoull(bytes.c_str() + last + 3, nullptr, 10), bytes.size() / 8);
    entries_.reserve(count);
    placeOf_.reserve(count);
  }
  Lines lines(bytes);
  std::vector<std::string_view> f;
  if (!lines.next(f) || f.size() != 1 || f[0] != kHeader) return false;
  std::string code, text;
  while (lines.next(f)) {
    if (f.size() == 2 && f[0] == "E") {
      // The last line: the number of entries, so a file cut short is known.
      size_t count = 0;
      return number(f[1], count) && count == placeOf_.size() && lines.atEnd();
    }
    size_t items = 0, dlcs = 0;
    Entry e;
    if (f.size() != 6 || f[0] != "P" || !unescape(f[1], code) || !number(f[2], e.stamp.size) ||
        !number(f[3], e.stamp.writtenNs) || !number(f[4], items) || !number(f[5], dlcs))
      return false;
    for (size_t i = 0; i < items + dlcs; ++i) {
      // Ids are digits: an item's never empty, a DLC's empty when its link named none.
      if (!lines.next(f) || f.size() != 3 || f[0] != (i < items ? "I" : "D") ||
          f[1].find_first_not_of("0123456789") != std::string_view::npos ||
          (i < items && f[1].empty()) || !unescape(f[2], text))
        return false;
      std::string id(f[1]);
      if (i < items) e.needs.items.push_back({std::move(id), text});
      else e.needs.dlcs.push_back({std::move(id), text});
    }
    e.code = code;
    add(code, std::move(e));
  }
  return false;  // no last line
}

const page::Requirements* RequiredCache::requirementsOf(const std::string& code) {
  pageName(code, relative_);
  return requirementsOf(code, fileStamp(joinPath(contentFolder_, relative_)));
}

const page::Requirements* RequiredCache::requirementsOf(const std::string& code,
                                                        const std::optional<FileStamp>& stamp) {
  assert(!looking_ && "a look's helpers read the entries this may change");
  const auto found = placeOf_.find(code);
  const uint32_t at = found == placeOf_.end() ? kNowhere : found->second;
  if (stamp && at != kNowhere && entries_[at].stamp == *stamp) return &entries_[at].needs;
  // The look at the file came before the read: should the page change
  // between the two, the entry names the older size and time and the next
  // check reads the page again.
  pageName(code, relative_);
  if (!stamp || !readFile(joinPath(contentFolder_, relative_), page_, page::kMaxPageBytes)) {
    if (at != kNowhere) drop(at);
    return nullptr;
  }
  ++pagesRead_;
  page::Requirements needs = page::requirements(page_);
  const auto settledBefore =
      std::chrono::duration_cast<std::chrono::nanoseconds>((now_() - kSettled).time_since_epoch());
  if (stamp->writtenNs >= settledBefore.count()) {
    if (at != kNowhere) drop(at);
    unkept_ = std::move(needs);
    return &unkept_;
  }
  dirty_ = true;
  if (at != kNowhere) {
    entries_[at].stamp = *stamp;
    entries_[at].needs = std::move(needs);
    return &entries_[at].needs;
  }
  add(code, Entry{code, *stamp, std::move(needs)});
  return &entries_.back().needs;
}

bool RequiredCache::save() {
  assert(!looking_ && "a look's helpers read the entries this may change");
  if (!dirty_) return true;
  if (placeOf_.size() < entries_.size()) {
    // The places of dropped entries given up: every entry moves, and the
    // next look finds each by its WorkshopId again.
    std::erase_if(entries_, [](const Entry& e) { return !e.kept; });
    placeOf_.clear();
    for (size_t at = 0; at < entries_.size(); ++at)
      placeOf_.emplace(entries_[at].code, static_cast<uint32_t>(at));
    lastPlaces_.clear();
  }
  std::string out;
  out.reserve(entries_.size() * 48);
  out += kHeader;
  out += '\n';
  for (const Entry& e : entries_) {
    out += "P\t";
    appendEscaped(out, e.code);
    out += '\t' + std::to_string(e.stamp.size) + '\t' + std::to_string(e.stamp.writtenNs) + '\t' +
           std::to_string(e.needs.items.size()) + '\t' + std::to_string(e.needs.dlcs.size()) + '\n';
    for (const page::RequiredItem& i : e.needs.items) {
      out += "I\t" + i.id;
      out += '\t';
      appendEscaped(out, i.name);
      out += '\n';
    }
    for (const page::RequiredDlc& d : e.needs.dlcs) {
      out += "D\t" + d.appId;
      out += '\t';
      appendEscaped(out, d.name);
      out += '\n';
    }
  }
  out += "E\t" + std::to_string(placeOf_.size()) + '\n';
  if (!writeFileAtomic(path_, out)) return false;
  fileStamp_ = fileStamp(path_);
  dirty_ = false;
  return true;
}

}  // namespace qlx
