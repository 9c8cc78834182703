/*
 * Tests the path from a file on disk to its row in the summary table: the type is judged, the
 * sequences are counted and the row is written as tab-separated text. The early tests take these
 * steps one at a time on small files or rows built in memory. Later ones run write_analysis over a
 * list of paths and read back the summary.txt it leaves in the output folder, after success and
 * after a failed read. The last two cover listing a folder.
 */
#include "kavrel/library/summary.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kavrel/library/reports.h"
#include "pelvane/library/input_text.h"
#include "pelvane/tests/test_files.h"

namespace kavrel {
namespace {

using pelvane::FileType;
using pelvane::TempDir;

// Reads in binary so that the comparison sees the exact bytes. A file that cannot be opened gives
// an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The extension runs from the last dot, so "x.y.fas" gives ".fas". A name whose only dot comes
// first has none, while "..fas" does, since its last dot is the second character. A trailing dot
// gives an empty extension, unlike std::filesystem, which would return ".". Matching a type is
// case-sensitive: ".FAS" is kept as an extension but has no type.
TEST(SummaryTest, ExtensionAndType) {
  struct Case {
    std::string name;
    std::string extension;
    std::optional<FileType> type;
  } cases[] = {
      {"a.fas", ".fas", FileType::Fasta}, {"x.y.fas", ".fas", FileType::Fasta}, {"a.txt", ".txt", FileType::Tab},
      {"a.tab", ".tab", FileType::Tab},   {"a.FAS", ".FAS", std::nullopt},      {"a.fasta", ".fasta", std::nullopt},
      {"a.fa", ".fa", std::nullopt},      {"a.gb", ".gb", std::nullopt},        {".fas", "", std::nullopt},
      {"a.fas.", "", std::nullopt},       {"noext", "", std::nullopt},          {"..fas", ".fas", FileType::Fasta},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extension_of(c.name), c.extension);
    EXPECT_EQ(type_from_extension(extension_of(c.name)), c.type);
  }
}

TEST(SummaryTest, RowsOfFiles) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
    SummaryRow row;
  } cases[] = {
      {"a.fas", ">a\nAC\n>b\nGT\n>c\nTT\n", {"a.fas", "Fasta", 3}},
      {"notes.fas", "These are notes, not sequences.\n", {"notes.fas", "", 0}},
      {"empty.txt", "", {"empty.txt", "", 0}},
      {"blank.txt", "\n\n", {"blank.txt", "Tab", 0}},
      {"c.dat", "seqid\tsequence\n" + std::string("s\tACGT\n").append("s\tACGT\n"), {"c.dat", "Tab", 2}},
      {"b.txt", "a\tb\nx\n", {"b.txt", "", 0}},
      {"a.fasta", ">a\nAC\n", {"a.fasta", "Tab", 1}},  // not .fas: taken as a one-column table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_summary(dir.write(c.name, c.bytes)), c.row);
  }
}

// The count of a PHYLIP, NEXUS or Clustal row comes with a note of its level-1 findings, one line however many problems.
TEST(SummaryTest, MatrixCountAndNote) {
  TempDir dir;
  const struct {
    std::string name;
    FileType type;
    std::string bytes;
    MatrixCount counted;
  } cases[] = {
      {"sound.phy", FileType::Phylip, "2 4\na ACGT\nb ACGT\n", {2, std::nullopt}},
      {"ragged.aln", FileType::Clustal, "CLUSTAL W\n\na ACGT\na AC\n", {2, "level-1 findings: FormatProblems: 1, the "
                                                                        "first at line 4: the name 'a' is that of the "
                                                                        "taxon at line 3 too: RAxML, IQ-TREE and "
                                                                        "MrBayes refuse it"}},
      {"short.phy", FileType::Phylip, "3 4\na ACGT\nb ACGT\n",
       {2, "level-1 findings: DeclaredDimensionsDiffer(declared_taxa=3, taxa=2, declared_sites=4, sites=4)"}},
      {"names.nex", FileType::Nexus,
       "#NEXUS\nbegin data;\ndimensions ntax=3 nchar=2;\nformat datatype=dna;\nmatrix\na AC\na AC\na(1) AC\n;\nend;\n",
       {3, "level-1 findings: FormatProblems: 2, the first at line 7: the name 'a' is that of the taxon at line 6 too: "
           "RAxML, IQ-TREE and MrBayes refuse it"}},
      {"both.nex", FileType::Nexus,
       "#NEXUS\nbegin data;\ndimensions ntax=1 nchar=2;\nformat datatype=protein;\nmatrix\na AC\nb AC\n;\nend;\n",
       {2, "level-1 findings: DeclaredDimensionsDiffer(declared_taxa=1, taxa=2, declared_sites=2, sites=2); "
           "FormatProblems: 1, the first at line 4: DATATYPE=protein: not DNA or RNA, which the checks and the next "
           "programs expect"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The type is passed in, not worked out from the name. The count is of the taxa present, not
    // those declared: short.phy declares 3, holds 2 and gives 2. Repeated names still count, so
    // ragged.aln gives 2 as well. In the note, a difference in dimensions comes before the format
    // problems, and only the first of those is spelled out.
    const MatrixCount counted = matrix_count(dir.write(c.name, c.bytes), c.type);
    EXPECT_EQ(counted.count, c.counted.count);
    EXPECT_EQ(counted.note, c.counted.note);
  }
}

TEST(SummaryTest, TableFormat) {
  // A field is quoted only when it holds a tab, a double quote or a line break, and quotes inside
  // it are doubled. A space needs no quoting, and bytes that are not valid UTF-8 go through
  // unchanged.
  const SummaryTable table = {
      {"a.fas", "Fasta", 3},   {"b.txt", "", 0},      {"c.dat", "Tab", 10},      {"say \"hi\".txt", "Tab", 1},
      {"tab\there", "Tab", 1}, {"with space", "", 0}, {"line\nbreak", "Tab", 2}, {"\xff\xfe.fas", "Fasta", 1},
  };
  std::ostringstream out;
  write_summary(out, table);
  EXPECT_EQ(out.str(),
            "File\tFile type\tN sequences\n"
            "a.fas\tFasta\t3\n"
            "b.txt\t\t0\n"
            "c.dat\tTab\t10\n"
            "\"say \"\"hi\"\".txt\"\tTab\t1\n"
            "\"tab\there\"\tTab\t1\n"
            "with space\t\t0\n"
            "\"line\nbreak\"\tTab\t2\n"
            "\xff\xfe.fas\tFasta\t1\n");

  // A table without rows still gets its header line.
  std::ostringstream empty;
  write_summary(empty, {});
  EXPECT_EQ(empty.str(), "File\tFile type\tN sequences\n");
}

TEST(SummaryTest, SummaryFileInOrderWithRepeats) {
  TempDir inputs;
  TempDir preview;
  const auto a = inputs.write("a.fas", ">1\nA\n");
  const auto b = inputs.write("b.txt", "h\nr\n");
  // Rows follow the order of the list, not of the names, and a path given twice gets two rows.
  write_analysis(preview.path(), std::vector{b, a, b}, {}, 2);
  EXPECT_EQ(read_file(preview.path() / "summary.txt"),
            "File\tFile type\tN sequences\nb.txt\tTab\t1\na.fas\tFasta\t1\nb.txt\tTab\t1\n");

  // Writing to the same folder again must replace the earlier three rows, leaving the header
  // alone.
  write_analysis(preview.path(), std::vector<std::filesystem::path>{}, {}, 2);
  EXPECT_EQ(read_file(preview.path() / "summary.txt"), "File\tFile type\tN sequences\n");
}

TEST(SummaryTest, ReadErrorLeavesSummaryFileEmpty) {
  TempDir inputs;
  TempDir preview;
  const auto a = inputs.write("a.fas", ">1\nA\n");
  // This run succeeds and fills summary.txt, so the check after the failing run shows that old
  // rows do not survive it.
  write_analysis(preview.path(), std::vector{a}, {Option::Detailed}, 2);
  // A FIFO is listed, as any path that exists, and reading refuses it.
  const std::filesystem::path fifo = inputs.path() / "pipe.fas";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The unreadable path sits between two good ones, so the failure comes with valid input on both
  // sides, and no partial table may be left behind.
  const std::vector<std::filesystem::path> paths{a, fifo, a};
  EXPECT_THROW(write_analysis(preview.path(), paths, {Option::Detailed}, 2), pelvane::FileError);
  EXPECT_EQ(read_file(preview.path() / "summary.txt"), "");
  EXPECT_FALSE(std::filesystem::exists(preview.path() / SEQUENCES_FILE_NAME));
}

// Errors name the folder they are about, not the library's wording.
TEST(SummaryTest, AFolderThatCannotBeListed) {
  // Root bypasses the permission bits, so the listing would succeed and the test would fail for no
  // good reason.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any folder";
  TempDir dir;
  const std::filesystem::path closed = dir.path() / "closed";
  std::filesystem::create_directory(closed);
  std::filesystem::permissions(closed, std::filesystem::perms::none);
  try {
    files_of(closed);
    ADD_FAILURE() << "no error";
  } catch (const pelvane::FileError& error) {
    EXPECT_STREQ(error.what(), (closed.string() + ": Permission denied").c_str());
  }
  // Gives the owner access again, since removing a folder recursively has to list it first.
  std::filesystem::permissions(closed, std::filesystem::perms::owner_all);
}

// Hidden files count, and a symbolic link is judged by its target: link.fas is included, while
// dangling, which points nowhere, is not. Subfolders are neither returned nor entered, so
// inner.fas stays out.
TEST(SummaryTest, RegularFilesOfAFolder) {
  TempDir dir;
  dir.write("a.fas", "");
  dir.write(".hidden", "");
  std::filesystem::create_directory(dir.path() / "sub");
  dir.write("sub/inner.fas", "");
  std::filesystem::create_symlink(dir.path() / "a.fas", dir.path() / "link.fas");
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  std::vector<std::string> names;
  for (const auto& path : regular_files_in(dir.path())) names.push_back(path.filename().string());
  // Directory iteration has no specified order, so the names are sorted before they are compared.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a.fas", "link.fas"}));
}

}  // namespace
}  // namespace kavrel
