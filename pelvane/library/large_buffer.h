// Memory for the large arrays that a check fills as it reads (identifiers of millions of sequences, their hashes,
// their lengths). It is mapped with a request for huge pages, so that filling it takes one page fault per 2 MiB
// instead of one per 4 KiB: on a virtual machine those faults cost more than the filling. It grows without copying,
// by moving its pages, so that a growing array is never held twice. Fresh memory reads as zeros.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>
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

// Texts packed one after another in a LargeArray, each with its length before it in groups of 7 bits, lowest first,
// each byte but the last with its top bit set: a text costs its own bytes and one or two more.
class PackedTexts {
 public:
  void push_back(std::string_view text) {
    std::array<char, 10> length;
    std::size_t length_size = 0;
    for (std::size_t n = text.size();; n >>= 7) {
      length[length_size++] = static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
      if (n < 0x80) break;
    }
    bytes_.append(length.data(), length_size);
    bytes_.append(text.data(), text.size());
  }

  // Calls visit(position, text) with each text in the order given, positions from 0.
  template <class Visit>
  void for_each(Visit visit) const {
    const char* const bytes = bytes_.data();
    for (std::size_t at = 0, position = 0; at < bytes_.size(); ++position) {
      std::size_t size = 0;
      for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        size |= std::size_t{byte & 0x7Fu} << shift;
        if (byte < 0x80) break;
      }
      visit(position, std::string_view(bytes + at, size));
      at += size;
    }
  }

 private:
  LargeArray<char> bytes_;
};

}  // namespace pelvane
