// Level-2 statistics of the sequences of one file: lengths, missing data, characters that are not nucleotide codes,
// average nucleotide proportions and duplicate identifiers.
//
// The figures are built from folds, small accumulators that take a stream of values one at a time and give one
// result at the end. calculate_level2 runs all of them side by side in a single pass over the file, giving bit for
// bit what one pass per figure gives (same values, same order of additions); stats and run_fold are that
// one-figure-per-pass form.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <concepts>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/messages.h"
#include "pelvane/library/source_factory.h"

namespace pelvane {

// A map that keeps its entries in the order they were made.
template <class Key, class Value>
using OrderedMap = std::vector<std::pair<Key, Value>>;

// The characters that mark missing data.
inline constexpr std::string_view MISSING_SYMBOLS = "Nn-?";
// The characters allowed in a sequence: "u" and "U" are not among them.
inline constexpr std::string_view NUCLEOTIDE_SYMBOLS = "acgtnryswkmbdhv-?ACGTNRYSWKMBDHV";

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

// The number as a fold sees it: lengths are whole, percentages real.
inline Number to_number(const Number& value) { return value; }
inline Number to_number(std::size_t value) { return Number::whole(value); }
inline Number to_number(double value) { return Number::real(value); }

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

// How many values the predicate holds for.
template <class Pred>
struct PredFold {
  Pred pred;
  std::size_t acc = 0;
  template <class T>
  void send(const T& value) {
    if (pred(value)) ++acc;
  }
  std::size_t finish() const { return acc; }
};
template <class Pred>
PredFold(Pred) -> PredFold<Pred>;

// The texts that are sent more than once, each with the 0-based positions at which it came, in order of first
// appearance. Texts compare exactly, case included.
class NonUniqueFold {
 public:
  void send(std::string_view value);
  OrderedMap<std::string, std::vector<std::size_t>> finish() const;

 private:
  // A file may hold millions of seqids, nearly all of them distinct. While the file is read a value is only copied
  // into storage that grows in blocks, so that no byte is copied twice; the end sorts the values' hashes to find
  // the ones that came more than once.
  static constexpr std::size_t BLOCK_SIZE = std::size_t{1} << 16;

  std::string_view keep(std::string_view value);

  std::vector<std::unique_ptr<char[]>> text_blocks_;
  char* text_next_ = nullptr;  // the free bytes at the end of the last text block
  std::size_t text_left_ = 0;
  std::vector<std::unique_ptr<std::string_view[]>> value_blocks_;  // each value, BLOCK_SIZE to a block
  std::size_t count_ = 0;
};

// Sends every value in order, then gives the fold's result.
template <std::ranges::input_range Values, class Fold>
auto run_fold(Values&& values, Fold fold) {
  for (auto&& value : values) fold.send(value);
  return fold.finish();
}

// Each element of `rows` is a tuple: its first value goes to the first fold, its second to the second, and so on as
// far as the shorter of the two reaches. Gives the tuple of all folds' results, in fold order.
template <std::ranges::input_range Rows, class... Folds>
auto run_folds(Rows&& rows, std::tuple<Folds...> folds) {
  for (auto&& row : rows) {
    constexpr std::size_t sent =
        std::min(std::tuple_size_v<std::remove_cvref_t<decltype(row)>>, sizeof...(Folds));
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (std::get<I>(folds).send(std::get<I>(row)), ...);
    }(std::make_index_sequence<sent>{});
  }
  return std::apply([](const auto&... fold) { return std::tuple{fold.finish()...}; }, folds);
}

// Mean, minimum and maximum of the numbers in the range that `numbers` starts, in one pass over it.
template <class Factory>
  requires std::invocable<Factory&>
OrderedMap<StatisticType, Number> stats(Factory&& numbers) {
  MeanFold mean;
  MinFold min;
  MaxFold max;
  for (const auto& value : numbers()) {
    const Number number = to_number(value);
    mean.send(number);
    min.send(number);
    max.send(number);
  }
  return {{StatisticType::Mean, Number::real(mean.finish())},
          {StatisticType::Minimum, min.finish()},
          {StatisticType::Maximum, max.finish()}};
}

// Per-sequence figures. The length of a sequence is its number of characters.

// The number of characters that are not in MISSING_SYMBOLS.
std::size_t nonmissing_len(std::string_view sequence);
// (1 - nonmissing_len / length) * 100, computed in that order; 100.0 for the empty sequence, which holds no data.
double missing_percent(std::string_view sequence);
// nonmissing_len is 0; true for the empty sequence.
bool is_only_missing(std::string_view sequence);
// Each character that is not in NUCLEOTIDE_SYMBOLS, as a text, with its 0-based position, in order of position.
std::vector<std::pair<std::string, std::size_t>> find_wrong_characters(std::string_view sequence);

// The share of one nucleotide in a sequence: the sequence is lower-cased (full Unicode lower-casing), and the count
// of the lower-case letter is divided by the length of the lower-cased text. 0.0 for the empty sequence.
struct NucleotidePercent {
  Nucleotide nucleotide;
  double operator()(std::string_view sequence) const;
};
inline NucleotidePercent nucleotide_percent(Nucleotide nucleotide) { return {nucleotide}; }

// The wrong characters of one sequence that has some.
struct SequenceWrongCharacters {
  std::string seqid;
  std::size_t position;  // 0-based among the file's sequences
  std::vector<std::pair<std::string, std::size_t>> characters;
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
std::vector<Message> level2_messages(const Level2Info& info);

// The level-2 figures of the sequences that one source started by `sequences` hands out.
template <SourceFactory Factory>
Level2Info calculate_level2(Factory&& sequences) {
  auto source = sequences();
  Level2Fold fold;
  while (const NamedSequence* named = source.next()) fold.send(*named);
  return std::move(fold).finish();
}

}  // namespace pelvane
