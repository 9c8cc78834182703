/*
 * Writes small files of each sequence type into a temporary directory and reads them through the
 * sources that named_sequences gives. A source is asked with next until it returns nullptr, and
 * the tests hold it to opening its file at the first request and closing it at the end, on an
 * error or when it is destroyed. They see this by counting the open descriptors of the process
 * before and after, so nothing else may open or close files in between.
 */
#include "pelvane/library/sequence_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/record.h"
#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Open file descriptors of this process: shows whether a source holds its file open.
std::size_t open_files() {
  // Going through the directory opens a descriptor that is counted too. Each call includes it, so
  // differences between two calls are right though the number itself is one too high. The path
  // exists on Linux.
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Copies each sequence, so the result does not depend on how long the pointer from next stays
// valid. An exception from next passes through to the caller.
std::vector<NamedSequence> drain(SequenceSource& source) {
  std::vector<NamedSequence> out;
  while (const NamedSequence* sequence = source.next()) out.push_back(*sequence);
  return out;
}

// Both records have an accession that differs from their definition, so the expected names 'first'
// and 'second' show which of the two becomes the seqid.
const char* const GENBANK = R"(LOCUS       A1  4 bp
DEFINITION  first
ACCESSION   A1
REFERENCE   1
  AUTHORS   a
  TITLE     t
  JOURNAL   j
FEATURES             Location/Qualifiers
     source          1..4
ORIGIN
        1 acgt
//
LOCUS       A2  2 bp
DEFINITION  second
ACCESSION   A2
REFERENCE   1
  AUTHORS   a
  TITLE     t
  JOURNAL   j
FEATURES             Location/Qualifiers
     source          1..2
ORIGIN
        1 gg
//
)";

// This and the next three texts hold the same two sequences, a with ACGT and b with AC-T, so one
// expectation serves them all. PHYLIP has a space inside a sequence and CLUSTAL splits both over
// two blocks, which must leave no trace.
const char* const PHYLIP = "2 4\na AC GT\nb AC-T\n";
const char* const NEXUS = "#NEXUS\nbegin data; dimensions ntax=2 nchar=4; matrix a ACGT b AC-T; end;\n";
const char* const CLUSTAL = "CLUSTAL W\n\na AC\nb AC\n   **\n\na GT\nb -T\n";
const char* const FASTQ = "@a\nACGT\n+\nIIII\n@b\nAC-T\n+\nIIII\n";

class SequenceSourceTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& text) { return dir_.write(name, text); }

  TempDir dir_;
};

TEST_F(SequenceSourceTest, EachTypeReadsWithItsReader) {
  const struct {
    FileType type;
    std::string text;
    std::vector<NamedSequence> expected;
  } cases[] = {
      {FileType::Tab, "id\tseqid\tsequence\n1\ta\tAC\n2\tb\tGT\n", {{"a", "AC"}, {"b", "GT"}}},
      {FileType::Fasta, ">a\nAC\nGT\n>b\n", {{"a", "ACGT"}, {"b", ""}}},
      {FileType::Genbank, GENBANK, {{"first", "acgt"}, {"second", "gg"}}},
      {FileType::Fasta, "", {}},
      {FileType::Genbank, ">a\nAC\n", {}},
      {FileType::Phylip, PHYLIP, {{"a", "ACGT"}, {"b", "AC-T"}}},
      {FileType::Nexus, NEXUS, {{"a", "ACGT"}, {"b", "AC-T"}}},
      {FileType::Clustal, CLUSTAL, {{"a", "ACGT"}, {"b", "AC-T"}}},
      {FileType::Fastq, FASTQ, {{"a", "ACGT"}, {"b", "AC-T"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name(c.type)) + ": " + c.text);
    // The given type chooses the reader, not the content: FASTA text read as Genbank gives no
    // sequences and no error.
    SequenceSource source = named_sequences(c.type, write("file", c.text));
    EXPECT_THAT(drain(source), ElementsAreArray(c.expected));
    // The request that ended drain was already answered with nullptr; a further one must get the
    // same.
    EXPECT_EQ(source.next(), nullptr);
  }
}

TEST_F(SequenceSourceTest, AlignmentFormatsReadACompressedCopyAsItsContent) {
  for (const auto& [type, text] : {std::pair{FileType::Phylip, PHYLIP}, std::pair{FileType::Nexus, NEXUS},
                                   std::pair{FileType::Clustal, CLUSTAL}, std::pair{FileType::Fastq, FASTQ}}) {
    SCOPED_TRACE(name(type));
    // ZSTD_compressBound gives the largest size the result can have, so the buffer is long enough;
    // the next line cuts it to the bytes written. Left uncut, the file would end in zero bytes.
    std::string packed(ZSTD_compressBound(std::strlen(text)), '\0');
    packed.resize(ZSTD_compress(packed.data(), packed.size(), text, std::strlen(text), 3));
    SequenceSource source = named_sequences(type, write("packed", packed));
    EXPECT_THAT(drain(source), ElementsAre(NamedSequence{"a", "ACGT"}, NamedSequence{"b", "AC-T"}));
  }
}

TEST_F(SequenceSourceTest, OpensAtTheFirstRequestAndClosesAtTheEnd) {
  const std::size_t before = open_files();
  SequenceSource source = named_sequences(FileType::Fasta, write("a.fas", ">a\nAC\n>b\nGT\n"));
  // Creating the source must not open the file, so that many sources can be prepared without using
  // up descriptors.
  EXPECT_EQ(open_files(), before);
  ASSERT_NE(source.next(), nullptr);
  EXPECT_EQ(open_files(), before + 1);
  ASSERT_NE(source.next(), nullptr);
  EXPECT_EQ(source.next(), nullptr);
  EXPECT_EQ(open_files(), before);
}

TEST_F(SequenceSourceTest, ClosesWhenDroppedEarly) {
  // Large enough that reading the first records does not reach the end of the file, which closes it.
  std::string text;
  // This makes about 1.7 million bytes.
  for (int i = 0; i < 100000; ++i) text += ">s" + std::to_string(i) + "\nACGTACGT\n";
  const std::filesystem::path path = write("a.fas", text);
  const std::size_t before = open_files();
  {
    SequenceSource source = named_sequences(FileType::Fasta, path);
    ASSERT_NE(source.next(), nullptr);
    // The open file goes over to the new source: one descriptor stays open, not two, and reading
    // goes on. At the end of the block both objects are destroyed, and the count must be back
    // where it was.
    SequenceSource moved = std::move(source);
    ASSERT_NE(moved.next(), nullptr);
    EXPECT_EQ(open_files(), before + 1);
  }
  EXPECT_EQ(open_files(), before);
}

TEST_F(SequenceSourceTest, ErrorsArriveAtTheFirstRequestAfterTheFileIsClosed) {
  const std::filesystem::path missing = dir_.path() / "missing";
  const std::filesystem::path tree = write("tree.nwk", "(a,b);\n");
  const std::string text = GENBANK;
  // The text is cut before the first ORIGIN, so its first record has features but no sequence.
  const std::filesystem::path broken = write("broken.gb", text.substr(0, text.find("ORIGIN")));
  const std::size_t before = open_files();

  SequenceSource missing_source = named_sequences(FileType::Fasta, missing);
  EXPECT_THROW(missing_source.next(), FileError);
  // A missing file is reported as such even for a type that holds no sequences, so the file is
  // looked at before the type is refused.
  SequenceSource missing_tree = named_sequences(FileType::Newick, missing);
  EXPECT_THROW(missing_tree.next(), FileError);
  SequenceSource folder = named_sequences(FileType::Tab, dir_.path());
  EXPECT_THROW(folder.next(), FileError);

  SequenceSource newick = named_sequences(FileType::Newick, tree);
  try {
    newick.next();
    ADD_FAILURE() << "no NotSequenceFileType";
  } catch (const NotSequenceFileType& e) {
    EXPECT_STREQ(e.what(), "NotSequenceFileType: the file type holds no sequences");
    // The count is taken while the exception is still being handled, which shows that the file was
    // closed before the error reached the caller.
    EXPECT_EQ(open_files(), before);
  }
  // A source that has failed is at its end: asking again gives nullptr and does not repeat the
  // error.
  EXPECT_EQ(newick.next(), nullptr);

  SequenceSource genbank = named_sequences(FileType::Genbank, broken);
  try {
    genbank.next();
    ADD_FAILURE() << "no FormatError";
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "The Genbank file is missing a sequence");
    EXPECT_EQ(open_files(), before);
  }
  EXPECT_EQ(genbank.next(), nullptr);
}

// Requests to the two sources are mixed, so a reading position shared between them would make one
// skip what the other has read.
TEST_F(SequenceSourceTest, SourcesOverOneFileAreIndependent) {
  const std::filesystem::path path = write("a.fas", ">a\nAC\n>b\nGT\n>c\nTT\n");
  SequenceSource first = named_sequences(FileType::Fasta, path);
  SequenceSource second = named_sequences(FileType::Fasta, path);
  EXPECT_EQ(first.next()->seqid, "a");
  EXPECT_EQ(first.next()->seqid, "b");
  EXPECT_EQ(second.next()->seqid, "a");
  EXPECT_EQ(first.next()->seqid, "c");
  EXPECT_THAT(drain(second), ElementsAre(NamedSequence{"b", "GT"}, NamedSequence{"c", "TT"}));
}

TEST_F(SequenceSourceTest, AFileEndingInsideACharacterKeepsItsLastBytes) {
  // Only the start of a character, read alone at the end of the file: no block of its own may be taken for the end.
  InputText in = InputText::open(write("short", "\xE2\x82"));
  // The two bytes begin a character of three. Each comes out as an undecodable byte of its own,
  // 0xE2 as U+DCE2 and 0x82 as U+DC82, in three bytes each.
  EXPECT_EQ(in.next_line(), "\xED\xB3\xA2\xED\xB2\x82");
  EXPECT_EQ(in.next_line(), std::nullopt);

  // The same where the file's first block ends in the middle of the row: the row stays whole.
  std::string table = "seqid\tsequence\na\t";
  // The 17 characters before it and 262,126 letters make 262,143, so 0xF0 is the last byte of the
  // first 256 KiB and the two bytes after it fall into the next block.
  table += std::string(256 * 1024 - table.size() - 1, 'A') + "\xF0\x90\x80";
  SequenceSource source = named_sequences(FileType::Tab, write("t.tsv", table));
  const std::vector<NamedSequence> sequences = drain(source);
  ASSERT_EQ(sequences.size(), 1u);
  EXPECT_TRUE(sequences[0].sequence.ends_with("A\xED\xB3\xB0\xED\xB2\x90\xED\xB2\x80"));
}

TEST_F(SequenceSourceTest, BadInputEndsWithoutFailure) {
  // Bytes of every value; many tiny records; a long line before any record; lines ended by CR alone.
  std::string noise;
  std::uint32_t state = 99;
  for (int i = 0; i < 1 << 20; ++i) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short cycles.
    // The state wraps at 32 bits, which is defined for unsigned numbers.
    noise += char(state >> 24);
  }
  std::string tiny;
  for (int i = 0; i < 100000; ++i) tiny += ">\xFF" + std::to_string(i) + "\rA\r";
  const std::string long_line = std::string(3'000'000, 'x') + "\n>a\nAC\n";
  for (FileType type : {FileType::Tab, FileType::Fasta, FileType::Genbank}) {
    SCOPED_TRACE(name(type));
    for (const std::string* text : std::initializer_list<const std::string*>{&noise, &tiny, &long_line}) {
      SequenceSource source = named_sequences(type, write("bad", *text));
      // Both exceptions caught below are acceptable ends for such input. Another kind would leave
      // the test body and fail it.
      try {
        drain(source);
      } catch (const FormatError&) {
      } catch (const MissingEntry&) {
      }
    }
  }
  SequenceSource source = named_sequences(FileType::Fasta, write("tiny", tiny));
  const std::vector<NamedSequence> sequences = drain(source);
  ASSERT_EQ(sequences.size(), 100000u);
  // The literal is split because a hex escape takes in every hex digit that follows, and the
  // digits of the name would become part of it. The byte 0xFF reads as U+DCFF.
  EXPECT_EQ(sequences.back(), (NamedSequence{"\xED\xB3\xBF"
                                             "99999",
                                             "A"}));
}

}  // namespace
}  // namespace pelvane
