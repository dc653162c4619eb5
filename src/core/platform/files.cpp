#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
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

bool readFile(std::string_view path, std::string& out, int64_t maxBytes) {
  out.clear();
  std::FILE* f = std::fopen(nativePath(path).c_str(), "rb");
  if (!f) return false;
  bool ok = true;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (static_cast<int64_t>(out.size() + n) > maxBytes) {
      ok = false;
      break;
    }
    out.append(buf, n);
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

bool readFileHead(std::string_view path, std::string& out, size_t maxBytes) {
  out.clear();
  std::FILE* f = std::fopen(nativePath(path).c_str(), "rb");
  if (!f) return false;
  out.resize(maxBytes);
  out.resize(std::fread(out.data(), 1, maxBytes, f));
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

bool writeFileAtomic(std::string_view path, std::string_view bytes) {
  const fs::path target = nativePath(path);
  fs::path tmp = target;
  tmp += ".part";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(w);
  }
  if (::close(fd) != 0) ok = false;
  std::error_code ec;
  if (ok) fs::rename(tmp, target, ec);
  if (!ok || ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

bool removeFile(std::string_view path) {
  std::error_code ec;
  return fs::remove(nativePath(path), ec);
}

std::vector<std::string> listSubfolders(std::string_view folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(nativePath(folder), fs::directory_options::skip_permission_denied, ec);
  if (ec) return names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code tec;
    if (!it->is_directory(tec)) continue;
    names.push_back(fromNativePath(it->path().filename()));
  }
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const int x = lower(static_cast<unsigned char>(a[i]));
      const int y = lower(static_cast<unsigned char>(b[i]));
      if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
  return names;
}

}  // namespace qlx
