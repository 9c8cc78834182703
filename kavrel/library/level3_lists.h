// The lists of the options ListNames (names.tsv) and ListIdentical (identical.tsv): one file's lines, made from the
// level-3 figures of its sequences.
//
//   names.tsv      File  Position  Sequence  Problem  Detail
//   identical.tsv  File  Group  Position  Sequence  Reverse complement
#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pelvane/library/counted_sequences.h"
#include "pelvane/library/filetypes.h"
#include "pelvane/library/level3.h"

namespace kavrel {

inline constexpr std::string_view NAMES_FILE_NAME = "names.tsv";          // ListNames
inline constexpr std::string_view IDENTICAL_FILE_NAME = "identical.tsv";  // ListIdentical

// The column lines, each ending with "\n".
inline constexpr std::string_view NAMES_COLUMN_LINE = "File\tPosition\tSequence\tProblem\tDetail\n";
inline constexpr std::string_view IDENTICAL_COLUMN_LINE = "File\tGroup\tPosition\tSequence\tReverse complement\n";

// The lines of names.tsv for one file called `name`, whose sequences the fold was sent and gave `info`: each
// identifier with unsafe characters (Problem "Unsafe characters", Detail the characters, each once), each empty
// one ("Empty identifier"), then each member of a group that collides at the first word ("Same first word",
// Detail the word) and at 10 characters ("Same first 10 characters", Detail those characters).
std::string names_lines(std::string_view name, const pelvane::Level3Info& info, const pelvane::Level3Fold& fold);

// The lines of identical.tsv for one file: a group for each set of identical sequences together with the set of
// their reverse complements, numbered from 1 in order of first position, its members in file order; "Reverse
// complement" is "yes" for a member of the second set, else "no".
std::string identical_lines(std::string_view name, const pelvane::Level3Info& info, const pelvane::Level3Fold& fold);

// The level-3 part of the reading of one file's sequences, when either list is asked for: the hashes go with the
// counting, and the lists are made at the end.
class Level3Lists {
 public:
  Level3Lists(bool names, bool identical);
  // Puts the hashing into the reading's side work, after the sequence work already there (whose text then comes
  // first in each sequence's prepared text).
  void prepare(pelvane::SideWork& side);
  // Takes the hashing's bytes off the end of the sequence's prepared text (Level3Reading::send): call it before the
  // text is used.
  void send(pelvane::CountedSequence& counted);
  // Reads the file again when candidates for identical sequences are to be decided, checking `cancel` between
  // sequences (throws Cancelled), then appends the lines for the file called `name`. The end of the fold works on
  // `threads`.
  void finish(pelvane::SequenceReading file, const std::filesystem::path& path, std::string_view name, std::string& names,
              std::string& identical, const std::atomic<bool>* cancel, pelvane::ThreadBudget& threads);

 private:
  // Two sequence works of one counting thread, fed alike, the hashing last.
  class Both : public pelvane::SequenceWork {
   public:
    Both(pelvane::SequenceWork& first, pelvane::SequenceWork& second) : first_(&first), second_(&second) {}
    void characters(std::string_view part) override;
    void sequence_end(std::string_view seqid, const pelvane::SequenceCounts& counts, std::string& text) override;

   private:
    pelvane::SequenceWork* first_;
    pelvane::SequenceWork* second_;
  };

  bool names_;
  bool identical_;
  std::optional<pelvane::Level3Reading> reading_;
  std::deque<Both> both_;  // one per counting thread when another work goes with the hashing
};

}  // namespace kavrel
