#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace qlx {

// Told the file's size and the bytes copied so far: at the start and after
// every chunk. Returning false stops the copy.
using CopyProgressFn = std::function<bool(int64_t total, int64_t done)>;

enum class FileCopyResult { Copied, Failed, Stopped };

// Copies one file over whatever the target holds, keeping the source's
// modification time and permission bits. An existing target is replaced
// only by a complete copy (written beside it, then renamed over it), so a
// failed or stopped copy leaves the old file as it was; a new target that
// does not complete is removed again. Refused (Failed): a source that is not
// a regular file, and a target that is the source itself.
FileCopyResult copyFileReplacing(std::string_view source, std::string_view target,
                                 const CopyProgressFn& progress);

// The most a copy writes between two progress calls.
constexpr int64_t kCopyChunkBytes = 8 << 20;

}  // namespace qlx
