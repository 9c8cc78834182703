#include "pelvane/library/decompress.h"

#include <bzlib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <zstd.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pelvane/library/file_checker.h"
#include "pelvane/library/file_head.h"
#include "pelvane/library/input_text.h"
#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Each format compressed by its own library, as its command-line tool writes it (xz and zstd with their checksums).
std::string gzip(const std::string& text) {
  std::vector<std::uint8_t> level_buffer(ISAL_DEF_LVL1_DEFAULT);
  std::string out(text.size() + text.size() / 8 + 1024, '\0');
  isal_zstream stream;
  isal_deflate_init(&stream);
  stream.gzip_flag = IGZIP_GZIP;
  stream.level = 1;
  stream.level_buf = level_buffer.data();
  stream.level_buf_size = static_cast<std::uint32_t>(level_buffer.size());
  stream.end_of_stream = 1;
  stream.flush = NO_FLUSH;
  stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<std::uint32_t>(text.size());
  stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  stream.avail_out = static_cast<std::uint32_t>(out.size());
  if (isal_deflate(&stream) != COMP_OK || stream.internal_state.state != ZSTATE_END)
    throw std::runtime_error("gzip failed");
  out.resize(stream.total_out);
  return out;
}

std::string bzip2(const std::string& text) {
  std::string out(text.size() + text.size() / 100 + 1024, '\0');
  auto size = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()), 9,
                               0, 0) != BZ_OK)
    throw std::runtime_error("bzip2 failed");
  out.resize(size);
  return out;
}

std::string xz(const std::string& text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(text.data()),
                              text.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size()) != LZMA_OK)
    throw std::runtime_error("xz failed");
  out.resize(size);
  return out;
}

std::string zstd(const std::string& text) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(text.size()), '\0');
  const std::size_t size = ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(size)) throw std::runtime_error("zstd failed");
  out.resize(size);
  return out;
}

struct Format {
  const char* name;
  std::function<std::string(const std::string&)> compress;
};
const Format FORMATS[] = {{"gzip", gzip}, {"bzip2", bzip2}, {"xz", xz}, {"zstd", zstd}};

std::string read_all(const std::filesystem::path& path) {
  ByteSource source = ByteSource::open(path);
  std::string out;
  for (std::span<char> block = source.next_block(); !block.empty(); block = source.next_block())
    out.append(block.data(), block.size());
  return out;
}

std::string random_text(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string text(size, ' ');
  for (char& c : text) c = "ACGTN\n>\xc3\xa9"[random() % 9];
  return text;
}

TEST(Decompress, TellsTheFormatByItsFirstBytes) {
  EXPECT_EQ(compression_of("\x1F\x8B\x08"), Compression::Gzip);
  EXPECT_EQ(compression_of("BZh9"), Compression::Bzip2);
  EXPECT_EQ(compression_of(std::string_view("\xFD"
                                            "7zXZ\0",
                                            6)),
            Compression::Xz);
  EXPECT_EQ(compression_of("\x28\xB5\x2F\xFD"), Compression::Zstd);
  EXPECT_EQ(compression_of("\x50\x2A\x4D\x18"), Compression::Zstd);  // a skippable frame
  EXPECT_EQ(compression_of("\x5F\x2A\x4D\x18"), Compression::Zstd);
  for (const char* plain : {"", ">a\nACGT\n", "BZh", "BZhx", "\x1F", "LOCUS", "\x60\x2A\x4D\x18", "\x50\x2A\x4D",
                            "\xFD"
                            "7zX"})
    EXPECT_EQ(compression_of(plain), std::nullopt) << plain;
}

// Every format, one stream or several one after another (as bgzip and parallel compressors write them), reads as the
// text it holds, across the reader's blocks.
TEST(Decompress, ReadsAsTheContent) {
  TempDir dir;
  const std::vector<std::string> texts = {"", ">a\nACGT\n", random_text(1'500'000, 1), std::string(700'000, 'N')};
  for (const Format& format : FORMATS) {
    SCOPED_TRACE(format.name);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(read_all(dir.write("one", format.compress(texts[i]))), texts[i]);
    }
    const std::string joined = texts[1] + texts[2] + texts[3];
    EXPECT_EQ(read_all(dir.write("many", format.compress(texts[1]) + format.compress(texts[2]) + format.compress("") +
                                             format.compress(texts[3]))),
              joined);
  }
}

// Damage is an error that names the file and the byte, never a wrong result reported as success.
TEST(Decompress, DamageIsAClearError) {
  TempDir dir;
  const std::string text = random_text(1'000'000, 2);
  for (const Format& format : FORMATS) {
    SCOPED_TRACE(format.name);
    const std::string packed = format.compress(text);
    const std::string prefix = (dir.path() / "d").string() + ": ";
    const struct {
      const char* what;
      std::string bytes;
      std::string error;
    } cases[] = {
        {"cut in the middle", packed.substr(0, packed.size() / 2), "truncated "},
        {"cut before the end", packed.substr(0, packed.size() - 1), "truncated "},
        {"header only", packed.substr(0, 12), "truncated "},
        {"a byte changed",
         packed.substr(0, packed.size() / 3) + char(packed[packed.size() / 3] ^ 0x55) +
             packed.substr(packed.size() / 3 + 1),
         "corrupt "},
        {"garbage after the end", packed + "garbage after it", "corrupt "},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const auto path = dir.write("d", c.bytes);
      EXPECT_THAT([&] { read_all(path); }, testing::ThrowsMessage<FileError>(testing::AllOf(
                                               StartsWith(prefix + c.error + format.name + " data at byte "))));
    }
  }
}

// A zstd file that begins with a skippable frame (as parallel zstd writes them), or holds one between frames, reads
// as its content: the frames' data are no part of it.
TEST(Decompress, ZstdSkippableFramesAreSkipped) {
  const auto skippable = [](unsigned char variant, std::string_view data) {
    std::string frame{static_cast<char>(0x50 | variant), '\x2A', '\x4D', '\x18'};
    for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>(data.size() >> shift & 0xFF);
    return frame + std::string(data);
  };
  TempDir dir;
  const std::string text = random_text(300'000, 3);
  const auto path = dir.write("p.fas.zst", skippable(0, std::string(12, '\0')) + zstd(text.substr(0, 1000)) +
                                               skippable(0xF, ">x\nACGT\n") + zstd(text.substr(1000)));
  EXPECT_EQ(read_all(path), text);
  // The count of a FASTA file: its lines that hold ">".
  std::size_t marked = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (text.find('>', start) < end) ++marked;
    start = end + 1;
  }
  FileChecker checker;
  checker.count_sequences(path, FileType::Fasta);
  EXPECT_EQ(checker.messages().back(), Message(SequenceCount{marked}));
}

// A stream refused for a limit of the decoder says which limit it passed, not that it is damaged.
TEST(Decompress, RefusedLimitsAreNamed) {
  const std::string text = ">a\nACGT\n";
  // A zstd frame whose header asks for a 256 MiB window: streamed without a known size, so the header keeps it.
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 28);
  std::string wide(ZSTD_compressBound(text.size()) + 64, '\0');
  ZSTD_outBuffer out{wide.data(), wide.size(), 0};
  ZSTD_inBuffer in{text.data(), text.size(), 0};
  ZSTD_compressStream2(context, &out, &in, ZSTD_e_continue);
  ZSTD_inBuffer none{nullptr, 0, 0};
  while (ZSTD_compressStream2(context, &out, &none, ZSTD_e_end) != 0) {
  }
  ZSTD_freeCCtx(context);
  wide.resize(out.pos);

  // An xz stream whose LZMA2 filter asks for a 1 GiB dictionary: its properties byte changed, the block header's
  // checksum made anew (encoding with such a dictionary would take gigabytes).
  std::string big_dictionary = xz(text);
  const std::size_t header = 12;
  const std::size_t header_size = (static_cast<unsigned char>(big_dictionary[header]) + 1) * 4;
  const std::size_t filter = big_dictionary.find("\x21\x01", header + 2);
  ASSERT_LT(filter + 2, header + header_size - 4);
  big_dictionary[filter + 2] = 36;  // (2 | 0) << (36 / 2 + 11): 1 GiB
  const std::uint32_t crc = lzma_crc32(reinterpret_cast<const std::uint8_t*>(big_dictionary.data() + header),
                                       header_size - 4, 0);
  for (int k = 0; k < 4; ++k) big_dictionary[header + header_size - 4 + k] = static_cast<char>(crc >> (8 * k) & 0xFF);

  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"w.zst", wide, "zstd frame needs a window above the limit of 128 MiB (at byte "},
      {"d.xz", big_dictionary, "xz stream needs 1024 MiB of memory to decode (its dictionary), above the limit of 512 "
                               "MiB; refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.write(c.name, c.bytes);
    EXPECT_THAT([&] { read_all(path); },
                testing::ThrowsMessage<FileError>(StartsWith(path.string() + ": " + c.error)));
  }
}

// A stream that expands beyond the limits is refused, as a crafted one would take hours to read.
TEST(Decompress, AbsurdExpansionIsRefused) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  const std::string zeros(1 << 20, '\0');
  std::string packed(ZSTD_compressBound(zeros.size()), '\0');
  ZSTD_outBuffer out{packed.data(), packed.size(), 0};
  for (std::size_t sent = 0; sent <= EXPANSION_FLOOR; sent += zeros.size()) {
    ZSTD_inBuffer in{zeros.data(), zeros.size(), 0};
    while (in.pos < in.size) ZSTD_compressStream2(context, &out, &in, ZSTD_e_continue);
  }
  ZSTD_inBuffer none{nullptr, 0, 0};
  while (ZSTD_compressStream2(context, &out, &none, ZSTD_e_end) != 0) {
  }
  ZSTD_freeCCtx(context);
  packed.resize(out.pos);
  ASSERT_LT(packed.size() * MAX_EXPANSION, EXPANSION_FLOOR);

  TempDir dir;
  const auto path = dir.write("bomb.zst", packed);
  EXPECT_THAT([&] { FileChecker().count_sequences(path, FileType::Fasta); },
              testing::ThrowsMessage<FileError>(HasSubstr("zstd data expands more than 10000 times")));
}

// The checks read a compressed file exactly as its content, with no regard to its name.
TEST(Decompress, ChecksSeeTheContent) {
  TempDir dir;
  const std::string fasta = ">a\nACGT\n>b\nAC-T\n>a\nNNNN\n";
  for (const Format& format : FORMATS) {
    SCOPED_TRACE(format.name);
    const auto plain = dir.write("plain.fas", fasta);
    const auto packed = dir.write("packed.txt", format.compress(fasta));
    FileChecker a(no_trace()), b(no_trace());
    a.check_query_file(plain, FileType::Fasta, true).check_level2(plain, FileType::Fasta);
    b.check_query_file(packed, FileType::Fasta, true).check_level2(packed, FileType::Fasta);
    EXPECT_EQ(b.messages(), a.messages());
    EXPECT_EQ(read_file_head(packed).type, FileType::Fasta);
  }
}

}  // namespace
}  // namespace pelvane
