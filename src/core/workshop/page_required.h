#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qlx::page {

// What an item needs before it works: the other workshop items and the
// game's DLCs its page names, cut from the page held in memory like the
// other cuts (raw bytes, markers in any letter case, see page.h).
//
// A page whose item needs others holds, before the creators block, a
// <div class="requiredItemsContainer"> with one link per needed item:
//
//   <a href="https://steamcommunity.com/workshop/filedetails/?id=3171167894" ...>
//       <div class="requiredItem">
//           NAME        </div>
//   </a>
//
// A DLC's link goes to the store (https://store.steampowered.com/app/<appid>)
// and its div is a requiredDLCItem. A page without the container needs
// nothing.

struct RequiredItem {
  std::string id;    // the WorkshopId: decimal digits only
  std::string name;  // UTF-8, character references decoded, blanks trimmed
  bool operator==(const RequiredItem&) const = default;
};

struct RequiredDlc {
  std::string appId;  // decimal digits, or empty when the link names none
  std::string name;   // UTF-8, as for an item
  bool operator==(const RequiredDlc&) const = default;
};

struct Requirements {
  // In page order, each id once.
  std::vector<RequiredItem> items;
  std::vector<RequiredDlc> dlcs;
  bool operator==(const Requirements&) const = default;
};

// The needed items and DLCs. Only complete entries count: a link whose
// name has no end (a page cut short) is left out, and so is an item link
// whose id is not a number, since it names no folder the program could
// look for. A DLC is never taken for an item, whatever its div says.
Requirements requirements(std::string_view page);

}  // namespace qlx::page
