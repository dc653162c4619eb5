#pragma once

#include <string>

namespace qlx::test {

// Pieces of today's item page naming the items and DLCs an item needs, laid
// out as the workshop serves them.

// One needed workshop item: a link to its page around its name.
inline std::string itemLink(const std::string& id, const std::string& name) {
  return "\t\t<a href=\"https://steamcommunity.com/workshop/filedetails/?id=" + id +
         "\" target=\"_blank\" data-subscribed=\"0\">\r\n"
         "\t\t\t<div class=\"requiredItem\">\r\n"
         "\t\t\t\t" +
         name +
         "\t\t\t\t\t</div>\r\n"
         "\t\t</a>\r\n";
}

// One needed DLC: a link to its store page.
inline std::string dlcLink(const std::string& appId, const std::string& name) {
  return "\t\t<a href=\"https://store.steampowered.com/app/" + appId +
         "\" target=\"_blank\">\r\n"
         "\t\t\t<div class=\"requiredDLCItem\">\r\n"
         "\t\t\t\t" +
         name +
         "\t\t\t\t\t</div>\r\n"
         "\t\t</a>\r\n";
}

inline std::string containerOf(const std::string& links) {
  return "\t<div class=\"requiredItemsContainer\" id=\"RequiredItems\">\r\n" + links +
         "\t</div>\r\n";
}

// A page with the given piece in the right column, before the creators
// block, whose links and divs are no needed items.
inline std::string pageWith(const std::string& piece) {
  return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
         "\t<title>Steam Workshop::Item</title>\r\n"
         "\t\tvar g_sessionID = \"abc\";\r\n"
         "</head>\r\n<body>\r\n"
         "\t<div class=\"rightDetailsBlock\">\r\n" +
         piece +
         "\t<div class=\"creatorsBlock\">\r\n"
         "\t\t<a href=\"https://steamcommunity.com/id/maker?id=99\">\r\n"
         "\t\t\t<div class=\"friendBlock persona offline\" data-miniprofile=\"1\">\r\n"
         "\t\t\t<div class=\"friendBlockContent\">\r\n"
         "\t\t\t\tMaker<br>\r\n"
         "\t\t\t</div>\r\n\t\t\t</div>\r\n\t\t</a>\r\n"
         "\t</div>\r\n"
         "\t</div>\r\n"
         "</body>\r\n</html>\r\n";
}

}  // namespace qlx::test
