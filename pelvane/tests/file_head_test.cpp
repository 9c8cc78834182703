/*
 * Checks how read_file_head tells a file's format, or what else the file looks like, from its
 * beginning. A table pairs contents with the expected type and description; each content is
 * written to a temporary file, read plain and then read again as a gzip copy, and both results
 * must match the table. A missing file and a GenBank file of the corpus complete the picture.
 */
#include "pelvane/library/file_head.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pelvane/library/errors.h"
#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

using namespace std::string_literals;

// Ends with a line end, so that cases can put it after other lines or join more to it. LOCUS has
// to stand in the first column: the case with one blank before it is told as no format.
const std::string LOCUS = "LOCUS       AB000001   4 bp    DNA     linear   PLN 01-JAN-2000\n";

// Every kind a head tells, from the first line that is not blank, and the lines that come close to one and are not.
TEST(FileHead, TellsTheFormatFromTheFirstLines) {
  const TempDir dir;
  const struct {
    const char* name;
    // Contents with a NUL byte need the s suffix, as a plain literal turned into a std::string
    // ends at its first NUL.
    std::string bytes;
    std::optional<FileType> type;
    // Filled only where `type` is nothing, and empty too when the content resembles nothing known.
    // A single NUL makes a file binary data, and so do twelve control characters before one word,
    // but two escapes in a table row do not.
    std::string_view looks_like;
  } cases[] = {
      {"fasta", ">a\nACGT\n", FileType::Fasta, ""},
      {"fasta after blank lines", "\n  \t\r\n>a\nAC\n", FileType::Fasta, ""},
      {"byte-order mark", "\xEF\xBB\xBF>a\nAC\n", FileType::Fasta, ""},
      {"indented >", "  >a\nAC\n", std::nullopt, ""},
      {"fasta before a LOCUS line", ">a\n" + LOCUS, FileType::Fasta, ""},
      {"genbank", LOCUS, FileType::Genbank, ""},
      {"release header", "GBVRL1.SEQ          Genetic Sequence Data Bank\n\n  3 loci\n" + LOCUS, FileType::Genbank, ""},
      {"LOCUS after 100 lines", std::string(100, '\n') + LOCUS, std::nullopt, ""},
      {"LOCUS after 64 KB", "id\t" + std::string(70000, 'A') + "\n" + LOCUS, std::nullopt, ""},
      {"lower-case locus", "locus x\n", std::nullopt, ""},
      {"indented LOCUS", " LOCUS x\n", std::nullopt, ""},
      {"nexus", "#NEXUS\nbegin data;\n", FileType::Nexus, ""},
      {"nexus in lower case, CR LF", "#nexus\r\nBEGIN DATA;\r\n", FileType::Nexus, ""},
      {"nexus with a comment after", "#NEXUS [written by a script]\n", FileType::Nexus, ""},
      {"#NEXUS as part of a word", "#NEXUSDATA\n", std::nullopt, ""},
      {"clustal", "CLUSTAL W (1.83) multiple sequence alignment\n\na ACGT\n", FileType::Clustal, ""},
      {"muscle", "MUSCLE (3.8) multiple sequence alignment\n", FileType::Clustal, ""},
      {"probcons", "PROBCONS version 1.12 multiple sequence alignment\n", FileType::Clustal, ""},
      {"phylip", " 3 12\na ACGT\n", FileType::Phylip, ""},
      {"phylip with options", "3 12 I\n", FileType::Phylip, ""},
      {"three numbers", "3 12 4\n", std::nullopt, ""},
      // Raw bytes that are no UTF-8, where a long first line is cut for the look.
      {"bytes that are no UTF-8", "3 12 " + std::string(505, 'A') + "\xee\xff\xff\n", std::nullopt, ""},
      {"one number", "3\n", std::nullopt, ""},
      {"a table of numbers", "3\t12\tx1\n", std::nullopt, ""},
      {"fastq", "@r1 lane 1\nACGTN\n+\nIIIII\n", FileType::Fastq, ""},
      {"fastq, empty read", "@r1\n\n+r1\n\n", FileType::Fastq, ""},
      {"@ without a + line", "@r1\nACGT\nIIII\n", std::nullopt, ""},
      {"@ before a line of digits", "@r1\n1234\n+\n", std::nullopt, ""},
      {"table", "seqid\tsequence\ns\tACGT\n", std::nullopt, ""},
      {"empty", "", std::nullopt, "an empty file"},
      {"blank lines", "\n \n\t\n", std::nullopt, "an empty file"},
      {"tree", "((a:1,b:2):0.5,c:3);\n", std::nullopt, "a tree (Newick)"},
      {"stockholm", "# STOCKHOLM 1.0\n\na ACGT\n//\n", std::nullopt, "a Stockholm alignment"},
      {"indented tree", "  (a,b);\n", std::nullopt, "a tree (Newick)"},
      {"pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n", std::nullopt, "a PDF document"},
      {"xlsx", "PK\x03\x04\x14\0\x06\0\x08\0\0\0!\0"s + std::string(12, 'x') + "[Content_Types].xml", std::nullopt,
       "a spreadsheet (XLSX or ODS)"},
      {"ods", "PK\x03\x04"s + std::string(26, '\0') + "mimetypeapplication/vnd.oasis.opendocument.spreadsheet",
       std::nullopt, "a spreadsheet (XLSX or ODS)"},
      {"zip", "PK\x03\x04"s + std::string(26, '\0') + "notes.txt", std::nullopt, "a ZIP archive"},
      {"xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(100, '\0'), std::nullopt,
       "an Office document (XLS or DOC)"},
      {"a NUL byte", "seqid\tsequence\ns\tAC\0GT\n"s, std::nullopt, "binary data"},
      {"control characters", "\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f\x10\x11 text\n", std::nullopt, "binary data"},
      {"an escape now and then", "seqid\tsequence\ns\t\x1b[1mACGT\x1b[0m and more text after it\n", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.write("f", c.bytes);
    const FileHead head = read_file_head(path);
    EXPECT_EQ(head.type, c.type);
    EXPECT_EQ(head.looks_like, c.looks_like);
    // Compressed, the content tells the same.
    ASSERT_EQ(std::system(("gzip -c '" + path.string() + "' > '" + path.string() + ".gz'").c_str()), 0);
    // gzip -c left the plain file in place and wrote the copy over that of the case before, so
    // this reads the present case's content. The test needs a gzip program on the path.
    const FileHead packed = read_file_head(path.string() + ".gz");
    EXPECT_EQ(packed.type, c.type);
    EXPECT_EQ(packed.looks_like, c.looks_like);
  }
  // A file that cannot be opened is an error and not a head without a type.
  EXPECT_THROW(read_file_head(dir.path() / "gone"), FileError);
}

TEST(FileHead, TheGenbankReleaseFileOfTheCorpus) {
  const std::filesystem::path corpus = std::filesystem::path(PELVANE_TEST_DATA) / "corpus";
  EXPECT_EQ(read_file_head(corpus / "genbank" / "gbvrl1_start.seq").type, FileType::Genbank);
}

}  // namespace
}  // namespace pelvane
