#include "pelvane/library/large_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace pelvane {
namespace {

// The thread sanitizer follows mmap and munmap but not mremap. Pages that mremap moves away leave their old address
// marked as written by the thread that last wrote there; when another thread's mapping moves onto that address
// later, its writes read as a race, though the kernel orders the two. Its builds therefore grow a buffer by copying
// between mappings that it sees; every other build moves the pages.
#if defined(__SANITIZE_THREAD__)
constexpr bool GROW_BY_COPYING = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool GROW_BY_COPYING = true;
#else
constexpr bool GROW_BY_COPYING = false;
#endif
#else
constexpr bool GROW_BY_COPYING = false;
#endif

// A mapping's length: whole pages, and at least one.
std::size_t mapped_size(std::size_t size) {
  static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  return size == 0 ? page : (size + page - 1) / page * page;
}

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
  void* mapping = ::mmap(nullptr, mapped_size(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(mapping);
  // Only advice: without huge pages the memory works all the same. The kernel aligns mappings of 2 MiB and more to
  // huge pages.
  ::madvise(data_, mapped_size(size), MADV_HUGEPAGE);
}

LargeBuffer::~LargeBuffer() {
  if (data_ != nullptr) ::munmap(data_, mapped_size(size_));
}

void LargeBuffer::resize(std::size_t size) {
  if constexpr (GROW_BY_COPYING) {
    LargeBuffer grown(size);
    std::memcpy(grown.data_, data_, std::min(size, size_));
    *this = std::move(grown);
    return;
  }
  void* mapping = ::mremap(data_, mapped_size(size_), mapped_size(size), MREMAP_MAYMOVE);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(mapping);
  size_ = size;
  ::madvise(data_, mapped_size(size), MADV_HUGEPAGE);
}

}  // namespace pelvane
