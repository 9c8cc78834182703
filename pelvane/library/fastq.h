// The FASTQ reader. A record is four lines: "@" and the identifier, the sequence, "+" (perhaps with the identifier
// again), and the qualities, one for each letter of the sequence. The identifier is the text after "@" up to the
// first white space; the sequence is its line without white space. Qualities are checked for their number only.
// Blank lines between records are passed over.
#pragma once

#include "pelvane/library/input_text.h"
#include "pelvane/library/numbered_lines.h"
#include "pelvane/library/record.h"

namespace pelvane {

// The Fastq branch of named_sequences. It streams: one record is read at a time.
class FastqSequences {
 public:
  explicit FastqSequences(InputText& in) : lines_(in) {}

  // The next record's identifier and sequence, valid until the next call, or nullptr at the end; the caller may take
  // its texts. Throws FormatError, naming the line, on a record that does not begin with "@", lacks its "+" line,
  // ends early, or does not have as many qualities as letters.
  NamedSequence* next();

 private:
  NumberedLines lines_;
  NamedSequence sequence_;
};

}  // namespace pelvane
