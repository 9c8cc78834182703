// Level-2 statistics of the sequences of one file: lengths, missing data, characters that are not nucleotide codes,
// average nucleotide proportions and duplicate identifiers.
//
// The figures are built from folds, small accumulators that take a stream of values one at a time and give one
// result at the end. calculate_level2 runs all of them side by side in a single pass over the file, giving bit for
// bit what one pass per figure gives (same values, same order of additions); the tests hold it against that
// one-figure-per-pass definition.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "pelvane/library/byte_scan.h"
#include "pelvane/library/filetypes.h"
#include "pelvane/library/large_buffer.h"
#include "pelvane/library/messages.h"
#include "pelvane/library/sequence_figures.h"
#include "pelvane/library/source_factory.h"
#include "pelvane/library/text.h"
#include "pelvane/library/threads.h"

namespace pelvane {

// A map that keeps its entries in the order they were made.
template <class Key, class Value>
using OrderedMap = std::vector<std::pair<Key, Value>>;

enum class Nucleotide { A = 1, C = 2, G = 3, T = 4 };
inline constexpr std::array<Nucleotide, 4> NUCLEOTIDES{Nucleotide::A, Nucleotide::C, Nucleotide::G, Nucleotide::T};

// "A", "C", "G" or "T".
std::string_view name(Nucleotide nucleotide);

// One statistic of one sequence property.
struct Statistic {
  StatisticType s_type;
  SeqProp prop;
  bool operator==(const Statistic&) const = default;
};

// The smallest value sent, unchanged (a whole number stays whole); a tie keeps the earlier one. Plus infinity when
// nothing was sent.
struct MinFold {
  Number acc = Number::real(std::numeric_limits<double>::infinity());
  void send(const Number& value);
  Number finish() const { return acc; }
};

// The largest value sent, unchanged; a tie keeps the earlier one. Minus infinity when nothing was sent.
struct MaxFold {
  Number acc = Number::real(-std::numeric_limits<double>::infinity());
  void send(const Number& value);
  Number finish() const { return acc; }
};

// The mean, always a real. Whole numbers are summed exactly and divided once; once a real arrives the sum goes on
// in double precision in the order received. NaN when nothing was sent.
struct MeanFold {
  Number acc = Number::whole(0);
  std::size_t count = 0;
  void send(const Number& value);
  double finish() const;
};

// The texts that are sent more than once, each with the 0-based positions at which it came, in order of first
// appearance. Texts compare exactly, case included.
class NonUniqueFold {
 public:
  void send(std::string_view value) { send(value, text_hash(value)); }
  // A value with its text_hash.
  void send(std::string_view value, std::uint32_t hash);
  OrderedMap<std::string, std::vector<std::size_t>> finish() const;

 private:
  // A file may hold millions of seqids, nearly all of them distinct. While the file is read each value is only
  // copied, its length before it, into one growing array, and its 32-bit hash kept: no byte is copied twice and a
  // value costs its own bytes and five or six more. The end sorts a copy of the hashes, 8 bytes a value with the
  // sort's own room, to find the hashes that come more than once, then reads the values again in order and compares
  // only those with such a hash.

  PackedTexts values_;
  LargeArray<std::uint32_t> hashes_;  // of the values, in order
  std::size_t count_ = 0;
};

// The wrong characters of one sequence that has some.
struct SequenceWrongCharacters {
  std::string seqid;
  std::size_t position;  // 0-based among the file's sequences
  WrongCharacterList characters;
  bool operator==(const SequenceWrongCharacters&) const = default;
};

struct Level2Info {
  std::size_t sequence_count = 0;
  // Mean, Minimum, Maximum of SeqLen, then of MissingPercent, then of SeqLenNonMissing. The minimum and maximum of
  // SeqLen and SeqLenNonMissing are whole numbers, the rest reals. With no sequence the means are NaN, the minima
  // plus and the maxima minus infinity.
  OrderedMap<Statistic, Number> descriptive_stats;
  std::size_t count_fully_missing = 0;
  // The sequences that hold wrong characters, in file order. A sequence without any has no entry: with millions
  // of sequences, entries for all of them would cost more time and memory than everything else together.
  std::vector<SequenceWrongCharacters> wrong_characters;
  // A, C, G, T: the mean over the sequences, each sequence weighing the same.
  OrderedMap<Nucleotide, double> nucleotide_proportions;
  // Each seqid that occurs more than once, with its positions, in order of first appearance.
  OrderedMap<std::string, std::vector<std::size_t>> nonunique_seqids;
};

// All level-2 figures side by side: one fold over named sequences.
class Level2Fold {
 public:
  void send(const NamedSequence& named);
  // A sequence given by its counts and the text_hash of its seqid.
  void send(std::string_view seqid, SequenceCounts counts, std::uint32_t seqid_hash);
  // Moves the figures out: std::move(fold).finish().
  Level2Info finish() &&;

 private:
  std::array<MeanFold, 3> means_;  // by property: SeqLen, MissingPercent, SeqLenNonMissing
  std::array<MinFold, 3> minima_;
  std::array<MaxFold, 3> maxima_;
  std::size_t sequence_count_ = 0;
  std::size_t count_fully_missing_ = 0;
  std::vector<SequenceWrongCharacters> wrong_characters_;
  std::array<MeanFold, 4> nucleotides_;
  NonUniqueFold seqids_;
};

// The level-2 messages of the figures, in their fixed order; a file without sequences gets SequenceCount 0 alone.
// The wrong characters move into the messages rather than being copied: there may be one per byte of the file.
std::vector<Message> level2_messages(Level2Info info);

// The level-2 figures of the sequences of the file at `path` read as `type`, counted as for_each_counted gives them
// on up to `threads`.
Level2Info calculate_level2(FileType type, const std::filesystem::path& path, ThreadBudget& threads = all_cores());

// The level-2 figures of the sequences that one source started by `sequences` hands out. With a second thread from
// `threads`, the source is read on it while the caller's thread computes the figures in file order, as one thread
// would.
template <SourceFactory Factory>
Level2Info calculate_level2(Factory&& sequences, ThreadBudget& threads = all_cores()) {
  auto source = sequences();
  Level2Fold fold;
  read_ahead(
      threads,
      [&](NamedSequence& into) {
        auto* named = source.next();
        if (!named) return false;
        if constexpr (std::is_const_v<std::remove_pointer_t<decltype(named)>>) {
          into = *named;
        } else {  // taken rather than copied: a sequence may be as large as the file
          into.seqid.swap(named->seqid);
          into.sequence.swap(named->sequence);
        }
        return true;
      },
      [&](const NamedSequence& named) { fold.send(named); });
  return std::move(fold).finish();
}

}  // namespace pelvane
