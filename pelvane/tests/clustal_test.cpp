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
    SCOPED_TRACE(c.what);
    EXPECT_THAT(read_all<ClustalSequences>(c.text), ElementsAreArray(fasta_twin()));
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT([&] { read_all<ClustalSequences>(c.text); }, ThrowsMessage<FormatError>(StrEq(c.error)));
  }
}

}  // namespace
}  // namespace pelvane
