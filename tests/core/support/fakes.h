#pragma once

#include <deque>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_state.h"
#include "index/index_store.h"
#include "platform/codepage.h"
#include "platform/http.h"

namespace qlx::test {

// A folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The path as the program holds it (GBK).
  std::string str() const;
  std::string file(const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// Records what operations ask of the window and answers as a script says.
class FakePort : public MainPort {
 public:
  std::deque<bool> confirmAnswers;  // empty: OK
  std::vector<std::string> confirms, informs;
  std::vector<int> visibleCalls;   // rows passed to ensureRowVisible
  std::vector<std::string> calls;  // "focus:List", "select:JumpBox", "lock", "unlock", "events"
  std::vector<std::string> statusSeen;  // status texts seen at each event pump
  std::string clipboard = "<unset>";
  std::vector<std::string> opened;
  bool pickResult = false;
  std::string pickPath;
  MainState* state = nullptr;  // when set, the pump records its status text
  std::function<void()> onEvents;

  bool confirm(const std::string& text) override;
  void inform(const std::string& text) override { informs.push_back(text); }
  void processEvents(int waitMs) override;
  void lockMainControls() override { calls.push_back("lock"); }
  void unlockMainControls() override { calls.push_back("unlock"); }
  void ensureRowVisible(int row) override { visibleCalls.push_back(row); }
  void focus(Control c) override;
  void selectAllText(Control c) override;
  void setClipboard(const std::string& text) override { clipboard = text; }
  void openFolder(const std::string& path) override { opened.push_back(path); }
  bool pickFolder(const std::string&, std::string& path) override {
    if (pickResult) path = pickPath;
    return pickResult;
  }
};

// A MainContext over a temporary run directory with an empty index.
struct MainFixture {
  TempDir dir;
  MainState state;
  FakePort port;
  MainContext ctx{state, port, dir.str(), nullptr, 0};
  MainFixture();
  // Adds records (seq k, code) to the index, and their rows to the list.
  void addRecords(const std::vector<std::string>& codes);
};

// GBK text from UTF-8 source text.
inline std::string G(std::string_view utf8) { return utf8ToGbk(utf8); }

}  // namespace qlx::test
