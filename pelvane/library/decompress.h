// Compressed input: a file compressed with gzip (one member or many, as bgzip writes them), bzip2, xz or zstd is
// read as its content. The format is told by the file's first bytes, never by its name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace pelvane {

enum class Compression { Gzip, Bzip2, Xz, Zstd };

// The compression whose magic number begins `first_bytes` (six bytes are enough), or nothing. A zstd file may begin
// with a skippable frame.
std::optional<Compression> compression_of(std::string_view first_bytes);

// "gzip", "bzip2", "xz", "zstd".
std::string_view name(Compression compression);

// A decompressed stream that grows beyond this many bytes, and beyond MAX_EXPANSION times the compressed bytes read
// for it, is refused as damaged: no sequence file expands so much, and a crafted one would take hours to read.
inline constexpr std::size_t EXPANSION_FLOOR = std::size_t{1} << 30;
inline constexpr std::size_t MAX_EXPANSION = 10'000;

// Decompresses what a file descriptor gives, from its current offset. Throws FileError, naming the path, for data
// that is corrupt ("corrupt gzip data at byte N"), cut short ("truncated gzip data at byte N") or expands beyond the
// limits above; N is the offset in the compressed file. A stream refused for a limit of its decoder (an xz dictionary
// that needs more than 512 MiB of memory, a zstd window above 128 MiB) says which limit it passed.
class Decoder {
 public:
  // `fd` stays the caller's, and must outlive the decoder.
  static std::unique_ptr<Decoder> make(Compression compression, int fd, const std::filesystem::path& path);
  virtual ~Decoder() = default;

  // Up to `size` (at least 1) decompressed bytes into `out`; 0 only at the end of the data.
  std::size_t read(char* out, std::size_t size);

 protected:
  Decoder(Compression compression, int fd, std::filesystem::path path);

  // The next decompressed bytes, 0 at the end; the format's own work.
  virtual std::size_t decode(char* out, std::size_t size) = 0;

  // Reads the next compressed bytes into the input buffer, after what is left of it; false at the end of the file.
  bool refill();
  [[noreturn]] void corrupt(std::size_t offset) const;
  [[noreturn]] void truncated() const;
  const std::filesystem::path& path() const { return path_; }

  // The input buffer: `in_next_` bytes of it are taken, `in_size_` hold data. `in_start_` is the buffer's offset in
  // the file.
  std::unique_ptr<unsigned char[]> in_;
  std::size_t in_next_ = 0;
  std::size_t in_size_ = 0;
  std::size_t in_start_ = 0;
  bool at_end_ = false;

 private:
  Compression compression_;
  int fd_;
  std::filesystem::path path_;
  std::size_t produced_ = 0;
};

}  // namespace pelvane
