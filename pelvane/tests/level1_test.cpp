/*
 * Tests the findings a file check reports, from the small rules up to whole checks. Length
 * tallies, alignment verdicts and matrix findings are tried on lengths or sequences held in
 * memory, header rules and whole checks on files written to a temporary folder. A FileChecker
 * gathers its messages in the order its steps run, and successive checks on one checker add to the
 * same list, so expected lists are compared whole and a fresh checker is taken where cases must
 * not mix. An unfit file or unknown column is a message, while an unreadable, broken or changed
 * file is an exception; several tests look at both sides of that line.
 */
#include "pelvane/library/level1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pelvane/library/error_description.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/record.h"
#include "pelvane/tests/memory_source.h"
#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

// Sequences of the given lengths, named by position.
std::vector<NamedSequence> of_lengths(const std::vector<std::size_t>& lengths) {
  // The name takes the size before the push, so numbering starts at 0: lengths {5, 6} give "s0"
  // and "s1", and the number agrees with the positions in NonAlignedSequences.
  std::vector<NamedSequence> sequences;
  for (std::size_t length : lengths)
    sequences.push_back({"s" + std::to_string(sequences.size()), std::string(length, 'A')});
  return sequences;
}

// The vector constructor wants the count first, the reverse of this function's parameters:
// repeated(650, 10) is ten lengths of 650. Parentheses matter, as braces would make a list of the
// two numbers.
std::vector<std::size_t> repeated(std::size_t length, std::size_t times) {
  return std::vector<std::size_t>(times, length);
}

// Takes `a` by value, so the caller's lengths stay as they are. The elements of `b` begin at
// position a.size(), from which expected positions follow: after ten lengths of 650, nine of 649
// sit at 10 to 18.
std::vector<std::size_t> joined(std::vector<std::size_t> a, const std::vector<std::size_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The most common length after every length sent, against its definition: the highest count, and of equal counts
// the length seen first.
TEST(LengthTallyTest, ModalAfterEverySend) {
  // A fixed seed makes the same lengths come on each run, so a failure can be repeated from the
  // round and index it prints.
  std::mt19937 random(19);
  for (int round = 0; round < 50; ++round) {
    LengthTally tally;
    std::vector<std::size_t> seen;  // lengths in order of first occurrence
    std::map<std::size_t, std::size_t> counts;
    for (int i = 0; i < 200; ++i) {
      // Round 0 draws only length 0, round 9 draws from 0 to 9. With so few lengths and 200 draws,
      // ties and changes of the lead come often, which is where the tally could go astray.
      const std::size_t length = random() % (round % 10 + 1);
      tally.send(length);
      // operator[] makes a missing count 0, so the old value is 0 exactly at the first occurrence
      // and each length enters `seen` once.
      if (counts[length]++ == 0) seen.push_back(length);
      // The strict comparison keeps the earlier length on a tie. After 2, 1, 1 the modal length is
      // 1 with two; one more 2 makes it two each, and the lead goes back to 2, which was seen
      // first.
      std::size_t modal = seen.front();
      for (std::size_t candidate : seen)
        if (counts[candidate] > counts[modal]) modal = candidate;
      ASSERT_EQ(tally.modal(), std::pair(modal, counts[modal])) << "round " << round << ", length " << i;
    }
  }
}

// Cleaning has to come before renaming: "se quence" contains no "sequence" until its space is
// gone. The match is on a part of the name, so "dna_sequence_data" becomes plain "sequence", while
// a capital letter is enough to leave a name as it was.
TEST(RenameColumnsTest, CleansThenRenames) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"seqid", "seqid"},
      {"seq id\n", "seqid"},
      {"sequence\n", "sequence"},
      {"dna_sequence_data", "sequence"},
      {"Sequence", "Sequence"},  // the test for "sequence" is case-sensitive
      {"se quence", "sequence"},
      {"organism", "species"},
      {"Organism", "Organism"},
      {"specimen_identifier", "specimen_voucher"},
      {"specimen-voucher", "specimen_voucher"},
      {"specimen identifier", "specimen_voucher"},
      {"specimen voucher\r", "specimen_voucher"},
      {"sp\xC3\xA9"
       "cies",
       "spcies"},  // non-ASCII letters go
      {"a.b:c(d)", "abcd"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileChecker::_rename_columns(c.name), c.expected);
  }
}

// Names are judged after renaming, so "organism" and "my_sequence_column" are accepted, the latter
// also filling the place of the required "sequence". A repeated name is no finding. A tab at the
// end opens one more column with an empty name, and an empty file counts as a header of one empty
// name; both are invalid columns.
TEST(TabHeaderTest, Findings) {
  struct Case {
    std::string header;
    std::vector<Message> expected;
  } cases[] = {
      {"seqid\tsequence\tspecies\n", {}},
      {"species\tsequence\tseqid\n", {}},
      {"seqid\tsequence\tspecies", {}},
      {"seqid\tsequence\r\nrow\trow\r\n", {}},
      {"seqid\tsequence\torganism\n", {}},
      {"seqid\tmy_sequence_column\n", {}},
      {"seqid\tsequence\tspecimen voucher\tsubspecies\n", {}},
      {"seqid\tseqid\tsequence\n", {}},
      {"Seqid\tSequence\n", {InvalidColumns{{"Seqid", "Sequence"}}}},
      {"seqid\tsequence\t\n", {InvalidColumns{{""}}}},
      {"seqid\n", {MissingColumns{{"sequence"}}}},
      {"species\n", {MissingColumns{{"seqid", "sequence"}}}},
      {"sequence\tspecies\n", {MissingColumns{{"seqid"}}}},
      {"name\tdna\n", {InvalidColumns{{"name", "dna"}}}},  // nothing said of the missing names then
      {"", {InvalidColumns{{""}}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // A new checker for each case, since messages of earlier headers would otherwise stay in the
    // list.
    FileChecker checker;
    checker.check_tab_header(dir.write("t.tsv", c.header));
    EXPECT_EQ(checker.messages(), c.expected);
  }
}

// "zeta" stands twice in the header but is reported once, "alpha" is not sorted ahead of it, and
// "mid dle" is reported as cleaned. The missing "sequence" goes unmentioned because there are
// invalid names.
TEST(TabHeaderTest, NamesInOrderOfFirstAppearance) {
  TempDir dir;
  FileChecker checker;
  checker.check_tab_header(dir.write("t.tsv", "zeta\tseqid\talpha\tzeta\tmid dle\n"));
  // Must hold before messages()[0] is read below; with an empty list that access would be
  // undefined.
  ASSERT_EQ(checker.messages().size(), 1u);
  EXPECT_EQ(std::get<InvalidColumns>(checker.messages()[0]).columns,
            (std::vector<std::string>{"zeta", "alpha", "middle"}));
}

// Positions count from 0. Up to nine sequences that differ from the most common length are listed;
// the tenth turns the verdict into NoAlignment, even if the ten have ten different lengths. No
// sequence at all gives no verdict, but sequences of length 0 do count as uniform. With 2999
// lengths of 7 before {8, 9}, the 8 is the 3000th sequence and is listed at 2999, while the 9 is
// past the limit.
TEST(AlignmentTest, Verdicts) {
  struct Case {
    std::string name;
    std::vector<std::size_t> lengths;
    std::optional<Message> expected;
  } cases[] = {
      {"no sequence", {}, std::nullopt},
      {"one sequence", {7}, UniformSequenceLength{7}},
      {"empty sequences", {0, 0}, UniformSequenceLength{0}},
      {"a tie goes to the length that came first", {5, 6}, NonAlignedSequences{{1}}},
      {"the most common length wins", {6, 5, 5}, NonAlignedSequences{{0}}},
      {"nine differ", joined(repeated(650, 10), repeated(649, 9)),
       NonAlignedSequences{{10, 11, 12, 13, 14, 15, 16, 17, 18}}},
      {"ten differ", joined(repeated(650, 10), repeated(649, 10)), NoAlignment{}},
      {"ten differ in several lengths", joined(repeated(5, 20), {1, 2, 3, 4, 6, 7, 8, 9, 10, 11}), NoAlignment{}},
      {"only the first 3000 count", joined(repeated(7, 3000), {8, 9}), UniformSequenceLength{7}},
      {"the 3000th counts", joined(repeated(7, 2999), {8, 9}), NonAlignedSequences{{2999}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<NamedSequence> sequences = of_lengths(c.lengths);
    // Both counters live outside the sources: `starts` counts how often a reading begins, and
    // `requests` adds up over all readings through the pointer handed to each source.
    std::size_t starts = 0, requests = 0;
    // The verdict gets a function that makes a source rather than a source, since it may have to
    // read from the beginning a second time.
    const auto verdict = alignment_verdict([&] {
      ++starts;
      return MemorySource(sequences, &requests);
    });
    EXPECT_EQ(verdict, c.expected);
    // Positions need a second reading; nothing past the 3000th sequence is asked for.
    const std::size_t passes = c.expected && std::holds_alternative<NonAlignedSequences>(*c.expected) ? 2 : 1;
    // A uniform length, NoAlignment and no verdict are settled by the counts of the first reading
    // alone, so a second one there would be wasted work on a large file.
    EXPECT_EQ(starts, passes);
    // The one added request per pass leaves room for a call that finds no further sequence.
    EXPECT_LE(requests, passes * (FileChecker::SEQ_LIMIT + 1));
  }
}

TEST(AlignmentTest, LengthsAreInCharacters) {
  // "é" is two bytes, the character for an undecodable byte three.
  const std::vector<NamedSequence> sequences{{"a", "A\xC3\xA9G"},
                                             {"b", "ACG"},
                                             {"c",
                                              "\xED\xB3\xBF"
                                              "CG"}};
  // In bytes the lengths would be 4, 3 and 5, and the verdict would list positions that differ; in
  // characters each is 3.
  EXPECT_EQ(alignment_verdict([&] { return MemorySource(sequences); }), Message{UniformSequenceLength{3}});
}

// The 6 in the first reading is needed: without a differing length no second reading would take
// place. That one finds two sequences that differ where the counts promised one, and positions
// from it would not belong to the counted file.
TEST(AlignmentTest, ASecondReadingThatDisagreesIsAnError) {
  const std::vector<NamedSequence> first = of_lengths({5, 5, 6});
  const std::vector<NamedSequence> second = of_lengths({5, 5, 6, 7});
  int starts = 0;
  EXPECT_THROW(alignment_verdict([&] { return MemorySource(starts++ == 0 ? first : second); }), FileChanged);
}

// The four numbers of DeclaredDimensionsDiffer are the declared taxa, the taxa found, the declared
// sites and the length found. The length is that of the first taxon that departs from the
// declaration: {4, 4, 2, 7} against 4 sites gives 2. Where nothing departs, or there is no taxon,
// the declared sites stand there again. Undeclared taxa are filled in with the number found, so
// {4, 5} against 4 sites gives 2, 2, 4, 5. Without declared sites, differing lengths are no
// finding here.
TEST(MatrixFindingsTest, AgainstWhatTheFileDeclares) {
  const auto notes = [](std::optional<std::size_t> taxa, std::optional<std::size_t> sites) {
    return MatrixNotes{taxa, sites, {}};
  };
  const struct {
    const char* what;
    std::vector<std::size_t> lengths;
    MatrixNotes notes;
    std::vector<Message> findings;
  } cases[] = {
      {"as declared", {4, 4, 4}, notes(3, 4), {}},
      {"no taxa, none declared", {}, notes(0, 4), {}},
      {"fewer taxa", {4, 4}, notes(3, 4), {DeclaredDimensionsDiffer{3, 2, 4, 4}}},
      {"no taxa", {}, notes(3, 4), {DeclaredDimensionsDiffer{3, 0, 4, 4}}},
      {"more taxa", {4, 4, 4, 4}, notes(3, 4), {DeclaredDimensionsDiffer{3, 4, 4, 4}}},
      {"all of another length", {5, 5, 5}, notes(3, 4), {DeclaredDimensionsDiffer{3, 3, 4, 5}}},
      {"a later taxon of another length", {4, 4, 2, 7}, notes(4, 4), {DeclaredDimensionsDiffer{4, 4, 4, 2}}},
      {"the first taxon of another length", {3, 4, 4}, notes(3, 4), {DeclaredDimensionsDiffer{3, 3, 4, 3}}},
      {"taxa undeclared", {4, 4}, notes(std::nullopt, 4), {}},
      {"taxa undeclared, lengths that differ", {4, 5}, notes(std::nullopt, 4), {DeclaredDimensionsDiffer{2, 2, 4, 5}}},
      {"nothing declared, lengths that differ", {4, 5}, notes(std::nullopt, std::nullopt), {}},
      {"problems after the dimensions", {4}, {2, 4, {{3, "x"}, {5, "y"}}},
       {DeclaredDimensionsDiffer{2, 1, 4, 4}, FormatProblems{{{3, "x"}, {5, "y"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MatrixShape shape;
    for (std::size_t length : c.lengths) shape.send(length);
    EXPECT_EQ(matrix_findings(shape, c.notes), c.findings);
  }
}

// Runs one check on a checker of its own and hands back its messages, so two calls in a test
// cannot influence each other. When a check throws, its messages are lost with that checker; tests
// that look at what came before an error hold the checker themselves.
class QueryFileTest : public testing::Test {
 protected:
  std::vector<Message> query(const std::filesystem::path& path, FileType type, bool aligned = false) {
    FileChecker checker(no_trace());
    checker.check_query_file(path, type, aligned);
    return checker.messages();
  }
  std::vector<Message> reference(const std::filesystem::path& path, FileType type) {
    FileChecker checker(no_trace());
    checker.check_reference_file(path, type);
    return checker.messages();
  }

  TempDir dir;
};

TEST_F(QueryFileTest, MissingPathsAndFolders) {
  const auto file = dir.write("a.fas", ">a\nAC\n");
  std::filesystem::create_symlink(file, dir.path() / "link.fas");
  // A symbolic link can be made without its target, which gives a path that exists as a link but
  // leads to no file.
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling.fas");
  std::filesystem::create_directory(dir.path() / "folder");
  std::filesystem::create_directory_symlink(dir.path() / "folder", dir.path() / "folder-link");
  // "a.fas/inside" goes through a regular file as if it were a folder. The system reports that
  // with another error than a missing name, yet it must come out as the same finding.
  for (const char* name : {"missing.fas", "dangling.fas", "folder", "folder-link", "a.fas/inside"}) {
    SCOPED_TRACE(name);
    // The list must hold FileNotFound alone: neither the type test nor the count or alignment may
    // add to it.
    EXPECT_EQ(query(dir.path() / name, FileType::Fasta, true), std::vector<Message>{FileNotFound{}});
    EXPECT_EQ(reference(dir.path() / name, FileType::Tab), std::vector<Message>{FileNotFound{}});
  }
  EXPECT_EQ(query(dir.path() / "link.fas", FileType::Fasta), std::vector<Message>{SequenceCount{1}});
}

// A FIFO, a device or a socket is no file that can be checked: reading it is refused with a clear error, the same
// way as in the summary, and nothing waits on it.
TEST_F(QueryFileTest, PathsThatAreNotRegularFilesCannotBeRead) {
  const auto fifo = dir.path() / "fifo.fas";
  // Without the FIFO the path would simply be missing, and the check would give a FileNotFound
  // message instead of the error expected below.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero")}) {
    SCOPED_TRACE(path.string());
    for (FileType type : {FileType::Tab, FileType::Fasta, FileType::Genbank}) {
      EXPECT_THROW(query(path, type, true), FileError);
      FileChecker level2;
      EXPECT_THROW(level2.check_level2(path, type), FileError);
      // The refusal comes before any finding, so no message may be left over from a check that
      // read nothing.
      EXPECT_TRUE(level2.messages().empty());
    }
  }
}

// An unfit file ends the check, so "unfit.fas" gets neither a count nor an alignment verdict. An
// invalid header does not: the table is still counted, and its blank line is not a row, hence 2.
TEST_F(QueryFileTest, StepsInOrder) {
  const auto unfit = dir.write("unfit.fas", "prose\n");
  const auto table = dir.write("t.tsv", "seqid\tname\n\ns1\tx\ns2\ty\n");
  const auto sound = dir.write("sound.tsv", "seqid\tsequence\n");
  EXPECT_EQ(query(unfit, FileType::Fasta, true), std::vector<Message>{InvalidFileType{FileType::Fasta}});
  EXPECT_EQ(reference(table, FileType::Tab), (std::vector<Message>{InvalidColumns{{"name"}}, SequenceCount{2}}));
  // The header is a table's alone.
  EXPECT_EQ(reference(table, FileType::Fasta), std::vector<Message>{InvalidFileType{FileType::Fasta}});
  EXPECT_EQ(reference(sound, FileType::Tab), std::vector<Message>{SequenceCount{0}});
  // Newick is a wrong argument to this check and not a property of the file, so it is an exception
  // rather than a message.
  EXPECT_THROW(reference(dir.write("t.nwk", "(a,b);"), FileType::Newick), std::invalid_argument);
}

TEST_F(QueryFileTest, AnInvalidFileTypeOfAnEarlierCheckStopsTheNext) {
  const auto ragged = dir.write("ragged.tsv", "a\tb\nx\n");
  const auto sound = dir.write("sound.tsv", "seqid\tsequence\ns\tACGT\n");
  FileChecker checker(no_trace());
  // The row "x" has one field under two columns, so the table is unfit. That shows before its
  // header is judged, as "a" and "b" are not reported. The second, sound file then adds nothing,
  // not even its count.
  checker.check_reference_file(ragged, FileType::Tab).check_reference_file(sound, FileType::Tab);
  EXPECT_EQ(checker.messages(), std::vector<Message>{InvalidFileType{FileType::Tab}});

  // An InvalidFileType for another type does not.
  FileChecker other(no_trace());
  other.check_filetype(dir.write("prose.fas", "prose"), FileType::Fasta);
  other.check_reference_file(sound, FileType::Tab);
  EXPECT_EQ(other.messages(), (std::vector<Message>{InvalidFileType{FileType::Fasta}, SequenceCount{1}}));
}

TEST_F(QueryFileTest, AlignmentOfTheQueryOnly) {
  // The second sequence is spread over two lines and has length 4 once they are joined; only the
  // third, of 3, differs, at position 2.
  const auto fasta = dir.write("q.fas", ">a\nACGT\n>b\nAC\nGT\n>c\nACG\n");
  const auto table = dir.write("q.tsv", "seqid\tsequence\na\tACGT\nb\tTTTT\n");
  EXPECT_EQ(query(fasta, FileType::Fasta, true), (std::vector<Message>{SequenceCount{3}, NonAlignedSequences{{2}}}));
  EXPECT_EQ(query(table, FileType::Tab, true), (std::vector<Message>{SequenceCount{2}, UniformSequenceLength{4}}));
  EXPECT_EQ(query(fasta, FileType::Fasta, false), std::vector<Message>{SequenceCount{3}});
  EXPECT_EQ(reference(fasta, FileType::Fasta), std::vector<Message>{SequenceCount{3}});

  // A table that is empty below its header has no sequence to compare.
  EXPECT_EQ(query(dir.write("e.tsv", "seqid\tsequence\n"), FileType::Tab, true),
            std::vector<Message>{SequenceCount{0}});
}

// The matrix findings come after the count, from the same reading, and before the alignment verdict.
TEST_F(QueryFileTest, MatrixFindingsOfPhylipNexusAndClustalFiles) {
  const auto phylip = dir.write("q.phy", "3 5\na ACGT\nb ACGT\na ACGT\n");
  const DeclaredDimensionsDiffer dimensions{3, 3, 5, 4};
  const FormatProblems repeated{
      {{4, "the name 'a' is that of the taxon at line 2 too: RAxML, IQ-TREE and MrBayes refuse it"}}};
  EXPECT_EQ(query(phylip, FileType::Phylip, true),
            (std::vector<Message>{SequenceCount{3}, dimensions, repeated, UniformSequenceLength{4}}));
  EXPECT_EQ(reference(phylip, FileType::Phylip), (std::vector<Message>{SequenceCount{3}, dimensions, repeated}));
  FileChecker alone(no_trace());
  // Called by itself, the matrix check gives its own findings without a count or an alignment
  // verdict.
  EXPECT_EQ(alone.check_matrix(phylip, FileType::Phylip).messages(), (std::vector<Message>{dimensions, repeated}));

  const auto nexus = dir.write("q.nex", "#NEXUS\nbegin data;\ndimensions ntax=2 nchar=2;\nformat datatype=dna;\n"
                                        "matrix\na AC\nb GT\n;\nend;\n");
  // Two taxa of two sites, as declared, so the matrix step adds no message between the count and
  // the verdict.
  EXPECT_EQ(query(nexus, FileType::Nexus, true), (std::vector<Message>{SequenceCount{2}, UniformSequenceLength{2}}));

  // A Clustal file declares nothing, but may repeat a name.
  const auto clustal = dir.write("q.aln", "CLUSTAL W\n\na ACGT\na AC\n");
  // A repeated name does not merge the taxa: two are counted, and their lengths 4 and 2 make
  // position 1 differ. With nothing declared, that difference shows in the alignment verdict only.
  EXPECT_EQ(query(clustal, FileType::Clustal, true),
            (std::vector<Message>{SequenceCount{2},
                                  FormatProblems{{{4, "the name 'a' is that of the taxon at line 3 too: RAxML, IQ-TREE "
                                                      "and MrBayes refuse it"}}},
                                  NonAlignedSequences{{1}}}));

  // Other types have no matrix to check; a matrix that cannot be read gives nothing.
  FileChecker others(no_trace());
  others.check_matrix(dir.write("q.fas", ">a\nAC\n"), FileType::Fasta)
      .check_matrix(dir.write("q.fq", "@a\nAC\n+\nII\n"), FileType::Fastq);
  EXPECT_THAT(others.messages(), ::testing::IsEmpty());
  EXPECT_THROW(others.check_matrix(dir.write("cut.phy", "2 4 S\na ACGT\nb AC\n"), FileType::Phylip), FormatError);
  EXPECT_THAT(others.messages(), ::testing::IsEmpty());
}

TEST_F(QueryFileTest, AReaderErrorKeepsWhatCameBefore) {
  // The GenBank fitness test reads ten records; the alignment check meets the broken twelfth.
  const std::string record =
      "LOCUS       X 4 bp\nDEFINITION  d\nACCESSION   X1\nSOURCE      s\n  ORGANISM  s\nREFERENCE   1\n"
      "  AUTHORS   A.\n  TITLE     T\n  JOURNAL   J\nFEATURES             Location/Qualifiers\n"
      "     source          1..4\n                     /organism=\"x\"\nORIGIN\n        1 acgt\n//\n";
  std::string text;
  // Eleven whole records satisfy the first ten that the fitness test reads, and the unfinished one
  // after them does not enter the count, so the check gets as far as comparing lengths before it
  // fails.
  for (int i = 0; i < 11; ++i) text += record;
  text += "LOCUS       Y 4 bp\nDEFINITION  d\nFEATURES             Location/Qualifiers\n";
  const auto genbank = dir.write("q.gb", text);
  FileChecker checker;
  try {
    checker.check_query_file(genbank, FileType::Genbank, true);
    ADD_FAILURE() << "no error";
  } catch (const FormatError& error) {
    // Where it happened: the twelfth record (record 11, counted from 0), which begins at line 11 * 15 + 1.
    EXPECT_STREQ(error.what(), "The Genbank file is missing a FEATURES field");
    // Has to stop the test on null, because the lines below read through the pointer.
    ASSERT_NE(error.place(), nullptr);
    EXPECT_EQ(error.place()->path, genbank);
    EXPECT_EQ(error.place()->record, 11u);
    EXPECT_EQ(error.place()->line, 166u);
    EXPECT_EQ(describe_error(error),
              genbank.string() + ": record 11 (line 166): The Genbank file is missing a FEATURES field");
  }
  // The checker was made outside the try block, so the count it had noted before the error can
  // still be read.
  EXPECT_EQ(checker.messages(), std::vector<Message>{SequenceCount{11}});

  // The GenBank fitness test meets a missing entry in its first ten records.
  const auto no_accession =
      dir.write("n.gb", record + record + "LOCUS       Z 4 bp\nDEFINITION  d\n" + record.substr(record.find("SOURCE")));
  try {
    FileChecker fitness;
    fitness.check_filetype(no_accession, FileType::Genbank);
    ADD_FAILURE() << "no error";
  } catch (const MissingEntry& error) {
    EXPECT_EQ(describe_error(error), no_accession.string() + ": record 2 (line 31): missing entry 'accession'");
  }
}

TEST(DescribeErrorTest, ThePathOfTheCheckedFileOnceInFront) {
  const std::filesystem::path path = "d/q.fas";
  // A FileError already carries its path, so giving the path again must not put it in front twice.
  EXPECT_EQ(describe_error(FileError(path, std::make_error_code(std::errc::no_such_file_or_directory)), path),
            "d/q.fas: No such file or directory");
  EXPECT_EQ(describe_error(std::invalid_argument("cannot count"), path), "d/q.fas: cannot count");
  EXPECT_EQ(describe_error(std::invalid_argument("cannot count")), "cannot count");
  EXPECT_EQ(describe_error(NotSequenceFileType(), path),
            "d/q.fas: NotSequenceFileType: the file type holds no sequences");
  EXPECT_EQ(describe_error(FormatError("unplaced"), path), "d/q.fas: unplaced");
  // What std::bad_alloc says of itself depends on the standard library, so the description uses a
  // sentence of its own.
  EXPECT_EQ(describe_error(std::bad_alloc(), path),
            "d/q.fas: not enough memory to hold what the check keeps of the file (a line or a sequence)");
}

// A UTF-8 byte-order mark at the very start of a file is no part of its text: every check sees the file as without it.
TEST_F(QueryFileTest, AByteOrderMarkAtTheStartChangesNothing) {
  // Opened as binary so that the bytes arrive unchanged. A file that cannot be opened gives an
  // empty string here rather than an error.
  const auto corpus = [](const char* name) {
    std::ifstream in(std::filesystem::path(PELVANE_TEST_DATA) / "corpus" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const struct {
    const char* name;
    FileType type;
    std::string text;
  } cases[] = {
      {"q.fas", FileType::Fasta, ">s1\nAAAAAAAAAA\n>s2\nACGT\n"},
      {"q.tsv", FileType::Tab, "seqid\tsequence\ts1\nx\tACGT\ty\n"},
      {"q.tsv", FileType::Tab, "sequence\tseqid\nACGT\ts1\n"},
      {"q.gb", FileType::Genbank, corpus("genbank/cor6_6.gb")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    // Catches a corpus file that was not found; the comparison would otherwise run on an empty
    // text.
    ASSERT_FALSE(c.text.empty());
    const auto plain = dir.write(c.name, c.text);
    const auto marked = dir.write(std::string("bom-") + c.name, "\xEF\xBB\xBF" + c.text);
    EXPECT_EQ(query(marked, c.type, true), query(plain, c.type, true));
    FileChecker with, without;
    with.check_level2(marked, c.type);
    without.check_level2(plain, c.type);
    EXPECT_EQ(with.messages(), without.messages());
    // Two empty lists would be equal as well, so this makes sure that there was something to
    // compare.
    EXPECT_FALSE(with.messages().empty());
  }
}

// A file replaced again and again while it is checked: each verdict is that of one state of the file, or the check
// says that the file changed. It never mixes the count of one state with the alignment of another.
TEST(Level1Test, FileReplacedDuringTheCheckGivesOneVerdictOrAnError) {
  TempDir dir;
  // The two states differ in both findings: 3 sequences of one length against 5 with the fourth
  // longer. A count from one with an alignment from the other therefore matches neither expected
  // list.
  const std::string a = ">1\nACGT\n>2\nACGT\n>3\nACGT\n";
  const std::string b = ">1\nACGT\n>2\nACGT\n>3\nACGT\n>4\nACGTA\n>5\nACGT\n";
  const auto path = dir.write("q.fas", a);
  const std::vector<Message> verdict_a{SequenceCount{3}, UniformSequenceLength{4}};
  const std::vector<Message> verdict_b{SequenceCount{5}, NonAlignedSequences{{3}}};

  // Written by this thread and read by the replacer, so it has to be atomic.
  std::atomic<bool> done = false;
  std::thread replacer([&] {
    for (int i = 0; !done; ++i) {
      // The new content is written under another name and then renamed over the path, which
      // replaces it in one step, so the path leads to a complete file throughout. The first round
      // writes b, because the path starts out with a.
      const auto next = dir.write("next", i % 2 ? a : b);
      std::filesystem::rename(next, path);
    }
  });
  int changed = 0;
  for (int run = 0; run < 300; ++run) {
    FileChecker checker;
    try {
      checker.check_query_file(path, FileType::Fasta, true);
    } catch (const FileChanged&) {
      ++changed;
      // What an interrupted check had gathered is not a verdict, so it is not compared.
      continue;
    }
    const auto& messages = checker.messages();
    // A failure here must not leave the test early: the replacer would still be running, and
    // destroying a std::thread that has not been joined ends the program.
    EXPECT_TRUE(messages == verdict_a || messages == verdict_b) << testing::PrintToString(messages);
  }
  // Must come before join, as the replacer's loop has no other end.
  done = true;
  replacer.join();
  // How often a replacement falls into a check depends on timing, so the number is recorded and
  // not tested.
  RecordProperty("changed", changed);
}

}  // namespace
}  // namespace pelvane
