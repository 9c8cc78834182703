// Sequence sources: the sequences of one file, handed out one at a time by the reader that the file's type selects.
//
//   SequenceSource source = named_sequences(FileType::Fasta, "q.fas");
//   while (const NamedSequence* named = source.next()) use(named->seqid, named->sequence);
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "pelvane/library/errors.h"
#include "pelvane/library/filetypes.h"
#include "pelvane/library/genbank.h"
#include "pelvane/library/numbered_lines.h"
#include "pelvane/library/record.h"
#include "pelvane/library/threads.h"

namespace pelvane {

// How the sequences of a file are read: by the reader of its type, and for GenBank, how records are taken and named.
// A type alone reads as the described checks do: strictly, each record named by its DEFINITION.
struct SequenceReading {
  SequenceReading(FileType type) : type(type) {}  // NOLINT(google-explicit-constructor): a type reads so
  SequenceReading(FileType type, GenbankReading records, RecordName names)
      : type(type), records(records), names(names) {}
  FileType type;
  GenbankReading records = GenbankReading::Strict;
  RecordName names = RecordName::Definition;
};

// The sequences of one file, handed out one at a time in file order. It opens the file at the first request, not
// when it is made, and closes it when it reports the end, when it fails (before the error reaches the caller) and
// when it goes away early. It serves one pass; another pass asks named_sequences again. Move-only.
class SequenceSource {
 public:
  class Impl;
  explicit SequenceSource(std::unique_ptr<Impl> impl);
  SequenceSource(SequenceSource&&) noexcept;
  SequenceSource& operator=(SequenceSource&&) noexcept;
  ~SequenceSource();

  // The next sequence, valid until the next call, or nullptr at the end; the caller may take its texts. Throws what
  // opening and reading the file throw: FileError, NotSequenceFileType, and the readers' format and missing-entry
  // errors.
  NamedSequence* next();

  // What the reader noted of its matrix (numbered_lines.h) for a type of has_matrix_notes, whole once next() has
  // reported the end; nullptr for the other types and before the end.
  const MatrixNotes* matrix_notes() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// Whether the reader of a type notes what its matrix declares and what programs refuse in it: Phylip, Nexus, Clustal.
bool has_matrix_notes(FileType type);

// The sequences of the file at `path`, read as `reading` says (Newick holds none).
SequenceSource named_sequences(SequenceReading reading, const std::filesystem::path& path);

// read_ahead (threads.h) of named sequences: with a second thread from `threads`, one thread reads the sequences
// while the calling thread uses them in file order.
inline void read_ahead(ThreadBudget& threads, const std::function<bool(NamedSequence&)>& read,
                       const std::function<void(const NamedSequence&)>& use) {
  read_ahead<NamedSequence>(threads, read, use,
                            [](const NamedSequence& s) { return s.seqid.size() + s.sequence.size(); });
}

}  // namespace pelvane
