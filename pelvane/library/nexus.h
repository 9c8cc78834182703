// The NEXUS reader: the matrix of the first DATA or CHARACTERS block. Commands, their options and block names are
// read without regard to case; comments in square brackets (which may nest) are dropped wherever they stand; a name
// in single quotes may hold any character, two quotes standing for one. A name keeps its underscores as written.
// Other blocks are passed over, but for the NTAX of a TAXA block, which a CHARACTERS block without one takes.
//
// In the matrix, the FORMAT's MATCHCHAR stands for the first taxon's character at the same site, and its GAP and
// MISSING symbols read as "-" and "?" unless they are symbols the checks take for gaps or missing data already
// ("-"; "?", "N", "n"). Other characters are kept as written; white space between them is ignored.
#pragma once

#include <cstddef>
#include <memory>

#include "pelvane/library/gathered_taxa.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/numbered_lines.h"
#include "pelvane/library/record.h"

namespace pelvane {

// The Nexus branch of named_sequences. A sequential matrix streams: one taxon is read at a time, and only the first
// is kept besides it (for MATCHCHAR). An interleaved one is read whole before its first taxon is handed out, since
// every taxon ends only in the last block; its characters are gathered through a temporary file (gathered_taxa.h),
// so that memory holds names and not the matrix.
class NexusSequences {
 public:
  // `held_bytes`: the characters of an interleaved matrix that memory holds before they go to the temporary file.
  explicit NexusSequences(InputText& in, std::size_t held_bytes = GatheredTaxa::HELD_BYTES);
  NexusSequences(NexusSequences&&) noexcept;
  NexusSequences& operator=(NexusSequences&&) noexcept;
  ~NexusSequences();

  // The next taxon, valid until the next call, or nullptr at the end; the caller may take its texts. Throws
  // FormatError, naming the line, on a file that does not begin with #NEXUS or has no DATA or CHARACTERS block, a
  // comment or quote that is never closed, a MATRIX without NCHAR or without its ';', a sequential taxon with fewer
  // characters than NCHAR or more on the line where it reaches NCHAR, an interleaved taxon with more, and an
  // interleaved block that names a taxon the first one lacks. Fewer or more taxa than NTAX, and interleaved taxa
  // with fewer characters than NCHAR, are read as they are: the check compares them with notes().
  // Throws std::system_error, naming the folder, when the temporary file fails.
  NamedSequence* next();

  // NTAX and NCHAR, and the problems met so far: a DATATYPE other than DNA or RNA (NUCLEOTIDE too), a line longer
  // than MrBayes reads, a bare name holding punctuation, a name repeated in a sequential matrix, an interleaved block
  // that lacks taxa of the first or names them in another order.
  MatrixNotes& notes();

 private:
  class Reader;
  std::unique_ptr<Reader> reader_;
};

}  // namespace pelvane
