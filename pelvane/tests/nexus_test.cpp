#include "pelvane/library/nexus.h"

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
      EXPECT_THAT(read_all<NexusSequences>(c.text, held), ElementsAreArray(fasta_twin(c.twin)));
    }
  }
}

// Random matrices in blocks of random widths, with MATCHCHAR standing for some of the first taxon's sites read
// before it; a taxon may end blocks before the others, which then leave it out, and later blocks may name the taxa
// in another order. Many blocks and long pieces come among them.
TEST(NexusReader, InterleavedBlocksOfAnyWidthReadAsTheMatrix) {
  std::mt19937 random(13);
  for (int round = 0; round < 60; ++round) {
    const std::size_t taxa = 1 + random() % 6;
    const std::size_t sites = 1 + random() % (round % 10 == 0 ? 5000 : 200);
    const std::vector<NamedSequence> matrix = random_matrix(random, taxa, sites);
    std::vector<std::vector<std::string>> pieces;
    std::size_t blocks = 0;
    for (const NamedSequence& taxon : matrix) {
      pieces.push_back(random_cut(taxon.sequence, 1 + random() % std::min<std::size_t>(sites, 40), false, random));
      blocks = std::max(blocks, pieces.back().size());
    }
    std::string text = "#NEXUS\nbegin data; dimensions ntax=" + std::to_string(taxa) +
                       " nchar=" + std::to_string(sites) + ";\nformat interleave matchchar=.;\nmatrix\n";
    std::vector<std::size_t> at(taxa, 0);  // the site each taxon's next piece begins at
    std::vector<std::size_t> order(taxa);
    for (std::size_t taxon = 0; taxon < taxa; ++taxon) order[taxon] = taxon;
    for (std::size_t block = 0; block < blocks; ++block) {
      if (block > 0 && round % 3 == 0) std::shuffle(order.begin(), order.end(), random);
      for (const std::size_t taxon : order) {
        if (block >= pieces[taxon].size()) continue;
        std::string piece = pieces[taxon][block];
        for (std::size_t i = 0; i < piece.size(); ++i)
          if (taxon > 0 && at[taxon] + i < at[0] && piece[i] == matrix[0].sequence[at[taxon] + i] && random() % 2)
            piece[i] = '.';
        at[taxon] += piece.size();
        text += matrix[taxon].seqid + " " + piece + "\n";
      }
      text += "\n";
    }
    text += ";\nend;\n";
    for (const std::size_t held : HELD) {
      SCOPED_TRACE(text.substr(0, 300) + "\nheld " + std::to_string(held));
      EXPECT_THAT(read_all<NexusSequences>(text, held), ElementsAreArray(matrix));
    }
  }
}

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
      {"fewer taxa than NTAX", "#NEXUS\nbegin data;\ndimensions ntax=3 nchar=2;\nmatrix\na AC\nb GT\n;\nend;\n",
       "The NEXUS NTAX promises 3 taxa, but the MATRIX that ends at line 7 holds 2"},
      {"more taxa than NTAX", "#NEXUS\nbegin data;\ndimensions ntax=1 nchar=2;\nmatrix\na AC\nb GT\n;\nend;\n",
       "The NEXUS MATRIX holds more than the 1 taxa NTAX promises: 'b' at line 6"},
      {"an interleaved block naming a new taxon", interleaved + "a AC\nb AC\na GT\nc GT\n;\nend;\n",
       "The NEXUS interleaved block at line 9 names 'c', a taxon its first block lacks"},
      {"an interleaved taxon too long", interleaved + "a AC\nb AC\na GT\nb GTA\n;\nend;\n",
       "The NEXUS taxon 'b' has more than the 4 sites NCHAR promises at line 9"},
      {"an interleaved taxon cut short", interleaved + "a AC\nb AC\na GT\nb G\n;\nend;\n",
       "The NEXUS taxon 'b' has 3 of the 4 sites NCHAR promises where the MATRIX ends at line 10"},
      {"an interleaved MATRIX without ';'", interleaved + "a AC\nb AC\n",
       "The NEXUS MATRIX that begins at line 5 has no ';' at its end"},
      {"an interleaved taxon too long in the last of many blocks",
       interleaved + "a A\nb A\na C\nb C\na G\nb G\na T\nb TT\n;\nend;\n",
       "The NEXUS taxon 'b' has more than the 4 sites NCHAR promises at line 13"},
      {"an interleaved taxon cut short in the last of many blocks",
       interleaved + "a A\nb A\na C\nb C\na G\nb G\na T\n;\nend;\n",
       "The NEXUS taxon 'b' has 3 of the 4 sites NCHAR promises where the MATRIX ends at line 13"},
  };
  for (const auto& c : cases) {
    for (const std::size_t held : HELD) {
      SCOPED_TRACE(std::string(c.what) + ", held " + std::to_string(held));
      EXPECT_THAT([&] { read_all<NexusSequences>(c.text, held); }, ThrowsMessage<FormatError>(StrEq(c.error)));
    }
  }
}

TEST(NexusReader, AfterAnErrorNothingMoreComes) {
  for (const std::string text : {"#NEXUS\nbegin data;\ndimensions ntax=2;\nmatrix\na AC\n", "#NEXUS\n[ comment\n"}) {
    SCOPED_TRACE(text);
    InputText in = InputText::from_bytes(text);
    NexusSequences sequences(in);
    EXPECT_THROW(sequences.next(), FormatError);
    EXPECT_EQ(sequences.next(), nullptr);
  }
}

}  // namespace
}  // namespace pelvane
