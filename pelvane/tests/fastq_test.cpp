/*
 * Checks the FASTQ sequence reader from both sides: well-formed texts must give the same sequences
 * as a shared FASTA alignment, and malformed texts must raise a FormatError with an exact message.
 * Both tests walk a table of cases through read_all, the case's description going along as the
 * trace of a failure.
 */
#include "pelvane/library/fastq.h"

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

TEST(FastqReader, RecordsReadAsTheirFastaTwin) {
  const struct {
    const char* what;
    // The sequences have 25 letters each with a quality for each letter, since a differing count
    // is an error. Records stand in the twin's order, which ElementsAreArray compares by position.
    std::string text;
  } cases[] = {
      {"four lines a record, descriptions after the identifier, '+' lines with and without it, qualities that begin "
       "with '@' or '+'",
       "@Homo_sap run 1 read 7\nACGTACGTACGTACG-ACGTNNACG\n+\nIIIIIIIIIIIIIIIIIIIIIIIII\n"
       "@Pan_trog\tlane 2\nACGTACGTACGTACGTACGT?NACG\n+Pan_trog\n@@@@@@@@@@@@@@@@@@@@@@@@@\n"
       "@Gorilla_go\nACGTTCGTACGTACG-ACCTAAACG\n+\n+++++++++++++++++++++++++\n"
       "@Pongo\nACTTACGTACGTAAGTACGTAAA-G\n+\n#########################\n"},
      {"CR LF line ends, blank lines between records, no line end at the end",
       "@Homo_sap\r\nACGTACGTACGTACG-ACGTNNACG\r\n+\r\nIIIIIIIIIIIIIIIIIIIIIIIII\r\n\r\n"
       "@Pan_trog\r\nACGTACGTACGTACGTACGT?NACG\r\n+\r\nIIIIIIIIIIIIIIIIIIIIIIIII\r\n\r\n\r\n"
       "@Gorilla_go\r\nACGTTCGTACGTACG-ACCTAAACG\r\n+\r\nIIIIIIIIIIIIIIIIIIIIIIIII\r\n"
       "@Pongo\r\nACTTACGTACGTAAGTACGTAAA-G\r\n+\r\nIIIIIIIIIIIIIIIIIIIIIIIII"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(read_all<FastqSequences>(c.text), ElementsAreArray(fasta_twin()));
  }
}

TEST(FastqReader, ErrorsSayWhatIsWrongAndWhere) {
  const struct {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"no '@'", "ACGT\n", "The FASTQ record at line 1 does not begin with '@'"},
      {"a later record without '@'", "@a\nAC\n+\nII\n\nb\nAC\n+\nII\n",
       "The FASTQ record at line 6 does not begin with '@'"},
      {"identifier line alone", "@a\n", "The FASTQ record that begins at line 1 ends before its sequence"},
      {"no '+' line", "@a\nACGT\n", "The FASTQ record that begins at line 1 ends before its '+' line"},
      {"another third line", "@a\nACGT\n-\nIIII\n", "The FASTQ record that begins at line 1 has no '+' line at line 3"},
      {"no qualities", "@a\nACGT\n+\n", "The FASTQ record that begins at line 1 ends before its qualities"},
      {"fewer qualities than letters", "@a\nAC\n+\nII\n@b\nACGT\n+\nIII\n",
       "The FASTQ record that begins at line 5 has 3 qualities for 4 letters at line 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // StrEq compares the whole message, so a wrong line number fails too.
    EXPECT_THAT([&] { read_all<FastqSequences>(c.text); }, ThrowsMessage<FormatError>(StrEq(c.error)));
  }
}

}  // namespace
}  // namespace pelvane
