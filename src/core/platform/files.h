#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qlx {

// File services. Paths are GBK texts, as the program holds them; they are
// turned into the system's own form here and nowhere else.

std::filesystem::path nativePath(std::string_view gbkPath);
std::string fromNativePath(const std::filesystem::path& p);

// a + the system's separator + b (no doubled separator).
std::string joinPath(std::string_view a, std::string_view b);

bool fileExists(std::string_view path);  // a file or a folder
bool isDirectory(std::string_view path);
// Size in bytes; -1 when the file does not exist.
int64_t fileSize(std::string_view path);
// Opens a regular file for reading; -1 for anything else (errno EISDIR for
// a folder). A pipe, device or socket is refused at once: the open never
// waits for a writer, and nothing is read from it.
int openRegularFile(const std::filesystem::path& p);
// Whole file; false when it cannot be read or exceeds maxBytes. Only a
// regular file is read (openRegularFile). When absent is given it tells a
// name with no file under it (nothing, or a folder) from a file that is
// there but cannot be read (a pipe or other special file, no permission,
// too large).
bool readFile(std::string_view path, std::string& out, int64_t maxBytes = INT64_MAX,
              bool* absent = nullptr);
// The first maxBytes bytes of a regular file (all of a shorter one); false
// when it cannot be read.
bool readFileHead(std::string_view path, std::string& out, size_t maxBytes);
// Writes the bytes whole: to a temporary name beside the file, flushed, then
// renamed over it, so the real name never holds half a file.
bool writeFileAtomic(std::string_view path, std::string_view bytes);
bool removeFile(std::string_view path);

// Files written whole, put under their real names in batches. Each file is
// written under a temporary name beside its real one; commit() syncs the
// file system once for all of them and then renames each over its real
// name. The real name never holds half a file, and a crash loses at most the
// files not yet committed (their temporary files stay behind and are
// overwritten by the next write of the same file).
class FileBatch {
 public:
  FileBatch() = default;
  ~FileBatch();  // commits
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;
  // False when the file cannot be written (its folder is missing or
  // read-only, the disk is full); nothing is left behind then.
  bool write(std::string_view path, std::string_view bytes);
  // Commits once the oldest file waits longer than maxWait or many wait.
  void commitIfDue(std::chrono::milliseconds maxWait = std::chrono::milliseconds(250));
  // False when a file could not be put under its name (its folder went
  // away meanwhile); that file is dropped.
  bool commit();
  size_t pending() const { return pending_.size(); }

 private:
  struct Pending {
    std::filesystem::path temporary, target;
    uint64_t device = 0;
  };
  std::vector<Pending> pending_;
  std::chrono::steady_clock::time_point oldest_{};
};
// Renames a file, replacing what stands under the new name in one step.
bool renameFile(std::string_view from, std::string_view to);
// Whether the folder holds a file whose name ends in suffix and contains
// infix before it (the pattern "*" + infix + "*" + suffix), letters in any
// case. False for a missing folder.
bool folderHasFileLike(std::string_view folder, std::string_view infix, std::string_view suffix);
// Copies a regular file's bytes to `to`, made or emptied first, and puts them
// on the disk. On failure `to` may hold part of the bytes.
bool copyFileSynced(std::string_view from, std::string_view to);
// Whether two paths name the same existing file.
bool sameFile(std::string_view a, std::string_view b);
// A file written in pieces, for output too large to hold whole: the bytes go
// to a fresh temporary file beside the target, and commit() flushes it to the
// disk and renames it into place. Until then the target is untouched; a
// writer destroyed without a commit removes its temporary file, so a failed
// or abandoned write leaves no half file anywhere.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string_view path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Whether the temporary file could be made (error() says why not).
  bool ok() const { return ok_; }
  // Buffered; a failure is kept and reported by commit().
  void write(std::string_view bytes);
  // Renames the file into place. With replace false an existing target is
  // never overwritten, not even one made while the file was being written.
  bool commit(bool replace);
  const std::string& error() const { return error_; }

 private:
  bool flush();
  void fail(const std::string& what);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool ok_ = false;
  std::string buffer_;
  std::string error_;
};
// Whether a new file can be made in the folder (tried with a scratch file
// that is removed at once).
bool canCreateFileIn(std::string_view folder);

// A name from the disk as the program's text: false when it cannot be
// written as GBK and read back the same (bytes that are not UTF-8, or a
// character GBK lacks). Such a name would read as another one ("?123" for
// "\xff123"), so it is never used to reach a file.
bool nameAsText(const std::string& native, std::string& text);

// The names of the sub-folders of a folder, "." and ".." excluded, in a
// stable order: the order Windows lists them in (by name as UTF-16, letters
// upper-cased), ties by the bytes of the name.
// Empty when the folder is missing or unreadable. A folder whose name
// cannot be written as text is left out; unwritable, when given, gets its
// name as shown to the user (gbkEscaped), in the same order.
std::vector<std::string> listSubfolders(std::string_view folder,
                                        std::vector<std::string>* unwritable = nullptr);

// One read of a folder: the names of its sub-folders and of everything else
// in it (files, links to files, broken links, special files), each in the
// order listSubfolders uses. A link to a folder counts as a folder.
// Entries whose names cannot be written as text are in unwritable instead,
// folders and files alike.
// All empty when the folder is missing or unreadable.
struct UnwritableName {
  std::string shown;  // as gbkEscaped shows it
  std::string reads;  // what it turns into as text ("?123")
};
struct FolderEntries {
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::vector<UnwritableName> unwritable;
};
FolderEntries listFolder(std::string_view folder);

// The identity of a folder on its disk (device and inode), to notice a
// folder met twice through links; false when it cannot be read.
bool folderIdentity(std::string_view folder, uint64_t& device, uint64_t& inode);

// Creates one folder (its parent must exist); false when it was not made.
bool makeDirectory(std::string_view path);

}  // namespace qlx
