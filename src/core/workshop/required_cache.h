#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "workshop/page_required.h"

namespace qlx {

// What each MOD's stored page requires, kept in a file beside the index so
// that a later check reads only the pages that changed since. An entry is
// keyed by the WorkshopId and holds the page file's size and last-write
// time as they were when the page was cut; it answers only while the page
// still has both. The file holds nothing the pages do not: when it is
// missing or is not a whole file of this kind it is rebuilt from the pages
// without a word to the user, and a failed write costs only the next
// check's time.
class RequiredCache {
 public:
  // The cache file in a run folder.
  static std::string fileIn(std::string_view runDir);

  // Loads the file; an empty cache when it is missing or unreadable. The
  // pages are those of the MOD folders in the content folder.
  RequiredCache(std::string path, std::string_view contentFolder, Clock now = systemNow);

  // Whether this cache may answer another check as it stands: the same file
  // and content folder, and the file as this cache last read or wrote it
  // (another run of the program may have written it since).
  bool isCurrent(std::string_view path, std::string_view contentFolder) const;

  // The stamps of the pages of many MODs (codeOf(i) is the i-th WorkshopId),
  // looked at now, all at once: what requirementsOf takes for each.
  using CodeOf = std::function<const std::string&(size_t i)>;
  std::vector<std::optional<FileStamp>> pageStamps(size_t count, const CodeOf& codeOf) const;

  // The same for a search for the MODs that require one item (id), which
  // also asks, on the threads that look at the pages, what the answer kept
  // for each page says: kept[i] is None when there is no answer for a page
  // of that size and time (requirementsOf must give it), otherwise whether
  // the page requires the item.
  enum class Kept : uint8_t { None, Requires, RequiresNot };
  struct PagesLooked {
    std::vector<std::optional<FileStamp>> stamps;
    std::vector<Kept> kept;
  };
  PagesLooked lookForRequirer(size_t count, const CodeOf& codeOf, std::string_view id);

  // The same look begun on helper threads while the caller goes on with
  // other work (a window processing its events once per MOD): kept(i)
  // waits until the i-th page has been looked at. The cache must
  // not be used otherwise until the look is finished or gone; looking()
  // tells. codeOf must outlive the look.
  class RequirerLook {
   public:
    RequirerLook(RequiredCache& cache, size_t count, CodeOf codeOf, std::string_view id);
    ~RequirerLook();
    RequirerLook(const RequirerLook&) = delete;
    RequirerLook& operator=(const RequirerLook&) = delete;
    Kept kept(size_t i);
    // Every page looked at: the cache is free again.
    PagesLooked finish();

   private:
    RequiredCache& cache_;
    CodeOf codeOf_;
    std::string id_;
    PagesLooked looked_;
    std::vector<uint32_t> places_;
    FolderStamps pages_;
    std::optional<FolderStamps::Ahead> ahead_;
  };
  bool looking() const { return looking_; }

  // What a MOD's stored page (its WorkshopId + ".info.txt" in its folder)
  // requires: from the cache while the page is unchanged, otherwise read
  // and cut (and kept). nullptr when the page is missing, is not a regular
  // file or cannot be read: its needs are then unknown. The answer stays
  // valid until the next call.
  const page::Requirements* requirementsOf(const std::string& code);
  // The same with the page's stamp looked at beforehand (pageStamps).
  const page::Requirements* requirementsOf(const std::string& code,
                                           const std::optional<FileStamp>& stamp);

  // Writes the file when something changed since it was loaded; false when
  // it could not be written.
  bool save();

  // Pages read and cut by this cache; the other answers came from the file.
  long long pagesRead() const { return pagesRead_; }

 private:
  struct Entry {
    std::string code;
    FileStamp stamp;
    page::Requirements needs;
    bool kept = true;  // false once dropped: its place stays until the next save
  };
  static constexpr uint32_t kNowhere = UINT32_MAX;
  bool load();
  // The page's name in the content folder: code/code.info.txt.
  static void pageName(const std::string& code, std::string& out);
  // Where the entry for a MOD is; kNowhere when there is none. The place
  // the last look found the MOD at the same position in its list is tried
  // first: the list is mostly the same from one look to the next, and the
  // entries then lie in its order.
  uint32_t placeOf(size_t position, const std::string& code) const;
  void drop(uint32_t place);
  void add(const std::string& code, Entry e);

  std::string path_;
  std::string contentFolder_;
  std::optional<FileStamp> fileStamp_;  // the file as last read or written
  Clock now_;
  // The entries in the order of the file, and where each MOD's entry is.
  std::vector<Entry> entries_;
  std::unordered_map<std::string, uint32_t> placeOf_;
  std::vector<uint32_t> lastPlaces_;  // by position in the list of the last look
  bool dirty_ = false;
  bool looking_ = false;  // a look's helpers may be reading the entries
  long long pagesRead_ = 0;
  std::string relative_, page_;  // buffers for every page's name and bytes
  page::Requirements unkept_;    // the answer for a page too fresh to keep
};

}  // namespace qlx
