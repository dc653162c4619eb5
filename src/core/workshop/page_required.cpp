#include "workshop/page_required.h"

#include <algorithm>
#include <unordered_set>

#include "workshop/page.h"

namespace qlx::page {

namespace {

constexpr size_t npos = std::string_view::npos;

const Marker& containerMarker() {
  static const Marker m("requiredItemsContainer");
  return m;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool startsNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && findNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && startsNoCase(a, b);
}

// Whether a tag of this name starts at the front of s: "<div" followed by
// a blank, ">" or "/", not "<divx".
bool opensTag(std::string_view s, std::string_view open) {
  return startsNoCase(s, open) && s.size() > open.size() &&
         (isSpace(s[open.size()]) || s[open.size()] == '>' || s[open.size()] == '/');
}

// Offset of the next tag of this kind ("<a", "<div", "</div") in
// page[from, end); npos when none.
size_t nextTag(std::string_view page, size_t from, size_t end, std::string_view open) {
  for (size_t at = page.find('<', from); at != npos && at < end; at = page.find('<', at + 1))
    if (opensTag(page.substr(at, end - at), open)) return at;
  return npos;
}

// Where the container whose content starts at `from` ends: at its own
// closing tag, found by counting the divs inside it. A container that is
// never closed runs to the end of the page.
size_t containerEnd(std::string_view page, size_t from) {
  int depth = 1;
  for (size_t at = page.find('<', from); at != npos; at = page.find('<', at + 1)) {
    const std::string_view rest = page.substr(at);
    if (opensTag(rest, "</div")) {
      if (--depth == 0) return at;
    } else if (opensTag(rest, "<div")) {
      ++depth;
    }
  }
  return page.size();
}

// The value of an attribute inside one tag; empty when it is absent.
std::string_view attribute(std::string_view tag, std::string_view name) {
  for (size_t at = findNoCase(tag, name); at != npos; at = findNoCase(tag, name, at + 1)) {
    if (at == 0 || !isSpace(tag[at - 1])) continue;
    size_t v = at + name.size();
    while (v < tag.size() && isSpace(tag[v])) ++v;
    if (v >= tag.size() || tag[v] != '=') continue;
    ++v;
    while (v < tag.size() && isSpace(tag[v])) ++v;
    if (v >= tag.size()) return {};
    if (tag[v] == '"' || tag[v] == '\'') {
      const size_t close = tag.find(tag[v], v + 1);
      if (close == npos) return {};
      return tag.substr(v + 1, close - v - 1);
    }
    size_t e = v;
    while (e < tag.size() && !isSpace(tag[e]) && tag[e] != '>') ++e;
    return tag.substr(v, e - v);
  }
  return {};
}

bool hasClass(std::string_view classes, std::string_view wanted) {
  size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && isSpace(classes[i])) ++i;
    size_t e = i;
    while (e < classes.size() && !isSpace(classes[e])) ++e;
    if (e > i && equalsNoCase(classes.substr(i, e - i), wanted)) return true;
    i = e;
  }
  return false;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal id without leading zeros; empty when s is not one (no digits,
// other characters, zero, more digits than any id has).
std::string decimalId(std::string_view s) {
  if (!allDigits(s)) return {};
  const size_t first = s.find_first_not_of('0');
  if (first == npos) return {};
  s.remove_prefix(first);
  if (s.size() > 20) return {};
  return std::string(s);
}

// The value of the id parameter of a link's query; empty when none.
std::string_view queryId(std::string_view href) {
  const size_t q = href.find('?');
  if (q == npos) return {};
  std::string_view query = href.substr(q + 1);
  const size_t hash = query.find('#');
  if (hash != npos) query = query.substr(0, hash);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view param = query.substr(0, amp);
    if (param.size() > 3 && equalsNoCase(param.substr(0, 3), "id=")) return param.substr(3);
    if (amp == npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

// The app id of a store link (https://store.steampowered.com/app/<appid>),
// and whether the link goes to the store's app pages at all.
bool storeApp(std::string_view href, std::string& appId) {
  const size_t host = findNoCase(href, "store.steampowered.com/app/");
  if (host == npos) return false;
  std::string_view rest = href.substr(host + 27);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  appId = decimalId(rest);
  return true;
}

std::string trimmed(std::string text) {
  size_t b = 0, e = text.size();
  while (b < e && isSpace(text[b])) ++b;
  while (e > b && isSpace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// The entries of one container, page[from, end).
// The ids (and, for DLCs without one, the names) already listed.
struct Taken {
  std::unordered_set<std::string> items, dlcs, dlcNames;
};

void readContainer(std::string_view page, size_t from, size_t end, Requirements& out,
                   Taken& taken) {
  for (size_t a = nextTag(page, from, end, "<a"); a != npos;) {
    const size_t tagEnd = page.substr(0, end).find('>', a);
    if (tagEnd == npos) return;
    const std::string href = decodeReferences(attribute(page.substr(a, tagEnd - a), "href"));
    // The entry runs to its </a>, or to the next link, or to the end of
    // the container when neither comes.
    const size_t nextLink = nextTag(page, tagEnd, end, "<a");
    const size_t limit = nextLink == npos ? end : nextLink;
    const size_t close = findNoCase(page.substr(0, limit), "</a>", tagEnd);
    const size_t stop = close == npos ? limit : close;
    a = nextLink;

    const size_t div = nextTag(page, tagEnd, stop, "<div");
    if (div == npos) continue;
    const size_t divEnd = page.substr(0, stop).find('>', div);
    if (divEnd == npos) continue;
    const std::string_view classes = attribute(page.substr(div, divEnd - div), "class");
    const bool dlcDiv = hasClass(classes, "requiredDLCItem");
    if (!dlcDiv && !hasClass(classes, "requiredItem")) continue;
    const size_t nameEnd = nextTag(page, divEnd, stop, "</div");
    if (nameEnd == npos) continue;  // cut short: no end to the name
    std::string name = trimmed(decodeReferences(page.substr(divEnd + 1, nameEnd - divEnd - 1)));

    std::string appId;
    if (storeApp(href, appId) || dlcDiv) {
      const bool fresh =
          appId.empty() ? taken.dlcNames.insert(name).second : taken.dlcs.insert(appId).second;
      if (fresh) out.dlcs.push_back({std::move(appId), std::move(name)});
      continue;
    }
    std::string id = decimalId(queryId(href));
    if (!id.empty() && taken.items.insert(id).second)
      out.items.push_back({std::move(id), std::move(name)});
  }
}

}  // namespace

Requirements requirements(std::string_view page) {
  Requirements out;
  Taken taken;
  const Marker& m = containerMarker();
  // The last "<" and ">" before a marker and the first ">" after it come
  // from scans that only move forward: a page full of markers outside any
  // tag still takes one pass.
  size_t scanned = 0, lastOpen = npos, lastClose = npos, nextClose = npos;
  bool nextKnown = false;
  for (size_t at = m.findIn(page); at != npos;) {
    const std::string_view slice = page.substr(scanned, at - scanned);
    if (const size_t lt = slice.rfind('<'); lt != npos) lastOpen = scanned + lt;
    if (const size_t gt = slice.rfind('>'); gt != npos) lastClose = scanned + gt;
    scanned = at;
    if (!nextKnown || (nextClose != npos && nextClose < at)) {
      nextClose = page.find('>', at);
      nextKnown = true;
    }
    // The marker must be a class of a div's opening tag.
    const bool inTag =
        lastOpen != npos && (lastClose == npos || lastClose < lastOpen) && nextClose != npos;
    if (!inTag || !opensTag(page.substr(lastOpen), "<div") ||
        !hasClass(attribute(page.substr(lastOpen, nextClose - lastOpen), "class"),
                  "requiredItemsContainer")) {
      at = m.findIn(page, at + 1);
      continue;
    }
    const size_t end = containerEnd(page, nextClose + 1);
    readContainer(page, nextClose + 1, end, out, taken);
    at = m.findIn(page, std::max(end, at + 1));
  }
  return out;
}

}  // namespace qlx::page
