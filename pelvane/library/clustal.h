// The Clustal reader. The first line that is not blank begins with CLUSTAL, MUSCLE or PROBCONS (the header those
// programs write). Then come blocks, each ending at a blank line or at a conservation line (one that begins with
// white space, marking the columns below which all taxa agree), which is ignored: every line of a block holds a name,
// white space and a piece of the taxon's sequence, which may be followed by a running count of its characters.
// The first block sets the taxa and their order; every later block names them again in that order.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "pelvane/library/gathered_taxa.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/numbered_lines.h"
#include "pelvane/library/record.h"

namespace pelvane {

// The Clustal branch of named_sequences. The matrix is read whole before its first taxon is handed out, since every
// taxon ends only in the last block; its characters are gathered through a temporary file (gathered_taxa.h), so that
// memory holds names and not the matrix.
class ClustalSequences {
 public:
  // `held_bytes`: the characters of the matrix that memory holds before they go to the temporary file.
  explicit ClustalSequences(InputText& in, std::size_t held_bytes = GatheredTaxa::HELD_BYTES)
      : lines_(in), gathered_(held_bytes) {}

  // The next taxon, valid until the next call, or nullptr at the end; the caller may take its texts. Throws
  // FormatError, naming the line, on a file without the header, a block whose names are not the first block's and a
  // block with fewer taxa than the first.
  // Throws std::system_error, naming the folder, when the temporary file fails.
  NamedSequence* next();

  // The problems met: a name that the first block repeats. A Clustal file declares no dimensions.
  MatrixNotes& notes() { return notes_; }

 private:
  void gather();

  NumberedLines lines_;
  MatrixNotes notes_;
  bool started_ = false;
  std::size_t handed_out_ = 0;
  std::vector<std::string> names_;  // the taxa, once the matrix is read whole
  GatheredTaxa gathered_;
  NamedSequence sequence_;
};

}  // namespace pelvane
