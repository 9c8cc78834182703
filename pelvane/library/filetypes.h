// The file types the engine knows, and the two enumerations that name level-2 statistics.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelvane {

enum class FileType { Tab = 0, Fasta = 1, Genbank = 2, Newick = 3 };
inline constexpr std::array<FileType, 4> FILE_TYPES{FileType::Tab, FileType::Fasta, FileType::Genbank,
                                                    FileType::Newick};

enum class StatisticType { Mean = 1, Minimum = 2, Maximum = 3 };
inline constexpr std::array<StatisticType, 3> STATISTIC_TYPES{StatisticType::Mean, StatisticType::Minimum,
                                                              StatisticType::Maximum};

enum class SeqProp { SeqLen = 1, MissingPercent = 2, SeqLenNonMissing = 3 };
inline constexpr std::array<SeqProp, 3> SEQ_PROPS{SeqProp::SeqLen, SeqProp::MissingPercent,
                                                  SeqProp::SeqLenNonMissing};

// The spelled names users read: "Tab", "Fasta", "Genbank", "Newick"; "Mean", …; "SeqLen", ….
std::string_view name(FileType type);
std::string_view name(StatisticType type);
std::string_view name(SeqProp prop);

// The file type with the spelled name `text`, compared without regard to ASCII case.
std::optional<FileType> file_type_named(std::string_view text);

// One sequence of a file: its identifier and its characters as read.
struct NamedSequence {
  std::string seqid;
  std::string sequence;
  bool operator==(const NamedSequence&) const = default;
};

// The sequences of one file, handed out one at a time in file order. It opens the file at the first request, not
// when it is made, and closes it when it reports the end, when it fails (before the error reaches the caller) and
// when it goes away early. It serves one pass; another pass asks named_sequences again. Move-only.
class SequenceSource {
 public:
  class Impl;
  explicit SequenceSource(std::unique_ptr<Impl> impl);
  SequenceSource(SequenceSource&&) noexcept;
  SequenceSource& operator=(SequenceSource&&) noexcept;
  ~SequenceSource();

  // The next sequence, valid until the next call, or nullptr at the end. Throws what opening and reading the file
  // throw: FileError, NotSequenceFileType, and the readers' format and missing-entry errors.
  const NamedSequence* next();

 private:
  std::unique_ptr<Impl> impl_;
};

// The sequences of the file at `path`, read by the reader of `type` (Newick holds none).
SequenceSource named_sequences(FileType type, const std::filesystem::path& path);

// Thrown when the sequences of a file are asked for whose type holds none (Newick). Its description is empty.
class NotSequenceFileType : public std::logic_error {
 public:
  NotSequenceFileType() : std::logic_error("") {}
};

}  // namespace pelvane
