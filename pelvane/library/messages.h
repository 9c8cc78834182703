// The check messages: twenty-seven kinds of plain values, their equality and the exact text users read.
//
//   Message m = SequenceCount{12};
//   render(m)                       // "SequenceCount(count=12)"
//   write(m, writer)                // writer.write("SequenceCount(count=12) detected.\n"); writer.write("\n");
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "pelvane/library/filetypes.h"

namespace pelvane {

// A whole or a real number. Which of the two it is shows in the rendering: the length 640 renders "640", the mean
// 640 renders "640.0". Equality is by value, so whole 640 equals real 640.0.
class Number {
 public:
  static Number whole(std::size_t value) { return Number(value); }
  static Number real(double value) { return Number(value); }

  bool is_whole() const { return std::holds_alternative<std::size_t>(value_); }
  std::size_t as_whole() const { return std::get<std::size_t>(value_); }
  double as_real() const { return std::get<double>(value_); }

  friend bool operator==(const Number& a, const Number& b);

 private:
  explicit Number(std::variant<std::size_t, double> value) : value_(value) {}
  std::variant<std::size_t, double> value_;
};

// The path does not exist or names a directory.
struct FileNotFound {
  bool operator==(const FileNotFound&) const = default;
};

// The file does not fit the declared type.
struct InvalidFileType {
  FileType filetype;
  bool operator==(const InvalidFileType&) const = default;
};

// Required header names that a table lacks.
struct MissingColumns {
  std::vector<std::string> columns;
  bool operator==(const MissingColumns&) const = default;
};

// Header names of a table that are not among the expected ones. Equal when the sets of names are equal, whatever
// their order and repetitions.
struct InvalidColumns {
  std::vector<std::string> columns;
  bool operator==(const InvalidColumns& other) const;
};

// The number of sequences counted in the file.
struct SequenceCount {
  std::size_t count;
  bool operator==(const SequenceCount&) const = default;
};

// Every examined sequence has this length.
struct UniformSequenceLength {
  std::size_t length;
  bool operator==(const UniformSequenceLength&) const = default;
};

// 0-based positions of the sequences whose length differs from the most common one.
struct NonAlignedSequences {
  std::vector<std::size_t> sequences;
  bool operator==(const NonAlignedSequences&) const = default;
};

// Too many sequences differ in length for the file to count as aligned.
struct NoAlignment {
  bool operator==(const NoAlignment&) const = default;
};

// The shortest and the longest sequence have this same length.
struct SequencesHaveSameLength {
  std::size_t length;
  bool operator==(const SequencesHaveSameLength&) const = default;
};

// The shortest and the longest sequence length, when they differ. ("Lenghts" is the kind's name as users know it.)
struct SequenceLenghtsBetween {
  std::size_t min;
  std::size_t max;
  bool operator==(const SequenceLenghtsBetween&) const = default;
};

// One statistic of one sequence property over all sequences.
struct ComputedStatistic {
  SeqProp property;
  StatisticType statistic;
  Number value;
  bool operator==(const ComputedStatistic&) const = default;
};

// No sequence consists of missing-data symbols only.
struct NoMissingDataOnlySequences {
  bool operator==(const NoMissingDataOnlySequences&) const = default;
};

// The number of sequences that consist of missing-data symbols only.
struct MissingDataOnlySequences {
  std::size_t count;
  bool operator==(const MissingDataOnlySequences&) const = default;
};

// The wrong characters of one sequence, each with its 0-based position in the sequence, in the order added. A file
// of random bytes has one at nearly every byte, so each is held in 8 bytes: its position (below 2^43) and its code
// point packed into one word.
class WrongCharacterList {
 public:
  WrongCharacterList() = default;
  // {{"X", 12}, {"*", 40}}: each text is one character of engine text.
  WrongCharacterList(std::initializer_list<std::pair<std::string_view, std::size_t>> entries);

  void reserve(std::size_t count) { packed_.reserve(count); }
  std::size_t capacity() const { return packed_.capacity(); }
  void shrink_to_fit() { packed_.shrink_to_fit(); }
  // Throws std::length_error for a position of 2^43 or more.
  void push_back(char32_t character, std::size_t position) {
    if (position >> (64 - CODE_POINT_BITS) != 0) throw std::length_error("sequence too long");
    packed_.push_back(std::uint64_t{position} << CODE_POINT_BITS | character);
  }

  std::size_t size() const { return packed_.size(); }
  bool empty() const { return packed_.empty(); }
  char32_t character(std::size_t i) const { return static_cast<char32_t>(packed_[i] & CODE_POINT_MASK); }
  std::size_t position(std::size_t i) const { return static_cast<std::size_t>(packed_[i] >> CODE_POINT_BITS); }
  // The character as engine text: "X", or "\xED\xB3\xBF" for the undecodable byte FF.
  std::string text(std::size_t i) const;

  bool operator==(const WrongCharacterList&) const = default;

 private:
  static constexpr unsigned CODE_POINT_BITS = 21;
  static constexpr std::uint64_t CODE_POINT_MASK = (std::uint64_t{1} << CODE_POINT_BITS) - 1;
  std::vector<std::uint64_t> packed_;
};

// A sequence holds characters that are not nucleotide codes. `sequence` is the sequence's identifier, `line` its
// 0-based position among the file's sequences, and `wrong_characters` the offending characters with their 0-based
// positions; they render as a list of pairs, [('X', 12), ('*', 40)].
struct WrongCharacters {
  std::string sequence;
  std::size_t line;
  WrongCharacterList wrong_characters;
  bool operator==(const WrongCharacters&) const = default;
};

// The mean share of one nucleotide ("A", "C", "G" or "T") over all sequences, between 0 and 1.
struct AverageNucleotideProportion {
  std::string nucleotide;
  double value;
  bool operator==(const AverageNucleotideProportion&) const = default;
};

// 0-based positions of sequences that share one identifier.
struct DuplicateSeqids {
  std::vector<std::size_t> lines;
  bool operator==(const DuplicateSeqids&) const = default;
};

// (position, identifier) of sequences whose identifier holds a character that tree and alignment files reserve,
// ( ) [ ] , : ; ' ", or a control character.
struct UnsafeSeqids {
  std::vector<std::pair<std::size_t, std::string>> seqids;
  bool operator==(const UnsafeSeqids&) const = default;
};

// 0-based positions of sequences with an empty identifier.
struct EmptySeqids {
  std::vector<std::size_t> lines;
  bool operator==(const EmptySeqids&) const = default;
};

// 0-based positions of sequences whose identifiers differ but become equal when a program cuts them by `rule`:
// "first word" (up to the first white space) or "10 characters".
struct SeqidCollisions {
  std::string rule;
  std::vector<std::size_t> lines;
  bool operator==(const SeqidCollisions&) const = default;
};

// 0-based positions of sequences that are equal once case is ignored and gaps ("-") removed.
struct IdenticalSequences {
  std::vector<std::size_t> lines;
  bool operator==(const IdenticalSequences&) const = default;
};

// Pairs (i, j), i < j, of 0-based positions where sequence j is the reverse complement of sequence i.
struct ReverseComplementSequences {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  bool operator==(const ReverseComplementSequences&) const = default;
};

// (position, length) of sequences shorter than half or longer than twice the median length.
struct LengthOutliers {
  std::vector<std::pair<std::size_t, std::size_t>> sequences;
  double median;
  bool operator==(const LengthOutliers&) const = default;
};

// The sequences whose reading frame holds stop codons under the NCBI translation table `genetic_code`: (position,
// frame, number of stops) of each.
struct StopCodons {
  std::size_t genetic_code;
  std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> sequences;
  bool operator==(const StopCodons&) const = default;
};

// (position, bases) of sequences with fewer than `minimum` A, C, G and T in their trimmed span.
struct ShortBarcodes {
  std::vector<std::pair<std::size_t, std::size_t>> sequences;
  std::size_t minimum;
  bool operator==(const ShortBarcodes&) const = default;
};

// (position, percentage) of sequences whose trimmed span is more than `maximum` percent ambiguous.
struct AmbiguousBarcodes {
  std::vector<std::pair<std::size_t, double>> sequences;
  std::size_t maximum;
  bool operator==(const AmbiguousBarcodes&) const = default;
};

// A PHYLIP header or NEXUS DIMENSIONS that disagrees with the matrix read, or taxa of different lengths in a format
// that promises one. `sites` is the length of the first taxon whose length is not `declared_sites` (that number
// when every taxon has it).
struct DeclaredDimensionsDiffer {
  std::size_t declared_taxa;
  std::size_t taxa;
  std::size_t declared_sites;
  std::size_t sites;
  bool operator==(const DeclaredDimensionsDiffer&) const = default;
};

// (1-based line, what is wrong) of what the programs that read an alignment format refuse in the file: the first
// MatrixNotes::MAX_PROBLEMS of them, in the order read.
struct FormatProblems {
  std::vector<std::pair<std::size_t, std::string>> problems;
  bool operator==(const FormatProblems&) const = default;
};

using Message =
    std::variant<FileNotFound, InvalidFileType, MissingColumns, InvalidColumns, SequenceCount, UniformSequenceLength,
                 NonAlignedSequences, NoAlignment, SequencesHaveSameLength, SequenceLenghtsBetween, ComputedStatistic,
                 NoMissingDataOnlySequences, MissingDataOnlySequences, WrongCharacters, AverageNucleotideProportion,
                 DuplicateSeqids, UnsafeSeqids, EmptySeqids, SeqidCollisions, IdenticalSequences,
                 ReverseComplementSequences, LengthOutliers, StopCodons, ShortBarcodes, AmbiguousBarcodes,
                 DeclaredDimensionsDiffer, FormatProblems>;

// A finding says that something is wrong with the file: FileNotFound, InvalidFileType, MissingColumns,
// InvalidColumns, NonAlignedSequences, NoAlignment, MissingDataOnlySequences, WrongCharacters, DuplicateSeqids,
// the level-3 and barcode kinds (UnsafeSeqids to AmbiguousBarcodes) and the alignment formats' kinds
// (DeclaredDimensionsDiffer, FormatProblems). Every other kind is information.
bool is_finding(const Message& message);

// The kind's name as the rendering begins with it: "SequenceCount".
std::string_view kind_name(const Message& message);

// The text rendering: the kind's name and its fields, "WrongCharacters(sequence='seq 7', line=6,
// wrong_characters=[('X', 12)])".
std::string render(const Message& message);

// Renderings of single values, as they appear inside a message.
std::string render_real(double value);      // shortest round-trip form: "0.25", "25.0", "1e+16", "5e-324"
std::string render_text(std::string_view);  // quoted form: 'abc', "it's", '\t', '\udcff'
std::string render_enum(FileType value);    // "<FileType.Tab: 0>"
std::string render_enum(StatisticType value);
std::string render_enum(SeqProp value);

std::ostream& operator<<(std::ostream& out, const Message& message);

// Anything that takes text, one piece at a time.
template <class W>
concept Writer = requires(W& w, std::string_view text) {
  w.write(text);
};

// Hands `piece` the rendering followed by `suffix`, as it is rendered: in pieces of about 64 KiB when it is long
// (a list of millions of wrong characters), else in one piece. Nothing is held beyond the piece being filled.
void render_in_pieces(const Message& message, std::string_view suffix,
                      const std::function<void(std::string_view)>& piece);

// Hands the writer the rendering followed by " detected.\n", then "\n": two calls, or more when a long rendering
// comes in pieces (render_in_pieces). A failing writer's error passes to the caller, and no further call is made.
template <Writer W>
void write(const Message& message, W& writer) {
  render_in_pieces(message, " detected.\n", [&](std::string_view piece) { writer.write(piece); });
  writer.write("\n");
}

}  // namespace pelvane
