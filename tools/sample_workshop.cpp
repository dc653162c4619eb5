// Writes a sample workshop: item folders as Steam keeps them, and for the
// local workshop server one page and one preview picture per item.
//   qlx_sample_workshop CONTENT SERVER COUNT IMAGE_BASE
// CONTENT/<id>/                 one folder per item, with a small file inside
// SERVER/pages/<id>.html        the item's page, one element per line
// SERVER/images/<id>.jpg        its preview picture (a baseline JPEG)
// SERVER/webapi.json            every item's details as the workshop's
//                               interface answers them
// SERVER/behaviour.txt          the items the server misbehaves for
// IMAGE_BASE is where the server's pictures are reached, for example
// http://127.0.0.1:8765/images/ ; pages name their pictures under it.
//
// The mix: most items are live with author, name, description and picture;
// every tenth item from the third is gone (its page is the workshop's error
// page, without a session); every tenth from the fifth has no author line;
// every seventeenth folder has no page on the server; a few pages carry no
// picture line, a few replies are short or empty, and some markers are
// written in other letter cases. The interface knows the gone items as gone
// (result 9), answers some items as banned and a few with an odd code, and
// answers one in a while under an id that was not asked for.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// --- A baseline JPEG encoder for pictures made of flat 8x8 blocks. --------
// A flat block has only its DC coefficient, so each block is its DC
// difference followed by end-of-block: no transform is needed.
class Jpeg {
 public:
  Jpeg(int w, int h) : w_(w), h_(h), y_(blocks()), cb_(blocks()), cr_(blocks()) {}
  int blocksWide() const { return w_ / 8; }
  int blocksHigh() const { return h_ / 8; }
  void setBlock(int bx, int by, int r, int g, int b) {
    const size_t i =
        static_cast<size_t>(by) * static_cast<size_t>(blocksWide()) + static_cast<size_t>(bx);
    y_[i] = clamp(0.299 * r + 0.587 * g + 0.114 * b);
    cb_[i] = clamp(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
    cr_[i] = clamp(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
  }
  std::string encode() const {
    std::string out;
    auto u8 = [&](int v) { out += static_cast<char>(v & 0xFF); };
    auto u16 = [&](int v) {
      u8(v >> 8);
      u8(v);
    };
    u16(0xFFD8);
    u16(0xFFE0);
    u16(16);
    out.append("JFIF", 5);
    u16(0x0101);
    u8(0);
    u16(1);
    u16(1);
    u8(0);
    u8(0);
    u16(0xFFDB);
    u16(67);
    u8(0);
    for (int i = 0; i < 64; ++i) u8(1);
    u16(0xFFC0);
    u16(17);
    u8(8);
    u16(h_);
    u16(w_);
    u8(3);
    for (int c = 1; c <= 3; ++c) {
      u8(c);
      u8(0x11);
      u8(0);
    }
    u16(0xFFC4);
    u16(31);
    u8(0x00);
    for (int b : kDcBits) u8(b);
    for (int v = 0; v < 12; ++v) u8(v);
    u16(0xFFC4);
    u16(20);
    u8(0x10);
    u8(1);
    for (int i = 1; i < 16; ++i) u8(0);
    u8(0x00);
    u16(0xFFDA);
    u16(12);
    u8(3);
    for (int c = 1; c <= 3; ++c) {
      u8(c);
      u8(0x00);
    }
    u8(0);
    u8(63);
    u8(0);
    Bits bits(out);
    int prev[3] = {0, 0, 0};
    const std::vector<int>* planes[3] = {&y_, &cb_, &cr_};
    for (size_t i = 0; i < y_.size(); ++i) {
      for (int c = 0; c < 3; ++c) {
        const int dc = 8 * ((*planes[c])[i] - 128);
        const int diff = dc - prev[c];
        prev[c] = dc;
        int s = 0;
        for (int a = diff < 0 ? -diff : diff; a; a >>= 1) ++s;
        bits.put(dcCode(s), dcLength(s));
        if (s) bits.put(static_cast<uint32_t>(diff < 0 ? diff + (1 << s) - 1 : diff), s);
        bits.put(0, 1);  // end of block
      }
    }
    bits.flush();
    u16(0xFFD9);
    return out;
  }

 private:
  static constexpr int kDcBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  struct Bits {
    std::string& out;
    uint32_t acc = 0;
    int n = 0;
    explicit Bits(std::string& o) : out(o) {}
    void put(uint32_t v, int len) {
      for (int i = len - 1; i >= 0; --i) {
        acc = (acc << 1) | ((v >> i) & 1);
        if (++n == 8) byte();
      }
    }
    void byte() {
      out += static_cast<char>(acc);
      if (acc == 0xFF) out += '\0';
      acc = 0;
      n = 0;
    }
    void flush() {
      while (n) put(1, 1);
    }
  };
  // The standard luminance DC table, codes assigned in canonical order.
  static int dcLength(int s) {
    int k = 0;
    for (int len = 1; len <= 16; ++len)
      for (int j = 0; j < kDcBits[len - 1]; ++j, ++k)
        if (k == s) return len;
    return 0;
  }
  static uint32_t dcCode(int s) {
    uint32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
      for (int j = 0; j < kDcBits[len - 1]; ++j, ++k, ++code)
        if (k == s) return code;
      code <<= 1;
    }
    return 0;
  }
  static int clamp(double v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v + 0.5); }
  size_t blocks() const { return static_cast<size_t>(w_ / 8) * static_cast<size_t>(h_ / 8); }
  int w_, h_;
  std::vector<int> y_, cb_, cr_;
};

// A preview: a diagonal colour wash, a band, and the item's number in bars.
// Full-size images are the same drawing, larger.
std::string drawPreview(uint64_t id, int w = 640, int h = 360) {
  Jpeg j(w, h);
  const int r0 = static_cast<int>(id * 67 % 200) + 30, g0 = static_cast<int>(id * 131 % 200) + 30,
            b0 = static_cast<int>(id * 197 % 200) + 30;
  const std::string digits = std::to_string(id);
  for (int by = 0; by < j.blocksHigh(); ++by) {
    for (int bx = 0; bx < j.blocksWide(); ++bx) {
      const int t = (bx + by) * 2;
      int r = (r0 + t) % 256, g = (g0 + 2 * t) % 256, b = (b0 + 3 * t) % 256;
      if (by >= 18 && by < 27) r = g = b = 20;
      const int digit = (bx - 4) / 6;
      if (by >= 30 && by < 40 && bx >= 4 && digit < static_cast<int>(digits.size()) &&
          (bx - 4) % 6 < 4 && (39 - by) < 1 + (digits[static_cast<size_t>(digit)] - '0')) {
        r = g = b = 240;
      }
      j.setBlock(bx, by, r, g, b);
    }
  }
  return j.encode();
}

// --- Pages. ----------------------------------------------------------------

const char* const kNames[] = {
    "更好的建筑模组", "ダンジョン拡張パック", "Better Roads 🚗",           "城市天际线 资产包",
    "桜の並木道",     "Traffic Manager 🚦 改", "中世纪小镇 Medieval Town", "夜景ライト 🌙"};
const char* const kAuthors[] = {"岚山", "たなか", "Builder🙂", "PlainAuthor", "小明", "さくら"};
const char* const kTags[] = {"Building", "Road", "Vehicle", "Park", "Residential", "Commercial"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string description(uint64_t id, size_t i) {
  std::string d = "这是第" + std::to_string(i + 1) + "个测试模组（" + std::to_string(id) +
                  "）。<br>日本語の説明文もあります。<br>Emoji: 🎮🏙️✨<br>";
  if (i % 4 == 0) {
    // Long enough to lose its end past 2048 bytes once converted.
    while (d.size() < 3000) d += "很长的描述，用来测试截断。Long text for the cut. <br>";
  }
  return d;
}

// Full-size image links start with "http://image": the local image host is
// named images.localhost, which resolves to this machine.
std::string fullImageBase(const std::string& imageBase) {
  const size_t hostStart = imageBase.find("://");
  const size_t colon =
      hostStart == std::string::npos ? std::string::npos : imageBase.find(':', hostStart + 3);
  const size_t slash = colon == std::string::npos ? std::string::npos : imageBase.find('/', colon);
  const std::string port =
      colon == std::string::npos ? "80" : imageBase.substr(colon + 1, slash - colon - 1);
  return "http://images.localhost:" + port + "/ugc/";
}

std::string livePage(uint64_t id, size_t i, const std::string& imageBase, bool withAuthor,
                     bool withPicture) {
  const std::string idText = std::to_string(id);
  const bool shout = i % 7 == 1;  // markers in other letter cases
  const std::string name = std::string(kNames[i % 8]) + " #" + std::to_string(i + 1);
  std::string p;
  auto line = [&](const std::string& s) { p += s + "\r\n"; };
  line("<!DOCTYPE html>");
  line("<html class=\"responsive\">");
  line("<head>");
  line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">");
  line(std::string(shout ? "<TITLE>STEAM WORKSHOP :: " : "<title>Steam Workshop :: ") + name +
       (shout ? "</TITLE>" : "</title>"));
  if (withPicture) {
    // The stored address is the line without its 28-byte start and its last
    // 20 bytes; the sizes are appended to it when fetching.
    line(
        std::string(shout ? "<LINK REL=\"IMAGE_SRC\" HREF=\"" : "<link rel=\"image_src\" href=\"") +
        imageBase + idText + ".jpg/" + "268x151.resizedimg\">");
  }
  line("<script type=\"text/javascript\">");
  line(std::string(shout ? "\tVAR SESSION_ID = \"" : "\tvar session_id = \"") + "a1b2c3d4e5f6\";");
  line("</script>");
  line("</head>");
  line("<body class=\"flat_page\">");
  if (withAuthor) {
    // The author stands after the app id marker and before the last 16 bytes.
    line(std::string(shout ? "<DIV CLASS=\"LINKAUTHOR\">" : "<div class=\"linkAuthor\">") +
         "<a href=\"https://steamcommunity.com/profiles/7656119" + idText + "/myworkshopfiles/?" +
         (shout ? "APPID=255710\">" : "appid=255710\">") + kAuthors[i % 6] + "</a>&nbsp;</div>");
  }
  line("<div class=\"workshopItemDetailsHeader\">");
  line(std::string(
           "<div class=\"workshopTags\"><span class=\"workshopTagsTitle\">Assets:&nbsp;</span>") +
       "<a href=\"https://steamcommunity.com/workshop/browse/?appid=255710&requiredtags[]=" +
       kTags[i % 6] + "\">" + kTags[i % 6] +
       "</a>, <a href=\"https://steamcommunity.com/workshop/browse/?appid=255710&"
       "requiredtags[]=Mod\">Mod</a></div>");
  line("</div>");
  line("<div class=\"detailsStatsContainerRight\">");
  line("<div class=\"detailsStatRight\">" + std::to_string(i % 28 + 1) + " KB</div>");
  line("<div class=\"detailsStatRight\">" + std::to_string(i % 28 + 1) + " " + kMonths[i % 12] +
       " @ " + std::to_string(i % 12 + 1) + ":" + (i % 60 < 10 ? "0" : "") +
       std::to_string(i % 60) + (i % 2 ? "pm" : "am") + "</div>");
  line("</div>");
  if (withPicture && i % 3 == 0) {
    // Two full-size images, the first linked twice.
    const std::string full = fullImageBase(imageBase) + idText + "/";
    for (int n : {1, 2, 1})
      line("<div class=\"highlight_strip_item\"><a onclick=\"ShowEnlargedImagePreview( '" + full +
           std::to_string(n) + "/' );\"></a></div>");
  }
  line(std::string(shout ? "<DIV CLASS=\"DETAILBOX ALTFOOTER\">"
                         : "<div class=\"detailBox altFooter\">"));
  line("<div class=\"workshopItemDescriptionTitle\">Description</div>");
  // The description follows the first "\">" and leaves out the closing 6 bytes.
  line("<div class=\"workshopItemDescription\" id=\"highlightContent\">" + description(id, i) +
       "</div>");
  line("</div>");
  line("</body>");
  line("</html>");
  return p;
}

enum class Layout { Classic, Today, TodayChinese };

// A page in today's layout, modelled on a page the workshop serves now:
// indented, one element per line, the name in its own div, the creator in
// the creators block, tag groups, the picture host sizing by query, full
// images in the enlarge link and the screenshot list.
std::string todayPage(uint64_t id, size_t i, const std::string& imageBase, bool withAuthor,
                      bool withPicture, bool chinese) {
  const std::string idText = std::to_string(id);
  const std::string name = std::string(kNames[i % 8]) + " #" + std::to_string(i + 1);
  // Today's picture host: a name under .localhost that is not the classic
  // full-image host, so only today's rules read these pages.
  const std::string host = fullImageBase(imageBase);
  const std::string pictures =
      "http://pictures." + host.substr(std::string("http://images.").size());
  const std::string preview = pictures + idText + "/0/";
  std::string p;
  auto line = [&](const std::string& s) { p += s + "\n"; };
  line("<!DOCTYPE html>");
  line("<html class=\" responsive\" lang=\"en\">");
  line("<head>");
  line("\t\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">");
  line(std::string("\t\t<title>") + (chinese ? "Steam 创意工坊::" : "Steam Workshop::") + name +
       "</title>");
  if (withPicture)
    line(
        "\t\t\t<link rel=\"image_src\" href=\"" + preview +
        "?imw=512&amp;&amp;ima=fit&amp;impolicy=Letterbox&amp;imcolor=%23000000&amp;letterbox=false\">");
  line("\t<script type=\"text/javascript\">");
  line("\t\tvar SESSION_ID = 'a1b2c3d4e5f6';");
  line("\t</script>");
  line("</head>");
  line("<body class=\"responsive_page\">");
  line("\t\t\t<div class=\"workshopItemTitle\">" + name + " &amp; Co&#39;s</div>");
  if (withPicture) {
    const bool screenshots = i % 3 == 0;
    const std::string first = screenshots ? pictures + idText + "/1/" : preview;
    line(
        "\t\t\t\t\t\t\t<a onclick=\"ShowEnlargedImagePreview( '" + first +
        "?imw=5000&imh=5000&ima=fit&impolicy=Letterbox&imcolor=%23000000&letterbox=false' );\"><img id=\"previewImage\" "
        "src=\"" +
        preview +
        "?imw=637&imh=358&ima=fit&impolicy=Letterbox&imcolor=%23000000&letterbox=true\"/></a>");
    line("\t\t\t\t\t\t\t\tvar rgFullScreenshotURLs = [");
    if (screenshots) {
      for (int n : {1, 2, 1})
        line(
            "\t\t\t\t\t\t\t\t\t{ 'url': '" + pictures + idText + "/" + std::to_string(n) +
            "/?imw=5000&imh=5000&ima=fit&impolicy=Letterbox&imcolor=%23000000&letterbox=false', 'w': 1920 },");
    }
    line("\t\t\t\t\t\t\t\t];");
  }
  line(
      std::string(i % 4 == 1 ? "\t<div data-panel=\"{}\" class=\"workshopTags\">"
                             : "\t<div class=\"workshopTags\">") +
      "<span class=\"workshopTagsTitle\">Assets:&nbsp;</span><a href=\"https://steamcommunity.com/workshop/browse/"
      "?appid=255710&requiredtags%5B%5D=" +
      kTags[i % 6] + "\">" + kTags[i % 6] +
      "</a></div><div class=\"workshopTags\">"
      "<span class=\"workshopTagsTitle\">Type:&nbsp;</span><a href=\"https://steamcommunity.com/workshop/browse/"
      "?appid=255710&requiredtags%5B%5D=Mod\">Mod</a>, <a href=\"https://steamcommunity.com/workshop/browse/"
      "?appid=255710&requiredtags%5B%5D=Q%26A\">Q&amp;A</a></div>\t</div>");
  line("\t\t\t\t\t<div class=\"detailsStatsContainerRight\">");
  line("\t\t\t\t\t\t\t\t\t\t\t\t<div class=\"detailsStatRight\">" + std::to_string(i % 28 + 1) +
       ".5 KB</div>");
  line("\t\t\t\t\t\t\t\t\t\t\t\t<div class=\"detailsStatRight\">" + std::to_string(i % 28 + 1) +
       " " + kMonths[i % 12] + (i % 2 ? ", 2021" : "") + " @ " + std::to_string(i % 12 + 1) + ":" +
       (i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + (i % 2 ? "pm" : "am") + "</div>");
  line("\t\t\t\t\t</div>");
  if (withAuthor) {
    line("\t<div class=\"creatorsBlock\">");
    line("\t\t\t\t<div class=\"friendBlock persona offline\" data-miniprofile=\"" + idText +
         "\" >");
    line("\t\t\t<div class=\"friendBlockContent\">");
    line("\t\t\t\t" + std::string(kAuthors[i % 6]) + "<br>");
    line("\t\t\t\t<span class=\"friendSmallText\">");
    line("\t\tOffline");
    line("\t\t\t\t</span>");
    line("\t\t\t</div>");
    line("\t\t</div>");
    line("\t</div>");
  }
  line("\t\t\t<div class=\"detailBox altFooter\">");
  line("\t\t\t\t<div class=\"workshopItemDescriptionTitle\">Description</div>");
  line("\t\t\t\t\t\t\t\t<div class=\"workshopItemDescription\" id=\"highlightContent\">" +
       description(id, i) + "</div>");
  line("\t\t\t</div>");
  line("</body>");
  line("</html>");
  return p;
}

std::string gonePage() {
  return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>Steam Community :: Error</title>\r\n</head>\r\n"
         "<body>\r\n<h3>There was a problem accessing the item.  Please try again.</h3>\r\n</body>\r\n</html>\r\n";
}

// An item's details as the interface gives them: the description in
// BBCode with line breaks.
nlohmann::json apiItem(uint64_t id, size_t i, const std::string& imageBase, bool gone,
                       bool withPicture) {
  const std::string idText = std::to_string(id);
  nlohmann::json item = {{"publishedfileid", idText}, {"result", gone ? 9 : i % 53 == 9 ? 2 : 1}};
  if (gone || i % 53 == 9) return item;
  const std::string host = fullImageBase(imageBase);
  const std::string pictures =
      "http://pictures." + host.substr(std::string("http://images.").size());
  item["creator"] = std::to_string(76561190000000000ULL + id);
  item["creator_app_id"] = 255710;
  item["consumer_app_id"] = 255710;
  item["file_size"] = std::to_string((i % 28 + 1) * 1024);
  item["preview_url"] =
      withPicture ? pictures + idText + "/0/?imw=637&imh=358&ima=fit&impolicy=Letterbox" : "";
  item["title"] = std::string(kNames[i % 8]) + " #" + std::to_string(i + 1);
  item["description"] =
      "[h1]第" + std::to_string(i + 1) + "个测试模组（" + idText +
      "）[/h1]\n日本語の説明文もあります。\r\nEmoji: 🎮🏙️✨\n[list][*]one[*]two[/list]";
  item["time_created"] = 1400000000 + static_cast<int64_t>(i) * 3600;
  item["time_updated"] = 1600000000 + static_cast<int64_t>(i) * 86400;
  item["visibility"] = 0;
  item["banned"] = i % 19 == 7;
  item["tags"] = nlohmann::json::array({{{"tag", kTags[i % 6]}}, {{"tag", "Mod"}}});
  return item;
}

bool writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s CONTENT SERVER COUNT IMAGE_BASE\n", argv[0]);
    return 2;
  }
  const fs::path content = argv[1], server = argv[2];
  const long count = std::atol(argv[3]);
  const std::string imageBase = argv[4];
  if (count < 0) return 2;
  std::error_code ec;
  fs::create_directories(content, ec);
  fs::create_directories(server / "pages", ec);
  fs::create_directories(server / "images", ec);
  fs::create_directories(server / "full", ec);
  std::string behaviour;
  nlohmann::json api = nlohmann::json::array();
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    const uint64_t id = 1000000000ULL + i * 7919ULL;
    const std::string idText = std::to_string(id);
    const fs::path folder = content / idText;
    fs::create_directories(folder, ec);
    writeFile(folder / "descriptor.mod", "name=\"sample " + idText + "\"\n");
    const bool gone = i % 10 == 3, noAuthor = i % 10 == 5, noPage = i % 17 == 4,
               noPicture = i % 23 == 8;
    // Pages fetched years apart: the classic layout and today's, in turn.
    const auto layout = static_cast<Layout>((i / 2) % 3);
    if (!noPage) {
      writeFile(server / "pages" / (idText + ".html"),
                gone                        ? gonePage()
                : layout == Layout::Classic ? livePage(id, i, imageBase, !noAuthor, !noPicture)
                                            : todayPage(id, i, imageBase, !noAuthor, !noPicture,
                                                        layout == Layout::TodayChinese));
    }
    if (!gone && !noPicture) writeFile(server / "images" / (idText + ".jpg"), drawPreview(id));
    api.push_back(apiItem(id, i, imageBase, gone, !noPicture));
    if (i % 97 == 40) behaviour += "api/" + idText + " wrongids\n";  // answered under another id
    if (!gone && !noPicture && i % 3 == 0) {
      for (int n : {1, 2})
        writeFile(server / "full" / (idText + "_" + std::to_string(n) + ".jpg"),
                  drawPreview(id + n, 1920, 1080));
    }
    if (i % 29 == 11) behaviour += idText + " three\n";  // page fails: 3 bytes
    if (i % 31 == 12)
      behaviour += idText + ".jpg/637x358.resizedimage empty\n";        // falls back to 512x0
    if (i % 31 == 12) behaviour += "ugc/" + idText + "/0?637 empty\n";  // today's host: the same
    if (i % 37 == 13)
      behaviour += idText + ".jpg empty\nugc/" + idText + "/0 empty\n";  // fails in every size
    if (i % 41 == 14) behaviour += idText + " busy\n";     // an overloaded server: 503
    if (i % 43 == 15) behaviour += idText + " toomany\n";  // 429 Too Many Requests
  }
  writeFile(server / "behaviour.txt", behaviour);
  writeFile(server / "webapi.json", api.dump(1));
  std::printf("%ld sample items in %s\n", count, content.string().c_str());
  return 0;
}
