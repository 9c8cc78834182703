// Sequence sources: the sequences of one file, handed out one at a time by the reader that the file's type selects.
//
//   SequenceSource source = named_sequences(FileType::Fasta, "q.fas");
//   while (const NamedSequence* named = source.next()) use(named->seqid, named->sequence);
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/threads.h"

namespace pelvane {

// One sequence of a file: its identifier and its characters as read.
struct NamedSequence {
  std::string seqid;
  std::string sequence;
  bool operator==(const NamedSequence&) const = default;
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

 private:
  std::unique_ptr<Impl> impl_;
};

// The sequences of the file at `path`, read by the reader of `type` (Newick holds none).
SequenceSource named_sequences(FileType type, const std::filesystem::path& path);

// Thrown when the sequences of a file are asked for whose type holds none (Newick). Its description is empty.
class NotSequenceFileType : public std::logic_error {
 public:
  NotSequenceFileType() : std::logic_error("") {}
};

// read_ahead (threads.h) of named sequences: with a second thread from `threads`, one thread reads the sequences
// while the calling thread uses them in file order.
inline void read_ahead(ThreadBudget& threads, const std::function<bool(NamedSequence&)>& read,
                       const std::function<void(const NamedSequence&)>& use) {
  read_ahead<NamedSequence>(threads, read, use,
                            [](const NamedSequence& s) { return s.seqid.size() + s.sequence.size(); });
}

}  // namespace pelvane
