// The file types the engine knows, and the two enumerations that name level-2 statistics.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace pelvane {

// The alignment formats come after the first four, which the windows offer; a user names them to have them read.
enum class FileType { Tab = 0, Fasta = 1, Genbank = 2, Newick = 3, Phylip = 4, Nexus = 5, Clustal = 6, Fastq = 7 };
inline constexpr std::array<FileType, 8> FILE_TYPES{FileType::Tab,     FileType::Fasta,  FileType::Genbank,
                                                    FileType::Newick,  FileType::Phylip, FileType::Nexus,
                                                    FileType::Clustal, FileType::Fastq};

enum class StatisticType { Mean = 1, Minimum = 2, Maximum = 3 };

enum class SeqProp { SeqLen = 1, MissingPercent = 2, SeqLenNonMissing = 3 };
inline constexpr std::array<SeqProp, 3> SEQ_PROPS{SeqProp::SeqLen, SeqProp::MissingPercent, SeqProp::SeqLenNonMissing};

// The spelled names users read: "Tab", "Fasta", "Genbank", "Newick", "Phylip", "Nexus", "Clustal", "Fastq";
// "Mean", …; "SeqLen", ….
std::string_view name(FileType type);
std::string_view name(StatisticType type);
std::string_view name(SeqProp prop);

// Whether count_sequences counts a file of `type` with its reader (PHYLIP, NEXUS, Clustal, FASTQ), which fails on a
// file that does not fit, rather than by its lines.
constexpr bool counted_by_reader(FileType type) {
  return type == FileType::Phylip || type == FileType::Nexus || type == FileType::Clustal || type == FileType::Fastq;
}

// The file type with the spelled name `text`, compared without regard to ASCII case.
std::optional<FileType> file_type_named(std::string_view text);

}  // namespace pelvane
