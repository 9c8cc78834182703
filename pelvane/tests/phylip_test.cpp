/*
 * Reads small PHYLIP texts and compares what comes out with a FASTA form of the same matrix, with
 * a random matrix, with the notes of the reading or with an exact error message. Apart from the
 * random matrices and the file without taxa, each test is a table of texts gone through in a loop,
 * where SCOPED_TRACE names the case that fails. Loops over HELD read one text again for each of
 * its values and expect the same result, so how much is held in memory must not change the taxa,
 * the notes or the errors.
 */
#include "pelvane/library/phylip.h"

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

// Four taxa in a block of 10 sites and one of 15. The error cases below cut this text by position:
// substr(2) drops the leading space and the 4 to put another count there, and the last 17
// characters are the line of the fourth taxon in the second block with its line end. A change to
// the header or to that last line has to be carried over to them.
const std::string INTERLEAVED = R"( 4 25
Homo_sap ACGTACGTAC
Pan_trog ACGTACGTAC
Gorilla_go ACGTTCGTAC
Pongo ACTTACGTAC

GTACG-ACGT NNACG
GTACGTACGT ?NACG
GTACG-ACCT AAACG
GTAAGTACGT AAA-G
)";

TEST(PhylipReader, EveryDialectReadsAsItsFastaTwin) {
  const struct {
    const char* what;
    std::string text;
    // A case without a twin of its own must read as TWIN. The names that hold spaces need another,
    // because there the space is part of the name and not the end of it.
    std::string twin = TWIN;
  } cases[] = {
      {"relaxed sequential, one line per taxon",
       " 4 25\nHomo_sap    ACGTACGTAC GTACG-ACGT NNACG\nPan_trog    ACGTACGTAC GTACGTACGT ?NACG\n"
       "Gorilla_go  ACGTTCGTAC GTACG-ACCT AAACG\nPongo       ACTTACGTAC GTAAGTACGT AAA-G\n"},
      {"relaxed sequential, a taxon's lines wrapped and blank lines between taxa",
       "4 25\nHomo_sap ACGTACGTACGTACG\n-ACGTNNACG\n\nPan_trog ACGTACGTACGTACG\nTACGT?NACG\n\n"
       "Gorilla_go ACGTTCGTACG\nTACG-ACCTAAACG\nPongo ACTTACGTACGTAAGTACGTAAA-G\n"},
      {"relaxed sequential, each name on a line of its own",
       "4 25\nHomo_sap\nACGTACGTACGTACG-ACGTNNACG\nPan_trog\nACGTACGTACGTACGTACGT?NACG\n"
       "Gorilla_go\nACGTTCGTACGTACG-ACCTAAACG\nPongo\nACTTACGTACGTAAGTACGTAAA-G\n"},
      {"strict sequential, a 10-character name touching its sequence",
       " 4 25\nHomo_sap  ACGTACGTACGTACG-ACGTNNACG\nPan_trog  ACGTACGTACGTACGTACGT?NACG\n"
       "Gorilla_goACGTTCGTACGTACG-ACCTAAACG\nPongo     ACTTACGTACGTAAGTACGTAAA-G\n"},
      {"strict sequential, names holding spaces",
       "4 25\nHomo sap  ACGTACGTACGTACG-ACGTNNACG\nPan trog  ACGTACGTACGTACGTACGT?NACG\n"
       "Gorilla goACGTTCGTACGTACG-ACCTAAACG\nPongo     ACTTACGTACGTAAGTACGTAAA-G\n",
       ">Homo sap\nACGTACGTACGTACG-ACGTNNACG\n>Pan trog\nACGTACGTACGTACGTACGT?NACG\n"
       ">Gorilla go\nACGTTCGTACGTACG-ACCTAAACG\n>Pongo\nACTTACGTACGTAAGTACGTAAA-G\n"},
      {"relaxed interleaved, blocks after a blank line", INTERLEAVED},
      {"strict interleaved without blank lines between three blocks",
       "4 25\nHomo_sap  ACGTACGTAC\nPan_trog  ACGTACGTAC\nGorilla_goACGTTCGTAC\nPongo     ACTTACGTAC\n"
       "GTACG-ACGT\nGTACGTACGT\nGTACG-ACCT\nGTAAGTACGT\nNNACG\n?NACG\nAAACG\nAAA-G\n"},
      {"interleaved as its option says, CR LF line ends, blank lines before the header",
       "\r\n\r\n4 25 I\r\nHomo_sap ACGTACGTACGTACG-ACGTNNACG\r\nPan_trog ACGTACGTACGTACGTACGT?NACG\r\n"
       "Gorilla_go ACGTTCGTACGTACG-ACCTAAACG\r\nPongo ACTTACGTACGTAAGTACGTAAA-G"},
      {"sequential as its option says, with another option",
       "4 25 S G\nHomo_sap ACGTACGTACGTACG\n-ACGTNNACG\nPan_trog ACGTACGTACGTACGTACGT?NACG\n"
       "Gorilla_go ACGTTCGTACGTACG-ACCTAAACG\nPongo ACTTACGTACGTAAGTAC\nGTAAA-G\n"},
  };
  for (const auto& c : cases) {
    for (const std::size_t held : HELD) {
      SCOPED_TRACE(std::string(c.what) + ", held " + std::to_string(held));
      // The matcher compares in order and in number, so swapped taxa or one too many fail as well
      // as a wrong character.
      EXPECT_THAT(read_all<PhylipSequences>(c.text, held), ElementsAreArray(fasta_twin(c.twin)));
    }
  }
}

// Random matrices in blocks of random widths, each taxon cut at its own places, many blocks and long pieces among
// them, however little of them memory holds.
TEST(PhylipReader, InterleavedBlocksOfAnyWidthReadAsTheMatrix) {
  // The fixed seed gives the same matrices in each run, so a round that fails can be run again.
  std::mt19937 random(11);
  for (int round = 0; round < 60; ++round) {
    const std::size_t taxa = 1 + random() % 6;
    // One round in ten may have up to 5000 sites, the others up to 200, which keeps the test quick
    // and still gives some long pieces.
    const std::size_t sites = 1 + random() % (round % 10 == 0 ? 5000 : 200);
    // There are no more blocks than sites: a taxon of 3 sites is cut into 3 pieces at most, as a
    // fourth could not hold a character.
    const std::size_t blocks = 1 + random() % std::min<std::size_t>(sites, 40);
    const std::vector<NamedSequence> matrix = random_matrix(random, taxa, sites);
    std::vector<std::vector<std::string>> pieces;
    for (const NamedSequence& taxon : matrix) pieces.push_back(random_cut(taxon.sequence, blocks, false, random));
    std::string text = std::to_string(taxa) + " " + std::to_string(sites) + " I\n";
    for (std::size_t block = 0; block < blocks; ++block) {
      // The name stands in the first block alone; in later blocks a line belongs to a taxon by its
      // place, so the order of taxa must be the same in each block.
      for (std::size_t taxon = 0; taxon < taxa; ++taxon)
        text += (block == 0 ? matrix[taxon].seqid + " " : "") + pieces[taxon][block] + "\n";
      text += "\n";
    }
    for (const std::size_t held : HELD) {
      // The trace shows the first 200 characters, since a text can hold 30,000 sites.
      SCOPED_TRACE(text.substr(0, 200) + "\nheld " + std::to_string(held));
      EXPECT_THAT(read_all<PhylipSequences>(text, held), ElementsAreArray(matrix));
    }
  }
}

// Without an option the layout has to be found from the site count. Where no taxon fits, the
// sequential reading gives the first taxon AC and bAC, 5 of its 6 sites, and the next line takes
// it to 9, so the file is interleaved. In the file that fits both layouts, AC and bAC make 5, and
// so do TA and GTA under the name G.
TEST(PhylipReader, SequentialWhenItsFirstTaxaReadSoEachFitTheSiteCount) {
  const struct {
    const char* what;
    std::string text;
    std::string twin;
  } cases[] = {
      // Read sequentially the first taxon takes "bAC" for its last three sites, but the second falls short.
      {"the first taxon alone fits: interleaved", "2 5\na AC\nb AC\nGTA\nGTA\n", ">a\nACGTA\n>b\nACGTA\n"},
      {"no taxon fits", "2 6\na AC\nb AC\nGTAC\nGTAC\n", ">a\nACGTAC\n>b\nACGTAC\n"},
      // Both layouts fit this file; the option tells.
      {"a file that fits both layouts reads as sequential", "2 5\na AC\nb AC\nG TA\nGTA\n", ">a\nACbAC\n>G\nTAGTA\n"},
      {"the same file with the option I", "2 5 I\na AC\nb AC\nG TA\nGTA\n", ">a\nACGTA\n>b\nACGTA\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(read_all<PhylipSequences>(c.text), ElementsAreArray(fasta_twin(c.twin)));
  }
}

// The strict reading takes the first 10 characters as the name, the relaxed one the first word,
// and the site count tells which holds. With 3 sites, 'abcdefghijkl ACG' is strictly 'klACG', 5
// characters, so it must be relaxed; 'ab cd     ACG' is relaxed 'cdACG', also 5, so it must be
// strict. In the interleaved case the count is taken over both blocks: strict AC and GT make the 4
// sites, relaxed cdAC and GT make 6.
TEST(PhylipReader, NamesAreStrictOrRelaxedForTheWholeFile) {
  const struct {
    const char* what;
    std::string text;
    std::string twin;
  } cases[] = {
      {"both readings fit: the same names", "2 3\nab        ACG\ncd   TTT\n", ">ab\nACG\n>cd\nTTT\n"},
      {"a name longer than 10 characters fits only the relaxed reading", "2 3\nabcdefghijkl ACG\ncd TTT\n",
       ">abcdefghijkl\nACG\n>cd\nTTT\n"},
      {"the first taxon that fits one reading only decides a sequential file",
       "3 3\nab        ACG\nab cd     ACG\n"
       "ef        TTT\n",
       ">ab\nACG\n>ab cd\nACG\n>ef\nTTT\n"},
      {"an interleaved file takes the reading under which every taxon fits",
       "2 4 I\nab cd     AC\nef        TT\nGT\nGT\n", ">ab cd\nACGT\n>ef\nTTGT\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(read_all<PhylipSequences>(c.text), ElementsAreArray(fasta_twin(c.twin)));
  }
}

// A header that promises no taxa is a whole file and gives an empty list, unlike an empty text,
// which is an error.
TEST(PhylipReader, NoTaxa) { EXPECT_THAT(read_all<PhylipSequences>("0 10\n"), ::testing::IsEmpty()); }

// Where the taxa can be told apart, a header that disagrees with them is no error: the matrix is read as it stands
// and the header kept in the notes for the check.
TEST(PhylipReader, AMatrixThatDisagreesWithItsHeaderReadsAsItIs) {
  const struct {
    const char* what;
    std::string text;
    std::string twin;
    // These are the numbers as the header gives them, not those of the taxa read. In the last case
    // the strict reading gives two sequences of 6 characters while the relaxed one gives 9 and 8,
    // so equal length decides for strict names although the header says 8.
    std::size_t declared_taxa, declared_sites;
  } cases[] = {
      {"a sequential file that ends after whole taxa", " 5 4\na ACGT\nb AC\nGT\n", ">a\nACGT\n>b\nACGT\n", 5, 4},
      {"a header without its taxa", "3 4\n", "", 3, 4},
      {"taxa after the promised ones", "1 4\na ACGT\nb AC\nGT\n\nc TTTT\n", ">a\nACGT\n>b\nACGT\n>c\nTTTT\n", 1, 4},
      {"another data set after the promised taxa is not read", "1 4\na ACGT\n1 4\nb TTTT\n", ">a\nACGT\n", 1, 4},
      {"a line per taxon, all of one length the header does not give", "3 12\na ACGTACGTAC\nb ACGTACGTAC\nc AC GTACGTAC\n",
       ">a\nACGTACGTAC\n>b\nACGTACGTAC\n>c\nACGTACGTAC\n", 3, 12},
      {"a line per taxon, of lengths that differ", "2 4\na ACG\nb ACGTA\n", ">a\nACG\n>b\nACGTA\n", 2, 4},
      {"a line per taxon, of one length under the strict reading only", "2 8\nHomo sap  ACGTAC\nPan tr    TTTTTT\n",
       ">Homo sap\nACGTAC\n>Pan tr\nTTTTTT\n", 2, 8},
  };
  for (const auto& c : cases) {
    for (const std::size_t held : HELD) {
      SCOPED_TRACE(std::string(c.what) + ", held " + std::to_string(held));
      const auto [taxa, notes] = read_with_notes<PhylipSequences>(c.text, held);
      EXPECT_THAT(taxa, ElementsAreArray(fasta_twin(c.twin)));
      EXPECT_EQ(notes.declared_taxa, c.declared_taxa);
      EXPECT_EQ(notes.declared_sites, c.declared_sites);
      // A wrong count shows in the declared numbers alone and must not be listed as a problem too.
      EXPECT_THAT(notes.problems, ::testing::IsEmpty());
    }
  }
}

TEST(PhylipReader, NotesWhatTreeProgramsRefuseWithItsLine) {
  const std::string repeated = "the name 'a' is that of the taxon at line 2 too: RAxML, IQ-TREE and MrBayes refuse it";
  const struct {
    const char* what;
    std::string text;
    // Each problem is a line number with its message. An empty list matters as much:
    // 'Homo_sapieACGT' leaves ACGT after its 10 characters and must pass without a note, while
    // 'Homo_sapiens_ACGT' leaves 'ns_ACGT', whose 7 characters fit the site count and yet are
    // reported.
    std::vector<std::pair<std::size_t, std::string>> problems;
  } cases[] = {
      {"a name repeated in a sequential file", "3 4\na ACGT\nb ACGT\na TTTT\n", {{4, repeated}}},
      {"a name repeated in an interleaved file", "2 4 I\na AC\na AC\nGT\nGT\n", {{3, repeated}}},
      {"a strict name field followed by what no sequence holds", "2 7\nHomo_sapiens_ACGT\nPan_trog  TTTTTTT\n",
       {{2, "the 10-character name field 'Homo_sapie' is followed by 'ns_ACGT', which is no sequence: a longer name, "
            "cut where strict PHYLIP readers cut it"}}},
      {"a strict name field followed by what no sequence holds, interleaved",
       "2 6 I\na b       ACXZ\nc d       ACGT\nGT\nGT\n",
       {{2, "the 10-character name field 'a b' is followed by 'ACXZ', which is no sequence: a longer name, cut where "
            "strict PHYLIP readers cut it"}}},
      {"a strict name field followed by what no sequence holds, a line per taxon",
       "2 9\nHomo_sapiens_ACGT\nPan_trog  TTTTTTT\n",
       {{2, "the 10-character name field 'Homo_sapie' is followed by 'ns_ACGT', which is no sequence: a longer name, "
            "cut where strict PHYLIP readers cut it"}}},
      {"a strict name field touching its sequence", "2 4\nHomo_sapieACGT\nPan_trog  TTTT\n", {}},
      {"a name repeated in a file read a line per taxon", "2 6\na ACGT\na TTTT\n", {{3, repeated}}},
  };
  for (const auto& c : cases) {
    for (const std::size_t held : HELD) {
      SCOPED_TRACE(std::string(c.what) + ", held " + std::to_string(held));
      // The reading has to come to its end first: a problem is noted beside the taxa and does not
      // stop them as an error would.
      EXPECT_EQ(read_with_notes<PhylipSequences>(c.text, held).second.problems, c.problems);
    }
  }
}

TEST(PhylipReader, ErrorsSayWhatIsWrongAndWhere) {
  const struct {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"empty file", "", "The PHYLIP file has no line with the numbers of taxa and sites"},
      {"one number", "\n4\nHomo_sap ACGT\n",
       "The PHYLIP file does not begin with the numbers of taxa and sites (line 2)"},
      {"a word for a number", "4 x\n", "The PHYLIP file does not begin with the numbers of taxa and sites (line 1)"},
      {"more taxa promised than an interleaved file's first block holds", "5 25\nHomo_sap ACGTACGTAC\n",
       "The PHYLIP header promises 5 taxa, but the file ends at line 2 after 1"},
      {"more taxa promised than an interleaved file holds, which takes the second block's lines for taxa",
       "5" + INTERLEAVED.substr(2), "The PHYLIP file ends at line 10 in the middle of a block, after 3 of its 5 taxa"},
      {"a sequential taxon cut short", "2 25 S\nHomo_sap ACGTACGTACGTACG-ACGTNNACG\nPan_trog ACGTACGTACGTACG\n",
       "The PHYLIP file ends at line 3 with taxon 'Pan_trog' at 15 of the 25 sites its header promises"},
      {"a sequential taxon too long", "2 4\nab ACGT\ncd ACGTA\nef\n",
       "The PHYLIP taxon 'cd' has 5 characters by line 3, more than the 4 sites its header promises"},
      {"a taxon after the promised ones cut short", "1 4\nab ACGT\ncd AC\n",
       "The PHYLIP file ends at line 3 with taxon 'cd' at 2 of the 4 sites its header promises"},
      {"an interleaved block cut short", INTERLEAVED.substr(0, INTERLEAVED.size() - 17),
       "The PHYLIP file ends at line 9 in the middle of a block, after 3 of its 4 taxa"},
      {"an interleaved matrix without its last block", "2 6 I\na AC\nb AC\nGT\nGT\n",
       "The PHYLIP file ends at line 5 with taxon 'a' at 4 of the 6 sites its header promises"},
      {"an interleaved taxon too long", "2 4 I\na AC\nb AC\nGT\nGTA\n",
       "The PHYLIP taxon 'b' has 5 characters by line 5, more than the 4 sites its header promises"},
      {"an interleaved taxon too long in the last of many blocks", "2 8 I\na AC\nb AC\nGT\nGT\nAC\nAC\nGT\nGTA\n",
       "The PHYLIP taxon 'b' has 9 characters by line 9, more than the 8 sites its header promises"},
      {"the last of many interleaved blocks cut short", "2 8 I\na AC\nb AC\nGT\nGT\nAC\nAC\nGT\n",
       "The PHYLIP file ends at line 8 in the middle of a block, after 1 of its 2 taxa"},
  };
  for (const auto& c : cases) {
    for (const std::size_t held : HELD) {
      SCOPED_TRACE(std::string(c.what) + ", held " + std::to_string(held));
      // The taxa are dropped, since the exception alone is compared; it may come after some of
      // them have been read.
      EXPECT_THAT([&] { read_all<PhylipSequences>(c.text, held); }, ThrowsMessage<FormatError>(StrEq(c.error)));
    }
  }
}

}  // namespace
}  // namespace pelvane
