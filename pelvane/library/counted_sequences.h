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

namespace pelvane {

struct CountedSequence {
  std::string_view seqid;  // valid while `use` runs
  SequenceCounts counts;
  std::uint32_t seqid_hash;  // text_hash(seqid), computed where the sequence is counted
  std::string_view prepared;  // what SideWork::each_sequence appended for it; valid while `use` runs
};

// Work that goes with the counting, done on the threads that count (for a FASTA file, on all cores). Each part is
// called on several threads at once and must be safe so.
struct SideWork {
  // Sees each piece of a FASTA file's bytes as they are cut: every byte once, each piece whole lines, pieces in any
  // order. For a count that can go with the reading; the bytes are to be read, not changed. Not called for the
  // other types.
  std::function<void(std::span<char> piece)> each_piece;
  // Appends to `text` what `use` will want of a sequence (a line of a report, say), to come as its `prepared`.
  std::function<void(std::string_view seqid, const SequenceCounts& counts, std::string& text)> each_sequence;
};

// Calls `use` with each sequence of the file at `path` read as `type` (as named_sequences reads it), with its
// counts, in file order and on the calling thread; `use` may take the sequence's parts. A FASTA file is cut into
// pieces of whole records that are read and counted on all cores; the other types are read on a thread of their
// own while the calling thread counts. Throws what named_sequences' sources throw and what `use` and `side` throw,
// after the threads have stopped.
void for_each_counted(FileType type, const std::filesystem::path& path,
                      const std::function<void(CountedSequence&)>& use, const SideWork& side = {});

}  // namespace pelvane
