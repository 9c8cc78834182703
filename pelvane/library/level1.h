// The alignment check over any source of named sequences, which FileChecker::check_alignment runs on a file, and the
// findings of a matrix against what its file declares.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pelvane/library/messages.h"
#include "pelvane/library/numbered_lines.h"
#include "pelvane/library/source_factory.h"
#include "pelvane/library/text.h"

namespace pelvane {

// How often each sequence length occurs, in order of each length's first occurrence.
class LengthTally {
 public:
  void send(std::size_t length);
  std::size_t examined() const { return examined_; }
  // The most frequent length so far and its count; a tie goes to the length that came first. Needs one length sent.
  std::pair<std::size_t, std::size_t> modal() const;

 private:
  std::vector<std::pair<std::size_t, std::size_t>> counts_;  // (length, count)
  std::unordered_map<std::size_t, std::size_t> slot_;        // length -> index into counts_
  std::size_t modal_ = 0;                                    // index into counts_ of the most frequent length
  std::size_t examined_ = 0;
};

// The lengths of a matrix's taxa, as much of them as its findings need.
class MatrixShape {
 public:
  void send(std::size_t length);
  std::size_t taxa() const { return taxa_; }
  // The first taxon's length, and the first length after it that differs from it.
  std::optional<std::size_t> first_length() const { return first_; }
  std::optional<std::size_t> other_length() const { return other_; }

 private:
  std::size_t taxa_ = 0;
  std::optional<std::size_t> first_, other_;
};

// DeclaredDimensionsDiffer when the matrix disagrees with the taxa or sites `notes` declare (undeclared taxa agree;
// without declared sites, as in a Clustal file, nothing is compared) or its taxa differ in length; then
// FormatProblems when `notes` hold problems.
std::vector<Message> matrix_findings(const MatrixShape& shape, const MatrixNotes& notes);

// The alignment check looks at no more sequences than this (FileChecker::SEQ_LIMIT).
inline constexpr std::size_t ALIGNMENT_SEQ_LIMIT = 3000;

// When at least this many examined sequences differ from the most common length, the file is not aligned at all.
inline constexpr std::size_t NO_ALIGNMENT_THRESHOLD = 10;

// The alignment message for the first ALIGNMENT_SEQ_LIMIT sequences of the sources that `sequences` starts, or none
// when there is no sequence. Only for NonAlignedSequences is a second source started; when it tells another story
// than the first, FileChanged is thrown rather than positions reported that fit neither.
template <SourceFactory Factory>
std::optional<Message> alignment_verdict(Factory&& sequences) {
  LengthTally tally;
  {
    auto source = sequences();
    while (tally.examined() < ALIGNMENT_SEQ_LIMIT) {
      const NamedSequence* named = source.next();
      if (named == nullptr) break;
      tally.send(char_count(named->sequence));
    }
  }
  if (tally.examined() == 0) return std::nullopt;
  const auto [modal, modal_count] = tally.modal();
  const std::size_t differing = tally.examined() - modal_count;
  if (differing == 0) return UniformSequenceLength{modal};
  if (differing >= NO_ALIGNMENT_THRESHOLD) return NoAlignment{};

  std::vector<std::size_t> positions;
  std::size_t examined = 0;
  auto source = sequences();
  for (; examined < ALIGNMENT_SEQ_LIMIT; ++examined) {
    const NamedSequence* named = source.next();
    if (named == nullptr) break;
    if (char_count(named->sequence) != modal) positions.push_back(examined);
  }
  if (examined != tally.examined() || positions.size() != differing)
    throw FileChanged("the sequences changed between two readings of the file");
  return NonAlignedSequences{std::move(positions)};
}

}  // namespace pelvane
