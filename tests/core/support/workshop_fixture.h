#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "index/index_store.h"
#include "support/fakes.h"

namespace qlx::test {

// An index of MODs whose folders live in the run directory, with helpers to
// store pages and to read records back.
struct WorkshopFixture {
  MainFixture fx;

  WorkshopFixture() { fx.port.state = &fx.state; }

  void index(const std::vector<std::string>& codes) { fx.addRecords(codes); }
  // Stores a page file for a MOD.
  void page(const std::string& code, const std::string& bytes) {
    fx.dir.write(code + "/" + code + ".info.txt", bytes);
  }
  // Gives record k a field value before an operation runs.
  void set(int k, int fieldNo, const FieldValue& v) {
    IndexStore store;
    store.open(fx.ctx.storePath());
    store.goTo(k);
    store.writeField(fieldNo, v);
    store.close();
  }
  IndexRecord record(int k) {
    IndexStore store;
    store.open(fx.ctx.storePath());
    store.goTo(k);
    IndexRecord r = store.currentRecord();
    store.close();
    return r;
  }
  std::string_view cell(int row, int column) const { return fx.state.list.cell(row, column); }
};

// Pieces of a realistic page, one element per line.
struct PageParts {
  bool live = true;
  std::string name = "Foo";  // UTF-8
  std::string author = "Tom";
  std::string description = "Hello<br>World";
  std::string image = "https://images.example/ugc/123/ABC/";
};

inline std::string makePage(const PageParts& p) {
  std::string s = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n";
  s += "<title>Steam Workshop :: " + p.name + "</title>\r\n";
  // The address is followed by twenty bytes on its line.
  s += "<link rel=\"image_src\" href=\"" + p.image + "\">" + std::string(18, ' ') + "\r\n";
  if (p.live) s += "\t<script>\r\n\t\tvar session_id = \"abc\";\r\n\t</script>\r\n";
  s += "</head>\r\n<body>\r\n";
  s +=
      "\t<div class=\"linkAuthor\"><a href=\"https://example/id/x/myworkshopfiles/?appid=255710\">" +
      p.author + "</a>      </div>\r\n";  // sixteen bytes after the name
  s +=
      "\t<div class=\"detailBox altFooter\">\r\n\t\t<div class=\"workshopItemDescriptionTitle\">Description</div>\r\n";
  s += "\t\t<div class=\"workshopItemDescription\" id=\"highlightContent\">" + p.description +
       "</div>\r\n";
  s += "</body>\r\n</html>\r\n";
  return s;
}

}  // namespace qlx::test
