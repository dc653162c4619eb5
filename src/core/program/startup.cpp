/*
 * Checks performed before the program runs on a data folder. It claims the folder, checks that
 * DOZevu.edb and ZEZuroz.txt exist and that the index opens, and reads the location settings and
 * the download count. Each failure maps to a StartProblem, and startProblemMessage turns that into
 * the GBK text the program shows before it exits. None means start-up may go on.
 */
#include "program/startup.h"

#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/ini.h"
#include "platform/number_text.h"

namespace qlx {

StartProblem claimRunFolder(const std::string& runDir, FolderLock& lock) {
  // Only HeldElsewhere stops start-up; any other result of take, including a folder that cannot be
  // locked, gives None.
  return lock.take(runDir) == FolderLock::Result::HeldElsewhere ? StartProblem::FolderInUse
                                                                : StartProblem::None;
}

LocationSettings readLocationSettings(const std::string& runDir) {
  std::string bytes;
  // Only the first two lines count; whatever follows them may be any size.
  readFileHead(joinPath(runDir, "ZEZuroz.txt"), bytes, 64 << 10);
  // GBK as the index, or UTF-8 as it is often written by hand.
  return parseSettings(settingsTextAsGbk(bytes));
}

StartProblem checkDataFiles(const std::string& runDir, std::chrono::milliseconds lockWait) {
  const std::string index = joinPath(runDir, "DOZevu.edb");
  // The index is checked first, so when both files are missing the problem reported is
  // IndexMissing.
  if (!fileExists(index)) return StartProblem::IndexMissing;
  if (!fileExists(joinPath(runDir, "ZEZuroz.txt"))) return StartProblem::SettingsMissing;
  switch (IndexStore::check(index, lockWait)) {
    case IndexFileState::Ok: return StartProblem::None;
    case IndexFileState::Locked: return StartProblem::IndexInUse;
    // Missing here means the file was gone by the time the store looked, after fileExists saw it;
    // like NotAnIndex, it ends in IndexInvalid.
    case IndexFileState::Missing:
    case IndexFileState::NotAnIndex: break;
  }
  return StartProblem::IndexInvalid;
}

std::string startProblemMessage(StartProblem problem, const std::string& runDir, long holder) {
  switch (problem) {
    case StartProblem::IndexInUse:
      return gbk("索引文件DOZevu.edb正被其他程序使用，请稍后再试，现在将退出！");
    case StartProblem::FolderInUse:
      // The process number is added only for a positive holder, e.g. 1234 gives "（进程号1234）"; 0
      // leaves it out.
      return gbk("另一个青岚匣") +
             (holder > 0 ? gbk("（进程号") + num(holder) + gbk("）") : std::string()) +
             gbk("正在使用数据文件夹") + runDir + gbk("，现在将退出！");
    case StartProblem::IndexMissing: return gbk("DOZevu.edb文件不存在，现在将退出！");
    case StartProblem::SettingsMissing: return gbk("ZEZuroz.txt文件不存在，现在将退出！");
    case StartProblem::IndexInvalid:
      return gbk(
          "DOZevu.edb不是本程序的索引文件（文件已损坏或格式不符），文件未作任何改动，现在将退出！");
    case StartProblem::None: break;
  }
  // None, the only case that breaks out of the switch, gives an empty message.
  return {};
}

int transfersSetting(const std::string& runDir) {
  return IniFile::read(joinPath(runDir, kProgramSettingsFile))
      .integer("downloads", "transfers", 1, 32, 8);
}

}  // namespace qlx
