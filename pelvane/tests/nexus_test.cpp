/*
 * Feeds NEXUS texts to NexusSequences and compares the taxa, the notes and the errors that come
 * out. Expected taxa are written as a FASTA twin or drawn as a random matrix, which is then
 * printed as interleaved NEXUS. The tables run every text once for each value of HELD, and the
 * result has to be the same each time. Three outcomes are kept apart: contradictions that stop the
 * reading with a FormatError, dimensions that are merely recorded as declared, and problems listed
 * with the line they stand on.
 */
#include "pelvane/library/nexus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pelvane/tests/alignment_twin.h"

namespace pelvane {
namespace {

using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The first three texts share the default twin, so different spellings must lead to one matrix. In
// the interleaved text the last block of Pongo, AA.-. under NNACG, reads AAA-G. In the CHARACTERS
// text the declared symbols are turned into the usual ones, X into ? and * into -. Further down,
// AC[outer [inner] still]GT reads ACGT, and a doubled quote inside a quoted name stands for one.
TEST(NexusReader, EveryDialectReadsAsItsFastaTwin) {
  const struct {
    const char* what;
    std::string text;
    std::string twin = TWIN;
  } cases[] = {
      {"a DATA block as libraries write it", R"(#NEXUS
begin data;
dimensions ntax=4 nchar=25;
format datatype=dna missing=? gap=-;
matrix
Homo_sap   ACGTACGTACGTACG-ACGTNNACG
Pan_trog   ACGTACGTACGTACGTACGT?NACG
Gorilla_go ACGTTCGTACGTACG-ACCTAAACG
Pongo      ACTTACGTACGTAAGTACGTAAA-G
;
end;
)"},
      {"interleaved with MATCHCHAR, quoted names, comments and other blocks around it", R"(#nexus
[written by hand]
BEGIN TAXA;
  DIMENSIONS NTAX=4;
  TAXLABELS Homo_sap 'Pan_trog' Gorilla_go Pongo;
END;
Begin Data; [a comment; with a semicolon]
  Dimensions NTax=4 NChar=25;
  Format DataType=DNA Missing=? Gap=- MatchChar=. Interleave;
  Matrix
  Homo_sap     ACGTACGTAC
  'Pan_trog'   ..........
  Gorilla_go   ....T.....   [block 1 ends]
  Pongo        ..T.......

  Homo_sap     GTACG -ACGT
  'Pan_trog'   ..... T....
  Gorilla_go   ..... ...C.
  Pongo        ...A. T....

  Homo_sap     NNACG
  'Pan_trog'   ?....
  Gorilla_go   AA...
  Pongo        AA.-.
  ;
End;
BEGIN TREES;
  TREE t1 = [&R] ((Homo_sap,'Pan_trog'),Gorilla_go,Pongo);
END;
)"},
      {"a CHARACTERS block taking NTAX from the TAXA block, wrapped taxa, own gap and missing symbols", R"(#NEXUS
begin taxa;
  dimensions ntax=4;
  taxlabels Homo_sap Pan_trog Gorilla_go Pongo;
end;
begin characters;
  dimensions nchar=25;
  format missing=X gap=* datatype=dna symbols="ACGT";
  charstatelabels 1 'first site';
  matrix
    Homo_sap ACGTACGTAC [site 11:] GTACG*ACGT
      NNACG
    Pan_trog ACGTACGTACGTACGTACGTXNACG
    Gorilla_go
      ACGTTCGTACGTACG*ACCTAAACG
    Pongo ACTTACGTACGTAAGTACGTAAA*G;
endblock;
)"},
      {"quoted names keep what they quote, comments nest",
       "#NEXUS\r\nbegin data; dimensions ntax=2 nchar=4; matrix\r\n'O''Brien sample' AC[outer [inner] still]GT\r\n"
       "'x[not a comment]' AC-T\r\n;end;",
       ">O'Brien sample\nACGT\n>x[not a comment]\nAC-T\n"},
      {"a MISSING of N stays N; names keep their underscores",
       "#NEXUS\nbegin data; dimensions ntax=1 nchar=3; format missing=N gap=-; matrix a_b_ NN- ; end;\n",
       ">a_b_\nNN-\n"},
  };
  for (const auto& c : cases) {
    for (const std::size_t held : HELD) {
      SCOPED_TRACE(std::string(c.what) + ", held " + std::to_string(held));
      // ElementsAreArray also checks the order of the taxa and that none is missing or extra.
      EXPECT_THAT(read_all<NexusSequences>(c.text, held), ElementsAreArray(fasta_twin(c.twin)));
    }
  }
}

// Random matrices in blocks of random widths, with MATCHCHAR standing for some of the first taxon's sites read
// before it; a taxon may end blocks before the others, which then leave it out, and later blocks may name the taxa
// in another order. Many blocks and long pieces come among them.
TEST(NexusReader, InterleavedBlocksOfAnyWidthReadAsTheMatrix) {
  // A fixed seed, so that a failing round comes up again with the same text.
  std::mt19937 random(13);
  for (int round = 0; round < 60; ++round) {
    const std::size_t taxa = 1 + random() % 6;
    // Every tenth round may have up to 5000 sites, the others up to 200. Long matrices cut into
    // pieces are what brings many blocks.
    const std::size_t sites = 1 + random() % (round % 10 == 0 ? 5000 : 200);
    const std::vector<NamedSequence> matrix = random_matrix(random, taxa, sites);
    std::vector<std::vector<std::string>> pieces;
    std::size_t blocks = 0;
    for (const NamedSequence& taxon : matrix) {
      // Each taxon is cut on its own, so pieces in the same block can differ in width and taxa can
      // run out at different blocks. The number of blocks is that of the taxon with the most
      // pieces.
      pieces.push_back(random_cut(taxon.sequence, 1 + random() % std::min<std::size_t>(sites, 40), false, random));
      blocks = std::max(blocks, pieces.back().size());
    }
    std::string text = "#NEXUS\nbegin data; dimensions ntax=" + std::to_string(taxa) +
                       " nchar=" + std::to_string(sites) + ";\nformat interleave matchchar=.;\nmatrix\n";
    std::vector<std::size_t> at(taxa, 0);  // the site each taxon's next piece begins at
    std::vector<std::size_t> order(taxa);
    for (std::size_t taxon = 0; taxon < taxa; ++taxon) order[taxon] = taxon;
    for (std::size_t block = 0; block < blocks; ++block) {
      // The first block is never shuffled, because it sets the order in which the taxa are
      // expected back. Later blocks are shuffled in every third round and must still be matched by
      // name.
      if (block > 0 && round % 3 == 0) std::shuffle(order.begin(), order.end(), random);
      for (const std::size_t taxon : order) {
        if (block >= pieces[taxon].size()) continue;
        std::string piece = pieces[taxon][block];
        // A site may become '.' only if the first taxon's character there is already written above
        // it. With at[0] at 10 and a piece of five beginning at site 8, sites 8 and 9 qualify and
        // 10 to 12 stay spelled out. In a shuffled block the first taxon may come after this one,
        // so its sites of that block do not count yet. The same test keeps the index into the
        // first sequence in range.
        for (std::size_t i = 0; i < piece.size(); ++i)
          if (taxon > 0 && at[taxon] + i < at[0] && piece[i] == matrix[0].sequence[at[taxon] + i] && random() % 2)
            piece[i] = '.';
        // Moved on only after the loop above, which counts sites from where this piece begins. For
        // the first taxon it opens its new sites to the taxa that follow in the block.
        at[taxon] += piece.size();
        text += matrix[taxon].seqid + " " + piece + "\n";
      }
      text += "\n";
    }
    text += ";\nend;\n";
    for (const std::size_t held : HELD) {
      // The text is cut to 300 characters to keep the trace of a long matrix readable.
      SCOPED_TRACE(text.substr(0, 300) + "\nheld " + std::to_string(held));
      EXPECT_THAT(read_all<NexusSequences>(text, held), ElementsAreArray(matrix));
    }
  }
}

// Each error names the line where the trouble lies, or where the construct left open began: an
// unclosed quote is reported at its opening, a missing ';' at the start of its command.
TEST(NexusReader, ErrorsSayWhatIsWrongAndWhere) {
  const std::string data = "#NEXUS\nbegin data;\ndimensions ntax=2 nchar=2;\nmatrix\n";
  const std::string interleaved = "#NEXUS\nbegin data;\ndimensions ntax=2 nchar=4;\nformat interleave;\nmatrix\n";
  const struct {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"empty file", "", "The NEXUS file does not begin with #NEXUS"},
      {"another first word", "begin data;\n", "The NEXUS file does not begin with #NEXUS"},
      {"no DATA or CHARACTERS block", "#NEXUS\nbegin trees;\ntree t = (a,b);\nend;\n",
       "The NEXUS file has no DATA or CHARACTERS block"},
      {"a block without END", "#NEXUS\nbegin trees;\ntree t = (a,b);\n",
       "The NEXUS trees block that begins at line 2 has no END"},
      {"a command without ';'", "#NEXUS\nbegin data;\ndimensions ntax=2 nchar=2\n",
       "The NEXUS command at line 3 has no ';' at its end"},
      {"a comment never closed", "#NEXUS\n[ comment\nbegin data;\n",
       "The NEXUS file has a comment opened at line 2 that is never closed"},
      {"a quote never closed", data + "'a b AC\n;\nend;\n",
       "The NEXUS file has a quote opened at line 5 that is never closed"},
      {"MATRIX without NCHAR", "#NEXUS\nbegin data;\ndimensions ntax=2;\nmatrix\n",
       "The NEXUS MATRIX at line 4 comes without a NCHAR"},
      {"NCHAR that is no number", "#NEXUS\nbegin data;\ndimensions ntax=2 nchar=many;\n",
       "The NEXUS NCHAR at line 3 is not a whole number: 'many'"},
      {"a DATA block without MATRIX", "#NEXUS\nbegin data;\ndimensions ntax=2 nchar=2;\nend;\n",
       "The NEXUS data block that begins at line 2 has no MATRIX"},
      {"MATRIX without ';'", data + "a AC\nb GT\n", "The NEXUS MATRIX that begins at line 4 has no ';' at its end"},
      {"a taxon cut short", data + "a AC\nb G\n;\nend;\n",
       "The NEXUS taxon 'b' has 1 of the 2 sites NCHAR promises where the MATRIX ends at line 7"},
      {"a taxon with more characters than NCHAR on the line where it reaches NCHAR", data + "a AC\nb GTA\n;\nend;\n",
       "The NEXUS taxon 'b' has more than the 2 sites NCHAR promises at line 6"},
      {"an interleaved block naming a new taxon", interleaved + "a AC\nb AC\na GT\nc GT\n;\nend;\n",
       "The NEXUS interleaved block at line 9 names 'c', a taxon its first block lacks"},
      {"an interleaved taxon too long", interleaved + "a AC\nb AC\na GT\nb GTA\n;\nend;\n",
       "The NEXUS taxon 'b' has more than the 4 sites NCHAR promises at line 9"},
      {"an interleaved MATRIX without ';'", interleaved + "a AC\nb AC\n",
       "The NEXUS MATRIX that begins at line 5 has no ';' at its end"},
      {"an interleaved taxon too long in the last of many blocks",
       interleaved + "a A\nb A\na C\nb C\na G\nb G\na T\nb TT\n;\nend;\n",
       "The NEXUS taxon 'b' has more than the 4 sites NCHAR promises at line 13"},
  };
  for (const auto& c : cases) {
    for (const std::size_t held : HELD) {
      SCOPED_TRACE(std::string(c.what) + ", held " + std::to_string(held));
      // The read sits in a lambda because ThrowsMessage needs something to call. StrEq asks for
      // the whole message, line number included.
      EXPECT_THAT([&] { read_all<NexusSequences>(c.text, held); }, ThrowsMessage<FormatError>(StrEq(c.error)));
    }
  }
}

// Where the taxa can be told apart, dimensions that disagree with them are no error: the matrix is read as it
// stands and the dimensions kept in the notes for the check.
TEST(NexusReader, AMatrixThatDisagreesWithItsDimensionsReadsAsItIs) {
  // Adds "interleave" when a row for 'a' comes again after the first one, which has no line break
  // before it and so is not found. "a AC\nb GT\n" stays sequential, while "a AC\nb AC\na GT\nb
  // G\n" becomes interleaved. The word decides the outcome for a short taxon: interleaved it is
  // read as it stands, but in a sequential matrix it is an error.
  const auto data = [](std::string dimensions, std::string matrix) {
    return "#NEXUS\nbegin data;\ndimensions " + dimensions + ";\nformat datatype=dna" +
           (matrix.find("\na ", 3) != std::string::npos ? " interleave" : "") + ";\nmatrix\n" + matrix + ";\nend;\n";
  };
  const struct {
    const char* what;
    std::string text;
    std::string twin;
    std::optional<std::size_t> declared_taxa;
  } cases[] = {
      {"fewer taxa than NTAX", data("ntax=3 nchar=2", "a AC\nb GT\n"), ">a\nAC\n>b\nGT\n", 3},
      {"more taxa than NTAX", data("ntax=1 nchar=2", "a AC\nb GT\n"), ">a\nAC\n>b\nGT\n", 1},
      {"no NTAX", data("nchar=2", "a AC\nb GT\n"), ">a\nAC\n>b\nGT\n", std::nullopt},
      {"interleaved, a taxon short of NCHAR", data("ntax=2 nchar=4", "a AC\nb AC\na GT\nb G\n"),
       ">a\nACGT\n>b\nACG\n", 2},
      {"interleaved, fewer taxa than NTAX", data("ntax=3 nchar=4", "a AC\nb AC\na GT\nb GT\n"),
       ">a\nACGT\n>b\nACGT\n", 3},
      {"interleaved, a taxon short of NCHAR by the last of many blocks",
       data("ntax=2 nchar=4", "a A\nb A\na C\nb C\na G\nb G\na T\nb\n"), ">a\nACGT\n>b\nACG\n", 2},
      {"interleaved, a taxon without characters and fewer taxa than NTAX",
       data("ntax=4 nchar=4", "a AC\nb\nc AC\na GT\nb\nc GT\n"), ">a\nACGT\n>b\n\n>c\nACGT\n", 4},
  };
  for (const auto& c : cases) {
    for (const std::size_t held : HELD) {
      SCOPED_TRACE(std::string(c.what) + ", held " + std::to_string(held));
      const auto [taxa, notes] = read_with_notes<NexusSequences>(c.text, held);
      EXPECT_THAT(taxa, ElementsAreArray(fasta_twin(c.twin)));
      // The declared number is kept as written even when the matrix has other taxa, and stays
      // empty when there is no NTAX rather than being filled in from the matrix.
      EXPECT_EQ(notes.declared_taxa, c.declared_taxa);
      // The cases declare either 2 or 4 sites, so looking for nchar=2 in the text is enough to
      // tell which is expected.
      EXPECT_EQ(notes.declared_sites, c.text.find("nchar=2") != std::string::npos ? 2u : 4u);
      // Disagreeing dimensions are kept in their own fields and must not appear among the problems
      // as well.
      EXPECT_THAT(notes.problems, ::testing::IsEmpty());
    }
  }
}

TEST(NexusReader, NotesWhatTreeProgramsRefuseWithItsLine) {
  const auto data = [](std::string format, std::string matrix) {
    return "#NEXUS\nbegin data;\ndimensions ntax=2 nchar=2;\nformat " + format + ";\nmatrix\n" + matrix +
           ";\nend;\n";
  };
  const std::string interleaved = "datatype=dna interleave";
  const struct {
    const char* what;
    std::string text;
    std::vector<std::pair<std::size_t, std::string>> problems;
  } cases[] = {
      {"DNA", data("datatype=DNA", "a AC\nb GT\n"), {}},
      {"RNA, in any case", data("datatype=rna", "a AC\nb GU\n"), {}},
      {"DATATYPE=PROTEIN", data("datatype=Protein", "a AC\nb GT\n"),
       {{4, "DATATYPE=Protein: not DNA or RNA, which the checks and the next programs expect"}}},
      {"DATATYPE=NUCLEOTIDE", data("datatype = nucleotide missing=?", "a AC\nb GT\n"),
       {{4, "DATATYPE=nucleotide: MrBayes refuses it; DNA or RNA is read everywhere"}}},
      {"names holding punctuation, bare and quoted", data("datatype=dna", "Homo-sap AC\n'Pan-trog' GT\n"),
       {{6, "the name 'Homo-sap' holds punctuation without quotes: MrBayes and PAUP* end it there"}}},
      {"a name repeated", data("datatype=dna", "a AC\na GT\n"),
       {{7, "the name 'a' is that of the taxon at line 6 too: RAxML, IQ-TREE and MrBayes refuse it"}}},
      {"an interleaved block without a taxon", data(interleaved, "a A\nb A\na C\n"),
       {{8, "the interleaved block names 1 of the first block's 2 taxa: MrBayes and PAUP* expect them all in every "
            "block"}}},
      {"an interleaved block in another order", data(interleaved, "a A\nb A\nb C\na C\n"),
       {{8, "the interleaved block names the taxa in another order than the first block: MrBayes and PAUP* expect "
            "the same order"}}},
      {"lines longer than MrBayes reads, the first noted",
       "#NEXUS\nbegin data;\ndimensions ntax=3 nchar=99990;\nformat datatype=dna;\nmatrix\n'b c'\n" +
           std::string(99990, 'A') + "\na " + std::string(99990, 'A') + "\nc " + std::string(99990, 'A') +
           "\n;\nend;\n",
       {{8, "the line has 99992 characters, the first of the file longer than the 99990 MrBayes reads"}}},
  };
  for (const auto& c : cases) {
    for (const std::size_t held : HELD) {
      SCOPED_TRACE(std::string(c.what) + ", held " + std::to_string(held));
      EXPECT_EQ(read_with_notes<NexusSequences>(c.text, held).second.problems, c.problems);
    }
  }
}

TEST(NexusReader, NotesTheFirstProblemsOnly) {
  // Without "interleave" each repeated 'a' is a taxon of its own, not a further piece of the
  // first. NTAX is left out, so no count has to match the rows.
  std::string text = "#NEXUS\nbegin data;\ndimensions nchar=1;\nmatrix\n";
  for (int i = 0; i < 1000; ++i) text += "a A\n";
  const auto problems = read_with_notes<NexusSequences>(text + ";\nend;\n").second.problems;
  // An assertion that stops the test, since back() on an empty list would be undefined.
  ASSERT_EQ(problems.size(), MatrixNotes::MAX_PROBLEMS);
  EXPECT_EQ(problems.back().first, 4 + MatrixNotes::MAX_PROBLEMS + 1);
}

// One text fails at its MATRIX for want of NCHAR, the other at a comment that never closes.
TEST(NexusReader, AfterAnErrorNothingMoreComes) {
  for (const std::string text : {"#NEXUS\nbegin data;\ndimensions ntax=2;\nmatrix\na AC\n", "#NEXUS\n[ comment\n"}) {
    SCOPED_TRACE(text);
    InputText in = InputText::from_bytes(text);
    NexusSequences sequences(in);
    // The error has to come from the first call of next(); one thrown while the reader is
    // constructed would fail the test.
    EXPECT_THROW(sequences.next(), FormatError);
    // After the failure the reader reports its end with a null pointer, so a caller that goes on
    // asking gets neither a second exception nor a half-read taxon.
    EXPECT_EQ(sequences.next(), nullptr);
  }
}

}  // namespace
}  // namespace pelvane
