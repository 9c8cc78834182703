// The level-2 figures defined one at a time, plainly: folds run over a whole range, and per-sequence figures
// computed character by character. The tests hold the one-pass statistics of the engine against them.
#pragma once

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "pelvane/library/level2.h"
#include "pelvane/library/text.h"

namespace pelvane {

// The number as a fold sees it: lengths are whole, percentages real.
inline Number to_number(const Number& value) { return value; }
inline Number to_number(std::size_t value) { return Number::whole(value); }
inline Number to_number(double value) { return Number::real(value); }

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
    constexpr std::size_t sent = std::min(std::tuple_size_v<std::remove_cvref_t<decltype(row)>>, sizeof...(Folds));
    [&]<std::size_t... I>(std::index_sequence<I...>) { (std::get<I>(folds).send(std::get<I>(row)), ...); }
    (std::make_index_sequence<sent>{});
  }
  return std::apply([](const auto&... fold) { return std::tuple{fold.finish()...}; }, folds);
}

// Mean, minimum and maximum of the numbers in the range that `numbers` starts, in one pass over it.
template <class Factory>
requires std::invocable<Factory&> OrderedMap<StatisticType, Number> stats(Factory&& numbers) {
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

// Pieces of sequence text that take every path of the level-2 code, in this order: nucleotide symbols (the first 12
// are nucleotides and missing-data symbols, the first 19 ASCII), wrong ASCII, then letters above ASCII whose
// lower-casing changes the length or lands in ASCII, and an undecodable byte.
// clang-format off
inline const std::vector<std::string> SEQUENCE_PIECES{
    "A", "C", "G", "T", "a", "c", "g", "t", "N", "n", "-", "?", "R", "y", "U", "u", " ", "X", "*",
    "\xC3\xA9", "\xC4\xB0", "\xC3\x9F", "\xCE\xA3", "\xE2\x84\xAA", "\xEF\xBC\xA1", "\xED\xB3\xBF"};
// clang-format on

// Per-sequence figures, one character at a time. The length of a sequence is its number of characters.

// The number of characters that are not in MISSING_SYMBOLS.
inline std::size_t nonmissing_len(std::string_view sequence) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < sequence.size();) {
    const char32_t c = next_char(sequence, pos);
    if (c >= 0x80 || MISSING_SYMBOLS.find(static_cast<char>(c)) == std::string_view::npos) ++count;
  }
  return count;
}

// (1 - nonmissing_len / length) * 100, computed in that order; 100.0 for the empty sequence, which holds no data.
inline double missing_percent(std::string_view sequence) {
  const std::size_t length = char_count(sequence);
  if (length == 0) return 100.0;
  return (1.0 - static_cast<double>(nonmissing_len(sequence)) / static_cast<double>(length)) * 100.0;
}

// nonmissing_len is 0; true for the empty sequence.
inline bool is_only_missing(std::string_view sequence) { return nonmissing_len(sequence) == 0; }

// Each character that is not in NUCLEOTIDE_SYMBOLS, as a text, with its 0-based position, in order of position.
inline std::vector<std::pair<std::string, std::size_t>> find_wrong_characters(std::string_view sequence) {
  std::vector<std::pair<std::string, std::size_t>> wrong;
  for (std::size_t pos = 0, index = 0; pos < sequence.size(); ++index) {
    const std::size_t start = pos;
    const char32_t c = next_char(sequence, pos);
    if (c >= 0x80 || NUCLEOTIDE_SYMBOLS.find(static_cast<char>(c)) == std::string_view::npos)
      wrong.emplace_back(std::string(sequence.substr(start, pos - start)), index);
  }
  return wrong;
}

// The share of one nucleotide in a sequence: the sequence is lower-cased whole (full Unicode lower-casing, root
// locale), and the count of the lower-case letter is divided by the length of the lower-cased text. 0.0 for the
// empty sequence.
struct NucleotidePercent {
  Nucleotide nucleotide;
  double operator()(std::string_view sequence) const {
    icu::UnicodeString text;
    for (std::size_t pos = 0; pos < sequence.size();) text.append(static_cast<UChar32>(next_char(sequence, pos)));
    text.toLower(icu::Locale::getRoot());
    const char16_t letter = u"acgt"[static_cast<int>(nucleotide) - 1];
    std::size_t count = 0;
    for (int32_t i = 0; i < text.length(); ++i) count += text.charAt(i) == letter;
    const auto length = static_cast<std::size_t>(text.countChar32());
    return length == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(length);
  }
};
inline NucleotidePercent nucleotide_percent(Nucleotide nucleotide) { return {nucleotide}; }

}  // namespace pelvane
