/*
 * Writes Clustal texts as strings, reads them with ClustalSequences through read_all, and compares
 * the outcome with sequences known beforehand or with an exact error message. The good inputs are
 * one fixed alignment in several layouts, and random matrices that are laid out in blocks here and
 * must come back whole. Every text is read once for each value in HELD with the same expectation,
 * so neither a sequence nor a reported line number may depend on that value.
 */
#include "pelvane/library/clustal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelvane/tests/alignment_twin.h"

namespace pelvane {
namespace {

using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// All cases spell the same four taxa and 25 columns, because one twin serves them all; a new case
// must do so too. The running counts leave gaps out: Homo_sap has 13 characters in the first block
// and 12 with one gap in the second, hence 24, while Pan_trog has no gap and reaches 25.
TEST(ClustalReader, EveryDialectReadsAsItsFastaTwin) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"one block as libraries write it",
       "CLUSTAL X (1.81) multiple sequence alignment\n\n\n"
       "Homo_sap                            ACGTACGTACGTACG-ACGTNNACG\n"
       "Pan_trog                            ACGTACGTACGTACGTACGT?NACG\n"
       "Gorilla_go                          ACGTTCGTACGTACG-ACCTAAACG\n"
       "Pongo                               ACTTACGTACGTAAGTACGTAAA-G\n\n\n"},
      {"two blocks with conservation lines and running counts", R"(CLUSTAL W (1.83) multiple sequence alignment

Homo_sap      ACGTACGTACGTA 13
Pan_trog      ACGTACGTACGTA 13
Gorilla_go    ACGTTCGTACGTA 13
Pongo         ACTTACGTACGTA 13
              ** * ********

Homo_sap      CG-ACGTNNACG 24
Pan_trog      CGTACGT?NACG 25
Gorilla_go    CG-ACCTAAACG 24
Pongo         AGTACGTAAA-G 24
               *  **     *
)"},
      {"blocks parted by conservation lines alone, CR LF line ends",
       "MUSCLE (3.8) multiple sequence alignment\r\n\r\n"
       "Homo_sap   ACGTACGTACGTA\r\nPan_trog   ACGTACGTACGTA\r\nGorilla_go ACGTTCGTACGTA\r\nPongo      "
       "ACTTACGTACGTA\r\n"
       "           ** * ********\r\n"
       "Homo_sap   CG-ACGTNNACG\r\nPan_trog   CGTACGT?NACG\r\nGorilla_go CG-ACCTAAACG\r\nPongo      AGTACGTAAA-G\r\n"
       "            *  **     *\r\n"},
      {"a PROBCONS header, blank lines before it, no line end at the end",
       "\n\nPROBCONS version 1.12 multiple sequence alignment\n"
       "Homo_sap   ACGTACGTACGTACG-ACGTNNACG\nPan_trog   ACGTACGTACGTACGTACGT?NACG\n"
       "Gorilla_go ACGTTCGTACGTACG-ACCTAAACG\nPongo      ACTTACGTACGTAAGTACGTAAA-G"},
  };
  for (const auto& c : cases) {
    for (const std::size_t held : HELD) {
      SCOPED_TRACE(std::string(c.what) + ", held " + std::to_string(held));
      // The order of the taxa counts as well as their content, since the elements are matched one
      // by one.
      EXPECT_THAT(read_all<ClustalSequences>(c.text, held), ElementsAreArray(fasta_twin()));
    }
  }
}

// Random matrices in blocks of random widths, each taxon cut at its own places; a taxon that has ended, or not yet
// begun, has its name alone in a block. Many blocks and long pieces come among them.
TEST(ClustalReader, BlocksOfAnyWidthReadAsTheMatrix) {
  std::mt19937 random(17);
  for (int round = 0; round < 60; ++round) {
    const std::size_t taxa = 1 + random() % 6;
    const std::size_t sites = 1 + random() % (round % 10 == 0 ? 5000 : 200);
    // There may be more blocks than sites: 3 sites in 40 blocks leave at least 37 pieces of each
    // taxon empty.
    const std::size_t blocks = 1 + random() % 40;
    const std::vector<NamedSequence> matrix = random_matrix(random, taxa, sites);
    std::vector<std::vector<std::string>> pieces;
    for (const NamedSequence& taxon : matrix) pieces.push_back(random_cut(taxon.sequence, blocks, true, random));
    std::string text = "CLUSTAL W (1.83) multiple sequence alignment\n\n";
    for (std::size_t block = 0; block < blocks; ++block) {
      // Every block lists all taxa in matrix order, even those with an empty piece, because the
      // reader refuses a later block whose names differ from the first.
      for (std::size_t taxon = 0; taxon < taxa; ++taxon)
        text += matrix[taxon].seqid + "    " + pieces[taxon][block] + "\n";
      text += "\n";
    }
    for (const std::size_t held : HELD) {
      // A text can hold 30000 characters of sequence, so the trace shows only its start.
      SCOPED_TRACE(text.substr(0, 200) + "\nheld " + std::to_string(held));
      EXPECT_THAT(read_all<ClustalSequences>(text, held), ElementsAreArray(matrix));
    }
  }
}

TEST(ClustalReader, ErrorsSayWhatIsWrongAndWhere) {
  const struct {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"empty file", "", "The Clustal file does not begin with a CLUSTAL, MUSCLE or PROBCONS line"},
      {"another first line", ">a\nAC\n", "The Clustal file does not begin with a CLUSTAL, MUSCLE or PROBCONS line"},
      {"a later block naming another taxon", "CLUSTAL W\n\na AC\nb AC\n\na GT\nc GT\n",
       "The Clustal line 7 names 'c' where the first block has 'b'"},
      {"a later block with more taxa", "CLUSTAL W\n\na AC\nb AC\n\na GT\nb GT\nc GT\n",
       "The Clustal line 8 names 'c' where the first block has no more taxa"},
      {"a later block with fewer taxa", "CLUSTAL W\n\na AC\nb AC\n\na GT\n\n",
       "The Clustal block that ends at line 7 has 1 taxa, the first block 2"},
      {"the last block cut short", "CLUSTAL W\n\na AC\nb AC\n\na GT",
       "The Clustal block that ends at line 6 has 1 taxa, the first block 2"},
      {"the last of many blocks naming another taxon", "CLUSTAL W\n\na A\nb A\n\na C\nb C\n\na G\nb G\n\na T\nc T\n",
       "The Clustal line 13 names 'c' where the first block has 'b'"},
  };
  for (const auto& c : cases) {
    for (const std::size_t held : HELD) {
      SCOPED_TRACE(std::string(c.what) + ", held " + std::to_string(held));
      // The whole message must match, so any change of wording in the reader has to be made in the
      // table too.
      EXPECT_THAT([&] { read_all<ClustalSequences>(c.text, held); }, ThrowsMessage<FormatError>(StrEq(c.error)));
    }
  }
}

}  // namespace
}  // namespace pelvane
