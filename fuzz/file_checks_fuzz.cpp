// The type fitness tests, the counts and the head on a file: never a crash or a hang, counts that agree with a count
// over the reference decoding's lines, and a head that tells FASTA only by its first line that is not blank.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pelvane/library/decompress.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/file_head.h"
#include "pelvane/library/record.h"

namespace {

std::size_t count_of(const pelvane::FileChecker& checker) {
  return std::get<pelvane::SequenceCount>(checker.messages().back()).count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A compressed file reads as its content, which the references here do not model: decompress_fuzz takes those.
  if (pelvane::compression_of(bytes)) return 0;
  const auto& path = fuzz::scratch_file(bytes);
  const std::vector<std::u32string> lines = fuzz::reference_lines(bytes);

  std::size_t fasta = 0, genbank = 0, nonblank = 0;
  for (const std::u32string& line : lines) {
    fasta += line.find(U'>') != std::u32string::npos;
    genbank += line.find(U"ORIGIN") != std::u32string::npos;
    nonblank += !fuzz::reference_blank(line);
  }

  const pelvane::FileHead head = pelvane::read_file_head(path);
  FUZZ_CHECK(!head.type || head.looks_like.empty());
  if (head.type == pelvane::FileType::Fasta) {
    const auto first =
        std::ranges::find_if(lines, [](const std::u32string& line) { return !fuzz::reference_blank(line); });
    FUZZ_CHECK(first != lines.end() && first->starts_with(U'>'));
  }

  for (pelvane::FileType type : {pelvane::FileType::Tab, pelvane::FileType::Fasta, pelvane::FileType::Genbank}) {
    pelvane::FileChecker checker(pelvane::no_trace());
    try {
      checker.check_filetype(path, type);
    } catch (const pelvane::MissingEntry&) {
      // The GenBank fitness test lets a record without its required entries pass to its caller.
      FUZZ_CHECK(type == pelvane::FileType::Genbank);
    }
    FUZZ_CHECK(checker.messages().size() <= 1);
    checker.count_sequences(path, type);
    const std::size_t count = count_of(checker);
    switch (type) {
      case pelvane::FileType::Tab: FUZZ_CHECK(count == (nonblank > 0 ? nonblank - 1 : 0)); break;
      case pelvane::FileType::Fasta: FUZZ_CHECK(count == fasta); break;
      default: FUZZ_CHECK(count == genbank); break;
    }
  }
  return 0;
}
