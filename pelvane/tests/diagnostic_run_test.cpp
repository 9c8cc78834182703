/*
 * Checks what a diagnostic run writes, as plain text and as JSON, against expected strings and
 * values. The fixture makes a temporary folder with a small FASTA file; a test picks a level, a
 * query and references, and run_diagnostic writes into a TextOutput that gathers the pieces in
 * memory. In the JSON tests a DiagnosticJson takes the run's output and writes the document to the
 * TextOutput, and finish() has to come before parsing, since it ends the document. Runs that throw
 * are checked by what had reached the output until then.
 */
#include "pelvane/library/diagnostic_run.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "pelvane/library/diagnostic_json.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/input_text.h"
#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

// Joins the pieces in the order they arrive, so a test depends on the whole text and not on how
// the run cuts it. The text stays readable after the run throws, as the test owns the object.
class TextOutput : public DiagnosticOutput {
 public:
  void write(std::string_view piece) override { text += piece; }
  std::string text;
};

// Only empty and "." parts go away. ".." stays, since dropping "a/.." could name another file when
// "a" is a symbolic link. Exactly two leading slashes are kept, while three or more become one:
// "//a//b/" gives "//a/b", but "///a" gives "/a". Spaces and colons are ordinary characters.
TEST(NormalFormTest, LikeAPosixPurePath) {
  struct Case {
    std::string path;
    std::string normal;
  } cases[] = {
      {"q.fas", "q.fas"}, {"a//b///c", "a/b/c"}, {"a/b/", "a/b"}, {"./a/./b/.", "a/b"},
      {".", "."},         {"./", "."},           {"./.", "."},    {"../a/../b", "../a/../b"},
      {"/", "/"},         {"/./", "/"},          {"//", "//"},    {"//a//b/", "//a/b"},
      {"///a", "/a"},     {"///", "/"},          {" a /", " a "}, {"a:b", "a:b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Compares the native strings, because std::filesystem::path compares part by part and would
    // hold "a//b" equal to "a/b", which would hide a slash left in.
    EXPECT_EQ(normal_form(c.path).native(), c.normal);
  }
}

class DiagnosticRunTest : public testing::Test {
 protected:
  // Returns the text only if the run ends normally: the output is local, so an exception loses it.
  // Tests that need the text written before an error call run_diagnostic with an output of their
  // own.
  std::string run(Level level, const FileSelection& query, bool aligned = false,
                  const std::vector<FileSelection>& references = {}) {
    TextOutput output;
    run_diagnostic(level, query, aligned, references, output, no_trace());
    return output.text;
  }
  // An entry with no path, as an unfilled choice of file. The type still has to be given, but has
  // no effect on the expected text.
  static FileSelection none(FileType type = FileType::Tab) { return {std::nullopt, type}; }

  // Has to stay the first of these members: they are initialised in the order of declaration, and
  // the others take their paths from it.
  TempDir dir;
  const std::string folder = dir.path().native();
  // Sequences of 4, 4 and 3 characters: the expected count of 3, the odd sequence at index 2 and
  // the mean length of 11 / 3 all come from this content, so changing it changes those tests.
  const std::filesystem::path fasta = dir.write("q.fas", ">a\nACGT\n>b\nACGT\n>c\nACG\n");
  // Only a path; nothing creates the file.
  const std::filesystem::path missing = dir.path() / "missing.fas";
};

// Fixes the layout: a file line, then each message with " detected." and a blank line, then the
// closing line with no line end after it.
TEST_F(DiagnosticRunTest, WorkedExample) {
  EXPECT_EQ(run(Level::One, {fasta, FileType::Fasta}),
            "File " + folder + "/q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.");
}

// An entry without a path leaves no trace, not even a file line, and does not stop the entries
// after it. A run with nothing to check still completes.
TEST_F(DiagnosticRunTest, EmptyEntriesAreSkipped) {
  EXPECT_EQ(run(Level::One, none()), "Level 1 completed.");
  EXPECT_EQ(run(Level::Two, none(), true, {none(), none()}), "Level 2 completed.");
  EXPECT_EQ(run(Level::One, none(), false, {none(), {fasta, FileType::Fasta}}),
            "File " + folder + "/q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.");
}

TEST_F(DiagnosticRunTest, TheFileLineShowsAndTheCheckGetsTheNormalForm) {
  // "q.fas/" names no folder, but its normal form names the file.
  EXPECT_EQ(run(Level::One, {folder + "//./q.fas/", FileType::Fasta}),
            "File " + folder + "/q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.");
}

// The same file serves as query and as last reference. The aligned flag is set, yet only the
// query's block reports sequence 2 (3 characters against 4), so the flag does not reach
// references. The repeated file is reported again in full, and a table with nothing but its header
// counts 0 sequences.
TEST_F(DiagnosticRunTest, QueryAndReferencesInOrder) {
  const auto table = dir.write("r.tsv", "seqid\tsequence\n");
  const std::string expected = "File " + folder +
                               "/q.fas:\n"
                               "SequenceCount(count=3) detected.\n\n"
                               "NonAlignedSequences(sequences=[2]) detected.\n\n"
                               "File " +
                               folder +
                               "/r.tsv:\n"
                               "SequenceCount(count=0) detected.\n\n"
                               "File " +
                               folder +
                               "/q.fas:\n"
                               "SequenceCount(count=3) detected.\n\n"
                               "Level 1 completed.";
  EXPECT_EQ(run(Level::One, {fasta, FileType::Fasta}, true, {{table, FileType::Tab}, {fasta, FileType::Fasta}}),
            expected);
}

// At level 1 a missing file is a message and the run completes; at level 2 the same file throws
// FileError, as the next test shows.
TEST_F(DiagnosticRunTest, MissingFileAtLevel1) {
  EXPECT_EQ(run(Level::One, {missing, FileType::Fasta}),
            "File " + missing.native() + ":\nFileNotFound() detected.\n\nLevel 1 completed.");
}

// The file line is written before the check begins, so after an error the last line of the text
// names the file that caused it. No closing "completed" line follows.
TEST_F(DiagnosticRunTest, AnErrorEndsTheRunAfterItsFileLine) {
  TextOutput output;
  const std::vector<FileSelection> references{{fasta, FileType::Fasta}};
  EXPECT_THROW(run_diagnostic(Level::Two, {missing, FileType::Fasta}, false, references, output), FileError);
  EXPECT_EQ(output.text, "File " + missing.native() + ":\n");

  // A reference's error keeps the query's block; no later file is looked at.
  TextOutput second;
  // Newick is not accepted at level 1 and throws. The FASTA entry after it is readable and would
  // add a block of its own if the run went on.
  const std::vector<FileSelection> newick_then_fasta{{fasta, FileType::Newick}, {fasta, FileType::Fasta}};
  EXPECT_THROW(run_diagnostic(Level::One, {fasta, FileType::Fasta}, false, newick_then_fasta, second),
               std::invalid_argument);
  EXPECT_EQ(second.text, "File " + folder +
                             "/q.fas:\nSequenceCount(count=3) detected.\n\n"
                             "File " +
                             folder + "/q.fas:\n");
}

// The nucleotide values are means of each sequence's own proportion, not shares of all characters:
// A is (1/4 + 1/4 + 1/3) / 3 = 0.2777..., where pooling would give 3/11 = 0.2727... T is missing
// from the third sequence: (1/4 + 1/4 + 0) / 3 = 0.1666... The last digits are compared too, so a
// new order of the floating-point steps can fail this test.
TEST_F(DiagnosticRunTest, Level2IgnoresTheAlignedFlag) {
  const std::string expected =
      "File " + folder +
      "/q.fas:\n"
      "SequenceLenghtsBetween(min=3, max=4) detected.\n\n"
      "ComputedStatistic(property=<SeqProp.SeqLen: 1>, statistic=<StatisticType.Mean: 1>, value=3.6666666666666665) "
      "detected.\n\n"
      "ComputedStatistic(property=<SeqProp.SeqLen: 1>, statistic=<StatisticType.Minimum: 2>, value=3) detected.\n\n"
      "ComputedStatistic(property=<SeqProp.SeqLen: 1>, statistic=<StatisticType.Maximum: 3>, value=4) detected.\n\n"
      "ComputedStatistic(property=<SeqProp.MissingPercent: 2>, statistic=<StatisticType.Mean: 1>, value=0.0) "
      "detected.\n\n"
      "ComputedStatistic(property=<SeqProp.MissingPercent: 2>, statistic=<StatisticType.Minimum: 2>, value=0.0) "
      "detected.\n\n"
      "ComputedStatistic(property=<SeqProp.MissingPercent: 2>, statistic=<StatisticType.Maximum: 3>, value=0.0) "
      "detected.\n\n"
      "ComputedStatistic(property=<SeqProp.SeqLenNonMissing: 3>, statistic=<StatisticType.Mean: 1>, "
      "value=3.6666666666666665) detected.\n\n"
      "ComputedStatistic(property=<SeqProp.SeqLenNonMissing: 3>, statistic=<StatisticType.Minimum: 2>, value=3) "
      "detected.\n\n"
      "ComputedStatistic(property=<SeqProp.SeqLenNonMissing: 3>, statistic=<StatisticType.Maximum: 3>, value=4) "
      "detected.\n\n"
      "NoMissingDataOnlySequences() detected.\n\n"
      "AverageNucleotideProportion(nucleotide='A', value=0.27777777777777773) detected.\n\n"
      "AverageNucleotideProportion(nucleotide='C', value=0.27777777777777773) detected.\n\n"
      "AverageNucleotideProportion(nucleotide='G', value=0.27777777777777773) detected.\n\n"
      "AverageNucleotideProportion(nucleotide='T', value=0.16666666666666666) detected.\n\n"
      "Level 2 completed.";
  EXPECT_EQ(run(Level::Two, {fasta, FileType::Fasta}, true), expected);
  EXPECT_EQ(run(Level::Two, {fasta, FileType::Fasta}, false), expected);
}

// The JSON form holds the same messages as the text: the text rebuilt from it is the text, on the example files and
// the corpus, at both levels.
TEST_F(DiagnosticRunTest, JsonHoldsWhatTheTextShows) {
  const std::filesystem::path root = PELVANE_TEST_DATA;
  const std::filesystem::path examples = root / ".." / ".." / ".." / "examples";
  const FileSelection query{examples / "barcodes.fas", FileType::Fasta};
  // The missing file has to stay last, because the loop below drops the last entry at level 2,
  // where it would throw.
  const std::vector<FileSelection> references{{examples / "vouchers.txt", FileType::Tab},
                                              {examples / "notes.txt", FileType::Tab},
                                              {root / "corpus/fasta/dups.fasta", FileType::Fasta},
                                              {root / "corpus/fasta/lupine.nu", FileType::Fasta},
                                              {root / "corpus/genbank/cor6_6.gb", FileType::Genbank},
                                              {missing, FileType::Tab}};
  for (const Level level : {Level::One, Level::Two}) {
    SCOPED_TRACE(int(level));
    // The comparison counts as 0 or 1: all six references at level 1, the first five at level 2.
    const std::vector<FileSelection> some(references.begin(), references.end() - (level == Level::Two));
    const std::string text = run(level, query, true, some);
    TextOutput out;
    DiagnosticJson json(level, out);
    // The same selections as in the text run above, so that any difference between the two results
    // comes from the output form.
    run_diagnostic(level, query, true, some, json);
    json.finish();
    const auto document = nlohmann::json::parse(out.text);
    // Written as it goes, the text is what a dump of the whole document gives.
    EXPECT_EQ(out.text, nlohmann::ordered_json::parse(out.text).dump(2) + "\n");
    EXPECT_EQ(document["level"], int(level));
    EXPECT_EQ(document["completed"], true);
    EXPECT_TRUE(document["error"].is_null());
    // Puts the text together again from paths and messages alone. A message's "text" leaves out "
    // detected." and the blank line, which are added here, so a message lost, doubled or out of
    // order in the JSON shows as a difference.
    std::string rebuilt;
    for (const auto& file : document["files"]) {
      rebuilt += "File " + file["path"].get<std::string>() + ":\n";
      for (const auto& message : file["messages"]) {
        const std::string rendering = message["text"];
        EXPECT_TRUE(rendering.starts_with(message["kind"].get<std::string>() + "(")) << rendering;
        rebuilt += rendering + " detected.\n\n";
      }
    }
    rebuilt += level == Level::One ? "Level 1 completed." : "Level 2 completed.";
    EXPECT_EQ(rebuilt, text);
    // The query comes first and the references follow in the order given.
    EXPECT_EQ(document["files"][0]["role"], "query");
    EXPECT_EQ(document["files"][1]["role"], "reference");
    EXPECT_EQ(document["files"][1]["type"], "Tab");
  }
}

// Sequences of 5, 4 and 2 characters, two of them with the same name, one made of N only, one with
// an X.
TEST_F(DiagnosticRunTest, JsonFieldsAreTypedValues) {
  const auto file = dir.write("w.fas", ">s 1\nACXGT\n>s 1\nNNNN\n>s\xff\nAC\n");
  TextOutput out;
  DiagnosticJson json(Level::Two, out);
  run_diagnostic(Level::Two, {file, FileType::Fasta}, false, {}, json);
  json.finish();
  const auto document = nlohmann::json::parse(out.text);
  // Keyed by kind, so a later message replaces an earlier one of the same kind. For kinds that
  // come several times the checks below see only the last, such as T among the nucleotides.
  std::map<std::string, nlohmann::json> fields;
  for (const auto& message : document["files"][0]["messages"]) {
    EXPECT_TRUE(message["finding"].is_boolean());
    fields[message["kind"]] = message["fields"];
  }
  EXPECT_EQ(fields["SequenceLenghtsBetween"], nlohmann::json({{"min", 2}, {"max", 5}}));
  EXPECT_EQ(fields["MissingDataOnlySequences"], nlohmann::json({{"count", 1}}));
  // "lines" holds indices of records counted from 0, not lines of the file: the second "s 1" is
  // record 1, though its identifier line is the third line.
  EXPECT_EQ(fields["DuplicateSeqids"], nlohmann::json({{"lines", {0, 1}}}));
  // The explicit array() calls are needed: nlohmann::json reads a braced list of pairs that begin
  // with a string as an object, so {{"X", 2}} would become {"X": 2} and not [["X", 2]]. The 2 is
  // the position of X in ACXGT, counted from 0.
  EXPECT_EQ(fields["WrongCharacters"],
            nlohmann::json({{"sequence", "s 1"},
                            {"line", 0},
                            {"wrong_characters", nlohmann::json::array({nlohmann::json::array({"X", 2})})}}));
  EXPECT_TRUE(fields["AverageNucleotideProportion"]["value"].is_number_float());
  EXPECT_EQ(fields["AverageNucleotideProportion"]["nucleotide"], "T");
  // The last statistic is the maximum length without missing data: a whole number.
  EXPECT_EQ(fields["ComputedStatistic"],
            nlohmann::json({{"property", "SeqLenNonMissing"}, {"statistic", "Maximum"}, {"value", 5}}));
}

// Records 0 and 2 are the same ACGTA, record 1 is its reverse complement TACGT, and record 3 is
// four copies of ACGTA, 20 characters long. The names give one with brackets, one empty, and two
// that start with the word "a".
TEST_F(DiagnosticRunTest, Level3JsonFieldsAreTypedValues) {
  const auto file = dir.write("n.fas", ">a(1)\nACGTA\n>a b\nTACGT\n>\nACGTA\n>a c\nACGTAACGTAACGTAACGTA\n");
  TextOutput out;
  DiagnosticJson json(Level::Three, out);
  run_diagnostic(Level::Three, {file, FileType::Fasta}, false, {}, json);
  json.finish();
  const auto document = nlohmann::json::parse(out.text);
  EXPECT_EQ(document["level"], 3);
  std::map<std::string, nlohmann::json> fields;
  for (const auto& message : document["files"][0]["messages"]) {
    EXPECT_EQ(message["finding"], true);
    fields[message["kind"]] = message["fields"];
  }
  EXPECT_EQ(fields["UnsafeSeqids"], nlohmann::json({{"seqids", {{0, "a(1)"}}}}));
  EXPECT_EQ(fields["EmptySeqids"], nlohmann::json({{"lines", {2}}}));
  // "a b" and "a c" differ as a whole but are equal once cut at the first space. "a(1)" does not
  // join them, as its first word is "a(1)".
  EXPECT_EQ(fields["SeqidCollisions"], nlohmann::json({{"rule", "first word"}, {"lines", {1, 3}}}));
  EXPECT_EQ(fields["IdenticalSequences"], nlohmann::json({{"lines", {0, 2}}}));
  // Record 2 equals record 0 and so is a reverse complement of record 1 as well, yet only the pair
  // with the first of the identical records is expected.
  EXPECT_EQ(fields["ReverseComplementSequences"], nlohmann::json({{"pairs", {{0, 1}}}}));
  // Lengths 5, 5, 5 and 20 have the median 5, and only record 3 stands out; the entry is its index
  // with its length.
  EXPECT_EQ(fields["LengthOutliers"]["sequences"], nlohmann::json({{3, 20}}));
  EXPECT_TRUE(fields["LengthOutliers"]["median"].is_number_float());
  EXPECT_EQ(fields["LengthOutliers"]["median"], 5.0);
}

TEST_F(DiagnosticRunTest, BarcodeJsonFieldsAreTypedValues) {
  // Frame 0 of the repeated unit reads without stops, frames 1 and 2 with one each per unit.
  std::string unit30;
  // Makes 270 characters. In frame 0 the unit reads AAA ATA AAT; in frame 1 it gives AAA TAA ATA
  // and in frame 2 AAT AAA TAA, each with a stop. The TAG set between two copies is thus the only
  // stop in frame 0, and the nine N keep the second sequence in frame.
  for (int i = 0; i < 30; ++i) unit30 += "AAAATAAAT";
  const auto file =
      dir.write("b.fas", ">s\n" + unit30 + "TAG" + unit30 + "\n>a\n" + unit30 + "NNNNNNNNN" + unit30 + "\n");
  TextOutput out;
  DiagnosticJson json(Level::Two, out);
  // The barcode settings come after the trace and the threads in the argument list, so both have
  // to be given here.
  ThreadBudget threads(2);
  run_diagnostic(Level::Two, {file, FileType::Fasta}, false, {}, json, standard_output_trace(), threads,
                 BarcodeSettings{genetic_code(5), Marker::Coi5p});
  json.finish();
  const auto document = nlohmann::json::parse(out.text);
  std::map<std::string, nlohmann::json> fields;
  for (const auto& message : document["files"][0]["messages"]) fields[message["kind"]] = message["fields"];
  EXPECT_EQ(fields["StopCodons"], nlohmann::json({{"genetic_code", 5}, {"sequences", {{0, 0, 1}}}}));
  // The sequences have 543 and 549 characters, enough for this marker.
  EXPECT_FALSE(fields.contains("ShortBarcodes"));
  ASSERT_TRUE(fields.contains("AmbiguousBarcodes"));
  EXPECT_EQ(fields["AmbiguousBarcodes"]["maximum"], 1);
  const nlohmann::json& percent = fields["AmbiguousBarcodes"]["sequences"][0][1];
  EXPECT_TRUE(percent.is_number_float());
  // 9 N among 270 + 9 + 270 = 549 characters, about 1.64 percent, above the maximum of 1. The
  // exact comparison also shows that the value is not rounded on its way through JSON.
  EXPECT_EQ(percent, 900.0 / 549);
}

// A name with an undecodable byte reaches JSON as U+FFFD inside its problem's text.
TEST_F(DiagnosticRunTest, MatrixJsonFieldsAreTypedValues) {
  // The header declares 3 taxa and 4 sites, but two rows follow, both with the same name, so one
  // small file gives both messages.
  const auto file = dir.write("m.phy", "3 4\na\xff ACGT\na\xff ACGT\n");
  TextOutput out;
  DiagnosticJson json(Level::One, out);
  ThreadBudget threads(1);
  run_diagnostic(Level::One, {file, FileType::Phylip}, false, {}, json, no_trace(), threads);
  json.finish();
  const auto document = nlohmann::json::parse(out.text);
  std::map<std::string, nlohmann::json> fields;
  for (const auto& message : document["files"][0]["messages"]) fields[message["kind"]] = message["fields"];
  EXPECT_EQ(fields["DeclaredDimensionsDiffer"],
            nlohmann::json({{"declared_taxa", 3}, {"taxa", 2}, {"declared_sites", 4}, {"sites", 4}}));
  EXPECT_EQ(fields["FormatProblems"],
            nlohmann::json({{"problems",
                             {{3, "the name 'a\xEF\xBF\xBD' is that of the taxon at line 2 too: RAxML, IQ-TREE and "
                                  "MrBayes refuse it"}}}}));
}

// The file was entered before its check threw, so it stays in the document with an empty list of
// messages. finish() still makes valid JSON and stores the text it is given as "error".
TEST_F(DiagnosticRunTest, JsonOfARunThatAnErrorEnded) {
  TextOutput out;
  DiagnosticJson json(Level::Two, out);
  EXPECT_THROW(run_diagnostic(Level::Two, {missing, FileType::Fasta}, false, {}, json), FileError);
  json.finish("it failed");
  EXPECT_EQ(out.text, nlohmann::ordered_json::parse(out.text).dump(2) + "\n");
  const auto document = nlohmann::json::parse(out.text);
  EXPECT_EQ(document["completed"], false);
  EXPECT_EQ(document["error"], "it failed");
  EXPECT_EQ(document["files"].size(), 1u);
  EXPECT_TRUE(document["files"][0]["messages"].empty());

  // With no run at all, finish() alone writes a whole document. "completed" is false although
  // "error" is null, so a reader must not take a null error for success.
  TextOutput none;
  DiagnosticJson no_file(Level::One, none);
  no_file.finish();
  EXPECT_EQ(none.text, "{\n  \"level\": 1,\n  \"files\": [],\n  \"completed\": false,\n  \"error\": null\n}\n");
}

// Bytes that are not UTF-8 cannot go into JSON: they show as U+FFFD, in paths and in texts of messages.
TEST_F(DiagnosticRunTest, JsonReplacesBytesThatAreNotUtf8) {
  // One bad byte in the file's name and another in the sequence's name, to cover both ways into
  // the document.
  const auto file = dir.write("x\xff.fas", ">s\xfe\nAC*\n");
  TextOutput out;
  DiagnosticJson json(Level::Two, out);
  run_diagnostic(Level::Two, {file, FileType::Fasta}, false, {}, json);
  json.finish();
  const std::string& text = out.text;
  const auto document = nlohmann::json::parse(text);
  EXPECT_EQ(document["files"][0]["path"], dir.path().string() + "/x\uFFFD.fas");
  bool seen = false;
  for (const auto& message : document["files"][0]["messages"]) {
    if (message["kind"] != "WrongCharacters") continue;
    seen = true;
    EXPECT_EQ(message["fields"]["sequence"], "s\uFFFD");
    // The field holds U+FFFD, but the message's text already spells the byte in ASCII, as a
    // backslash and udcfe, so there is nothing left in it to replace.
    EXPECT_EQ(message["text"], "WrongCharacters(sequence='s\\udcfe', line=0, wrong_characters=[('*', 2)])");
  }
  // Without this, the loop above would pass with no check made if the message never came.
  EXPECT_TRUE(seen) << text;
}

}  // namespace
}  // namespace pelvane
