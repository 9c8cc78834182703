#include "pelvane/library/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace pelvane {
namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
  // A huge page needs a start aligned to its size: one more huge page is mapped to find it. The part before the
  // aligned start is never touched, so it takes no memory.
  mapped_ = size + HUGE_PAGE;
  mapping_ = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) {
    mapping_ = nullptr;
    throw std::bad_alloc();
  }
  const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
  data_ = reinterpret_cast<char*>((start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
  ::madvise(data_, size, MADV_HUGEPAGE);  // only advice: without huge pages the memory works all the same
}

LargeBuffer::~LargeBuffer() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
}

}  // namespace pelvane
