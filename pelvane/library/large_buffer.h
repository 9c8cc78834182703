// Memory for the large arrays that a check fills as it reads (identifiers of millions of sequences, their hashes,
// their lengths). It is mapped with a request for huge pages, so that filling it takes one page fault per 2 MiB
// instead of one per 4 KiB: on a virtual machine those faults cost more than the filling. It grows without copying,
// by moving its pages, so that a growing array is never held twice. Fresh memory reads as zeros.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace pelvane {

class LargeBuffer {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  explicit LargeBuffer(std::size_t size = 0);
  LargeBuffer(LargeBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  LargeBuffer& operator=(LargeBuffer&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~LargeBuffer();

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Makes the buffer `size` bytes long, keeping what it holds up to the smaller size. Throws std::bad_alloc.
  void resize(std::size_t size);

 private:
  char* data_;
  std::size_t size_;
};

// A growing array of plain values in a LargeBuffer.
template <class T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  void push_back(const T& value) { append(&value, 1); }
  void append(const T* values, std::size_t count) {
    if (size_ + count > capacity())
      buffer_.resize(std::max({2 * buffer_.size(), (size_ + count) * sizeof(T), std::size_t{1} << 16}));
    if (count > 0) std::memcpy(data() + size_, values, count * sizeof(T));
    size_ += count;
  }

  T* data() const { return reinterpret_cast<T*>(buffer_.data()); }
  std::size_t size() const { return size_; }
  const T& operator[](std::size_t i) const { return data()[i]; }

 private:
  std::size_t capacity() const { return buffer_.size() / sizeof(T); }

  LargeBuffer buffer_;
  std::size_t size_ = 0;
};

}  // namespace pelvane
