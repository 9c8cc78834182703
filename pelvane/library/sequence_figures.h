// The level-2 figures of one sequence. SequenceCounts holds what level 2 counts in a sequence; it can be fed a
// sequence piece by piece (line by line, say), since every count of a sequence is the sum of its pieces' counts.
// SequenceFigures gives them as callers that report sequence by sequence show them: computed by the code that the
// level-2 statistics use, so that a figure here is bit for bit the one level 2 folds into its means and extremes.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "pelvane/library/messages.h"

namespace pelvane {

struct SequenceCounts {
  std::size_t length = 0;                          // characters
  std::size_t nonmissing = 0;                      // characters not in MISSING_SYMBOLS
  std::size_t lowered_length = 0;                  // characters of the full lower-casing
  std::array<std::size_t, 4> nucleotide_counts{};  // "a", "c", "g" and "t" in the full lower-casing
  WrongCharacterList wrong;                        // characters not in NUCLEOTIDE_SYMBOLS, with their positions

  // Counts `piece` as the continuation of the sequence counted so far.
  void add(std::string_view piece);
  // Gives back the room that the list of wrong characters grew beyond its size; call it when the sequence is whole.
  void finish();

  bool operator==(const SequenceCounts&) const = default;
};

SequenceCounts count_sequence(std::string_view sequence);

struct SequenceFigures {
  std::size_t length = 0;        // characters
  std::size_t missing = 0;       // characters in MISSING_SYMBOLS
  double missing_percent = 0.0;  // level 2's MissingPercent: (1 - non-missing / length) * 100; 100 when empty
  // The shares of A, C, G and T in the fully lower-cased sequence, as level 2 averages them; 0 when empty.
  std::array<double, 4> acgt{};
  std::size_t odd_characters = 0;  // characters not in NUCLEOTIDE_SYMBOLS
  bool operator==(const SequenceFigures&) const = default;
};

SequenceFigures sequence_figures(const SequenceCounts& counts);
SequenceFigures sequence_figures(std::string_view sequence);

}  // namespace pelvane
