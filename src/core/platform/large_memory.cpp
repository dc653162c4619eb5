/*
 * Hands out a buffer from the ordinary heap when it is under 2 MiB or the mapping fails, otherwise
 * from an anonymous mapping one huge page longer than needed, so that the usable start can be
 * moved up to a 2 MiB border. mapped_ records which of the two was used, and release() frees by
 * that same route. The moves hand over all four fields and leave the source empty.
 */
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace qlx {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}

LargeMemory::LargeMemory(size_t bytes) : size_(bytes) {
  if (bytes == 0) return;
  if (bytes < kHugePage) {
    data_ = new char[bytes];
    return;
  }
  // One huge page more than asked for, so that the buffer can start on a
  // huge page's border.
  const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  // For 3 MiB asked: rounded is 4 MiB and mapped is 6 MiB. The aligned start lies at most 2 MiB
  // past the mapping's start, so 4 MiB from it still ends inside the mapping.
  const size_t mapped = rounded + kHugePage;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    data_ = new char[bytes];
    return;
  }
  mapped_ = p;
  mappedSize_ = mapped;
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  data_ = reinterpret_cast<char*>(aligned);
  // Only advice: a system without huge pages hands out small ones.
  madvise(data_, rounded, MADV_HUGEPAGE);
}

LargeMemory::~LargeMemory() { release(); }

LargeMemory::LargeMemory(LargeMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)) {}

LargeMemory& LargeMemory::operator=(LargeMemory&& other) noexcept {
  if (this == &other) return *this;
  release();
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  mapped_ = std::exchange(other.mapped_, nullptr);
  mappedSize_ = std::exchange(other.mappedSize_, 0);
  return *this;
}

void LargeMemory::release() {
  // data_ may point past the mapping's start, so the mapping is unmapped through mapped_ and its
  // full size, never through data_.
  if (mapped_) munmap(mapped_, mappedSize_);
  else delete[] data_;
  data_ = nullptr;
  mapped_ = nullptr;
  size_ = mappedSize_ = 0;
}

}  // namespace qlx
