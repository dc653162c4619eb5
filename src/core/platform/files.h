#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chunk_threads.h"

namespace qlx {

// File services. Paths are GBK texts, as the program holds them; they are
// turned into the system's own form here and nowhere else.

std::filesystem::path nativePath(std::string_view gbkPath);
std::string fromNativePath(const std::filesystem::path& p);

// a + the system's separator + b (no doubled separator).
std::string joinPath(std::string_view a, std::string_view b);
// The folder a path names a file in; empty for a bare name.
std::string parentFolder(std::string_view path);

bool fileExists(std::string_view path);  // a file or a folder
bool isDirectory(std::string_view path);
// Size in bytes; -1 when the file does not exist.
int64_t fileSize(std::string_view path);
// A regular file's size and last-write time (nanoseconds since the epoch),
// from one look at the file that opens nothing; nullopt for a missing file
// and for anything that is not a regular file.
struct FileStamp {
  int64_t size = 0;
  int64_t writtenNs = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> fileStamp(std::string_view path);
// The same for many files below one folder, named relative to it: the
// folder is opened once and each look walks only the relative part of the
// path, which is what a look at each file of a whole collection costs most.
// A folder that cannot be opened is looked through by whole paths.
class FolderStamps {
 public:
  explicit FolderStamps(std::string_view folder);
  ~FolderStamps();
  FolderStamps(const FolderStamps&) = delete;
  FolderStamps& operator=(const FolderStamps&) = delete;
  std::optional<FileStamp> stamp(std::string_view relative) const;
  // The stamps of many files, one per name and in the same order, each what
  // stamp() gives. Most of a look is the system walking the path, and the
  // walks of different files do not wait for each other: a long list is
  // looked at on as many threads as the machine has (at most four), a
  // short one on the calling thread. name(i, out) sets out to the i-th
  // relative name; it runs on those threads, so it must only read. So does
  // seen(i, stamp), when given: it is called with every stamp as it is taken.
  using NameOf = std::function<void(size_t i, std::string& out)>;
  using Seen = std::function<void(size_t i, const std::optional<FileStamp>& stamp)>;
  std::vector<std::optional<FileStamp>> stampMany(size_t count, const NameOf& name,
                                                  const Seen& seen = {}) const;

  // The same stamps taken on helper threads while the caller goes on with
  // other work: stamp(i) waits for the i-th (and the caller helps when the
  // helpers lag behind). The folder must outlive it; it stops and joins the
  // helpers when it goes.
  class Ahead {
   public:
    Ahead(const FolderStamps& folder, size_t count, NameOf name, Seen seen);
    const std::optional<FileStamp>& stamp(size_t i);
    // Every stamp taken, the helpers joined.
    void finish() { chunks_.finish(); }
    // The stamps, once finished.
    std::vector<std::optional<FileStamp>> take() { return std::move(stamps_); }

   private:
    std::vector<std::optional<FileStamp>> stamps_;
    std::vector<std::string> relatives_, natives_;  // per thread
    ChunksAhead chunks_;                            // last: stopped first
  };

 private:
  static constexpr size_t kChunk = 256;
  // How many threads look at count files.
  static unsigned threadsFor(size_t count);
  // Takes the stamps of chunk c into stamps, with a thread's own buffers.
  void stampChunk(size_t c, const NameOf& name, const Seen& seen,
                  std::vector<std::optional<FileStamp>>& stamps, std::string& relative,
                  std::string& native) const;

  std::string folder_;
  int fd_ = -1;
};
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
// Temporary files. A file that is written before it takes its real name is
// written beside it as the real name + "." + the writer's process id + "-" +
// six random letters or digits + ".qlxtmp" ("12.jpg.4711-Xa93kQ.qlxtmp").
// A kill leaves such a file behind; the next operation that works in the
// folder removes it (removeStaleTemporaries). No other name is ever removed.
inline constexpr std::string_view kTemporaryMarker = ".qlxtmp";
// Whether a file name (no folder) is a temporary name of this program; its
// writer's process id in pid when it is.
bool isTemporaryName(std::string_view name, long* pid = nullptr);
// Removes the temporary files in a folder whose writer is no longer running;
// those of a running program (this one included) stay. `keep`, when set, is
// never removed (a file the user chose). How many were removed.
int removeStaleTemporaries(std::string_view folder, std::string_view keep = {});
// Makes a new, empty temporary file for `target` beside it and returns its
// path; empty when it cannot be made.
std::string makeTemporaryFile(std::string_view target);

// The steps of writing a file whole: its bytes, their sync to the disk, the
// rename to its real name; and the sync of a whole disk that stands for the
// syncs of several files written on it.
enum class WriteStep { Write, Sync, Rename, SyncDisk };
// Stands in for a failing disk in tests: asked before each step of the
// writers here (writeFileAtomic, FileBatch, AtomicFileWriter) with the real
// name's system path (for SyncDisk, that of a folder on the disk); an errno
// other than 0 fails that step as the system would have. Empty: none.
using WriteFault = std::function<int(WriteStep step, const std::string& target)>;
void setWriteFault(WriteFault fault);
// Stands in for the system's count of the bytes that wait to be written to
// the disks (-1: it does not say), in tests. Empty: the system's own.
void setUnwrittenBytes(std::function<int64_t()> probe);
// Whether a write that failed with this errno failed because the folder
// takes no files at all (missing, not a folder, not writable), rather than
// for lack of space or a disk error.
bool folderRefusedWrite(int error);

// Writes the bytes whole: to a temporary name beside the file, synced, then
// renamed over it, so the real name never holds half a file. On failure
// nothing is left behind and errno says why.
bool writeFileAtomic(std::string_view path, std::string_view bytes);
bool removeFile(std::string_view path);

// Files written whole, put under their real names in batches. Each file is
// written under a temporary name beside its real one and synced to the disk
// on a few threads of the batch's own while the caller goes on (many files
// written together go to the disk in one sync of it); commit()
// waits for the syncs and renames each synced file over its real name, in
// the order they were written. The real name never holds half a file, and a
// crash loses at most the files not yet committed (their temporary files
// stay behind until removeStaleTemporaries clears the folder).
class FileBatch {
 public:
  // What became of the files written, by the tag each was written with:
  // lost when it was written but could not be synced or put under its name
  // (it is then gone, and the real name holds what it held before), placed
  // when it took its real name.
  struct Events {
    std::function<void(size_t tag)> lost, placed;
  };
  FileBatch();
  explicit FileBatch(Events events);
  ~FileBatch();  // commits
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;
  // False when the file cannot be written (its folder is missing or
  // read-only, the disk is full); nothing is left behind then, and
  // lastError() says why.
  bool write(std::string_view path, std::string_view bytes, size_t tag = 0);
  // The same for a file whose temporary is made and written on one of the
  // batch's threads, so that the caller goes on at once: the batch takes
  // the bytes, and `bytes` gets the room of a file written before (or none)
  // for the caller to fill again. A file that cannot be made is lost (see
  // Events), in its turn among the others; lastError() says why once the
  // batch has come to it.
  void put(std::string_view path, std::string& bytes, size_t tag = 0);
  int lastError() const { return lastError_; }
  // Removes the stale temporary files of a folder (removeStaleTemporaries),
  // once for a run of calls with the same folder: on a sync thread, together
  // with the next file written (or on its own from the next commit() on),
  // and done when the batch ends.
  void tidy(std::string_view folder);
  // Starts the syncs of the files written since the last call. They start
  // on their own once many files wait, or when one is waited for; a caller
  // that is about to wait anyway (for the network) starts them sooner.
  void startSyncs();
  // Puts the files whose syncs have ended in place, up to the first still
  // being synced, without waiting; a file that has waited longer than
  // maxWait, and those before it, are put in place once synced (the caller
  // waits for them), and so are the oldest when very many wait.
  void commitIfDue(std::chrono::milliseconds maxWait = std::chrono::milliseconds(250));
  // False when a file was lost (see Events); the others are in place.
  bool commit();
  size_t pending() const { return pending_.size(); }

  class Syncer;
  struct SyncJob;
  class Names;

 private:
  struct Pending {
    std::filesystem::path target;
    std::shared_ptr<SyncJob> sync;
    std::chrono::steady_clock::time_point written;
    size_t tag = 0;
  };
  void lose(const Pending& p);
  // Renames the first `count` pending files, whose syncs have ended.
  bool place(size_t count);
  // Starts the folder's clearing that waits for a file to go with.
  void startSweep();
  Events events_;
  std::unique_ptr<Syncer> syncer_;
  std::unique_ptr<Names> names_;
  std::deque<Pending> pending_;
  int lastError_ = 0;
  std::string tidied_;
  std::filesystem::path sweep_;  // to clear with the next file written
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
// or abandoned write leaves no half file anywhere. Stale temporary files that
// killed writers left in the folder are removed when a writer starts.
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
  // Puts what was written so far on the disk, under the temporary name;
  // false on failure (kept, and reported by commit() too).
  bool sync();
  // The temporary file's path (GBK), while there is one.
  std::string temporaryPath() const;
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
// Whether the folder takes new files (tried with a scratch file that is
// removed at once): false when it is missing, not a folder or not writable.
// A full disk does not count against it: a file it cannot hold then is a
// failed write.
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
// Creates a folder and the missing folders above it. made receives the
// folders this call created, outermost first, also when it fails part way,
// so that the caller can take them away again. True when the folder exists
// afterwards.
bool makeDirectories(std::string_view path, std::vector<std::string>& made);

// Services on the system's own paths, for files whose paths come from other
// programs (Steam's lists) and need not fit in GBK.

// The first maxBytes bytes of a regular file; false for anything else (a
// missing file, a folder, a FIFO, which is never waited on) or a failed read.
bool readRegularFile(const std::filesystem::path& path, std::string& out, size_t maxBytes);
// The path with every link resolved; empty when it does not exist.
std::filesystem::path realPath(const std::filesystem::path& path);
// How many sub-folders a folder holds (a link to a folder counts); 0 when
// it is missing or unreadable.
int countSubfolders(const std::filesystem::path& folder);

}  // namespace qlx
