// Memory for the large arrays that a check fills as it reads (identifiers of millions of sequences, their hashes).
// It is mapped with a request for huge pages, so that filling it takes one page fault per 2 MiB instead of one per
// 4 KiB: on a virtual machine those faults cost more than the filling. Fresh memory reads as zeros. Move-only.
#pragma once

#include <cstddef>
#include <utility>

namespace pelvane {

class LargeBuffer {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  explicit LargeBuffer(std::size_t size);
  LargeBuffer(LargeBuffer&& other) noexcept
      : mapping_(std::exchange(other.mapping_, nullptr)),
        mapped_(std::exchange(other.mapped_, 0)),
        data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  LargeBuffer& operator=(LargeBuffer&& other) noexcept {
    std::swap(mapping_, other.mapping_);
    std::swap(mapped_, other.mapped_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~LargeBuffer();

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void* mapping_;
  std::size_t mapped_;
  char* data_;
  std::size_t size_;
};

}  // namespace pelvane
