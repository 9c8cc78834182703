// The figures of an alignment read as a matrix of taxa (its sequences) by sites (its columns), gathered in the one
// reading of a file without keeping the matrix: per column, the states seen in it and the states seen in it at least
// twice, which decide whether it is constant, variable or parsimony-informative. A state is one of A, C, G and T in
// either case; every other character (ambiguity codes, N, gaps, U, anything else) is no state and is ignored.
//
//   SiteTally tally;
//   SideWork side;
//   side.sequence_work = [&]() -> SequenceWork& { return tally.thread_work(); };
//   for_each_counted(type, path, [&](CountedSequence& s) { tally.send(s.counts); }, side);
//   AlignmentFigures figures = tally.finish();
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pelvane/library/counted_sequences.h"
#include "pelvane/library/sequence_figures.h"

namespace pelvane {

// The bit of a state in a column's masks: A 1, C 2, G 4, T 8, in either case; 0 for any other byte.
constexpr std::uint8_t state_bit(char c) {
  switch (c | 0x20) {
    case 'a': return 1;
    case 'c': return 2;
    case 'g': return 4;
    case 't': return 8;
    default: return 0;
  }
}

// The sites of an alignment by kind. A site without any state is none of them; singleton sites are the variable ones
// that are not informative.
struct SiteCounts {
  std::size_t constant = 0;     // one state
  std::size_t variable = 0;     // two states or more
  std::size_t informative = 0;  // two states or more that each occur in at least two sequences
  bool operator==(const SiteCounts&) const = default;
};

// The masks of each column seen so far: in one byte, the states seen (low four bits) and those seen at least twice
// (high four bits). Columns not yet reached have seen nothing. ASCII runs are added 16 or 32 columns at a time where
// the processor allows (site_figures_detail.h lists every form).
class SiteStates {
 public:
  // Adds the characters of one sequence from column `column` on, and returns the column after them. The characters
  // are UTF-8: a character outside ASCII takes one column and is no state.
  std::size_t add(std::string_view characters, std::size_t column);
  // Adds the states that `other` saw in other sequences of the same alignment.
  void merge(const SiteStates& other);
  // The kinds of the first `length` columns.
  SiteCounts counts(std::size_t length) const;
  const std::vector<std::uint8_t>& masks() const { return masks_; }

 private:
  std::vector<std::uint8_t> masks_;
};

// The masks of one column in which `other` saw other sequences: seen = seen | seen', twice = twice | twice' | both.
constexpr std::uint8_t merged_masks(std::uint8_t a, std::uint8_t b) {
  return static_cast<std::uint8_t>(a | b | ((a & b & 0x0F) << 4));
}

// The figures of one file's sequences taken as an alignment. Undetermined characters are those of level 2's missing
// data (N, -, ? in either case).
struct AlignmentFigures {
  std::size_t taxa = 0;                // sequences
  std::optional<std::size_t> length;  // their common length; nothing when lengths differ or there is no sequence
  std::size_t undetermined = 0;       // over all sequences
  std::array<std::size_t, 4> acgt{};  // A, C, G and T over all sequences, in either case
  SiteCounts sites;                   // all zero unless `length`
  bool operator==(const AlignmentFigures&) const = default;
};

// The figures of a file gathered while for_each_counted reads it: each counting thread updates the column masks of
// its own SequenceWork, which are merged at the end.
class SiteTally {
 public:
  // For SideWork::sequence_work: the work of one more counting thread. Not to be called by two threads at once.
  SequenceWork& thread_work();
  // Takes the counts of the next sequence; for the `use` of for_each_counted.
  void send(const SequenceCounts& counts);
  // The figures, once for_each_counted has returned; merges the threads' masks, so called once.
  AlignmentFigures finish();

 private:
  class ThreadWork : public SequenceWork {
   public:
    void characters(std::string_view part) override;
    void sequence_end(std::string_view, const SequenceCounts&, std::string&) override;
    SiteStates states;

   private:
    void flush();
    std::size_t column_ = 0;
    std::string pending_;  // short lines joined, to be added many columns at a time
  };
  std::deque<ThreadWork> threads_;  // stays where it is as it grows
  AlignmentFigures figures_;
  bool aligned_ = true;
};

}  // namespace pelvane
