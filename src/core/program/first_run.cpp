#include "program/first_run.h"

#include <vector>

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "program/settings_file.h"

namespace qlx {

namespace {

constexpr const char* kIndexFile = "DOZevu.edb";
// The biggest settings file worth reading for its prefix.
constexpr size_t kMaxSettingsRead = 64 << 10;

const std::string kNothingMade = gbk("\r\n\r\n没有创建或改动任何文件。");

// The prefix an existing settings file holds, in UTF-8; empty when there is
// no such file or it has no second line.
std::string existingPrefix(const std::string& settingsPath) {
  std::string bytes;
  if (!fileExists(settingsPath) || !readFileHead(settingsPath, bytes, kMaxSettingsRead)) return {};
  return gbkToUtf8(parseSettings(settingsTextAsGbk(bytes)).pagePrefix);
}

// What one set-up made, taken away again in reverse unless kept.
class Undo {
 public:
  Undo() = default;
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;
  ~Undo() {
    if (keep_) return;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) removeFile(*it);
  }
  void add(const std::string& path) { made_.push_back(path); }
  std::vector<std::string>& list() { return made_; }
  void keep() { keep_ = true; }

 private:
  std::vector<std::string> made_;
  bool keep_ = false;
};

}  // namespace

bool setupWanted(const std::string& dirOption, const std::string& ownDir,
                 const std::string& runDir) {
  if (!dirOption.empty()) return false;
  if (!ownDir.empty() && fileExists(joinPath(ownDir, kIndexFile))) return false;
  return !fileExists(joinPath(runDir, kIndexFile)) && !fileExists(joinPath(runDir, kSettingsFile));
}

bool createEmptyIndex(const std::string& path, std::string* error) {
  if (fileExists(path)) {
    if (error) *error = "a file already exists at " + gbkToUtf8(path);
    return false;
  }
  // A scratch file of an earlier attempt cut short is this program's own:
  // it goes before the new one is made under its name.
  const std::string scratch = path + ".new-index";
  removeFile(scratch);
  if (!IndexStore::create(scratch, error)) {
    removeFile(scratch);
    return false;
  }
  std::string bytes;
  const bool read = readFile(scratch, bytes);
  removeFile(scratch);
  if (!read) {
    if (error) *error = "cannot read back " + gbkToUtf8(scratch);
    return false;
  }
  AtomicFileWriter writer(path);
  writer.write(bytes);
  if (!writer.commit(false)) {
    if (error) *error = writer.error();
    return false;
  }
  return true;
}

SetupResult setUpDataFolder(const std::string& dataFolder, const std::string& contentFolder) {
  static const std::string kContentOutside =
      gbk("创意工坊MOD文件位置的路径中有GBK编码没有的字符，程序无法使用它：\r\n");
  static const std::string kContentOutsideHint =
      gbk("\r\n\r\n请选择另一个文件夹，或把文件夹改用GBK编码可以表示的名称。");
  static const std::string kDataOutside =
      gbk("数据文件夹的路径中有GBK编码没有的字符，程序无法使用它：\r\n");
  static const std::string kDataOutsideHint =
      gbk("\r\n\r\n请用 --dir 指定另一个文件夹来保存索引和设置文件。");
  static const std::string kContentMissing = gbk("创意工坊MOD文件位置不存在：\r\n");
  static const std::string kFolderNotMade = gbk("无法创建数据文件夹：\r\n");
  static const std::string kIndexNotMade = gbk("无法在数据文件夹中创建索引文件DOZevu.edb：\r\n");
  static const std::string kSettingsNotWritten =
      gbk("无法在数据文件夹中写入设置文件ZEZuroz.txt：\r\n");
  static const std::string kWriteHint = gbk("\r\n\r\n请确认该位置存在并且可以写入。");

  SetupResult result;
  // The index and every operation hold paths in GBK: a path that does not
  // survive the trip would name some other folder, or none.
  if (!fitsGbk(contentFolder)) {
    result.message =
        kContentOutside + utf8ToGbk(contentFolder) + kContentOutsideHint + kNothingMade;
    return result;
  }
  if (!fitsGbk(dataFolder)) {
    result.message = kDataOutside + utf8ToGbk(dataFolder) + kDataOutsideHint + kNothingMade;
    return result;
  }
  const std::string content = utf8ToGbk(contentFolder), data = utf8ToGbk(dataFolder);
  if (!isDirectory(content)) {
    result.message = kContentMissing + content + kNothingMade;
    return result;
  }

  Undo undo;
  if (!makeDirectories(data, undo.list())) {
    result.message = kFolderNotMade + data + kWriteHint + kNothingMade;
    return result;
  }
  const std::string index = joinPath(data, kIndexFile);
  if (!fileExists(index)) {
    if (!createEmptyIndex(index)) {
      result.message = kIndexNotMade + index + kWriteHint + kNothingMade;
      return result;
    }
    undo.add(index);
    result.indexCreated = true;
  }
  const std::string settings = joinPath(data, kSettingsFile);
  std::string prefix = existingPrefix(settings);
  if (prefix.empty()) prefix = kWorkshopPagePrefix;
  AtomicFileWriter writer(settings);
  writer.write(encodeSettingsFile(contentFolder, prefix));
  if (!writer.commit(true)) {
    result.message = kSettingsNotWritten + settings + kWriteHint + kNothingMade;
    return result;
  }
  undo.keep();
  result.ok = true;
  return result;
}

}  // namespace qlx
