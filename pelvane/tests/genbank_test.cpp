/*
 * Tests the reading of GenBank files in layers that build on one another: physical lines joined
 * into logical lines, the header collected into a metadata map, the qualifiers of the source
 * feature, the sequence after ORIGIN, and whole records read strictly or leniently. Tables of
 * cases alter one valid record and compare fields or error messages, while random texts are read
 * both by the library and by a slow, plain definition of the same result. The last tests run the
 * readers and the file checker over corpus files, and over cut and scrambled input.
 */
#include "pelvane/library/genbank.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pelvane/library/file_checker.h"
#include "pelvane/library/text.h"
#include "pelvane/tests/sequence_definition.h"
#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The valid record that most cases alter by text replacement, so its exact spacing counts: cases
// look for strings such as "ORIGIN" with its six trailing blanks. The definition runs over two
// lines, there are two references, and the product stands in the CDS and not in the source
// feature, so that joining, the choice of the first citation and the search for a product in later
// features are all exercised.
const std::string RECORD = R"(LOCUS       AB000001                  20 bp    DNA     linear   PLN 01-JAN-2000
DEFINITION  Test plant gene for a protein,
            complete cds.
ACCESSION   AB000001
VERSION     AB000001.1
KEYWORDS    .
SOURCE      Test plant
  ORGANISM  Test plant
            Eukaryota; Viridiplantae.
REFERENCE   1  (bases 1 to 20)
  AUTHORS   Doe,J. and Roe,R.
  TITLE     First title
  JOURNAL   First journal
REFERENCE   2  (bases 1 to 20)
  AUTHORS   Other,O.
  TITLE     Direct Submission
  JOURNAL   Submitted (01-JAN-2000)
FEATURES             Location/Qualifiers
     source          1..20
                     /organism="Test plant"
                     /mol_type="genomic DNA"
                     /country="Japan: Kyoto"
                     /db_xref="taxon:1"
     gene            1..20
                     /gene="tp1"
     CDS             1..20
                     /product="test protein"
                     /codon_start=1
ORIGIN      
        1 acgtacgtac GTACGTACGT
//
)";

// `text` with its first `from` replaced by `to`; the test fails when `from` is not there.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // Only the first occurrence changes. AB000001 stands in the LOCUS, ACCESSION and VERSION lines
  // in this order, so a test that wants a new accession calls this twice: the first call changes
  // LOCUS, the second ACCESSION.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // A missing `from` is already reported above; the unchanged text goes back so that the caller
  // can go on.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Keeps `text` up to and including the first `mark`, which must occur in it. With "\n" as the mark
// this gives the first line with its line end.
std::string cut_after(const std::string& text, std::string_view mark) {
  return text.substr(0, text.find(mark) + mark.size());
}

// RECORD with its two REFERENCE blocks replaced by `citation`.
std::string with_citation(std::string_view citation) {
  // `citation` has to end with a line end, because FEATURES follows it directly. An empty one
  // leaves a record without any reference.
  const std::size_t from = RECORD.find("REFERENCE   1");
  const std::size_t to = RECORD.find("FEATURES");
  return RECORD.substr(0, from) + std::string(citation) + RECORD.substr(to);
}

std::vector<std::string> logical_lines_of(std::string text) {
  InputText in = InputText::from_bytes(std::move(text));
  LogicalLines lines = logical_lines(in);
  // The lines come as views, so each is copied into a string of its own before the next one is
  // asked for.
  std::vector<std::string> out;
  while (const auto line = lines.next()) out.emplace_back(*line);
  // The end has to last: a further call after the first empty result gives nothing again.
  EXPECT_EQ(lines.next(), std::nullopt);
  return out;
}

// Every record of `text`; an error of the reader passes to the caller.
std::vector<Record> records_of(std::string text) {
  InputText in = InputText::from_bytes(std::move(text));
  // read() takes nothing from the text yet, as the FieldLists test checks. The records are read
  // when next() is called, so `in` has to live through the loop below.
  auto [fields, records] = GenbankFile::read(in);
  std::vector<Record> out;
  while (Record* record = records.next()) out.push_back(*record);
  return out;
}

Record only_record(std::string text) {
  std::vector<Record> records = records_of(std::move(text));
  EXPECT_EQ(records.size(), 1u);
  // The failed count is reported above. A record with two empty fields then stands in for the
  // absent one, as front() of an empty vector is undefined.
  return records.empty() ? Record({{"seqid", ""}, {"sequence", ""}}) : records.front();
}

// Folding can lengthen a text: ß becomes two letters, and İ becomes i and a combining dot. Code
// that compares folded names therefore must not expect the length of the source. The bytes ED B3
// BF are the code point U+DCFF, the form in which an undecodable byte FF is held in text; folding
// must leave it alone.
TEST(CaseFold, FullDefaultFolding) {
  const struct {
    std::string text, folded;
  } cases[] = {
      {"DEFINITION", "definition"},
      {"PCR_primers", "pcr_primers"},
      {"STRA\xC3\x9F"
       "E",
       "strasse"},  // ß folds to two letters
      {"\xE2\x84\xAA"
       "EY",
       "key"},                                   // KELVIN SIGN
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},  // ΣΑ → σα
      {"\xC4\xB0", "i\xCC\x87"},                 // İ → i + combining dot above
      {"A\xED\xB3\xBF"
       "B",
       "a\xED\xB3\xBF"
       "b"},  // an undecodable byte stays as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(case_fold(c.text), c.folded);
  }
}

// A physical line is trimmed, and it continues the line before when at least twelve white space
// characters lead it or when it is blank. The pieces are joined by one space, so "A", a blank line
// and "B" give "A " and "B": the blank line adds the space and an empty text. Input without any
// text gives one empty logical line and not none.
TEST(LogicalLines, JoinsContinuationLines) {
  const std::string twelve_spaces(12, ' ');
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> expected;
  } cases[] = {
      {"empty input", "", {""}},
      {"blank lines only", "\n \n\t\n", {""}},
      {"blank lines before the first line are dropped", "\n \nA\n", {"A"}},
      {"physical lines are trimmed", "  A  x \nB", {"A  x", "B"}},
      {"twelve blanks continue", "A\n" + twelve_spaces + "b  c  \nD\n", {"A b  c", "D"}},
      {"eleven blanks start a new line", "A\n" + std::string(11, ' ') + "b\n", {"A", "b"}},
      {"feature and sequence lines start new lines",
       "FEATURES\n     source  1..2\n        1 ac\n",
       {"FEATURES", "source  1..2", "1 ac"}},
      {"a blank line in between adds one space", "A\n\nB\n", {"A ", "B"}},
      {"a short line of blanks at the end continues", "A\n   ", {"A "}},
      {"a tab is one character", "A\n" + std::string(12, '\t') + "b\n" + std::string(11, '\t') + "c\n", {"A b", "c"}},
      {"a wide space is one character",
       [] {
         std::string text = "A\n";
         // Each of these characters takes three bytes, so the twelve make 36 bytes. The indent is
         // counted in characters, not in bytes or columns; in the case above twelve tabs continue
         // a line and eleven do not.
         for (int i = 0; i < 12; ++i) text += "\xE3\x80\x80";  // IDEOGRAPHIC SPACE
         return text + "b\n";
       }(),
       {"A b"}},
      {"CR-only line ends", "A\r" + twelve_spaces + "b\rC", {"A b", "C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(logical_lines_of(c.text), ElementsAreArray(c.expected));
  }
}

TEST(LogicalLines, LinesPutTogetherByTheInputText) {
  // Lines that run over the blocks of a file, or need decoding, come from the input text's own storage.
  const std::string twelve_spaces(12, ' ');
  // Much longer than any line of the cases above, so that a line, or a continuation joined to it,
  // is cut by the blocks in which a file is read.
  const std::string long_text(600'000, 'a');
  const std::string wide = "\xC3\xA9";
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> expected;
  } cases[] = {
      {"one long line without a line end", "  " + long_text + " ", {long_text}},
      {"long lines one after the other", long_text + "\nB\n" + long_text + "\r\n", {long_text, "B", long_text}},
      {"a long continuation", "A\n" + twelve_spaces + long_text + "\nC\n", {"A " + long_text, "C"}},
      {"continuations of a long line",
       long_text + "\n" + twelve_spaces + "b\n" + twelve_spaces + long_text,
       {long_text + " b " + long_text}},
      {"lines that need decoding",
       wide + " x \n" + twelve_spaces + wide + "\r" + wide + "\n",
       {wide + " x " + wide, wide}},
  };
  const TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Read from a file and not from bytes in memory, since it is the file's blocks that cut the
    // lines.
    InputText in = InputText::open(dir.write("lines.gb", c.text));
    LogicalLines lines = logical_lines(in);
    std::vector<std::string> out;
    while (const auto line = lines.next()) out.emplace_back(*line);
    // Compared inside EXPECT_TRUE, so a failure does not print lines of 600,000 characters. The
    // sizes are compared separately to give at least a hint of what went wrong.
    EXPECT_TRUE(out == c.expected);
    EXPECT_EQ(out.size(), c.expected.size());
  }
}

// All steps share one LogicalLines and hand it on to each other, so each must take the line it
// stops at and nothing after it. Here find_line passes over "junk" and returns the LOCUS line,
// next() gives DEFINITION, the search for "source" returns that line, and next() then gives CDS.
TEST(LogicalLines, EachStepLeavesTheLinesJustAfterWhereItStopped) {
  InputText in = InputText::from_bytes(
      "junk\nLOCUS       X 1 bp\nDEFINITION  d\nFEATURES  q\n"
      "     gene  1..1\n     source  1..1\n     CDS  1..1\n"
      "ORIGIN\n        1 a\n//\nafter\n");
  LogicalLines lines = logical_lines(in);
  const auto line = find_line(lines, "LOCUS");
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "LOCUS       X 1 bp");
  EXPECT_EQ(*lines.next(), "DEFINITION  d");
  EXPECT_EQ(*lines.next(), "FEATURES  q");
  EXPECT_EQ(*lines.next(), "gene  1..1");
  EXPECT_EQ(*find_line(lines, "source"), "source  1..1");
  EXPECT_EQ(*lines.next(), "CDS  1..1");
  // Not empty, so that the result "a" also shows that read_sequence replaces what the string held.
  std::string sequence = "old";
  EXPECT_EQ(*find_line(lines, "ORIGIN"), "ORIGIN");
  read_sequence(lines, sequence);
  EXPECT_EQ(sequence, "a");
  EXPECT_EQ(*lines.next(), "after");
  // A search without a match uses up the input, so the next() after it has nothing left to give.
  EXPECT_EQ(find_line(lines, "LOCUS"), std::nullopt);
  EXPECT_EQ(lines.next(), std::nullopt);
}

// The first word of a logical line, folded, is the key and the text after the white space is the
// value; a tab separates them as well as blanks do. "Definition" and "DEFINITION" fold to the same
// key, so the second line is dropped.
TEST(CollectMetadata, KeywordsFoldedFirstOneWins) {
  InputText in = InputText::from_bytes(
      "LOCUS       X  1 bp\nDefinition  first  \n\nDEFINITION  second\n"
      "ACCESSION\tA1\nFEATURES   Location\n     source 1..1\n");
  LogicalLines lines = logical_lines(in);
  const std::optional<Metadata> metadata = collect_metadata(lines);
  ASSERT_TRUE(metadata.has_value());
  // The value runs to the end of the logical line: the space of the blank line joined to it stays.
  EXPECT_EQ(*metadata, (Metadata{{"locus", "X  1 bp"}, {"definition", "first "}, {"accession", "A1"}}));
  // The FEATURES line ended the collection and has been taken, so the source feature comes next,
  // where collect_features expects to begin.
  EXPECT_EQ(*lines.next(), "source 1..1");
}

// The fourth text shows that LOCUS is searched for as written, although the header keys after it
// are folded. The last one has a LOCUS line but no FEATURES, and gives nothing at all, not a
// partly filled map.
TEST(CollectMetadata, AbsentWhenTheInputEndsBeforeLocusOrFeatures) {
  for (const std::string text :
       {"", "\n\n", ">a\nACGT\n", "locus       X\nDEFINITION  d\nFEATURES\n", "LOCUS       X\nDEFINITION  d\n"}) {
    SCOPED_TRACE(text);
    InputText in = InputText::from_bytes(text);
    LogicalLines lines = logical_lines(in);
    EXPECT_EQ(collect_metadata(lines), std::nullopt);
  }
}

// Expected values follow from a scan from left to right. In /map="m /x="y the value ends at the
// second quote, which gives "m /x=", and the y left over begins no qualifier. In /map="""" the
// outer quotes delimit the value and the doubled pair inside stands for one quote.
TEST(CollectFeatures, SourceQualifiersAndProduct) {
  const struct {
    const char* what;
    std::string source;  // the source feature's logical line
    // These lines need no indent: anything with fewer than twelve leading blanks begins a logical
    // line of its own.
    std::string rest;    // further lines before ORIGIN
    Features expected;
  } cases[] = {
      {"quoted qualifiers, names folded",
       R"(source 1..9 /Organism="Homo sapiens" /mol_type="mRNA")",
       "",
       {{"organism", "Homo sapiens"}, {"mol_type", "mRNA"}}},
      {"a repeated name keeps every value in order", R"(source /note="a" /NOTE="b" /note="c")", "",
       {{"note", "a; b; c"}}},
      {"db_xref of two databases", R"(source /db_xref="BOLD:ABC123.COI-5P" /db_xref="taxon:9606")", "",
       {{"db_xref", "BOLD:ABC123.COI-5P; taxon:9606"}}},
      {"an unquoted value runs to white space", R"(source /citation=[1] /chromosome=7 /map="7q")", "",
       {{"citation", "[1]"}, {"chromosome", "7"}, {"map", "7q"}}},
      {"a flag holds yes",
       R"(source /focus /strain="K12" /clone="c" /germline)",
       "",
       {{"focus", "yes"}, {"strain", "K12"}, {"clone", "c"}, {"germline", "yes"}}},
      {"a flag before the country, as environmental records have it",
       R"(source /organism="uncultured bacterium" /environmental_sample /country="Brazil: Parana")", "",
       {{"organism", "uncultured bacterium"}, {"environmental_sample", "yes"}, {"country", "Brazil: Parana"}}},
      {"a doubled quote is one quote", R"(source /note="""This"" is it" /isolate="x ""quoted"" y" /map="""")", "",
       {{"note", "\"This\" is it"}, {"isolate", "x \"quoted\" y"}, {"map", "\""}}},
      {"a qualifier begins at a / that begins a word", R"(source /a b"c/d="v" e/f)", "", {{"a", "yes"}}},
      {"a value may hold = and /", R"(source /note="x=1/2" /map="m")", "", {{"note", "x=1/2"}, {"map", "m"}}},
      {"a value runs to the next double quote", R"(source /map="m /note="n")", "", {{"map", "m /note="}}},
      {"an unclosed value ends the scan", R"(source /note="a" /map="m /x="y)", "", {{"note", "a"}, {"map", "m /x="}}},
      {"an unclosed value matches nothing", R"(source /note="a" /map="m)", "", {{"note", "a"}}},
      {"an empty value", R"(source /note="")", "", {{"note", ""}}},
      {"product of a later feature",
       R"(source /map="m")",
       "gene 1..9 /gene=\"g\"\nCDS 1..9 /product=\"p1\"\nCDS 1..9 /product=\"p2\"\n",
       {{"map", "m"}, {"product", "p1"}}},
      {"the source's own product wins", R"(source /Product="s")", "CDS 1..9 /product=\"p\"\n", {{"product", "s"}}},
      {"a later product with doubled quotes", R"(source /map="m")", "CDS 1..9 /product=\"a \"\"b\"\"\"\n",
       {{"map", "m"}, {"product", "a \"b\""}}},
      {"the product search is case-sensitive", R"(source /map="m")", "CDS 1..9 /PRODUCT=\"p\"\n", {{"map", "m"}}},
      {"an unclosed product is no product", R"(source /map="m")", "CDS /product=\"p\n", {{"map", "m"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The source feature has to be the first line, since collect_features takes it without
    // searching. The text after ORIGIN and the line "next" show how far the call reads.
    InputText in = InputText::from_bytes("     " + c.source + "\n" + c.rest + "ORIGIN  x\nnext\n");
    LogicalLines lines = logical_lines(in);
    EXPECT_EQ(collect_features(lines), c.expected);
    // The ORIGIN line is gone together with the text behind it, so that read_sequence would begin
    // with the line below.
    EXPECT_EQ(*lines.next(), "next");
  }
}

// After the product, the feature lines are passed over up to the first logical line that begins with ORIGIN, and a
// line that begins with "//" or LOCUS before it ends the record: as when every logical line is looked at.
TEST(CollectFeatures, PassesOverTheLinesAfterTheProductAsEveryLogicalLineIsLookedAt) {
  // Near misses of the lines that end the search. ORIGIN after twelve blanks, or after twelve EM
  // SPACE characters of three bytes each, continues the line above and must not count, while
  // eleven blanks, two tabs or two no-break spaces leave it a line of its own. "ORI" and "GIN" are
  // two lines and must not be taken for one mark, and the last piece has no line end, so it runs
  // into whatever follows.
  const std::vector<std::string> pieces{"     CDS 1..9\n",
                                        "                     /translation=\"MKV\n",
                                        std::string(12, ' ') + "ORIGIN\n",
                                        std::string(11, ' ') + "ORIGIN x\n",
                                        "\t\tORIGIN\n",
                                        "ORIGIN\n",
                                        "ORI\n",
                                        "GIN\n",
                                        "  //\n",
                                        "LOCUS x\n",
                                        std::string(12, ' ') + "LOCUS\n",
                                        "\n",
                                        "   \n",
                                        "     gene caf\xc3\xa9\n",
                                        "\xc2\xa0\xc2\xa0ORIGIN\n",
                                        "\xe2\x80\x83\xe2\x80\x83\xe2\x80\x83\xe2\x80\x83\xe2\x80\x83\xe2\x80\x83"
                                        "\xe2\x80\x83\xe2\x80\x83\xe2\x80\x83\xe2\x80\x83\xe2\x80\x83\xe2\x80\x83ORIGIN\n",
                                        "     misc\r\n",
                                        "x"};
  // With a fixed seed a failing text comes back in the next run, and the trace below prints it
  // with its control characters visible.
  std::mt19937 random(3);
  for (int round = 0; round < 3000; ++round) {
    std::string text = "     source 1..5\n                     /product=\"p\"\n     CDS 1..9\n";
    for (int i = int(random() % 12); i > 0; --i) text += pieces[random() % pieces.size()];
    // Half of the texts get a closing ORIGIN. The others end as the pieces leave them, so that
    // records cut short come up as well.
    text += random() % 2 == 0 ? "ORIGIN\nnext\n" : "";
    SCOPED_TRACE(testing::PrintToString(text));

    // By definition: the logical lines after the source's, one by one.
    InputText reference_in = InputText::from_bytes(text);
    LogicalLines reference = logical_lines(reference_in);
    // Skips the source line, to which the product's line is joined by its deep indent.
    reference.next();
    std::optional<std::string> expected_next;  // the line after ORIGIN; nothing when the record is cut short
    for (std::optional<std::string_view> line; (line = reference.next());) {
      // Checked for each line before ORIGIN is reached: an end mark or a new LOCUS that comes
      // first means that the record has no sequence.
      if (line->starts_with("//") || line->starts_with("LOCUS")) break;
      if (line->starts_with("ORIGIN")) {
        const auto next = reference.next();
        // An ORIGIN line that ends the text is still found. "(end)" keeps this apart from an empty
        // `expected_next`, which means that no ORIGIN came in time.
        expected_next = next ? std::string(*next) : "(end)";
        break;
      }
    }

    InputText in = InputText::from_bytes(text);
    LogicalLines lines = logical_lines(in);
    if (!expected_next) {
      // A record cut short must raise an error and not return the features found so far, as its
      // sequence would otherwise be sought in the next record.
      EXPECT_THROW(collect_features(lines), FormatError);
      continue;
    }
    EXPECT_EQ(collect_features(lines), (Features{{"product", "p"}}));
    const auto next = lines.next();
    EXPECT_EQ(next ? std::string(*next) : "(end)", *expected_next);
  }
}

// Words made of digits are dropped and the others are joined. A word that ends with "//" closes
// the sequence at once, while a line that begins with "//" still adds its own words first: after
// "ac", the line "//gt 12 tt" adds "//gt", drops "12" and adds "tt", which gives "ac//gttt".
TEST(ReadSequence, DropsBaseNumbersAndStopsAtTheEndMark) {
  const struct {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"numbers and blocks", "        1 acgtacgtac GTACGT\n       17 nn\n//\n", "acgtacgtacGTACGTnn"},
      {"end mark glued to the last word", "        1 acgt//\n", "acgt"},
      {"the rest of the line after the end mark is dropped", "1 ac gt// tt\nLOCUS\n", "acgt"},
      {"an end mark at once", "//\n", ""},
      {"a line that begins with // adds its words first", "1 ac\n//gt 12 tt\n", "ac//gttt"},
      {"digits of other scripts are base numbers", "\xD9\xA1\xD9\xA2 ac \xEF\xBC\x91 gt \xC2\xB2 tt\n//\n",
       "acgttt"},  // Arabic-Indic, fullwidth, superscript
      {"numbers that are not digits stay", "\xE2\x85\xAB ac \xC2\xBD\n//\n",
       "\xE2\x85\xAB"
       "ac\xC2\xBD"},
      {"words mixing digits and letters stay", "1 a1 2b\n//\n", "a12b"},
      {"undecodable bytes are no digits", "1 \xFF\n//\n", "\xED\xB3\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InputText in = InputText::from_bytes(c.text);
    LogicalLines lines = logical_lines(in);
    // Must not show up in the result, as the sequence replaces what the string held.
    std::string sequence = "left over";
    read_sequence(lines, sequence);
    EXPECT_EQ(sequence, c.expected);
  }
}

// Lines of the shapes that sequences, and text around and inside them, take; chosen at random.
std::string random_sequence_text(std::mt19937& random, int lines) {
  // Draws from 0 to n - 1, so n must be at least 1.
  const auto pick = [&](int n) { return int(random() % unsigned(n)); };
  const auto letters = [&](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "acgtnACGT"[pick(9)];
    return text;
  };
  const auto sequence_line = [&] {
    // At most nine blanks come before the number, fewer than the twelve that would join this line
    // to the one above.
    std::string line = std::string(std::size_t(pick(10)), ' ') + std::to_string(pick(100000));
    // Up to six groups. Three in four have ten letters, the rest 1 to 40, so that words end at
    // many different places.
    for (int group = pick(7); group > 0; --group) line += " " + letters(pick(4) == 0 ? pick(40) + 1 : 10);
    return line;
  };
  // Lines that come close to an end of the sequence or to a base number. "  LOCUS" begins a
  // logical line and so a new record, while LOCUS after twelve blanks only continues the line
  // above. "a1b", "12ab" and "ab12" mix digits and letters and have to stay, unlike "123". Some
  // hold white space or digits beyond ASCII, or a byte that is not UTF-8, for which the quick
  // reading of plain ASCII does not do.
  static const std::vector<std::string> odd = {"//",
                                               "//  ",
                                               "  //",
                                               "//gt 12 tt",
                                               "ac gt// tt",
                                               "acgt//",
                                               "1 ac// 2",
                                               "LOCUS       X",
                                               "  LOCUS",
                                               std::string(12, ' ') + "LOCUS x",
                                               std::string(12, ' ') + "// ac",
                                               std::string(14, ' ') + "ac gt",
                                               "",
                                               "   ",
                                               "\t\t1 ac",
                                               std::string(11, ' ') + "ac",
                                               "a1b 12ab ab12 123",
                                               "ac/gt / a/",
                                               "x\x01y 1",
                                               "1 ac\xC3\xA9gt",
                                               "\xD9\xA3 ac \xEF\xBC\x93 gt \xC2\xB2",
                                               "ac\xE3\x80\x80gt",
                                               "1 \xFF ac",
                                               "\x0B 1 ac",
                                               "1 " + std::string(70, 'a'),
                                               "1 " + std::string(33, 'c') + "//"};
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += pick(3) == 0 ? odd[std::size_t(pick(int(odd.size())))] : sequence_line();
    text += pick(20) == 0 ? "\r\n" : "\n";
  }
  // One text in four gets no closing end mark, and half of them have a further line at the end,
  // which tests both a sequence that may never end and what is left for the next read.
  if (pick(4) != 0) text += "//\n";
  if (pick(2) == 0) text += sequence_line() + "\n";
  return text;
}

TEST(ReadSequence, AgreesWithItsDefinitionOnRandomText) {
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = random_sequence_text(random, 1 + int(random() % 30));
    SCOPED_TRACE(text);
    {
      InputText in = InputText::from_bytes(text);
      LogicalLines lines = logical_lines(in);
      // The result holds the sequence and the line that follows it, so the comparison also covers
      // where the reader stopped.
      EXPECT_EQ(sequence_read(lines), sequence_by_definition(logical_lines_of(text)));
    }
    // After a logical line has been taken, the next ones lie ahead as read text, as after ORIGIN.
    InputText in = InputText::from_bytes("ORIGIN\n" + text);
    LogicalLines lines = logical_lines(in);
    ASSERT_TRUE(lines.next()->starts_with("ORIGIN"));
    // The 1 makes the definition begin after the ORIGIN line that was taken above. ORIGIN is part
    // of the text given to it, because the random text may begin with a continuation line, which
    // then belongs to the ORIGIN line and not to the sequence.
    EXPECT_EQ(sequence_read(lines), sequence_by_definition(logical_lines_of("ORIGIN\n" + text), 1));
  }
}

// The scan of a text by definition: the words of the text that are not made of digits, up to the first that ends
// with "//", of which the bytes before that mark are taken; none when a byte above 0x7F comes first.
detail::WordScan words_by_definition(std::string_view text, std::string& sequence) {
  // The position of the first byte above 0x7F, or the size of the text when there is none.
  const std::size_t high = std::size_t(
      std::ranges::find_if(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) - text.begin());
  // The length to go back to when the scan has to be given up.
  const std::size_t kept = sequence.size();
  for (std::size_t pos = 0; pos < text.size();) {
    while (pos < text.size() && is_ascii_space(static_cast<unsigned char>(text[pos]))) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !is_ascii_space(static_cast<unsigned char>(text[pos]))) ++pos;
    std::string_view word = text.substr(start, pos - start);
    // A byte above 0x7F is not white space here, so a word that meets it runs on past it and `pos`
    // ends up greater than `high`. The two are equal only at the end of a text that is ASCII
    // throughout, where the last word still counts.
    if (pos > high) break;
    // The word is empty when the text ends in white space.
    if (word.empty() || std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (word.ends_with("//")) {
      // Takes the word without its two slashes: "acgt//" adds "acgt", and "//" alone adds nothing.
      sequence.append(word.substr(0, word.size() - 2));
      // The values are: plain ASCII so far, end mark found, and the position just behind the mark.
      return {true, true, pos};
    }
    sequence.append(word);
  }
  if (high == text.size()) return {true, false, text.size()};
  // Takes back the words added before the byte was met. The caller finds the sequence as it was
  // and can read the same text again in the careful way without doubling anything.
  sequence.resize(kept);
  return {false, false, 0};
}

// Each form of the scan that the library offers here gets the same text and must give the same
// words, flags and position as the plain definition, so a form that works in chunks may not differ
// at their edges.
TEST(ScanWords, EveryFormAgreesWithItsDefinition) {
  // Few kinds of bytes, so that words of digits, of letters and of both, and slashes, meet the edges of the chunks
  // in every way; now and then a sequence line or a byte above 0x7F.
  std::mt19937 random(5);
  const auto pick = [&](int n) { return int(random() % unsigned(n)); };
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // One text in four may be up to 399 bytes long, the others stay below 140. The last piece can
    // carry the text beyond the length drawn.
    const int length = pick(4) == 0 ? pick(400) : pick(140);
    while (int(text.size()) < length) {
      switch (pick(12)) {
        case 0: text += "        61 acgtacgtac acgtacgtac\n"; break;
        // Up to 69 letters in one word, or none, so that words reach over the edges of chunks at
        // varying offsets.
        case 1: text += std::string(std::size_t(pick(70)), 'g'); break;
        case 2: text += std::to_string(pick(1000000)); break;
        case 3: text += '/'; break;
        case 4: text += "\t\r\x0B\x1F"[pick(4)]; break;
        default: text += " \n12a"[pick(5) == 4 ? 3 : pick(4)]; break;
      }
    }
    // About one text in fifty gets a two-byte character. The + 1 lets it land behind the last byte
    // as well, and keeps pick from being called with 0 for an empty text.
    if (pick(50) == 0) text.insert(std::size_t(pick(int(text.size()) + 1)), "\xC3\xA9");
    SCOPED_TRACE(testing::PrintToString(text));
    // Stands for words gathered from earlier text. A scan has to append to it, and leave it as it
    // is when it gives up.
    std::string expected = "kept";
    const detail::WordScan expected_scan = words_by_definition(text, expected);
    // A byte above 0x7F after the end mark may be seen with it, and the text left to the careful reading.
    const bool high_after = text.find_first_of("\x80\xC3") != std::string::npos;
    for (const detail::ScanWords scan : detail::scan_words_variants()) {
      std::string sequence = "kept";
      const detail::WordScan got = scan(text, sequence);
      // A form may give up here although the definition found the end mark, but then it must have
      // added nothing. A form that did not give up is held to the full comparison below.
      if (high_after && expected_scan.ended && !got.ascii) {
        EXPECT_EQ(sequence, "kept");
        continue;
      }
      EXPECT_EQ(got, expected_scan);
      EXPECT_EQ(sequence, expected);
    }
  }
}

TEST(ReadSequence, AgreesWithItsDefinitionAcrossTheBlocksOfAFile) {
  std::mt19937 random(11);
  // The text begins with ORIGIN, which is taken before the sequence is read, as in a record.
  std::string text = "ORIGIN\n";
  while (text.size() < 3'000'000) text += random_sequence_text(random, 200);
  // Keep the sequence going: no end mark, and no logical line that begins with LOCUS.
  for (std::size_t at = 0; (at = text.find("//", at)) != std::string::npos;) text[at] = 'x';
  for (std::string_view locus : {"\nLOCUS", "\n  LOCUS"}) {
    // Overwrites the L of LOCUS: its offset from the match is 6 - 5 = 1 for the first pattern and
    // 8 - 5 = 3 for the second. The match is gone afterwards, so the next search from the same
    // place moves on. LOCUS after twelve blanks may stay, as it begins no logical line.
    for (std::size_t at = 0; (at = text.find(locus, at)) != std::string::npos;) text[at + locus.size() - 5] = 'x';
  }
  // The one end mark of the text, so the sequence must run over all blocks before it, and "after"
  // is the line left behind it.
  text += "//\nafter\n";
  const TempDir dir;
  InputText in = InputText::open(dir.write("long.gb", text));
  LogicalLines lines = logical_lines(in);
  ASSERT_TRUE(lines.next()->starts_with("ORIGIN"));
  const auto read = sequence_read(lines);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->next, "after");
  // Worked out from the text in memory, so that the expected sequence does not depend on how a
  // file is cut into blocks.
  const auto expected = sequence_by_definition(logical_lines_of(text), 1);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(read->sequence.size(), expected->sequence.size());
  // The sequence runs to many thousands of bases; comparing inside EXPECT_TRUE keeps it out of the
  // failure message.
  EXPECT_TRUE(read->sequence == expected->sequence);
}

// The list has 62 entries and, taken as a set, equals a set of 62 names, so no field occurs twice.
// The required and optional fields, with seqid and sequence, must make up the same set, so a field
// added to one list has to be added to the other.
TEST(GenbankFile, FieldLists) {
  EXPECT_EQ(GenbankFile::gb_fields.size(), 62u);
  const std::set<std::string_view> fields(GenbankFile::gb_fields.begin(), GenbankFile::gb_fields.end());
  std::set<std::string_view> parts{"seqid", "sequence"};
  parts.insert(GenbankFile::gb_required_fields.begin(), GenbankFile::gb_required_fields.end());
  parts.insert(GenbankFile::gb_optional_fields.begin(), GenbankFile::gb_optional_fields.end());
  EXPECT_EQ(fields, parts);
  EXPECT_EQ(parts.size(), 62u);

  InputText in = InputText::from_bytes(RECORD);
  auto [names, records] = GenbankFile::read(in);
  EXPECT_THAT(names, ElementsAreArray(GenbankFile::gb_fields));
  EXPECT_EQ(in.next_line(), cut_after(RECORD, "\n")) << "read reads nothing";
}

TEST(GenbankRecords, ReadsHeaderSourceFeatureAndSequence) {
  const Record record = only_record(RECORD);
  const std::set<std::string_view> names(record.names().begin(), record.names().end());
  EXPECT_EQ(names, std::set<std::string_view>(GenbankFile::gb_fields.begin(), GenbankFile::gb_fields.end()));
  EXPECT_EQ(record.names().size(), 62u);
  // Shows where fields come from: seqid is the joined DEFINITION, the citation is that of the
  // first REFERENCE, and the product comes from the CDS because the source feature has none.
  const std::map<std::string_view, std::string> expected{
      {"seqid", "Test plant gene for a protein, complete cds."},
      {"sequence", "acgtacgtacGTACGTACGT"},
      {"accession", "AB000001"},
      {"authors", "Doe,J. and Roe,R."},
      {"title", "First title"},
      {"journal", "First journal"},
      {"organism", "Test plant"},
      {"mol_type", "genomic DNA"},
      {"country", "Japan: Kyoto"},
      {"db_xref", "taxon:1"},
      {"product", "test protein"},
  };
  for (std::size_t i = 0; i < record.names().size(); ++i) {
    const std::string_view name = record.names()[i];
    SCOPED_TRACE(name);
    const auto it = expected.find(name);
    // A field without an entry above must be present and empty, so a value put into the wrong
    // field fails twice.
    EXPECT_EQ(record.values()[i], it == expected.end() ? "" : it->second);
  }
}

// Each case makes one replacement in RECORD and looks at one field. Turning VERSION into
// ACCESSION, for example, gives a second ACCESSION line with the value AB000001.1, and the field
// must still hold AB000001 from the first.
TEST(GenbankRecords, Variations) {
  const struct {
    const char* what;
    std::string from, to;
    const char* field;
    std::string expected;
  } cases[] = {
      {"a blank line after the definition adds a space",
       "DEFINITION  Test plant gene for a protein,\n            complete cds.\n", "DEFINITION  One line.\n\n", "seqid",
       "One line. "},
      {"keywords in small letters are found", "DEFINITION", "definition", "seqid",
       "Test plant gene for a protein, complete cds."},
      {"a keyword indented by 12 blanks continues the line above", "ACCESSION   AB000001\n",
       "ACCESSION   AB000001\n            JOURNAL x\n", "accession", "AB000001 JOURNAL x"},
      {"the first of two keywords wins", "VERSION", "ACCESSION", "accession", "AB000001"},
      {"qualifier names in capitals", "/organism=", "/ORGANISM=", "organism", "Test plant"},
      {"a flag before a quoted qualifier leaves it whole", "/mol_type=", "/environmental_sample\n                     /mol_type=",
       "mol_type", "genomic DNA"},
      {"a flag holds yes", "/mol_type=", "/environmental_sample\n                     /mol_type=",
       "environmental_sample", "yes"},
      {"a value over two lines", "/db_xref=\"taxon:1\"", "/note=\"first part\n                     second part\"",
       "note", "first part second part"},
      {"the source feature's product wins", "/db_xref=", "/product=\"own\" /db_xref=", "product", "own"},
      {"no product anywhere", "/product=", "/function=", "product", ""},
      {"/geo_loc_name stands in for a missing /country", "/country=", "/geo_loc_name=", "country", "Japan: Kyoto"},
      {"/country wins over /geo_loc_name", "/db_xref=", "/geo_loc_name=\"Elsewhere\" /db_xref=", "country",
       "Japan: Kyoto"},
      {"the end mark glued to the last bases", "GTACGTACGT\n//", "GTACGTACGT//", "sequence", "acgtacgtacGTACGTACGT"},
      {"ORIGIN followed at once by the end mark", "        1 acgtacgtac GTACGTACGT\n", "", "sequence", ""},
      {"text after ORIGIN is no sequence", "ORIGIN      \n", "ORIGIN      gattaca\n", "sequence",
       "acgtacgtacGTACGTACGT"},
      {"letters are kept as written", "acgtacgtac", "AcGt-N?xyz", "sequence", "AcGt-N?xyzGTACGTACGT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(only_record(replaced(RECORD, c.from, c.to)).at(c.field), c.expected);
  }
}

// The cases with a second RECORD behind the broken one guard the rule that a record ends at its
// "//" line or at the next LOCUS. Without it, a record that lacks its source feature or ORIGIN
// would take them from its neighbour and no error would be raised. Replacing "source  " by "misc
// " keeps the width, so that the line is still a feature line.
TEST(GenbankRecords, FormatErrors) {
  const struct {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"a bare keyword", replaced(RECORD, "KEYWORDS    .", "KEYWORDS"),
       "The Genbank file has a header line without a value"},
      {"a bare keyword followed by blanks", replaced(RECORD, "KEYWORDS    .", "KEYWORDS   \t"),
       "The Genbank file has a header line without a value"},
      {"a bare LOCUS", replaced(RECORD, cut_after(RECORD, "\n"), "LOCUS\n"),
       "The Genbank file has a header line without a value"},
      {"no source feature", replaced(RECORD, "source  ", "misc    "), "The Genbank file is missing a FEATURES field"},
      {"no ORIGIN line", replaced(RECORD, "ORIGIN      \n", ""), "The Genbank file is missing a sequence"},
      {"the file ends after ORIGIN", cut_after(RECORD, "ORIGIN      \n"),
       "The Genbank file has an incomplete sequence"},
      {"no end mark", replaced(RECORD, "//\n", ""), "The Genbank file has an incomplete sequence"},
      // A record never reads into the next one, which would be lost with it.
      {"no source feature before ORIGIN", replaced(RECORD, "source  ", "misc    ") + RECORD,
       "The Genbank file is missing a FEATURES field"},
      {"no source feature before the end mark",
       replaced(RECORD.substr(0, RECORD.find("ORIGIN")), "source  ", "misc    ") + "//\n" + RECORD,
       "The Genbank file is missing a FEATURES field"},
      {"no ORIGIN line before the end mark", replaced(RECORD, "ORIGIN      \n", "") + RECORD,
       "The Genbank file is missing a sequence"},
      {"no ORIGIN line before the next record", cut_after(RECORD, "/codon_start=1\n") + RECORD,
       "The Genbank file is missing a sequence"},
      {"no end mark before the next record", replaced(RECORD, "//\n", "") + RECORD,
       "The Genbank file has an incomplete sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // records_of reads to the end of the text, so the error may come from any record in it.
    EXPECT_THAT([&] { records_of(c.text); }, ThrowsMessage<FormatError>(StrEq(c.error)));
  }
}

// A header without a needed entry raises MissingEntry and not FormatError. The entries are asked
// for in a fixed order, and the message names the first one missing: a text without definition,
// accession and reference names "definition", and one that has its definition back names
// "accession".
TEST(GenbankRecords, MissingHeaderEntries) {
  const std::string no_references = with_citation("");
  const struct {
    const char* what;
    std::string text;
    const char* key;
  } cases[] = {
      {"a citation without a title", with_citation("REFERENCE   1\n  AUTHORS   A.\n  JOURNAL   J\n"), "title"},
      {"no reference", no_references, "authors"},
      {"definition is needed first",
       replaced(replaced(no_references, "DEFINITION", "DESCRIPTION"), "ACCESSION", "ACCESSIONS"), "definition"},
      {"then accession", replaced(no_references, "ACCESSION", "ACCESSIONS"), "accession"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT([&] { records_of(c.text); },
                ThrowsMessage<MissingEntry>(StrEq("missing entry '" + std::string(c.key) + "'")));
  }
}

// The record takes its header fields as the metadata map of the same text holds them: keys folded in full (a key
// that is not ASCII too), the first line of a key winning.
TEST(GenbankRecords, HeaderFieldsAsTheMetadataMapHoldsThem) {
  const struct {
    const char* what;
    // The letter U+017F folds to s, so ACCESSION written with two of them is still found. U+0130
    // folds to i and a combining dot, so that key is not "definition" and the entry counts as
    // missing.
    std::string text;
  } cases[] = {
      {"as written", RECORD},
      {"keys in other cases", replaced(replaced(RECORD, "DEFINITION", "Definition"), "ACCESSION", "accession")},
      {"a repeated key", replaced(RECORD, "ACCESSION   AB000001", "ACCESSION   AB000009\naccession   AB000001")},
      {"a key that folds to ASCII", replaced(RECORD, "ACCESSION", "ACCE\u017F\u017FION")},
      {"a key that folds to more than ASCII", replaced(RECORD, "DEFINITION", "DEF\u0130NITION")},
      {"longer and shorter keys",
       replaced(replaced(RECORD, "DEFINITION", "DEFINITIONS"), "ACCESSION   AB000001", "ACCESSIO    AB000001")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The metadata map and the record reader each get an input of their own, as reading uses it
    // up.
    InputText header_text = InputText::from_bytes(c.text);
    LogicalLines lines = logical_lines(header_text);
    const std::optional<Metadata> metadata = collect_metadata(lines);
    ASSERT_TRUE(metadata.has_value());
    InputText in = InputText::from_bytes(c.text);
    // Lenient, because some cases lack an entry: it then shows as a gap where the strict reader
    // would throw.
    GenbankRecords records(in, GenbankReading::Lenient);
    const Record* record = records.next();
    ASSERT_NE(record, nullptr);
    std::vector<std::string_view> missing;
    for (const std::string_view key : {"definition", "accession", "authors", "title", "journal"}) {
      SCOPED_TRACE(key);
      const auto it = metadata->find(key);
      if (it == metadata->end()) missing.push_back(key);
      // The record holds the definition under the name seqid; the other names are the same in
      // both.
      EXPECT_EQ(record->at(key == "definition" ? "seqid" : key), it == metadata->end() ? "" : it->second);
    }
    // Compares the order too: the gaps list their keys in the order of the loop above.
    EXPECT_EQ(records.gaps().keys, missing);
  }
}

// Read leniently, an untidy record is handed out with what it lacks empty and named in its gaps, and is otherwise
// the record that the strict reader gives for the complete text; the record after it reads as usual.
TEST(GenbankRecords, LenientReadingHandsUntidyRecordsOut) {
  const std::string features_to_origin = RECORD.substr(RECORD.find("FEATURES"), RECORD.find("ORIGIN") -
                                                                                     RECORD.find("FEATURES"));
  const std::string sequence_part = RECORD.substr(RECORD.find("ORIGIN"));
  using Fields = std::map<std::string, std::string>;
  // The fields that only the features of RECORD fill, and which are therefore empty when it has no
  // source feature. This includes the product, although it stands in the CDS.
  const Fields no_source{{"organism", ""}, {"mol_type", ""}, {"country", ""}, {"db_xref", ""}, {"product", ""}};
  const struct {
    const char* what;
    std::string text;
    // The parts are the header keys that are missing, whether the source feature is missing, and
    // what stands where ORIGIN should: {} when ORIGIN is there, the keyword of the line in its
    // place, such as CONTIG or TSA, or an empty text when there is no such line.
    RecordGaps gaps;
    Fields changed;  // the fields that differ from the complete record's
  } cases[] = {
      {"complete", RECORD, {}, {}},
      {"a first citation without a title, which the second does not lend it",
       replaced(RECORD, "  TITLE     First title\n", ""), {{"title"}, false, {}}, {{"title", ""}}},
      {"no reference", with_citation(""), {{"authors", "title", "journal"}, false, {}},
       {{"authors", ""}, {"title", ""}, {"journal", ""}}},
      {"citation lines before the first REFERENCE do not count",
       replaced(with_citation("REFERENCE   1\n  AUTHORS   Doe,J. and Roe,R.\n  JOURNAL   First journal\n"),
                "SOURCE", "  TITLE     Stray\nSOURCE"),
       {{"title"}, false, {}}, {{"title", ""}}},
      {"no definition", replaced(RECORD, "DEFINITION", "DESCRIPTION"), {{"definition"}, false, {}}, {{"seqid", ""}}},
      {"an empty ACCESSION line", replaced(RECORD, "ACCESSION   AB000001", "ACCESSION"), {{"accession"}, false, {}},
       {{"accession", ""}}},
      {"empty VERSION and SOURCE lines", replaced(replaced(RECORD, "VERSION     AB000001.1", "VERSION   "),
                                                  "SOURCE      Test plant", "SOURCE"), {}, {}},
      {"no source feature", replaced(RECORD, "source  ", "misc    "), {{}, true, {}}, no_source},
      {"no FEATURES", replaced(RECORD, features_to_origin, ""), {{}, true, {}}, no_source},
      {"a CONTIG record", replaced(RECORD, sequence_part, "CONTIG      join(AB000002.1:1..20)\n//\n"),
       {{}, false, "CONTIG"}, {{"sequence", ""}}},
      {"a master record of a set", replaced(RECORD, sequence_part, "TSA         GHGH01000001-GHGH01126539\n//\n"),
       {{}, false, "TSA"}, {{"sequence", ""}}},
      {"no ORIGIN and nothing in its place", replaced(RECORD, sequence_part, "//\n"), {{}, false, ""},
       {{"sequence", ""}}},
      {"a record that ends in its header",
       RECORD.substr(0, RECORD.find("KEYWORDS")) + "//\n",
       {{"authors", "title", "journal"}, true, ""},
       [&] {
         // Cut before KEYWORDS, the record keeps its definition and accession but has neither a
         // reference nor features nor a sequence, so these four fields join those of `no_source`.
         Fields fields = no_source;
         for (const char* key : {"authors", "title", "journal", "sequence"}) fields[key] = "";
         return fields;
       }()},
  };
  const Record complete = only_record(RECORD);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A complete record with an accession of its own follows each untidy one, so that values or
    // gaps carried over from the first would show.
    InputText in = InputText::from_bytes(c.text + replaced(replaced(RECORD, "AB000001", "XY000002"), "AB000001",
                                                           "XY000002"));
    GenbankRecords records(in, GenbankReading::Lenient);
    const Record* record = records.next();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(records.gaps(), c.gaps);
    for (std::size_t i = 0; i < record->names().size(); ++i) {
      const std::string& name = record->names()[i];
      SCOPED_TRACE(name);
      const auto changed = c.changed.find(name);
      // Fields that the case does not list must equal those of the complete record: one thing
      // missing may not disturb the rest.
      EXPECT_EQ(record->values()[i], changed == c.changed.end() ? complete.values()[i] : changed->second);
    }
    record = records.next();
    ASSERT_NE(record, nullptr);
    // The gaps describe the record handed out last, so they have to be empty again after a
    // complete one.
    EXPECT_EQ(records.gaps(), RecordGaps{});
    EXPECT_EQ(record->at("accession"), "XY000002");
    EXPECT_EQ(records.next(), nullptr);
  }
}

// The sequences of records named by DEFINITION, as the described checks show them, or by accession: the first word
// of ACCESSION, or the DEFINITION when a record read leniently has none.
TEST(GenbankSequences, NamedByDefinitionOrAccession) {
  // The first record's ACCESSION line has a second word, of which the name must not take any part.
  // The second record's line is bare: a gap in lenient reading and an error in strict reading.
  const std::string text = replaced(RECORD, "ACCESSION   AB000001", "ACCESSION   AB000001 AB000002-AB000005") +
                           replaced(RECORD, "ACCESSION   AB000001", "ACCESSION");
  const auto seqids = [&](GenbankReading reading, RecordName name) {
    InputText in = InputText::from_bytes(text);
    GenbankSequences sequences(in, reading, name);
    std::vector<std::string> out;
    try {
      while (const NamedSequence* named = sequences.next()) out.push_back(named->seqid);
    } catch (const FormatError&) {
      // Written into the list, so that one comparison shows both the names read before the error
      // and the error itself.
      out.emplace_back("error");
    }
    return out;
  };
  const std::string definition = "Test plant gene for a protein, complete cds.";
  // The first name is the first word of "AB000001 AB000002-AB000005"; the second falls back to the
  // definition, as the accession is empty.
  EXPECT_EQ(seqids(GenbankReading::Lenient, RecordName::Accession), (std::vector<std::string>{"AB000001", definition}));
  EXPECT_EQ(seqids(GenbankReading::Lenient, RecordName::Definition), (std::vector<std::string>{definition, definition}));
  EXPECT_EQ(seqids(GenbankReading::Strict, RecordName::Accession), (std::vector<std::string>{"AB000001", "error"}));
}

// Where each record begins, found by looking only at the LOCUS in the text, as when every line is looked at: the
// first line of a logical line (fewer than 12 characters of white space before it) that begins with LOCUS.
TEST(GenbankRecordLines, AsEveryLineLookedAtOnRandomText) {
  // The plain reference: reads line after line and counts those that begin a record. `records`
  // holds indices from 0 in ascending order, while the line numbers given back count from 1.
  const auto by_every_line = [](const std::filesystem::path& path, std::span<const std::size_t> records) {
    // Entries stay empty for records that the file does not have.
    std::vector<std::optional<std::size_t>> lines(records.size());
    InputText in = InputText::open(path);
    std::size_t line_number = 0;
    std::size_t record = 0;
    for (std::size_t i = 0; i < records.size();) {
      const auto line = in.next_line();
      if (!line) break;
      ++line_number;
      const std::string_view trimmed = trim(*line);
      std::size_t leading = 0;
      // white_space_at gives the length in bytes of the white space character at a position, or 0
      // when there is none. Stepping by it counts characters, so one U+3000 of three bytes counts
      // as one.
      for (std::size_t pos = 0; pos < line->size() && white_space_at(*line, pos) != 0;
           pos += white_space_at(*line, pos))
        ++leading;
      if (leading >= 12 || trimmed.empty() || !trimmed.starts_with("LOCUS")) continue;
      // `i` moves on only when the record just found was asked for; the outer loop ends when all
      // asked for are found, without reading the rest.
      for (; i < records.size() && records[i] == record; ++i) lines[i] = line_number;
      ++record;
    }
    return lines;
  };
  // The bare "LOCUS" and "\r" have no line feed and merge with whatever piece follows: "\r" before
  // "\n" becomes one line end, and "LOCUS" before "LOCUS" one line. The long runs of letters and
  // line ends move later records far from the start of the text.
  const std::vector<std::string> pieces{"LOCUS       A 4 bp\n", "  LOCUS x\n", "           LOCUS eleven\n",
                                        "            LOCUS twelve\n", "LOCUSLOCUS LOCUS\n", "xLOCUS\n",
                                        "\u3000LOCUS\n", "\r\n", "\r", "\n", "acgt LOCUS\n", "\xFF LOCUS\n",
                                        std::string(5000, 'L') + "\n", "DEFINITION  d\n", "LOCUS",
                                        std::string(4200, '\n')};
  std::mt19937 random(4711);
  TempDir dir;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (std::size_t n = random() % 40; n > 0; --n) text += pieces[random() % pieces.size()];
    // Only the start is shown, as a single piece can be 5,000 characters long.
    SCOPED_TRACE(escaped(text.substr(0, 300)));
    const std::filesystem::path path = dir.write("r.gb", text);
    std::vector<std::size_t> records;
    // Asks for about half of the indices from 0 to 11, in ascending order. Many texts hold fewer
    // records, so indices past the last one are tested as well.
    for (std::size_t k = 0; k < 12; ++k) {
      if (random() % 2 == 0) records.push_back(k);
    }
    ASSERT_EQ(genbank_record_lines(path, records), by_every_line(path, records));
  }
}

// Read leniently, only a record cut off before its end is an error: the source ends there, its records before it
// valid.
TEST(GenbankRecords, LenientReadingFailsOnlyOnARecordCutOff) {
  const std::string cut_off = "The Genbank file has a record cut off before its // line";
  const struct {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"the file ends in the header", cut_after(RECORD, "JOURNAL   First journal\n"), cut_off},
      {"the next record begins in the header", cut_after(RECORD, "JOURNAL   First journal\n") + RECORD, cut_off},
      {"the file ends in the features", cut_after(RECORD, "/codon_start=1\n"), cut_off},
      {"the next record begins in the features", cut_after(RECORD, "/codon_start=1\n") + RECORD, cut_off},
      {"the file ends before the source feature", cut_after(RECORD, "Location/Qualifiers\n"), cut_off},
      {"the file ends after ORIGIN", cut_after(RECORD, "ORIGIN      \n"),
       "The Genbank file has an incomplete sequence"},
      {"no end mark before the next record", replaced(RECORD, "//\n", "") + RECORD,
       "The Genbank file has an incomplete sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A whole record comes first, so the test also shows that an error in the second one does not
    // hold back the first.
    InputText in = InputText::from_bytes(RECORD + c.text);
    GenbankRecords records(in, GenbankReading::Lenient);
    EXPECT_NE(records.next(), nullptr);
    EXPECT_THAT([&] { records.next(); }, ThrowsMessage<FormatError>(StrEq(c.error)));
    // The source has ended with the error. In the cases where another whole RECORD follows, it is
    // not handed out either.
    EXPECT_EQ(records.next(), nullptr);
  }
}


// Text outside records is passed over in silence until a line that begins with LOCUS. Read this
// way, a last record that ends before FEATURES is dropped without an error, whereas the lenient
// reader throws on such a text, as the test above shows.
TEST(GenbankRecords, WhatLiesBetweenRecords) {
  const std::string other = replaced(replaced(RECORD, "AB000001", "XY000002"), "AB000001", "XY000002");
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> accessions;
  } cases[] = {
      {"empty file", "", {}},
      {"blank lines", "\n  \n\t\n", {}},
      {"a FASTA file", ">a\nACGT\n", {}},
      {"a release header before the first LOCUS",
       "GBVRL1.SEQ  Genetic Sequence Data Bank\n\n  1 loci\n\n" + RECORD,
       {"AB000001"}},
      {"two records", RECORD + other, {"AB000001", "XY000002"}},
      {"a record whose LOCUS is in small letters is skipped", replaced(RECORD, "LOCUS", "locus") + other, {"XY000002"}},
      {"a last record cut off before FEATURES", RECORD + cut_after(other, "JOURNAL   First journal\n"), {"AB000001"}},
      {"anything after the end mark is skipped", RECORD + "garbage\n  more\n" + other, {"AB000001", "XY000002"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> accessions;
    for (const Record& record : records_of(c.text)) accessions.push_back(record.at("accession"));
    EXPECT_EQ(accessions, c.accessions);
  }
}

TEST(GenbankRecords, AnErrorEndsTheSourceAndKeepsEarlierRecords) {
  // The second record ends right after ORIGIN, so its sequence is incomplete.
  InputText in = InputText::from_bytes(RECORD + cut_after(RECORD, "ORIGIN      \n"));
  auto [fields, records] = GenbankFile::read(in);
  const Record* first = records.next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->at("accession"), "AB000001");
  EXPECT_THROW(records.next(), FormatError);
  // The error is raised once; afterwards the source behaves as one that has reached its end.
  EXPECT_EQ(records.next(), nullptr);
}

// A source that reads on from another text gives that text's records as a new source would, whether the text
// before ended, failed or was left in the middle.
TEST(GenbankRecords, ReadingFromAnotherTextAsANewSource) {
  // Copies the values, so that they can be compared after the source has gone on to other records.
  const auto values = [](const Record& record) {
    return std::vector<std::string>(record.values().begin(), record.values().end());
  };
  const std::string other = replaced(RECORD, "AB000001", "AB000002") + RECORD;
  std::vector<std::vector<std::string>> expected;
  for (const Record& record : records_of(other)) expected.push_back(values(record));
  ASSERT_EQ(expected.size(), 2u);
  const struct {
    const char* name;
    std::string before;
    int taken;  // records read before: -1 for all of them
  } cases[] = {
      {"ended", RECORD + RECORD, -1},
      {"failed", RECORD + cut_after(RECORD, "ORIGIN      \n"), -1},
      {"in the middle", RECORD + RECORD, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputText first = InputText::from_bytes(c.before);
    GenbankRecords records(first, GenbankReading::Strict);
    try {
      // Stops after `taken` records, or at the end of the text when `taken` is -1. In the case
      // "failed" the loop is left through the FormatError of the second record, after one record
      // was read.
      for (int i = 0; (c.taken < 0 || i < c.taken) && records.next() != nullptr; ++i) {
      }
    } catch (const FormatError&) {
    }
    InputText second = InputText::from_bytes(other);
    // Has to drop all state of the text before: the end, the error, or the place between two
    // records.
    records.read_from(second);
    std::vector<std::vector<std::string>> read;
    while (const Record* record = records.next()) read.push_back(values(*record));
    EXPECT_EQ(read, expected);
  }
}

// The length on each LOCUS line of a file: the number before "bp" or "aa".
std::vector<std::size_t> locus_lengths(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::vector<std::size_t> lengths;
  for (std::string line; std::getline(file, line);) {
    // Takes LOCUS in the first column only, which is enough for the corpus files this is used on.
    if (!line.starts_with("LOCUS")) continue;
    std::istringstream words(line);
    std::string keyword, name, length;
    // The length is the third word: "LOCUS AB000001 20 bp" gives 20. stoul throws when that word
    // does not begin with a number.
    words >> keyword >> name >> length;
    lengths.push_back(std::stoul(length));
  }
  return lengths;
}

const std::filesystem::path CORPUS = std::filesystem::path(PELVANE_TEST_DATA) / "corpus" / "genbank";

// The length stated on a LOCUS line is a check that does not depend on the reader: a base number
// kept by mistake, or a block of bases lost, changes the length or brings in a character that is
// no letter.
TEST(GenbankRecords, CorpusSequencesHaveTheirLocusLength) {
  const struct {
    const char* file;
    const char* error;  // what ends the file early, or nullptr
  } cases[] = {
      {"EU851978.gbk", nullptr},
      {"NC_005816.gb", nullptr},
      {"arab1.gb", nullptr},
      {"blank_seq.gb", nullptr},
      {"cor6_6.gb", nullptr},
      {"gbvrl1_start.seq", nullptr},
      {"iro.gb", nullptr},
      {"origin_line.gb", nullptr},
      {"pri1.gb", nullptr},
      {"no_end_marker.gb", "The Genbank file has an incomplete sequence"},
      {"noref.gb", "missing entry 'authors'"},
      {"tsa_acropora.gb", "The Genbank file is missing a sequence"},  // a master record: no ORIGIN
  };
  std::size_t files = 0;
  // Guards the table: a file added to the directory without a case here fails the count.
  for (const auto& entry : std::filesystem::directory_iterator(CORPUS)) files += entry.is_regular_file();
  EXPECT_EQ(files, std::size(cases)) << "every corpus file has a case";

  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    InputText in = InputText::open(CORPUS / c.file);
    auto [fields, records] = GenbankFile::read(in);
    std::vector<std::size_t> lengths;
    std::string error;
    try {
      while (const Record* record = records.next()) {
        lengths.push_back(record->at("sequence").size());
        EXPECT_TRUE(std::ranges::all_of(record->at("sequence"), [](char b) { return std::isalpha(b); }));
      }
    } catch (const std::exception& e) {
      // Kept as text, because the expected errors are of different types: a missing entry for
      // noref.gb, a format error for the others.
      error = e.what();
    }
    EXPECT_EQ(error, c.error ? c.error : "");
    // A file that ends in an error gives fewer records than it has LOCUS lines, so the lengths are
    // compared only when it was read to its end.
    if (!c.error) {
      EXPECT_EQ(lengths, locus_lengths(CORPUS / c.file));
    }
  }
}

// Read leniently, every record of a corpus file whose records are whole is handed out, and where the strict reader
// reads a record, the lenient one gives the same fields but the citation, which it takes whole from the first
// REFERENCE block.
TEST(GenbankRecords, CorpusReadLenientlyAsTheStrictReaderReadsIt) {
  // The files in which a record lacks its end, the one thing that lenient reading does not accept.
  const std::set<std::string> cut_off{"no_end_marker.gb"};
  for (const auto& entry : std::filesystem::directory_iterator(CORPUS)) {
    const std::string file = entry.path().filename().string();
    SCOPED_TRACE(file);
    // Each reader has its own input on the same file, as the two advance side by side.
    InputText strict_in = InputText::open(entry.path());
    GenbankRecords strict(strict_in, GenbankReading::Strict);
    InputText lenient_in = InputText::open(entry.path());
    GenbankRecords lenient(lenient_in, GenbankReading::Lenient);
    std::size_t records = 0;
    try {
      while (const Record* expected = strict.next()) {
        const Record* record = lenient.next();
        ASSERT_NE(record, nullptr);
        for (std::size_t i = 0; i < record->names().size(); ++i) {
          const std::string& name = record->names()[i];
          // The citation may differ: the strict reader can fill a title missing from the first
          // reference from a later one, while the lenient one leaves it empty.
          if (name == "authors" || name == "title" || name == "journal") continue;
          EXPECT_EQ(record->values()[i], expected->values()[i]) << name;
        }
        // Counts records that the lenient reader has handed out. When the strict reader throws,
        // the lenient one has not yet read that record, so the loop below goes on with it and the
        // sum covers the whole file.
        ++records;
      }
    } catch (const ReaderError&) {
    }
    std::string error;
    try {
      while (lenient.next()) ++records;
    } catch (const FormatError& e) {
      error = e.what();
    }
    if (cut_off.contains(file)) {
      EXPECT_EQ(error, "The Genbank file has an incomplete sequence");
    } else {
      EXPECT_EQ(error, "");
      // One record for each LOCUS line shows that none was skipped or merged with its neighbour.
      EXPECT_EQ(records, locus_lengths(entry.path()).size());
    }
  }
}

TEST(GenbankRecords, CorpusFieldsAsTheFileStatesThem) {
  const struct {
    const char* file;
    // Counted from 0: index 3 is the fourth record of the file.
    std::size_t index;
    const char* field;
    const char* expected;
  } cases[] = {
      {"EU851978.gbk", 0, "seqid",
       "Influenza A virus (A/Wisconsin/36/2007(H1N1)) segment 4 hemagglutinin (HA) gene, complete cds."},
      {"EU851978.gbk", 0, "accession", "EU851978"},
      {"EU851978.gbk", 0, "organism", "Influenza A virus (A/Wisconsin/36/2007(H1N1))"},
      {"EU851978.gbk", 0, "country", "USA"},
      {"EU851978.gbk", 0, "product", "hemagglutinin"},
      {"cor6_6.gb", 3, "accession", "AJ237582"},
      {"cor6_6.gb", 3, "country", "Russia:Bashkortostan"},
      {"cor6_6.gb", 3, "product", "cold shock protein"},
      {"cor6_6.gb", 5, "organism", "Brassica napus"},
      {"gbvrl1_start.seq", 1, "accession", "AB000049"},
      {"blank_seq.gb", 0, "seqid", "cannabinoid receptor 2 (macrophage) [Homo sapiens]."},
      {"blank_seq.gb", 0, "chromosome", "1"},
      {"blank_seq.gb", 0, "title", "Molecular characterization of a peripheral receptor for cannabinoids"},
      {"NC_005816.gb", 0, "product", "putative transposase"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.field);
    InputText in = InputText::open(CORPUS / c.file);
    auto [fields, records] = GenbankFile::read(in);
    const Record* record = nullptr;
    // Calls next() index + 1 times and keeps the last record. The assertion stops the test when
    // the file has fewer, before the pointer is used.
    for (std::size_t i = 0; i <= c.index; ++i) ASSERT_NE(record = records.next(), nullptr);
    EXPECT_EQ(record->at(c.field), c.expected);
  }
}

TEST(GenbankRecords, TruncatedAndScrambledInputEndsCleanly) {
  // Opened as binary, so that the cuts below fall at the file's true byte offsets.
  std::ifstream file(CORPUS / "cor6_6.gb", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::vector<std::size_t> lengths = locus_lengths(CORPUS / "cor6_6.gb");
  // Cut anywhere, the file gives whole records and then ends or fails with one of the reader's errors.
  for (std::size_t cut = 0; cut <= text.size(); cut += 13) {
    SCOPED_TRACE(cut);
    InputText in = InputText::from_bytes(text.substr(0, cut));
    auto [fields, records] = GenbankFile::read(in);
    std::size_t i = 0;
    try {
      while (const Record* record = records.next()) {
        ASSERT_LT(i, lengths.size());
        // A cut may lose records but not shorten one: each record handed out must have the length
        // that the uncut file states for it, in the same order.
        EXPECT_EQ(record->at("sequence").size(), lengths[i++]);
      }
    } catch (const FormatError&) {
    } catch (const MissingEntry&) {
    }
  }
  // Lines of the format's vocabulary in random order, with random bytes among them.
  const std::vector<std::string> pieces{"LOCUS       X 5 bp\n",
                                        "DEFINITION  d\n",
                                        "ACCESSION   A\n",
                                        "  AUTHORS   a\n",
                                        "  TITLE     t\n",
                                        "  JOURNAL   j\n",
                                        "FEATURES\n",
                                        "     source  1..5\n",
                                        "                     /x=\"y\n",
                                        "\"\n",
                                        "ORIGIN\n",
                                        "        1 acgt\n",
                                        "//\n",
                                        "KEYWORDS\n",
                                        "            \n",
                                        "\r",
                                        "\xFF\xC3",
                                        "/product=\"p\"\n"};
  // A small generator of its own gives the same texts everywhere.
  std::uint32_t state = 7;
  for (int round = 0; round < 300; ++round) {
    std::string scrambled;
    for (int i = 0; i < 200; ++i) {
      // Unsigned arithmetic wraps at 2^32. The piece is chosen from the upper half, as the low
      // bits of such a generator repeat after a short time. From 7 the first state is 1025555898,
      // its upper half 15648, and 15648 % 18 = 6 picks "FEATURES\n".
      state = state * 1664525u + 1013904223u;
      scrambled += pieces[(state >> 16) % pieces.size()];
    }
    try {
      // The records do not matter here. The test asks that reading comes to an end and that
      // nothing but the two errors caught below is thrown.
      records_of(scrambled);
    } catch (const FormatError&) {
    } catch (const MissingEntry&) {
    }
  }
}

// Runs the file checker on GenBank texts. Each test has a temporary directory of its own, and
// write() uses one name in it, so a case replaces the text of the case before.
class CheckGenbank : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& text) { return dir_.write("file.gb", text); }

  static std::vector<std::string> repeat(const std::string& text, int times) {
    return std::vector<std::string>(std::size_t(times), text);
  }

  TempDir dir_;
};

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += part;
  return text;
}

// Marks the reach of the check: nine good records and a broken one are unfit, while ten good ones
// hide a broken eleventh, which is not looked at. Texts without any record are fit, as the reader
// finds no error in them.
TEST_F(CheckGenbank, FormatErrorsInTheFirstTenRecordsMakeTheFileUnfit) {
  // Ends after the ORIGIN line, so that reading this record is a format error.
  const std::string broken = cut_after(RECORD, "ORIGIN      \n");
  const std::vector<Message> unfit{InvalidFileType{FileType::Genbank}};
  const struct {
    const char* what;
    std::string text;
    std::vector<Message> expected;
  } cases[] = {
      {"empty file", "", {}},
      {"blank lines", "\n\n", {}},
      {"a FASTA file", ">a\nACGT\n", {}},
      {"one good record", RECORD, {}},
      {"the file ends after ORIGIN", broken, unfit},
      {"a bare keyword", replaced(RECORD, "KEYWORDS    .", "KEYWORDS"), unfit},
      {"no source feature", replaced(RECORD, "source  ", "misc    "), unfit},
      {"no source feature in the first of two records", replaced(RECORD, "source  ", "misc    ") + RECORD, unfit},
      {"the tenth record broken", joined(repeat(RECORD, 9)) + broken, unfit},
      {"the eleventh record broken", joined(repeat(RECORD, 10)) + broken, {}},
      {"a last record cut before FEATURES", RECORD + cut_after(RECORD, "KEYWORDS    .\n"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path path = write(c.text);
    FileChecker checker;
    // The checker returns itself, which lets calls be chained.
    EXPECT_EQ(&checker.check_filetype(path, FileType::Genbank), &checker);
    EXPECT_EQ(checker.messages(), c.expected);
  }
}

// Only a format error becomes a message. A missing header entry, a missing file and a directory in
// place of a file leave the check as exceptions.
TEST_F(CheckGenbank, OtherErrorsPassThrough) {
  FileChecker checker;
  // Puts one message into the checker beforehand; the last line checks that the failing calls
  // neither add to it nor remove it.
  checker.count_sequences(write(RECORD), FileType::Genbank);
  const std::string no_title = with_citation("REFERENCE   1\n  AUTHORS   A.\n  JOURNAL   J\n");
  EXPECT_THAT([&] { checker.check_filetype(write(no_title), FileType::Genbank); },
              ThrowsMessage<MissingEntry>(StrEq("missing entry 'title'")));
  EXPECT_THROW(checker.check_filetype(dir_.path() / "missing.gb", FileType::Genbank), FileError);
  EXPECT_THROW(checker.check_filetype(dir_.path(), FileType::Genbank), FileError);
  EXPECT_EQ(checker.messages(), std::vector<Message>{SequenceCount{1}});
}

TEST_F(CheckGenbank, CorpusFiles) {
  const std::vector<Message> unfit{InvalidFileType{FileType::Genbank}};
  for (const char* file : {"EU851978.gbk", "arab1.gb", "cor6_6.gb", "gbvrl1_start.seq", "origin_line.gb"}) {
    SCOPED_TRACE(file);
    FileChecker checker;
    EXPECT_THAT(checker.check_filetype(CORPUS / file, FileType::Genbank).messages(), IsEmpty());
  }
  // Both files end in a format error of the strict reader: one has an incomplete sequence, the
  // other no ORIGIN.
  for (const char* file : {"no_end_marker.gb", "tsa_acropora.gb"}) {
    SCOPED_TRACE(file);
    FileChecker checker;
    EXPECT_EQ(checker.check_filetype(CORPUS / file, FileType::Genbank).messages(), unfit);
  }
  FileChecker checker;
  // This file has a record without a reference, which raises MissingEntry and is not reported as
  // an unfit file type.
  EXPECT_THROW(checker.check_filetype(CORPUS / "noref.gb", FileType::Genbank), MissingEntry);
}

}  // namespace
}  // namespace pelvane
