// The sequences of a file with their level-2 counts, for the checks and reports that look at every sequence.
//
//   for_each_counted(FileType::Fasta, "q.fas", [](CountedSequence& s) { use(s.seqid, s.counts); });
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/sequence_figures.h"
#include "pelvane/library/sequence_source.h"
#include "pelvane/library/threads.h"

namespace pelvane {

struct CountedSequence {
  std::string_view seqid;  // valid while `use` runs
  SequenceCounts counts;
  std::uint32_t seqid_hash;  // text_hash(seqid), computed where the sequence is counted
  std::string_view prepared;  // what SideWork::each_sequence appended for it; valid while `use` runs
};

// Work on the characters of each sequence, done on a thread that counts. One SequenceWork serves one thread at a time:
// it sees a sequence's characters part by part, then the sequence's end, sequence after sequence (in file order
// within a piece of a FASTA file, pieces in any order).
class SequenceWork {
 public:
  virtual ~SequenceWork() = default;
  // The next characters of the current sequence: a FASTA sequence line by line as the reader keeps its lines
  // (trimmed right, without the line end), a sequence of another type whole. Valid during the call only.
  virtual void characters(std::string_view part) = 0;
  // The current sequence is complete. What is appended to `text` comes to `use` in its `prepared`, after what
  // SideWork::each_sequence appended.
  virtual void sequence_end(std::string_view seqid, const SequenceCounts& counts, std::string& text) = 0;
};

// Work that goes with the counting, done on the threads that count (for a FASTA file, all the budget grants). Each part is
// called on several threads at once and must be safe so.
struct SideWork {
  // Sees each piece of a FASTA file's bytes as they are cut: every byte once, each piece whole lines, pieces in any
  // order. For a count that can go with the reading; the bytes are to be read, not changed. Not called for the
  // other types.
  std::function<void(std::span<char> piece)> each_piece;
  // Appends to `text` what `use` will want of a sequence (a line of a report, say), to come as its `prepared`.
  std::function<void(std::string_view seqid, const SequenceCounts& counts, std::string& text)> each_sequence;
  // Gives the SequenceWork of a thread that is about to count: asked once by each such thread, one call at a time,
  // so that a caller gathering figures keeps one object per thread and combines them once for_each_counted has
  // returned. The object stays the caller's.
  std::function<SequenceWork&()> sequence_work;
  // The counts hold each sequence's length only, the other counts and seqid_hash left at zero: for a reading that
  // needs no more, which then spends nothing on them.
  bool lengths_only = false;
};

// Calls `use` with each sequence of the file at `path` read as `reading` says (as named_sequences reads it), with its
// counts, in file order and on the calling thread; `use` may take the sequence's parts. A FASTA file is read in one
// stream and cut into pieces of whole records that are counted on the threads `threads` grants; the other types are
// read on a second thread, when granted, while the calling thread counts. Throws what named_sequences' sources
// throw and what `use` and `side` throw, after the threads have stopped.
void for_each_counted(SequenceReading reading, const std::filesystem::path& path,
                      const std::function<void(CountedSequence&)>& use, const SideWork& side = {},
                      ThreadBudget& threads = all_cores());

}  // namespace pelvane
