// Level-3 checks of the sequences of one file, for what tree, alignment and identification programs refuse:
// identifiers with reserved or control characters, empty identifiers, identifiers that become equal once cut at
// the first white space or at 10 characters, identical and reverse-complemented sequences, and lengths far from
// the median.
//
// No sequence is held while the file is read: each one is reduced, where it is counted, to two hashes (of its
// folded characters and of their reverse complement), and the fold keeps per sequence only its length, the smaller
// hash and its identifier. Hashes only find candidates; a second reading of the file compares the candidates' bytes, so
// that a collision of hashes never makes a false group. The end of the fold sorts its arrays where they lie rather
// than copies, since fresh memory costs more to fault in than the sorting costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pelvane/library/counted_sequences.h"
#include "pelvane/library/filetypes.h"
#include "pelvane/library/large_buffer.h"
#include "pelvane/library/messages.h"
#include "pelvane/library/sequence_source.h"
#include "pelvane/library/threads.h"

namespace pelvane {

// The characters that make an identifier unsafe, besides the control characters.
inline constexpr std::string_view UNSAFE_SEQID_CHARACTERS = "()[],:;'\"";
// The length at which some programs cut identifiers.
inline constexpr std::size_t SEQID_CUT_LENGTH = 10;

// A sequence as the comparisons read it: ASCII letters lower-cased, "-" removed, every other byte as it is.
std::string folded_sequence(std::string_view sequence);
// The IUPAC complement of one folded character (a-t, c-g, r-y, k-m, b-v, d-h; s, w, n and the rest unchanged).
char complement(char folded);

// The two hashes of a sequence's folded characters: `forward` of them, `reverse` of their reverse complement. When
// sequence j is the reverse complement of sequence i, the reverse hash of j is the forward hash of i.
struct SequenceHashes {
  std::uint64_t forward = 0;
  std::uint64_t reverse = 0;
  bool operator==(const SequenceHashes&) const = default;
};

namespace level3_internal {
// The hashes are polynomials in SEQUENCE_HASH_BASE modulo 2^64 over the folded characters, each character counting
// as its byte plus one: forward Σ (c_k + 1)·BASE^(n-1-k), reverse Σ (complement(c_k) + 1)·BASE^k, each then passed
// through mixed_hash with the count n of folded characters.
inline constexpr std::uint64_t SEQUENCE_HASH_BASE = 0x9E3779B97F4A7C15ULL;
std::uint64_t mixed_hash(std::uint64_t polynomial, std::uint64_t length);

// The bytes hashed at once, in blocks of 32, by a vector kernel.
inline constexpr std::size_t HASH_BLOCK = 32;
inline constexpr std::size_t HASH_RUN_BLOCKS = 32;
// The polynomials of a run of whole blocks, folding and complement included: with x the run's m bytes,
// forward Σ (fold(x_p) + 1)·BASE^(m-1-p) and reverse Σ (complement(fold(x_p)) + 1)·BASE^-(m-1-p).
struct RunPolynomials {
  std::uint64_t forward = 0;
  std::uint64_t reverse = 0;
  bool gap = false;  // a byte of the run was "-", which the polynomials count as any other byte
  bool operator==(const RunPolynomials&) const = default;
};
// The polynomials of `blocks` (1 to HASH_RUN_BLOCKS) blocks of HASH_BLOCK bytes.
RunPolynomials run_polynomials(const char* bytes, std::size_t blocks);
RunPolynomials run_polynomials_portable(const char* bytes, std::size_t blocks);
// Every way of computing them that this processor can run, the portable one first and run_polynomials' last.
std::vector<RunPolynomials (*)(const char*, std::size_t)> run_polynomials_variants();

// Sorts `hashes` in increasing order where they lie, with no room besides.
void sort_hashes(std::span<std::uint64_t> hashes);
void sort_hashes(std::span<std::uint32_t> hashes);
}  // namespace level3_internal

// Hashes a sequence given part by part, as the counting threads see it, without holding it: runs of HASH_RUN_BLOCKS
// blocks of HASH_BLOCK characters by level3_internal::run_polynomials, the last characters too, after zeros.
class SequenceHasher {
 public:
  void add(std::string_view part);
  // The hashes of the parts added since the last finish; starts afresh.
  SequenceHashes finish();

 private:
  void add_with_gaps(std::string_view part);
  void add_without_gaps(const char* bytes, std::size_t size);
  void add_run(const level3_internal::RunPolynomials& run, std::size_t blocks);

  std::uint64_t forward_ = 0;
  // Horner's rule in the inverse of the base over the complements: the reverse hash times BASE^-(n-1).
  std::uint64_t reverse_ = 0;
  std::uint64_t power_ = 1;  // BASE^length_
  std::uint64_t length_ = 0;
  static constexpr std::size_t RUN_SIZE = level3_internal::HASH_RUN_BLOCKS * level3_internal::HASH_BLOCK;
  // The characters after the last whole run, without gaps, from HASH_BLOCK on: finish puts zeros before them.
  char pending_[level3_internal::HASH_BLOCK + RUN_SIZE];
  std::size_t pending_size_ = 0;
};

// What the fold needs of an identifier besides its text, worked out on the thread that counts its sequence:
// 32-bit hashes (text_hash) of its first word and of its first SEQID_CUT_LENGTH characters, and whether it is
// unsafe.
struct SeqidMarks {
  std::uint32_t first_word_hash = 0;
  std::uint32_t cut_hash = 0;
  bool unsafe = false;
  bool operator==(const SeqidMarks&) const = default;
};
SeqidMarks seqid_marks(std::string_view seqid);

struct Level3Info {
  std::vector<std::pair<std::size_t, std::string>> unsafe_seqids;
  std::vector<std::size_t> empty_seqids;
  // Groups of positions, each in file order, the groups in order of their first position.
  std::vector<std::vector<std::size_t>> first_word_collisions;
  std::vector<std::vector<std::size_t>> cut_collisions;  // at SEQID_CUT_LENGTH characters
  std::vector<std::vector<std::size_t>> identical_sequences;
  // Between groups of identical sequences, each named by its first position: (i, j), i < j, where j's sequence is
  // the reverse complement of i's. A file with many copies of a sequence and of its reverse complement gives one
  // pair, not one per two copies; a palindrome is not paired with itself.
  std::vector<std::pair<std::size_t, std::size_t>> reverse_complements;
  std::vector<std::pair<std::size_t, std::size_t>> length_outliers;  // (position, length)
  double median_length = 0;
  std::size_t sequence_count = 0;
};

// Runs one pass over the sequences of the file, in file order, calling `each` with each of them.
using SequencePass = std::function<void(const std::function<void(const NamedSequence&)>& each)>;

// All level-3 figures: one fold over the sequences given by their identifiers, lengths and hashes.
class Level3Fold {
 public:
  // `hash_mask` is and-ed into every hash the fold compares; the tests give 0 so that all hashes collide.
  explicit Level3Fold(std::uint64_t hash_mask = ~std::uint64_t{0}) : mask_(hash_mask) {}
  void send(std::string_view seqid, std::size_t length, SequenceHashes hashes, SeqidMarks marks);
  // The figures, the work shared out on `threads`. `reread` is called for a second pass only when the hashes name
  // candidates for identical or reverse-complemented sequences; it must give the same sequences again. Call once:
  // the fold's arrays are used up.
  Level3Info finish(const SequencePass& reread, ThreadBudget& threads);

  // Calls `visit` with the position and identifier of each sequence sent, in order.
  template <class Visit>
  void for_each_seqid(Visit visit) const {
    seqids_.for_each(visit);
  }

 private:
  void find_length_outliers(Level3Info& info) const;
  // The groups of identifiers that differ but whose `cut` is equal, found by `hashes` of the cut identifiers;
  // `room` (as long as the fold) is written.
  std::vector<std::vector<std::size_t>> collisions(std::string_view (*cut)(std::string_view),
                                                   const LargeArray<std::uint32_t>& hashes,
                                                   std::span<std::uint32_t> room) const;
  // The hashes that may stand for identical sequences or reverse complements: those that come more than once among
  // the sequence hashes, which are sorted where they lie.
  std::vector<std::uint64_t> sequence_candidates();
  void find_sequence_groups(Level3Info& info, const SequencePass& reread, std::vector<std::uint64_t> candidates) const;

  std::uint64_t mask_;
  PackedTexts seqids_;
  // Per sequence, in file order.
  LargeArray<std::uint64_t> lengths_;
  // The smaller of a sequence's forward and reverse hash: the same for the sequence, its copies and its reverse
  // complements, so that one sorted array finds them all.
  LargeArray<std::uint64_t> sequence_hashes_;
  LargeArray<std::uint32_t> first_word_hashes_;
  LargeArray<std::uint32_t> cut_hashes_;
  std::vector<std::pair<std::size_t, std::string>> unsafe_;
  std::vector<std::size_t> empty_;
};

// The level-3 side of a reading by for_each_counted: put sequence_work() into the SideWork, so that each counting
// thread hashes its sequences and marks their identifiers, and send() each CountedSequence to the fold. The hashes
// and marks come at the end of the sequence's prepared text, after what SideWork::each_sequence appended; send()
// takes them off, leaving that text as each_sequence made it.
class Level3Reading {
 public:
  explicit Level3Reading(std::uint64_t hash_mask = ~std::uint64_t{0}) : fold_(hash_mask) {}
  std::function<SequenceWork&()> sequence_work();
  void send(CountedSequence& counted);
  Level3Fold& fold() { return fold_; }

 private:
  class Hashing : public SequenceWork {
   public:
    void characters(std::string_view part) override { hasher_.add(part); }
    void sequence_end(std::string_view seqid, const SequenceCounts& counts, std::string& text) override;

   private:
    SequenceHasher hasher_;
  };
  std::deque<Hashing> works_;  // one per counting thread; a deque keeps each in place
  Level3Fold fold_;
};

// A second reading of the file at `path` as `reading` says, for Level3Fold::finish.
SequencePass reread_file(SequenceReading file, const std::filesystem::path& path);

// The identifier up to its first white space (space, tab, line feed, vertical tab, form feed, carriage return).
std::string_view first_word(std::string_view seqid);
// The identifier's first SEQID_CUT_LENGTH characters of engine text, or all of it when shorter.
std::string_view cut_seqid(std::string_view seqid);
// Whether the identifier holds one of UNSAFE_SEQID_CHARACTERS or a control character (C0, DEL or C1).
bool is_unsafe_seqid(std::string_view seqid);

// The level-3 figures of the file at `path` read as `reading` says: the hashes are computed on the threads that count
// (for_each_counted), and candidates are decided by reading the file again.
Level3Info calculate_level3(SequenceReading file, const std::filesystem::path& path,
                            std::uint64_t hash_mask = ~std::uint64_t{0}, ThreadBudget& threads = all_cores());

// The level-3 messages of the figures, each kind only when it has something to report: UnsafeSeqids, EmptySeqids,
// SeqidCollisions "first word" then "10 characters" (one per group), IdenticalSequences (one per group),
// ReverseComplementSequences, LengthOutliers.
std::vector<Message> level3_messages(Level3Info info);

}  // namespace pelvane
