// The file types the engine knows, and the two enumerations that name level-2 statistics.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace pelvane {

enum class FileType { Tab = 0, Fasta = 1, Genbank = 2, Newick = 3 };
inline constexpr std::array<FileType, 4> FILE_TYPES{FileType::Tab, FileType::Fasta, FileType::Genbank,
                                                    FileType::Newick};

enum class StatisticType { Mean = 1, Minimum = 2, Maximum = 3 };

enum class SeqProp { SeqLen = 1, MissingPercent = 2, SeqLenNonMissing = 3 };
inline constexpr std::array<SeqProp, 3> SEQ_PROPS{SeqProp::SeqLen, SeqProp::MissingPercent, SeqProp::SeqLenNonMissing};

// The spelled names users read: "Tab", "Fasta", "Genbank", "Newick"; "Mean", …; "SeqLen", ….
std::string_view name(FileType type);
std::string_view name(StatisticType type);
std::string_view name(SeqProp prop);

// The file type with the spelled name `text`, compared without regard to ASCII case.
std::optional<FileType> file_type_named(std::string_view text);

}  // namespace pelvane
