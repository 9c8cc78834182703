/*
 * Feeds small FASTA files to sequence_report and analyse_and_write and compares the names and
 * identical lists byte for byte. The first test works on one file and varies the options around
 * the two lists, to show that neither list depends on what else is computed in the same reading.
 * The second follows the rows of two files through the output callback, where each list gets its
 * column line.
 */
#include "kavrel/library/level3_lists.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kavrel/library/reports.h"
#include "pelvane/tests/test_files.h"

namespace kavrel {
namespace {

using pelvane::FileType;

// The lists as the reading of a file's figures makes them, alone and beside every other option.
TEST(Level3Lists, NamesAndIdenticalSequences) {
  pelvane::TempDir dir;
  const auto path = dir.write("n.fas",
                              ">alpha\nACGTA\n>alpha (again)\nTACGT\n>\nAC-GTA\n>abcdefghij1\nGGG\n>abcdefghij2\nACGTA\n"
                              ">x\x01:y\nCCC\n>p\nACGT\n");
  // Rows are grouped by kind of problem, not by sequence: 1 and 5, then 2, then 0 and 1 again. The
  // last field is what gave rise to the row, such as the unsafe characters found or the shared
  // beginning. Sequence 1 appears twice because it has two problems.
  const std::string names =
      "n.fas\t1\talpha (again)\tUnsafe characters\t()\n"
      "n.fas\t5\tx\x01:y\tUnsafe characters\t\x01:\n"
      "n.fas\t2\t\tEmpty identifier\t\n"
      "n.fas\t0\talpha\tSame first word\talpha\n"
      "n.fas\t1\talpha (again)\tSame first word\talpha\n"
      "n.fas\t3\tabcdefghij1\tSame first 10 characters\tabcdefghij\n"
      "n.fas\t4\tabcdefghij2\tSame first 10 characters\tabcdefghij\n";
  // Sequences 0, 2 and 4 are equal, 1 is their reverse complement, 3 and 5 are each other's; the palindrome 6
  // is alone.
  const std::string identical =
      "n.fas\t1\t0\talpha\tno\n"
      "n.fas\t1\t1\talpha (again)\tyes\n"
      "n.fas\t1\t2\t\tno\n"
      "n.fas\t1\t4\tabcdefghij2\tno\n"
      "n.fas\t2\t3\tabcdefghij1\tno\n"
      "n.fas\t2\t5\tx\x01:y\tyes\n";
  OptionSet every(OPTIONS.begin(), OPTIONS.end());
  every.insert(ADDED_OPTIONS.begin(), ADDED_OPTIONS.end());
  for (const OptionSet& options : {OptionSet{Option::ListNames, Option::ListIdentical}, every}) {
    const SequenceReport report = sequence_report(FileType::Fasta, path, "n.fas", options, [](std::string_view) {});
    EXPECT_EQ(report.names, names);
    // Each row holds the group number, the index, the name and whether the sequence is the reverse
    // complement of the group's first. AC-GTA falls in with ACGTA, so gaps do not count; TACGT is
    // ACGTA reversed and complemented, hence "yes".
    EXPECT_EQ(report.identical, identical);
  }
  // Beside another option that works on each sequence's characters, both get what they would alone.
  const SequenceReport with_sites =
      sequence_report(FileType::Fasta, path, "n.fas", {Option::Sites, Option::ListIdentical});
  EXPECT_EQ(with_sites.identical, identical);
  // Must stop the test when absent, since the value is dereferenced below.
  ASSERT_TRUE(with_sites.sites);
  const SequenceReport sites_alone = sequence_report(FileType::Fasta, path, "n.fas", {Option::Sites});
  ASSERT_TRUE(sites_alone.sites);
  EXPECT_EQ(*with_sites.sites, *sites_alone.sites);
  const SequenceReport names_only = sequence_report(FileType::Fasta, path, "n.fas", {Option::ListNames});
  EXPECT_EQ(names_only.names, names);
  EXPECT_EQ(names_only.identical, "");
}

TEST(Level3Lists, FilesInOrderWithTheirColumnLines) {
  pelvane::TempDir dir;
  const std::vector<std::filesystem::path> files{dir.write("a.fas", ">a\nAC\n>a b\nAC\n"),
                                                 dir.write("b.fas", ">c\nGT\n")};
  const OptionSet options{Option::ListNames, Option::ListIdentical};
  EXPECT_EQ(output_file_names(options),
            (std::vector<std::string_view>{"summary.txt", "names.tsv", "identical.tsv"}));
  // Bytes are appended per file name, so the comparison holds however many pieces a list is
  // delivered in.
  std::map<std::string, std::string> out;
  analyse_and_write(files, options, 2, [&](std::string_view name, std::string_view bytes) { out[std::string(name)] += bytes; });
  // b.fas has a single sequence and so adds no row; the column line stands once, before the rows
  // of a.fas.
  EXPECT_EQ(out["names.tsv"], std::string(NAMES_COLUMN_LINE) + "a.fas\t0\ta\tSame first word\ta\na.fas\t1\ta b\tSame first word\ta\n");
  EXPECT_EQ(out["identical.tsv"], std::string(IDENTICAL_COLUMN_LINE) + "a.fas\t1\t0\ta\tno\na.fas\t1\t1\ta b\tno\n");
}

}  // namespace
}  // namespace kavrel
