/*
 * Spells file types and level-2 statistics through switches, and finds a file type from its name
 * by comparing against those same spellings, so both directions agree.
 */
#include "pelvane/library/filetypes.h"

#include <algorithm>
#include <stdexcept>

#include "pelvane/library/text.h"

namespace pelvane {

std::string_view name(FileType type) {
  switch (type) {
    case FileType::Tab: return "Tab";
    case FileType::Fasta: return "Fasta";
    case FileType::Genbank: return "Genbank";
    case FileType::Newick: return "Newick";
    case FileType::Phylip: return "Phylip";
    case FileType::Nexus: return "Nexus";
    case FileType::Clustal: return "Clustal";
    case FileType::Fastq: return "Fastq";
  }
  // Reached only by a value cast from outside the enumeration; without a default case, compilers
  // can warn when a new enumerator has no name.
  throw std::invalid_argument("not a FileType");
}

std::string_view name(StatisticType type) {
  switch (type) {
    case StatisticType::Mean: return "Mean";
    case StatisticType::Minimum: return "Minimum";
    case StatisticType::Maximum: return "Maximum";
  }
  throw std::invalid_argument("not a StatisticType");
}

std::string_view name(SeqProp prop) {
  switch (prop) {
    case SeqProp::SeqLen: return "SeqLen";
    case SeqProp::MissingPercent: return "MissingPercent";
    case SeqProp::SeqLenNonMissing: return "SeqLenNonMissing";
  }
  throw std::invalid_argument("not a SeqProp");
}

std::optional<FileType> file_type_named(std::string_view text) {
  for (FileType type : FILE_TYPES) {
    const std::string_view spelled = name(type);
    // Lengths must match too: "FASTA" gives Fasta, "fast" gives nothing. A type missing from
    // FILE_TYPES is never found.
    if (std::ranges::equal(spelled, text, [](char a, char b) { return ascii_lower(a) == ascii_lower(b); })) return type;
  }
  return std::nullopt;
}

}  // namespace pelvane
