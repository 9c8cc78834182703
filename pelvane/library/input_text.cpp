#include "pelvane/library/input_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "pelvane/library/byte_scan.h"
#include "pelvane/library/text.h"

namespace pelvane {
namespace {

// Large enough that system calls cost nothing next to the scanning, small enough to stay in the cache.
constexpr std::size_t BLOCK_SIZE = 256 * 1024;
constexpr std::size_t LONG_LINE = BLOCK_SIZE;
constexpr std::size_t FIRST_BLOCK = 16 * 1024;

// Length of the tail of `bytes` that begins a UTF-8 sequence too short to be complete (0 to 3 bytes).
std::size_t unfinished_tail(const char* bytes, std::size_t n) {
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(bytes[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte: look further back for its lead
    const std::size_t needed = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return back < needed ? back : 0;
  }
  return 0;
}

}  // namespace

std::filesystem::path temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

namespace {

FileSnapshot::State state_of(const struct stat& st) {
  return {st.st_dev, st.st_ino, static_cast<unsigned long long>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

}  // namespace

FileSnapshot::FileSnapshot(std::filesystem::path path)
    : path_(std::move(path)), held_(::open(path_.c_str(), O_PATH | O_CLOEXEC)) {
  struct stat st {};
  if (held_.get() >= 0 && ::fstat(held_.get(), &st) == 0) state_ = state_of(st);
}

void FileSnapshot::verify() const {
  struct stat st {};
  if (!state_ || ::stat(path_.c_str(), &st) != 0) return;
  if (state_of(st) != *state_) throw FileChanged(path_.string() + ": the file changed while it was being checked");
}

ByteSource ByteSource::open(const std::filesystem::path& path) {
  // O_NONBLOCK so that opening a FIFO without a writer cannot hang; it is refused below anyway.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw FileError(path, std::error_code(errno, std::generic_category()));
  ByteSource source;
  source.fd_ = UniqueFd(fd);
  source.path_ = path;
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw FileError(path, std::error_code(errno, std::generic_category()));
  if (S_ISDIR(st.st_mode)) throw FileError(path, std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) throw FileError(path, "not a regular file");
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // The format shows in the first bytes; a read error here shows again at the first real read.
  char magic[6];
  const ssize_t n = ::pread(fd, magic, sizeof magic, 0);
  if (n > 0) {
    if (const auto compression = compression_of(std::string_view(magic, std::size_t(n))))
      source.decoder_ = Decoder::make(*compression, fd, path);
  }
  if (!source.decoder_) source.left_ = std::size_t(st.st_size);
  return source;
}

ByteSource ByteSource::from_bytes(std::string bytes) {
  ByteSource source;
  source.bytes_.assign(bytes.begin(), bytes.end());
  source.memory_ = true;
  source.text_ = source.bytes_;
  return source;
}

ByteSource ByteSource::from_piece(std::span<char> bytes) {
  ByteSource source;
  source.memory_ = true;
  source.text_ = bytes;
  source.at_start_ = false;
  return source;
}

void UniqueFd::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

ByteSource ByteSource::joined(std::string front, ByteSource rest) {
  rest.front_ = std::move(front);
  rest.front_given_ = false;
  return rest;
}

std::span<char> ByteSource::next_block() {
  if (front_given_) {
    front_ = std::string();
    front_given_ = false;
  } else if (!front_.empty()) {
    front_given_ = true;
    return front_;
  }
  std::span<char> block = read_block();
  if (at_start_) {
    at_start_ = false;
    // A byte-order mark is no part of the text. A block that held nothing else would read as the end of input.
    if (std::string_view(block.data(), block.size()).starts_with("\xEF\xBB\xBF")) {
      block = block.subspan(3);
      if (block.empty()) block = read_block();
    }
  }
  if (watch_ && !block.empty()) watch_(block);
  return block;
}

std::span<char> ByteSource::read_block() {
  if (done_) return {};
  if (memory_) {
    done_ = true;
    return text_;
  }
  char* data = block_buffer();
  // The bytes held back from the last block move to the front; they were never handed out.
  if (held_ > 0) std::memmove(data, data + held_from_, held_);
  std::size_t total = held_;
  // The first block is small: many readers look at a file's first lines only.
  const std::size_t size = at_start_ ? FIRST_BLOCK : BLOCK_SIZE;
  // A short read near the end can bring only the start of an unfinished character; an empty block would read as
  // the end of input, so read on until there is more or the file ends.
  do {
    const std::size_t n = read_raw(data + total, size - total);
    if (n == 0) {
      done_ = true;
      decoder_.reset();
      fd_.reset();
      held_ = 0;
      return {data, total};
    }
    total += n;
    held_ = unfinished_tail(data, total);
  } while (held_ == total);
  held_from_ = total - held_;
  return {data, held_from_};
}

std::size_t ByteSource::read_raw(char* into, std::size_t size) {
  ssize_t n;
  if (decoder_) {
    n = static_cast<ssize_t>(decoder_->read(into, size));
  } else {
    do {
      n = ::read(fd_.get(), into, size);
    } while (n < 0 && errno == EINTR);
  }
  if (n < 0) {
    const int error = errno;
    fd_.reset();
    throw FileError(path_, std::error_code(error, std::generic_category()));
  }
  if (!decoder_) left_ -= std::min(left_, std::size_t(n));
  return std::size_t(n);
}

std::size_t ByteSource::read_into(std::span<char> into) {
  if (done_ || into.empty()) return 0;
  if (memory_) {
    const std::size_t n = std::min(into.size(), text_.size());
    std::memcpy(into.data(), text_.data(), n);
    text_ = text_.subspan(n);
    done_ = text_.empty();
    if (at_start_) {  // a text in memory: its mark is found whole
      at_start_ = false;
      if (std::string_view(into.data(), n).starts_with("\xEF\xBB\xBF")) {
        std::memmove(into.data(), into.data() + 3, n - 3);
        return n == 3 ? read_into(into) : n - 3;
      }
    }
    return n;
  }
  std::size_t n = 0;
  bool ended = false;
  if (at_start_) {
    // The first bytes are read until a byte-order mark can be told, and left out when they are one.
    at_start_ = false;
    std::size_t more = 1;
    while (n < 3 && (more = read_raw(into.data() + n, 3 - n)) > 0) n += more;
    ended = more == 0;
    if (n == 3 && std::string_view(into.data(), 3) == "\xEF\xBB\xBF") n = 0;
  }
  if (!ended) {
    const std::size_t more = read_raw(into.data() + n, into.size() - n);
    ended = more == 0;
    n += more;
  }
  if (ended) {
    done_ = true;
    decoder_.reset();
    fd_.reset();
  }
  return n;
}

char* ByteSource::block_buffer() {
  // Made when first needed, and not filled: a reader that reads on into storage of its own needs none, and fresh
  // memory costs a page fault for each page first touched.
  if (!block_) block_ = std::make_unique_for_overwrite<char[]>(BLOCK_SIZE);
  return block_.get();
}

std::size_t ByteSource::read_on(std::span<char> into) {
  const std::size_t n = read_into(into);
  const char* const from = into.data() - held_;
  const std::size_t total = held_ + n;
  // At the end of input an unfinished character is shown as it is; so is any in a text in memory, whose storage
  // is the text.
  held_ = n == 0 || done_ || memory_ ? 0 : unfinished_tail(from, total);
  if (watch_ && total > held_) watch_({from, total - held_});
  // Where next_block takes bytes carried over from a block of its own.
  if (held_ > 0) {
    std::memcpy(block_buffer(), from + total - held_, held_);
    held_from_ = 0;
  }
  return n;
}

bool RawLines::fill() {
  for (;;) {
    if (pos_ == block_.size()) {
      block_ = source_.next_block();
      pos_ = 0;
      next_cr_ = UNKNOWN;
      next_special_ = UNKNOWN;
      if (block_.empty()) return false;
    }
    if (skip_lf_) {
      skip_lf_ = false;
      if (block_[pos_] == '\n') ++pos_;
      continue;
    }
    return true;
  }
}

std::optional<RawLines::Piece> RawLines::next_piece() {
  if (!fill()) return std::nullopt;
  char* data = block_.data();
  const std::size_t size = block_.size();
  if (next_cr_ == UNKNOWN || next_cr_ < pos_) {
    const void* cr = std::memchr(data + pos_, '\r', size - pos_);
    next_cr_ = cr ? std::size_t(static_cast<const char*>(cr) - data) : size;
  }
  const void* lf = std::memchr(data + pos_, '\n', std::min(next_cr_, size) - pos_);
  const std::size_t end = lf ? std::size_t(static_cast<const char*>(lf) - data) : next_cr_;
  Piece piece{{data + pos_, end - pos_}, end < size};
  if (end == size) {
    pos_ = size;
  } else if (data[end] == '\r') {
    pos_ = end + 1;
    if (pos_ < size) {
      if (data[pos_] == '\n') ++pos_;
    } else {
      skip_lf_ = true;
    }
  } else {
    pos_ = end + 1;
  }
  return piece;
}

std::span<char> RawLines::next_plain_lines() {
  if (!fill()) return {};
  char* data = block_.data();
  if (next_special_ == UNKNOWN || next_special_ < pos_)
    next_special_ = std::size_t(find_cr_or_not_ascii(data + pos_, data + block_.size()) - data);
  const void* lf = memrchr(data + pos_, '\n', next_special_ - pos_);
  if (!lf) return {};
  const std::size_t end = std::size_t(static_cast<const char*>(lf) - data) + 1;
  const std::span<char> lines{data + pos_, end - pos_};
  pos_ = end;
  return lines;
}

void RawLines::skip_rest() {
  block_ = {};
  pos_ = 0;
  next_cr_ = UNKNOWN;
  next_special_ = UNKNOWN;
  skip_lf_ = false;
  while (!source_.next_block().empty()) {
  }
}

std::optional<std::string_view> InputText::next_lines() {
  const std::span<char> plain = lines_.next_plain_lines();
  if (!plain.empty()) return std::string_view(plain.data(), plain.size());
  return next_line();
}

std::optional<std::string_view> InputText::next_line() {
  auto piece = lines_.next_piece();
  if (!piece) return std::nullopt;
  return line_from(*piece);
}

std::optional<std::string_view> InputText::next_line_starting_with(char first) {
  while (auto piece = lines_.next_piece()) {
    if (!piece->bytes.empty() && piece->bytes[0] == first) return line_from(*piece);
    while (!piece->ends_line)
      if (!(piece = lines_.next_piece())) return std::nullopt;
  }
  return std::nullopt;
}

std::string_view InputText::line_from(RawLines::Piece piece) {
  line_.clear();
  for (;;) {
    std::span<char> bytes = piece.bytes;
    const bool ascii = is_ascii({bytes.data(), bytes.size()});
    if (piece.ends_line && line_.empty() && ascii) {
      // The common case: the whole line lies in the block; its line end becomes the "\n" in place.
      bytes.data()[bytes.size()] = '\n';
      return std::string_view(bytes.data(), bytes.size() + 1);
    }
    const std::size_t before = line_.size();
    if (ascii) {
      line_.append(bytes.data(), bytes.size());
    } else {
      append_decoded(line_, {bytes.data(), bytes.size()});
    }
    if (piece.ends_line) {
      line_ += '\n';
      return line_;
    }
    // A line that grows past a block may run on to the end of the file. Room for all of that is taken once, so that
    // the line is never held twice over while it grows by doubling; pages never written take no memory. Without that
    // room (more than the system grants) the line grows as before.
    if (before < LONG_LINE && line_.size() >= LONG_LINE) {
      try {
        line_.reserve(line_.size() + lines_.bytes_left());
      } catch (const std::bad_alloc&) {
      }
    }
    auto next = lines_.next_piece();
    if (!next) return line_;  // the last line, without a line end
    piece = *next;
  }
}

void InputText::append_part(std::string& text, std::string_view part) {
  const std::less<const char*> before;
  const char* const line = line_.data();
  if (part.size() < text.size() || before(part.data(), line) || before(line + line_.size(), part.data())) {
    text.append(part);
    return;
  }
  // What stands before `part` in the line gives way to `text`, in place unless `text` is the longer.
  const std::size_t offset = std::size_t(part.data() - line);
  line_.resize(offset + part.size());
  line_.replace(0, offset, text);
  text.swap(line_);
}

}  // namespace pelvane
