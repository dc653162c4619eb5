#pragma once

#include <cstddef>

namespace qlx {

// Memory for a large buffer that is filled at once (a list's texts as the
// index is read). Where the system offers pages of 2 MiB it asks for them:
// filling the buffer then stops the program once per 2 MiB instead of once
// per 4 KiB. Its bytes start undefined.
class LargeMemory {
 public:
  LargeMemory() = default;
  explicit LargeMemory(size_t bytes);
  ~LargeMemory();
  LargeMemory(LargeMemory&& other) noexcept;
  LargeMemory& operator=(LargeMemory&& other) noexcept;
  LargeMemory(const LargeMemory&) = delete;
  LargeMemory& operator=(const LargeMemory&) = delete;

  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void release();

  char* data_ = nullptr;
  size_t size_ = 0;
  void* mapped_ = nullptr;  // the whole mapping, when the memory is one
  size_t mappedSize_ = 0;
};

}  // namespace qlx
