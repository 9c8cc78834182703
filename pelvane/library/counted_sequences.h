// The sequences of a file with their level-2 counts, for the checks and reports that look at every sequence.
//
//   for_each_counted(FileType::Fasta, "q.fas", [](CountedSequence& s) { use(s.seqid, s.counts); });
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/sequence_figures.h"

namespace pelvane {

struct CountedSequence {
  std::string_view seqid;  // valid while `use` runs
  SequenceCounts counts;
  std::uint32_t seqid_hash;  // text_hash(seqid), computed where the sequence is counted
};

// Calls `use` with each sequence of the file at `path` read as `type` (as named_sequences reads it), with its
// counts, in file order and on the calling thread; `use` may take the sequence's parts. A FASTA file is cut into
// pieces of whole records that are read and counted on all cores; the other types are read on a thread of their
// own while the calling thread counts. Throws what named_sequences' sources throw and what `use` throws, after the
// threads have stopped.
void for_each_counted(FileType type, const std::filesystem::path& path,
                      const std::function<void(CountedSequence&)>& use);

}  // namespace pelvane
