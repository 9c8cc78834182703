// Input text: how every check and reader sees a file. Files are read in large blocks and decoded from UTF-8 into
// engine text (text.h); CR LF, a lone CR and LF each end a line and read as "\n"; the last line keeps no line end
// that the file does not have. A UTF-8 byte-order mark at the very start of a file is not part of its text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "pelvane/library/decompress.h"
#include "pelvane/library/errors.h"

namespace pelvane {

// The folder for temporary files: TMPDIR when it is set and not empty, else /tmp. Unlike
// std::filesystem::temp_directory_path it does not look at the folder, so that the error of the file made there names
// it.
std::filesystem::path temporary_folder();

// An owned file descriptor; moving leaves -1 behind.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  void reset() noexcept;

 private:
  int fd_;
};

// A file's identity and state (device, inode, size, modification time) as a check began, to be compared after each
// reading of the check. The snapshot holds the file, so that its inode number cannot pass to another file meanwhile.
// A rewrite in place that keeps the size within one tick of the file system's clock goes unnoticed.
class FileSnapshot {
 public:
  // Takes nothing when the path cannot be looked at; the reading that follows reports why.
  explicit FileSnapshot(std::filesystem::path path);

  // Throws FileChanged when the file at the path is no longer in the state the snapshot took. A file that has gone
  // meanwhile passes: the next reading reports it, and a finished one read the file whole.
  void verify() const;

  struct State {
    unsigned long long device, inode, size;
    long long seconds, nanoseconds;
    bool operator==(const State&) const = default;
  };

 private:
  std::filesystem::path path_;
  UniqueFd held_;
  std::optional<State> state_;
};

// Raw bytes of a file or of a text in memory, handed out in blocks. A block never ends inside a UTF-8 sequence that
// the next block could complete, so blocks can be decoded one by one. A compressed file (decompress.h) gives its
// content. Move-only; closes its file when it goes away.
class ByteSource {
 public:
  // Opens a regular file for reading. A directory, a missing file, one without read permission and anything that is
  // not a regular file (a FIFO, a device, a socket) throw FileError; so does damaged compressed data, when it is read.
  static ByteSource open(const std::filesystem::path& path);
  static ByteSource from_bytes(std::string bytes);
  // Bytes that were read from some way into a file, handed out as they are (a byte-order mark there is text). They
  // stay the caller's, who keeps them while the source lasts.
  static ByteSource from_piece(std::span<char> bytes);
  // `front`, blocks that next_block of `rest` handed out, as one block, then the rest of `rest`: for a reader that
  // looked ahead in a source and reads it on as a whole. The watcher of `rest` does not see `front` again.
  static ByteSource joined(std::string front, ByteSource rest);

  // The next block, writable by the caller until the next call; empty at the end. Throws FileError on a read error.
  // A byte-order mark that begins the input is left out.
  std::span<char> next_block();

  // Reads the next bytes into `into` (at least 3 bytes long), as many as come at once; 0 at the end of input. For a reader that cuts the
  // bytes itself (only at ASCII characters): a UTF-8 sequence may run over the end of `into`. Not to be mixed with
  // next_block. A byte-order mark that begins the input is left out. Throws FileError on a read error.
  std::size_t read_into(std::span<char> into);

  // Reads the next bytes into `into`, as many as come at once, for a reader that keeps the file's bytes in storage
  // of its own, where `into` follows the bytes of the call before; 0 at the end of input. The watcher sees them as
  // next_block hands them out: held() bytes at the end that begin an unfinished character wait for the next call
  // (which must find them right before its `into`), or for next_block, which gives them again, when it follows.
  // For a file opened with open(); a text in memory is shown as it comes.
  std::size_t read_on(std::span<char> into);
  std::size_t held() const { return held_; }

  // Bytes of a file not yet read, as its size when it was opened tells; 0 when unknown (compressed data, a text in
  // memory). A hint for holding a long line in one piece of memory.
  std::size_t bytes_left() const { return left_; }

  // Shows every block that next_block hands out to `each_block` too, before the caller sees (and may change) it:
  // for a count that the reading of the same bytes for another purpose serves.
  void watch(std::function<void(std::span<const char>)> each_block) { watch_ = std::move(each_block); }

 private:
  ByteSource() = default;
  std::span<char> read_block();
  std::size_t read_raw(char* into, std::size_t size);
  char* block_buffer();

  UniqueFd fd_;
  std::unique_ptr<Decoder> decoder_;  // for a compressed file
  std::filesystem::path path_;
  std::unique_ptr<char[]> block_;  // the blocks read from a file
  std::vector<char> bytes_;        // a text in memory that the source keeps
  std::size_t held_ = 0;       // bytes of an unfinished UTF-8 sequence, carried to the front for the next block
  std::size_t held_from_ = 0;  // where those bytes stand in the block
  std::size_t left_ = 0;       // see bytes_left()
  bool memory_ = false;        // the text is in memory, handed out as a single block
  std::span<char> text_;       // that text
  bool done_ = false;
  bool at_start_ = true;
  std::function<void(std::span<const char>)> watch_;
  std::string front_;         // see joined()
  bool front_given_ = false;  // front_ was handed out; it is let go at the next call
};

// Splits raw bytes into pieces of lines without copying them. A piece runs to the next line end, which it leaves
// out, or to the end of the current block when the line goes on in the next one.
class RawLines {
 public:
  struct Piece {
    std::span<char> bytes;
    bool ends_line;  // a line end follows; its first byte is still in the block, at bytes.data() + bytes.size()
  };

  explicit RawLines(ByteSource source) : source_(std::move(source)) {}

  // The next piece, or std::nullopt at the end of input.
  std::optional<Piece> next_piece();

  // Bytes not yet handed out, as far as the source knows them (see ByteSource::bytes_left).
  std::size_t bytes_left() const { return block_.size() - pos_ + source_.bytes_left(); }

  // The whole lines from here up to the last line end before the next CR or byte above 0x7F in the block, each
  // with its LF: text that needs no decoding. Empty when the next line is not such a line, or at the end of input.
  std::span<char> next_plain_lines();

  // Reads the rest of the input without handing it out, for the watcher of the source's blocks.
  void skip_rest();

 private:
  // Moves to the next block when this one is used up, and past the LF of a CR LF split between blocks. False at the
  // end of input.
  bool fill();

  ByteSource source_;
  std::span<char> block_;
  std::size_t pos_ = 0;
  static constexpr std::size_t UNKNOWN = std::size_t(-1);
  std::size_t next_cr_ = UNKNOWN;       // position of the next CR in the block at or after pos_, or the block's size
  std::size_t next_special_ = UNKNOWN;  // the same for a CR or a byte above 0x7F
  bool skip_lf_ = false;  // the last line ended with a CR, so an LF right after it belongs to that line end
};

// The first line of `lines` (as next_lines hands them out), with its "\n" when it has one, taken off their front.
inline std::string_view take_line(std::string_view& lines) {
  const std::size_t end = lines.find('\n');
  const std::string_view line = lines.substr(0, end == std::string_view::npos ? lines.size() : end + 1);
  lines.remove_prefix(line.size());
  return line;
}

// Lines of decoded input text.
class InputText {
 public:
  static InputText open(const std::filesystem::path& path) { return InputText(ByteSource::open(path)); }
  static InputText from_bytes(std::string bytes) { return InputText(ByteSource::from_bytes(std::move(bytes))); }

  explicit InputText(ByteSource source) : lines_(std::move(source)) {}

  // The next line with its "\n" (a last line without line end has none), or std::nullopt at the end of input.
  // The view stays valid until the next call.
  std::optional<std::string_view> next_line();

  // The next lines, at least one and as many as come at once (often all those left in a block), each with its
  // "\n" as next_line gives them; std::nullopt at the end of input. The view stays valid until the next call.
  std::optional<std::string_view> next_lines();

  // The next line whose first byte is `first` (an ASCII character), or std::nullopt at the end of input. The lines
  // before it are passed over without being held, however long they are.
  std::optional<std::string_view> next_line_starting_with(char first);

  // Appends `part`, a part of the line or lines handed out last, to `text`. When that line was put together in
  // storage of its own (it ran over blocks or needed decoding) and `part` is at least as long as `text`, the
  // storage passes to `text` instead of `part` being copied into it, so that a long line is not held twice.
  void append_part(std::string& text, std::string_view part);

  // Reads the rest of the input without handing it out, for the watcher of the source's blocks (ByteSource::watch).
  void skip_rest() { lines_.skip_rest(); }

 private:
  // The line that begins with `piece`, read to its end.
  std::string_view line_from(RawLines::Piece piece);

  RawLines lines_;
  std::string line_;
};

}  // namespace pelvane
