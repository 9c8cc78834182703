/*
 * Turns a compressed file, read from a descriptor in blocks of up to 256 KiB, into its plain
 * bytes. `Decoder::make` picks the subclass for a format, and callers then use `read`, which calls
 * the subclass's `decode` and afterwards compares the output so far with the compressed bytes
 * taken. The decoders share one input buffer: each hands its library the range from `in_next_` to
 * `in_size_`, stores back how far the library got, and calls `refill` for more. A `decode` loops
 * until it has output or the data end, since a step may use up input without giving any.
 */
#include "pelvane/library/decompress.h"

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <unistd.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "pelvane/library/errors.h"

namespace pelvane {
namespace {

constexpr std::size_t INPUT_SIZE = 256 * 1024;

// Member after member until the input ends: each member has its own header and checksum, which isa-l checks.
class GzipDecoder : public Decoder {
 public:
  GzipDecoder(int fd, std::filesystem::path path) : Decoder(Compression::Gzip, fd, std::move(path)) { start_member(); }

 private:
  void start_member() {
    isal_inflate_init(&state_);
    state_.crc_flag = ISAL_GZIP;
  }

  std::size_t decode(char* out, std::size_t size) override {
    for (;;) {
      if (state_.block_state == ISAL_BLOCK_FINISH) {
        // Another member, or the end. Anything else after a member is damage.
        if (in_next_ == in_size_ && !refill()) return 0;
        // The two magic bytes may straddle two reads: if one byte is left, `refill` moves it to
        // the front and appends what follows. With a single byte left at the end of the file, the
        // test below reports damage.
        if (in_size_ - in_next_ < 2 && !at_end_) refill();
        if (in_size_ - in_next_ < 2 || in_[in_next_] != 0x1F || in_[in_next_ + 1] != 0x8B)
          corrupt(in_start_ + in_next_);
        start_member();
      }
      if (in_next_ == in_size_ && !refill()) truncated();
      state_.next_in = in_.get() + in_next_;
      state_.avail_in = static_cast<std::uint32_t>(in_size_ - in_next_);
      state_.next_out = reinterpret_cast<std::uint8_t*>(out);
      // isa-l counts in 32 bits; without the cap a size of 4294967296 would become 0. The same cap
      // has to stand in the subtraction that gives `produced`.
      state_.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
      const std::size_t before = in_next_;
      const int status = isal_inflate(&state_);
      in_next_ = static_cast<std::size_t>(state_.next_in - in_.get());
      if (status < 0) corrupt(in_start_ + in_next_);
      const std::size_t produced = std::min<std::size_t>(size, UINT32_MAX) - state_.avail_out;
      // An empty member gives no bytes; the loop then goes on to the next one, because returning 0
      // would mean the end of the data.
      if (produced > 0) return produced;
      // Nothing taken and nothing given: the decoder waits for input that the buffer has no room for, or that the
      // file does not have.
      if (in_next_ == before && state_.block_state != ISAL_BLOCK_FINISH) {
        // Reading into a full buffer would ask for 0 bytes, get 0 and look like the end of the
        // file, so a full buffer from which nothing can be taken counts as corrupt before `refill`
        // is tried.
        if (in_next_ == 0 && in_size_ == INPUT_SIZE) corrupt(in_start_);
        if (!refill()) truncated();
      }
    }
  }

  inflate_state state_{};
};

// Stream after stream, as parallel bzip2 tools write them.
class Bzip2Decoder : public Decoder {
 public:
  Bzip2Decoder(int fd, std::filesystem::path path) : Decoder(Compression::Bzip2, fd, std::move(path)) { start(); }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }

 private:
  void start() {
    // Null allocator fields make libbz2 use malloc and free. Zeroing also drops the old state
    // pointer, so an earlier stream must be ended first, as `decode` does.
    stream_ = {};
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw std::bad_alloc();
  }

  std::size_t decode(char* out, std::size_t size) override {
    for (;;) {
      // The end of a stream is remembered and handled on the next pass, because its last bytes may
      // come in the same step and must be returned first. Bytes that follow have to start a new
      // stream; if they do not, libbz2 reports an error and `corrupt` throws.
      if (ended_) {
        if (in_next_ == in_size_ && !refill()) return 0;
        BZ2_bzDecompressEnd(&stream_);
        start();
        ended_ = false;
      }
      if (in_next_ == in_size_ && !refill()) truncated();
      stream_.next_in = reinterpret_cast<char*>(in_.get() + in_next_);
      stream_.avail_in = static_cast<unsigned>(in_size_ - in_next_);
      stream_.next_out = out;
      stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(size, UINT32_MAX));
      const int status = BZ2_bzDecompress(&stream_);
      in_next_ = static_cast<std::size_t>(reinterpret_cast<unsigned char*>(stream_.next_in) - in_.get());
      if (status == BZ_MEM_ERROR) throw std::bad_alloc();
      if (status != BZ_OK && status != BZ_STREAM_END) corrupt(in_start_ + in_next_);
      ended_ = status == BZ_STREAM_END;
      const std::size_t produced = std::min<std::size_t>(size, UINT32_MAX) - stream_.avail_out;
      if (produced > 0) return produced;
    }
  }

  bz_stream stream_{};
  bool ended_ = false;
};

class XzDecoder : public Decoder {
 public:
  // A stream that asks for more than this is no sequence file's: the largest dictionaries need 1.5 GiB.
  static constexpr std::uint64_t MEMORY_LIMIT = std::uint64_t{512} << 20;

  XzDecoder(int fd, std::filesystem::path path) : Decoder(Compression::Xz, fd, std::move(path)) {
    // With LZMA_CONCATENATED, liblzma goes on from one stream to the next by itself, so no restart
    // is needed here, but it reports LZMA_STREAM_END only once it is told LZMA_FINISH.
    if (lzma_stream_decoder(&stream_, MEMORY_LIMIT, LZMA_CONCATENATED) != LZMA_OK) throw std::bad_alloc();
  }
  ~XzDecoder() override { lzma_end(&stream_); }

 private:
  std::size_t decode(char* out, std::size_t size) override {
    if (ended_) return 0;
    for (;;) {
      // The result does not matter here: at the end of the file the decoder still has to be
      // called, with no input and LZMA_FINISH, to give what it holds and confirm the end.
      if (in_next_ == in_size_) refill();
      stream_.next_in = in_.get() + in_next_;
      stream_.avail_in = in_size_ - in_next_;
      stream_.next_out = reinterpret_cast<std::uint8_t*>(out);
      stream_.avail_out = size;
      const lzma_ret status = lzma_code(&stream_, at_end_ ? LZMA_FINISH : LZMA_RUN);
      in_next_ = static_cast<std::size_t>(stream_.next_in - in_.get());
      const std::size_t produced = size - stream_.avail_out;
      if (status == LZMA_STREAM_END) {
        ended_ = true;
        return produced;
      }
      if (status == LZMA_MEM_ERROR) throw std::bad_alloc();
      if (status == LZMA_MEMLIMIT_ERROR) {
        throw FileError(path(), "xz stream needs " + std::to_string(lzma_memusage(&stream_) >> 20) +
                                    " MiB of memory to decode (its dictionary), above the limit of " +
                                    std::to_string(MEMORY_LIMIT >> 20) + " MiB; refused");
      }
      if (status == LZMA_BUF_ERROR) truncated();
      if (status != LZMA_OK) corrupt(in_start_ + in_next_);
      if (produced > 0) return produced;
    }
  }

  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ended_ = false;
};

// Frame after frame; a frame that asks for a window above zstd's default limit (128 MiB) is refused as damaged.
class ZstdDecoder : public Decoder {
 public:
  ZstdDecoder(int fd, std::filesystem::path path)
      : Decoder(Compression::Zstd, fd, std::move(path)), context_(ZSTD_createDCtx()) {
    if (context_ == nullptr) throw std::bad_alloc();
  }
  ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }

 private:
  std::size_t decode(char* out, std::size_t size) override {
    for (;;) {
      if (in_next_ == in_size_ && !refill()) {
        // A frame still open at the end of the file, or data it still holds back.
        if (!frame_done_) truncated();
        return 0;
      }
      ZSTD_inBuffer in{in_.get(), in_size_, in_next_};
      ZSTD_outBuffer output{out, size, 0};
      const std::size_t status = ZSTD_decompressStream(context_, &output, &in);
      in_next_ = in.pos;
      if (ZSTD_isError(status)) refuse(status);
      // zstd returns 0 only when a frame is fully decoded and its output handed over; any other
      // value leaves the frame open. The flag starts as true, so an empty file reads as no data
      // instead of a truncated frame.
      frame_done_ = status == 0;
      if (output.pos > 0) return output.pos;
    }
  }

  // Says which limit a frame passed rather than calling it damaged.
  [[noreturn]] void refuse(std::size_t status) const {
    switch (ZSTD_getErrorCode(status)) {
      case ZSTD_error_frameParameter_windowTooLarge:
        throw FileError(path(), "zstd frame needs a window above the limit of 128 MiB (at byte " +
                                    std::to_string(in_start_ + in_next_) + "); refused");
      case ZSTD_error_dictionary_wrong:
        throw FileError(path(), "zstd frame needs a dictionary, which no file gives (at byte " +
                                    std::to_string(in_start_ + in_next_) + "); refused");
      default: corrupt(in_start_ + in_next_);
    }
  }

  ZSTD_DCtx* context_;
  bool frame_done_ = true;
};

}  // namespace

std::optional<Compression> compression_of(std::string_view first_bytes) {
  if (first_bytes.starts_with("\x1F\x8B")) return Compression::Gzip;
  if (first_bytes.size() >= 4 && first_bytes.starts_with("BZh") && first_bytes[3] >= '1' && first_bytes[3] <= '9')
    return Compression::Bzip2;
  // The literal is split after \xFD because a hex escape takes all hex digits that follow, and 7
  // is one. The length 6 is given because the magic ends in a NUL, which a view made from the
  // plain literal would leave out.
  if (first_bytes.starts_with(std::string_view("\xFD"
                                               "7zXZ\0",
                                               6)))
    return Compression::Xz;
  if (first_bytes.starts_with("\x28\xB5\x2F\xFD")) return Compression::Zstd;
  // A skippable frame (magic 0x184D2A50 to 0x184D2A5F, little-endian), as parallel zstd writes one first.
  if (first_bytes.size() >= 4 && (first_bytes[0] & 0xF0) == 0x50 && first_bytes.substr(1, 3) == "\x2A\x4D\x18")
    return Compression::Zstd;
  return std::nullopt;
}

std::string_view name(Compression compression) {
  switch (compression) {
    case Compression::Gzip: return "gzip";
    case Compression::Bzip2: return "bzip2";
    case Compression::Xz: return "xz";
    case Compression::Zstd: return "zstd";
  }
  return "compressed";
}

std::unique_ptr<Decoder> Decoder::make(Compression compression, int fd, const std::filesystem::path& path) {
  switch (compression) {
    case Compression::Gzip: return std::make_unique<GzipDecoder>(fd, path);
    case Compression::Bzip2: return std::make_unique<Bzip2Decoder>(fd, path);
    case Compression::Xz: return std::make_unique<XzDecoder>(fd, path);
    case Compression::Zstd: return std::make_unique<ZstdDecoder>(fd, path);
  }
  throw std::invalid_argument("not a Compression");
}

Decoder::Decoder(Compression compression, int fd, std::filesystem::path path)
    : in_(std::make_unique_for_overwrite<unsigned char[]>(INPUT_SIZE)),
      compression_(compression),
      fd_(fd),
      path_(std::move(path)) {}

std::size_t Decoder::read(char* out, std::size_t size) {
  const std::size_t n = decode(out, size);
  produced_ += n;
  // Dividing instead of multiplying keeps the test from overflowing. With 2 GiB out, 2147483648 /
  // 10000 gives 214748, so the stream is refused if fewer than 214748 compressed bytes were taken
  // for it.
  if (produced_ > EXPANSION_FLOOR && produced_ / MAX_EXPANSION > in_start_ + in_next_) {
    throw FileError(path_, std::string(name(compression_)) + " data expands more than " +
                               std::to_string(MAX_EXPANSION) + " times; refused as damaged");
  }
  return n;
}

bool Decoder::refill() {
  if (at_end_) return false;
  // With 1 byte left of 262144, that byte moves to the front, `in_start_` grows by 262143, and up
  // to 262143 bytes are read after it. Pointers into the buffer then no longer match its content,
  // so each `decode` sets the library's input pointer anew before a step.
  std::memmove(in_.get(), in_.get() + in_next_, in_size_ - in_next_);
  in_start_ += in_next_;
  in_size_ -= in_next_;
  in_next_ = 0;
  ssize_t n;
  do {
    n = ::read(fd_, in_.get() + in_size_, INPUT_SIZE - in_size_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) throw FileError(path_, std::error_code(errno, std::generic_category()));
  if (n == 0) {
    at_end_ = true;
    return false;
  }
  in_size_ += std::size_t(n);
  return true;
}

void Decoder::corrupt(std::size_t offset) const {
  throw FileError(path_, "corrupt " + std::string(name(compression_)) + " data at byte " + std::to_string(offset));
}

void Decoder::truncated() const {
  throw FileError(
      path_, "truncated " + std::string(name(compression_)) + " data at byte " + std::to_string(in_start_ + in_size_));
}

}  // namespace pelvane
