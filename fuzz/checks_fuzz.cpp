// The level-1 query check with the alignment check, and level 2, on every file type that holds sequences: only the
// errors the readers name, and level 2 either appends its whole block of messages or nothing. The level-1 check of a
// PHYLIP, NEXUS or Clustal matrix: the count, then its findings, then the alignment verdict.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pelvane/library/decompress.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A compressed file reads as its content, which the references here do not model: decompress_fuzz takes those.
  if (pelvane::compression_of(bytes)) return 0;
  const auto& path = fuzz::scratch_file(bytes);
  for (pelvane::FileType type : {pelvane::FileType::Tab, pelvane::FileType::Fasta, pelvane::FileType::Genbank}) {
    const bool genbank = type == pelvane::FileType::Genbank;
    pelvane::FileChecker level1(pelvane::no_trace());
    try {
      level1.check_query_file(path, type, true);
      FUZZ_CHECK(!level1.messages().empty());
    } catch (const pelvane::FormatError&) {
      FUZZ_CHECK(genbank);
    } catch (const pelvane::MissingEntry&) {
      FUZZ_CHECK(genbank);
    }

    pelvane::FileChecker level2(pelvane::no_trace());
    try {
      level2.check_level2(path, type);
      // At least the length verdict, nine statistics, the missing-data verdict and four proportions, or the count
      // of an empty file alone.
      FUZZ_CHECK(level2.messages().size() >= 15 ||
                 level2.messages() == std::vector<pelvane::Message>{pelvane::SequenceCount{0}});
    } catch (const pelvane::FormatError&) {
      FUZZ_CHECK(genbank && level2.messages().empty());
    } catch (const pelvane::MissingEntry&) {
      FUZZ_CHECK(genbank && level2.messages().empty());
    }
  }
  for (pelvane::FileType type : {pelvane::FileType::Phylip, pelvane::FileType::Nexus, pelvane::FileType::Clustal}) {
    pelvane::FileChecker level1(pelvane::no_trace());
    try {
      level1.check_query_file(path, type, true);
    } catch (const pelvane::FormatError&) {
      continue;
    }
    const std::vector<pelvane::Message>& messages = level1.messages();
    if (messages == std::vector<pelvane::Message>{pelvane::InvalidFileType{type}}) continue;
    FUZZ_CHECK(!messages.empty() && std::holds_alternative<pelvane::SequenceCount>(messages.front()));
    std::size_t i = 1;
    if (i < messages.size() && std::holds_alternative<pelvane::DeclaredDimensionsDiffer>(messages[i])) ++i;
    if (i < messages.size()) {
      if (const auto* problems = std::get_if<pelvane::FormatProblems>(&messages[i])) {
        FUZZ_CHECK(!problems->problems.empty() && problems->problems.size() <= pelvane::MatrixNotes::MAX_PROBLEMS);
        ++i;
      }
    }
    // The alignment verdict, unless the matrix has no taxa.
    FUZZ_CHECK(messages.size() - i <= 1);
  }
  return 0;
}
