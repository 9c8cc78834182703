// The level-2 figures of one sequence, for callers that report sequence by sequence: computed by the code that the
// level-2 statistics use, so that a figure here is bit for bit the one level 2 folds into its means and extremes.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace pelvane {

struct SequenceFigures {
  std::size_t length = 0;        // characters
  std::size_t missing = 0;       // characters in MISSING_SYMBOLS
  double missing_percent = 0.0;  // level 2's MissingPercent: (1 - non-missing / length) * 100; 100 when empty
  // The shares of A, C, G and T in the fully lower-cased sequence, as level 2 averages them; 0 when empty.
  std::array<double, 4> acgt{};
  std::size_t odd_characters = 0;  // characters not in NUCLEOTIDE_SYMBOLS
  bool operator==(const SequenceFigures&) const = default;
};

SequenceFigures sequence_figures(std::string_view sequence);

}  // namespace pelvane
