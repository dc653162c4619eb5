#include "program/startup.h"

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/ini.h"

namespace qlx {

LocationSettings parseSettings(std::string_view bytes) {
  LocationSettings s;
  std::string* lines[] = {&s.contentFolder, &s.pagePrefix};
  size_t pos = 0;
  for (std::string* line : lines) {
    if (pos >= bytes.size()) break;
    size_t end = bytes.find('\n', pos);
    const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    else if (end > pos && bytes[end - 1] == '\r') --end;
    *line = std::string(bytes.substr(pos, end - pos));
    pos = next;
  }
  return s;
}

LocationSettings readLocationSettings(const std::string& runDir) {
  std::string bytes;
  // Only the first two lines count; whatever follows them may be any size.
  readFileHead(joinPath(runDir, "ZEZuroz.txt"), bytes, 64 << 10);
  return parseSettings(bytes);
}

StartProblem checkDataFiles(const std::string& runDir) {
  const std::string index = joinPath(runDir, "DOZevu.edb");
  if (!fileExists(index)) return StartProblem::IndexMissing;
  if (!fileExists(joinPath(runDir, "ZEZuroz.txt"))) return StartProblem::SettingsMissing;
  if (IndexStore::check(index) != IndexFileState::Ok) return StartProblem::IndexInvalid;
  return StartProblem::None;
}

std::string startProblemMessage(StartProblem problem) {
  switch (problem) {
    case StartProblem::IndexMissing: return gbk("DOZevu.edb文件不存在，现在将退出！");
    case StartProblem::SettingsMissing: return gbk("ZEZuroz.txt文件不存在，现在将退出！");
    case StartProblem::IndexInvalid:
      return gbk(
          "DOZevu.edb不是本程序的索引文件（文件已损坏或格式不符），文件未作任何改动，现在将退出！");
    case StartProblem::None: break;
  }
  return {};
}

int transfersSetting(const std::string& runDir) {
  return IniFile::read(joinPath(runDir, kProgramSettingsFile))
      .integer("downloads", "transfers", 1, 32, 8);
}

}  // namespace qlx
