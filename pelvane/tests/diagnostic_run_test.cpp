#include "pelvane/library/diagnostic_run.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "pelvane/library/file_checker.h"
#include "pelvane/library/input_text.h"
#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

class TextOutput : public DiagnosticOutput {
 public:
  void write(std::string_view piece) override { text += piece; }
  std::string text;
};

TEST(NormalFormTest, LikeAPosixPurePath) {
  struct Case {
    std::string path;
    std::string normal;
  } cases[] = {
      {"q.fas", "q.fas"},
      {"a//b///c", "a/b/c"},
      {"a/b/", "a/b"},
      {"./a/./b/.", "a/b"},
      {".", "."},
      {"./", "."},
      {"./.", "."},
      {"../a/../b", "../a/../b"},
      {"/", "/"},
      {"/./", "/"},
      {"//", "//"},
      {"//a//b/", "//a/b"},
      {"///a", "/a"},
      {"///", "/"},
      {" a /", " a "},
      {"a:b", "a:b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(normal_form(c.path).native(), c.normal);
  }
}

class DiagnosticRunTest : public testing::Test {
 protected:
  DiagnosticRunTest() { set_trace_output(nullptr); }
  ~DiagnosticRunTest() override { set_trace_output(stdout); }

  std::string run(Level level, const FileSelection& query, bool aligned = false,
                  const std::vector<FileSelection>& references = {}) {
    TextOutput output;
    run_diagnostic(level, query, aligned, references, output);
    return output.text;
  }
  static FileSelection none(FileType type = FileType::Tab) { return {std::nullopt, type}; }

  TempDir dir;
  const std::string folder = dir.path().native();
  const std::filesystem::path fasta = dir.write("q.fas", ">a\nACGT\n>b\nACGT\n>c\nACG\n");
  const std::filesystem::path missing = dir.path() / "missing.fas";
};

TEST_F(DiagnosticRunTest, WorkedExample) {
  EXPECT_EQ(run(Level::One, {fasta, FileType::Fasta}),
            "File " + folder + "/q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.");
}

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

TEST_F(DiagnosticRunTest, QueryAndReferencesInOrder) {
  const auto table = dir.write("r.tsv", "seqid\tsequence\n");
  const std::string expected = "File " + folder + "/q.fas:\n"
                               "SequenceCount(count=3) detected.\n\n"
                               "NonAlignedSequences(sequences=[2]) detected.\n\n"
                               "File " + folder + "/r.tsv:\n"
                               "SequenceCount(count=0) detected.\n\n"
                               "File " + folder + "/q.fas:\n"
                               "SequenceCount(count=3) detected.\n\n"
                               "Level 1 completed.";
  EXPECT_EQ(run(Level::One, {fasta, FileType::Fasta}, true, {{table, FileType::Tab}, {fasta, FileType::Fasta}}),
            expected);
}

TEST_F(DiagnosticRunTest, MissingFileAtLevel1) {
  EXPECT_EQ(run(Level::One, {missing, FileType::Fasta}),
            "File " + missing.native() + ":\nFileNotFound() detected.\n\nLevel 1 completed.");
}

TEST_F(DiagnosticRunTest, AnErrorEndsTheRunAfterItsFileLine) {
  TextOutput output;
  const std::vector<FileSelection> references{{fasta, FileType::Fasta}};
  EXPECT_THROW(run_diagnostic(Level::Two, {missing, FileType::Fasta}, false, references, output), FileError);
  EXPECT_EQ(output.text, "File " + missing.native() + ":\n");

  // A reference's error keeps the query's block; no later file is looked at.
  TextOutput second;
  const std::vector<FileSelection> newick_then_fasta{{fasta, FileType::Newick}, {fasta, FileType::Fasta}};
  EXPECT_THROW(run_diagnostic(Level::One, {fasta, FileType::Fasta}, false, newick_then_fasta, second),
               std::invalid_argument);
  EXPECT_EQ(second.text, "File " + folder + "/q.fas:\nSequenceCount(count=3) detected.\n\n"
                         "File " + folder + "/q.fas:\n");
}

TEST_F(DiagnosticRunTest, Level2IgnoresTheAlignedFlag) {
  const std::string expected =
      "File " + folder + "/q.fas:\n"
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

}  // namespace
}  // namespace pelvane
