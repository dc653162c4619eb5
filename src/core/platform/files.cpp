#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <set>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/codepage.h"

namespace fs = std::filesystem;

namespace qlx {

fs::path nativePath(std::string_view gbkPath) {
  const std::string utf8 = gbkToUtf8(gbkPath);
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string fromNativePath(const fs::path& p) {
  const std::u8string u = p.u8string();
  return utf8ToGbk(std::string(u.begin(), u.end()));
}

std::string joinPath(std::string_view a, std::string_view b) {
  constexpr char sep = static_cast<char>(fs::path::preferred_separator);
  std::string s(a);
  if (!s.empty() && s.back() != sep && s.back() != '/') s.push_back(sep);
  s += b;
  return s;
}

bool fileExists(std::string_view path) {
  std::error_code ec;
  return fs::exists(nativePath(path), ec);
}

bool isDirectory(std::string_view path) {
  std::error_code ec;
  return fs::is_directory(nativePath(path), ec);
}

int64_t fileSize(std::string_view path) {
  std::error_code ec;
  const auto p = nativePath(path);
  if (!fs::is_regular_file(p, ec)) return fs::exists(p, ec) ? 0 : -1;
  const auto n = fs::file_size(p, ec);
  return ec ? -1 : static_cast<int64_t>(n);
}

int openRegularFile(const fs::path& p) {
  // Not blocking: a pipe without a writer would hold the open up for good.
  // Regular files ignore the flag.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    errno = folder ? EISDIR : EINVAL;
    return -1;
  }
  return fd;
}

namespace {
// Reads up to maxBytes from an open file into out; false on a read error, or
// when the file holds more than maxBytes and failWhenLonger is set.
bool readUpTo(int fd, std::string& out, size_t maxBytes, bool failWhenLonger) {
  char buf[1 << 16];
  for (;;) {
    const size_t room = maxBytes - out.size();
    const size_t want = failWhenLonger ? sizeof buf : std::min(sizeof buf, room);
    if (want == 0) return true;
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (static_cast<size_t>(n) > room) return false;
    out.append(buf, static_cast<size_t>(n));
  }
}
}  // namespace

bool readFile(std::string_view path, std::string& out, int64_t maxBytes, bool* absent) {
  out.clear();
  if (absent) *absent = false;
  const int fd = openRegularFile(nativePath(path));
  if (fd < 0) {
    if (absent) *absent = errno == ENOENT || errno == ENOTDIR || errno == EISDIR;
    return false;
  }
  const size_t limit = maxBytes < 0                                 ? 0
                       : static_cast<uint64_t>(maxBytes) > SIZE_MAX ? SIZE_MAX
                                                                    : static_cast<size_t>(maxBytes);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= limit)
    out.reserve(static_cast<size_t>(st.st_size));
  const bool ok = readUpTo(fd, out, limit, true);
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

bool readFileHead(std::string_view path, std::string& out, size_t maxBytes) {
  out.clear();
  const int fd = openRegularFile(nativePath(path));
  if (fd < 0) return false;
  const bool ok = readUpTo(fd, out, maxBytes, false);
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

namespace {
// Writes every byte to an open file; false on the first failed write.
bool writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}
}  // namespace

bool writeFileAtomic(std::string_view path, std::string_view bytes) {
  const fs::path target = nativePath(path);
  fs::path tmp = target;
  tmp += ".part";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes);
  // On the disk before the rename: after a power cut the real name holds
  // the whole new file or no new file, never an empty one.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  std::error_code ec;
  if (ok) fs::rename(tmp, target, ec);
  if (!ok || ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

FileBatch::~FileBatch() { commit(); }

bool FileBatch::write(std::string_view path, std::string_view bytes) {
  Pending p;
  p.target = nativePath(path);
  p.temporary = p.target;
  p.temporary += ".part";
  const int fd = ::open(p.temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes);
  struct stat st {};
  if (ok && ::fstat(fd, &st) == 0) p.device = static_cast<uint64_t>(st.st_dev);
  // The disk starts on the bytes now, without waiting for them: the sync at
  // commit then finds little left to do.
  if (ok) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (::close(fd) != 0) ok = false;
  std::error_code ec;
  if (!ok) {
    fs::remove(p.temporary, ec);
    return false;
  }
  if (pending_.empty()) oldest_ = std::chrono::steady_clock::now();
  pending_.push_back(std::move(p));
  return true;
}

void FileBatch::commitIfDue(std::chrono::milliseconds maxWait) {
  if (pending_.empty()) return;
  if (pending_.size() >= 1000 || std::chrono::steady_clock::now() - oldest_ >= maxWait) commit();
}

bool FileBatch::commit() {
  if (pending_.empty()) return true;
  // One sync per file system the files are on, rather than one per file:
  // on the disk before any of them takes its real name.
  // Where the file system cannot be synced as a whole, each file is.
  std::set<uint64_t> synced, unsynced;
  for (const Pending& p : pending_) {
    if (synced.count(p.device) || unsynced.count(p.device)) continue;
    const int fd = ::open(p.temporary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0) ::close(fd);
    (ok ? synced : unsynced).insert(p.device);
  }
  for (const Pending& p : pending_) {
    if (!unsynced.count(p.device)) continue;
    const int fd = ::open(p.temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const int r = ::fsync(fd);
    ::close(fd);
    (void)r;
  }
  bool ok = true;
  for (const Pending& p : pending_) {
    std::error_code ec;
    fs::rename(p.temporary, p.target, ec);
    if (ec) {
      fs::remove(p.temporary, ec);
      ok = false;
    }
  }
  pending_.clear();
  return ok;
}

bool renameFile(std::string_view from, std::string_view to) {
  std::error_code ec;
  fs::rename(nativePath(from), nativePath(to), ec);
  return !ec;
}

bool folderHasFileLike(std::string_view folder, std::string_view infix, std::string_view suffix) {
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  };
  const std::string in = lower(std::string(infix)), end = lower(std::string(suffix));
  std::error_code ec;
  for (fs::directory_iterator it(nativePath(folder), ec), last; !ec && it != last;
       it.increment(ec)) {
    const std::u8string u = it->path().filename().u8string();
    const std::string name = lower(std::string(u.begin(), u.end()));
    if (name.size() < end.size() || name.compare(name.size() - end.size(), end.size(), end) != 0)
      continue;
    const size_t at = name.find(in);
    if (at != std::string::npos && at + in.size() <= name.size() - end.size()) return true;
  }
  return false;
}

bool canCreateFileIn(std::string_view folder) {
  fs::path probe = nativePath(folder);
  probe /= ".qlx-probe-" + std::to_string(::getpid());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  std::error_code ec;
  fs::remove(probe, ec);
  return true;
}

bool removeFile(std::string_view path) {
  std::error_code ec;
  return fs::remove(nativePath(path), ec);
}

bool copyFileSynced(std::string_view from, std::string_view to) {
  const int in = openRegularFile(nativePath(from));
  if (in < 0) return false;
  const int out = ::open(nativePath(to).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok && ::fsync(out) != 0) ok = false;
  if (::close(out) != 0) ok = false;
  ::close(in);
  return ok;
}

bool sameFile(std::string_view a, std::string_view b) {
  std::error_code ec;
  const bool same = fs::equivalent(nativePath(a), nativePath(b), ec);
  return !ec && same;
}

namespace {
constexpr size_t kWriterBuffer = 1 << 18;
}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string_view path) : target_(nativePath(path)) {
  // A unique name in the target's folder: the rename stays on one file
  // system, and no other file (a user's "x.csv.part") is ever truncated.
  std::string pattern = target_.native() + ".XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    fail("cannot create a file beside " + target_.native());
    return;
  }
  temp_ = pattern;
  ::fchmod(fd_, 0644);  // as writeFileAtomic makes files, not mkostemp's 0600
  buffer_.reserve(kWriterBuffer);
  ok_ = true;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

void AtomicFileWriter::fail(const std::string& what) {
  if (error_.empty()) error_ = what + (errno ? std::string(": ") + std::strerror(errno) : "");
  ok_ = false;
}

bool AtomicFileWriter::flush() {
  size_t done = 0;
  while (ok_ && done < buffer_.size()) {
    const ssize_t w = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) fail("cannot write " + temp_.native());
    else done += static_cast<size_t>(w);
  }
  buffer_.clear();
  return ok_;
}

void AtomicFileWriter::write(std::string_view bytes) {
  if (!ok_) return;
  if (buffer_.size() + bytes.size() > kWriterBuffer && !flush()) return;
  if (bytes.size() >= kWriterBuffer) {
    buffer_.assign(bytes);
    flush();
    return;
  }
  buffer_.append(bytes);
}

bool AtomicFileWriter::commit(bool replace) {
  if (!ok_ || !flush()) return false;
  // On the disk before the rename: after a power cut the target holds the
  // whole new file or its old content, never a short one.
  if (::fsync(fd_) != 0) fail("cannot write " + temp_.native());
  if (::close(fd_) != 0) fail("cannot write " + temp_.native());
  fd_ = -1;
  if (!ok_) return false;
  errno = 0;
  if (replace) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      fail("cannot rename into " + target_.native());
      return false;
    }
  } else if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) !=
             0) {
    if (errno == EEXIST) {
      errno = 0;
      fail(target_.native() + " exists");
      return false;
    }
    // A file system without the no-replace rename: a hard link refuses an
    // existing name just the same.
    if (::link(temp_.c_str(), target_.c_str()) != 0) {
      fail(errno == EEXIST ? target_.native() + " exists"
                           : "cannot rename into " + target_.native());
      return false;
    }
    ::unlink(temp_.c_str());
  }
  temp_.clear();
  return true;
}

namespace {
// UTF-8 to UTF-16, ASCII letters upper-cased; a byte that is not part of a
// valid sequence stands for itself.
std::u16string listingKey(std::string_view s) {
  std::u16string key;
  key.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    size_t len = 1;
    if (c >= 0xC2 && c <= 0xF4) {
      len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      cp = c & (0x3F >> (len - 1));
      for (size_t k = 1; k < len; ++k) {
        const auto d = i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
        if ((d & 0xC0) != 0x80) {
          cp = c;
          len = 1;
          break;
        }
        cp = (cp << 6) | (d & 0x3F);
      }
    }
    if (cp >= 'a' && cp <= 'z') cp -= 32;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      key += static_cast<char16_t>(0xD800 + (cp >> 10));
      key += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      key += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return key;
}
}  // namespace

namespace {
std::vector<std::string> inListingOrder(
    std::vector<std::pair<std::u16string, std::string>>& keyed) {
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& k : keyed) names.push_back(std::move(k.second));
  return names;
}
}  // namespace

bool nameAsText(const std::string& native, std::string& text) {
  text = utf8ToGbk(native);
  return gbkToUtf8(text) == native;
}

FolderEntries listFolder(std::string_view folder) {
  std::vector<std::pair<std::u16string, std::string>> folders, files;
  std::vector<std::pair<std::u16string, UnwritableName>> unwritable;
  DIR* d = ::opendir(nativePath(folder).c_str());
  if (!d) return {};
  const int dfd = ::dirfd(d);
  std::string text;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!nameAsText(name, text)) {
      unwritable.emplace_back(listingKey(name), UnwritableName{gbkEscaped(name), std::move(text)});
      continue;
    }
    bool isFolder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      // Links are followed for the kind; a broken one is a file.
      struct stat st;
      isFolder = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    auto& to = isFolder ? folders : files;
    to.emplace_back(listingKey(name), std::move(text));
  }
  ::closedir(d);
  std::sort(unwritable.begin(), unwritable.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  FolderEntries entries{inListingOrder(folders), inListingOrder(files), {}};
  entries.unwritable.reserve(unwritable.size());
  for (auto& u : unwritable) entries.unwritable.push_back(std::move(u.second));
  return entries;
}

bool folderIdentity(std::string_view folder, uint64_t& device, uint64_t& inode) {
  struct stat st;
  if (::stat(nativePath(folder).c_str(), &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool makeDirectory(std::string_view path) { return ::mkdir(nativePath(path).c_str(), 0777) == 0; }

std::vector<std::string> listSubfolders(std::string_view folder,
                                        std::vector<std::string>* unwritable) {
  // The order the Windows file system lists a folder in: by name as UTF-16
  // with letters upper-cased ("Aa" before "A_"), the raw bytes breaking ties.
  std::vector<std::pair<std::u16string, std::string>> keyed, unnamed;
  if (unwritable) unwritable->clear();
  std::error_code ec;
  fs::directory_iterator it(nativePath(folder), fs::directory_options::skip_permission_denied, ec);
  if (ec) return {};
  std::string text;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code tec;
    if (!it->is_directory(tec)) continue;
    const std::string name = it->path().filename().native();
    if (nameAsText(name, text)) keyed.emplace_back(listingKey(name), std::move(text));
    else unnamed.emplace_back(listingKey(name), gbkEscaped(name));
  }
  if (unwritable) *unwritable = inListingOrder(unnamed);
  return inListingOrder(keyed);
}

}  // namespace qlx
