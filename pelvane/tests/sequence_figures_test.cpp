#include "pelvane/library/sequence_figures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pelvane/library/level2.h"
#include "pelvane/library/text.h"
#include "pelvane/tests/level2_definition.h"

namespace pelvane {
namespace {

// The figures by their plain definitions, one character at a time.
SequenceFigures defined_figures(std::string_view sequence) {
  SequenceFigures f;
  f.length = char_count(sequence);
  f.missing = f.length - nonmissing_len(sequence);
  f.missing_percent = missing_percent(sequence);
  for (std::size_t k = 0; k < NUCLEOTIDES.size(); ++k) f.acgt[k] = nucleotide_percent(NUCLEOTIDES[k])(sequence);
  f.odd_characters = find_wrong_characters(sequence).size();
  return f;
}

TEST(SequenceFiguresTest, EdgeCases) {
  struct {
    std::string sequence;
    SequenceFigures expected;
  } cases[] = {
      {"", {0, 0, 100.0, {0, 0, 0, 0}, 0}},
      {"ACGT", {4, 0, 0.0, {0.25, 0.25, 0.25, 0.25}, 0}},
      {"Nn-?", {4, 4, 100.0, {0, 0, 0, 0}, 0}},
      {"ACGTN", {5, 1, 19.999999999999996, {0.2, 0.2, 0.2, 0.2}, 0}},
      {"acU u", {5, 0, 0.0, {0.2, 0.2, 0, 0}, 3}},
      // Two characters of two bytes each: one odd, one undecodable byte (U+DCFF).
      {"a\xC3\xA9\xED\xB3\xBF", {3, 0, 0.0, {1.0 / 3, 0, 0, 0}, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence);
    EXPECT_EQ(sequence_figures(c.sequence), c.expected);
    EXPECT_EQ(defined_figures(c.sequence), c.expected);
  }
}

TEST(SequenceFiguresTest, AgreeWithTheDefinitionsOnRandomSequences) {
  // Every path of the fast code: nucleotide symbols only (long ones in vector lanes), ASCII with odd characters,
  // and text above ASCII whose lower-casing changes its length.
  const std::vector<std::string>& pieces = SEQUENCE_PIECES;
  std::mt19937 random(15);
  for (int i = 0; i < 600; ++i) {
    const bool long_symbols = i % 30 == 0;
    const std::size_t pieces_used = long_symbols ? 14 : i % 3 != 0 ? 19 : pieces.size();
    const std::size_t length = long_symbols ? 3000 + random() % 9000 : random() % 50;
    std::string sequence;
    for (std::size_t k = 0; k < length; ++k) sequence += pieces[random() % pieces_used];
    SCOPED_TRACE(sequence.substr(0, 80));
    ASSERT_EQ(sequence_figures(sequence), defined_figures(sequence));
  }
}

}  // namespace
}  // namespace pelvane
