// The tab reader: a table whose header names a seqid column and a sequence column, one sequence per row.
#pragma once

#include <cstddef>
#include <optional>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/record.h"

namespace pelvane {

// The Tab branch of named_sequences. The seqid and sequence columns are the first header names that contain
// "seqid" and "sequence" without regard to ASCII case; without both there are no sequences. Blank rows are
// skipped; every other row is trimmed as a whole and then split at each tab, so empty fields at either end vanish
// and the later fields move left. A field that a short row lacks reads as the empty text.
class TabSequences {
 public:
  explicit TabSequences(InputText& in) : in_(&in) {}

  // The next row's sequence, valid until the next call, or nullptr at the end; the caller may take its texts.
  NamedSequence* next();

 private:
  InputText* in_;
  bool started_ = false;
  bool done_ = false;
  std::size_t seqid_column_ = 0;
  std::size_t sequence_column_ = 0;
  NamedSequence sequence_;
};

TabSequences _tab_named_sequences(InputText& in);

}  // namespace pelvane
