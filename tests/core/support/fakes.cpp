/*
 * Implements the test doubles declared in fakes.h: a temporary folder removed at its end, scripted
 * ports that record each request and answer from queues, and a fixture over a run directory with
 * an empty index. The copy port queues updates posted by a worker thread, and drain runs them on
 * the test's thread. endedProcessId gives the id of a child already waited for.
 */
#include "support/fakes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "platform/files.h"
#include "program/startup.h"

namespace qlx::test {

TempDir::TempDir() {
  std::random_device rd;
  // Two draws from random_device go into the name, so concurrently running tests get distinct
  // folders.
  path_ = std::filesystem::temp_directory_path() /
          ("qlx-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner permissions are added back to the top folder first, in case a test made it read-only.
  // The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::str() const { return fromNativePath(path_); }

std::string TempDir::file(const std::string& name) const { return joinPath(str(), name); }

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::filesystem::create_directories((path_ / name).parent_path());
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

bool FakePort::confirm(const std::string& text) {
  confirms.push_back(text);
  // Once the scripted answers run out, every further confirmation is answered OK.
  if (confirmAnswers.empty()) return true;
  const bool a = confirmAnswers.front();
  confirmAnswers.pop_front();
  return a;
}

bool FakeCopyPort::confirm(const std::string& text) {
  confirms.push_back(text);
  if (confirmAnswers.empty()) return true;
  const bool a = confirmAnswers.front();
  confirmAnswers.pop_front();
  return a;
}

bool FakeCopyPort::askYesNo(const std::string& text) {
  questions.push_back(text);
  if (whileAsking) whileAsking();
  if (yesNoAnswers.empty()) return true;
  const bool a = yesNoAnswers.front();
  yesNoAnswers.pop_front();
  return a;
}

void FakeCopyPort::post(std::function<void()> update) {
  // onPost runs on the posting thread before the queue's lock is taken.
  if (onPost) onPost();
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(update));
}

int FakeCopyPort::drain() {
  std::deque<std::function<void()>> now;
  {
    // The queue is swapped out under the lock, so the updates run without holding it. Updates
    // posted while they run wait for the next drain.
    std::lock_guard lock(mutex_);
    now.swap(posted_);
  }
  for (auto& f : now) {
    f();
    if (afterUpdate) afterUpdate();
  }
  return static_cast<int>(now.size());
}

void FakePort::processEvents(int waitMs) {
  calls.push_back("events");
  lastWaitMs = waitMs;
  // The status text is recorded only when a state is attached.
  if (state) statusSeen.push_back(state->statusText);
  if (onEvents) onEvents();
}

namespace {
const char* controlName(Control c) {
  switch (c) {
    case Control::List: return "List";
    case Control::SearchCondition: return "SearchCondition";
    case Control::JumpBox: return "JumpBox";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}
}  // namespace

void FakePort::focus(Control c) { calls.push_back(std::string("focus:") + controlName(c)); }
void FakePort::selectAllText(Control c) {
  calls.push_back(std::string("select:") + controlName(c));
}

MainFixture::MainFixture() {
  // An index and a settings file are both present, so the data-file check reports no problem for
  // this folder.
  IndexStore::create(dir.file("DOZevu.edb"));
  dir.write("ZEZuroz.txt", "");
  state.contentFolder = dir.str();
}

void MainFixture::addRecords(const std::vector<std::string>& codes) {
  IndexStore store;
  store.open(ctx.storePath());
  for (const auto& c : codes) {
    // The sequence is the record count plus one, so records get 1, 2 and so on. The list row shows
    // that sequence and the code.
    store.addRecord(store.recordCount() + 1, c);
    const int row = state.list.appendRow();
    state.list.setCell(row, 0, std::to_string(store.recordCount()));
    state.list.setCell(row, 1, c);
  }
  store.close();
  // The list's changes made during setup are taken here, so they are not left for the code under
  // test.
  state.list.takeChanges();
}

long endedProcessId() {
  const pid_t child = ::fork();
  // The child exits at once with _exit, skipping the exit handlers inherited from the test
  // process.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child has been waited for, so the returned id belongs to a process that has ended.
  return static_cast<long>(child);
}

}  // namespace qlx::test
