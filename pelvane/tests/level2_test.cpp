/*
 * Checks the level-2 figures from the parts up to the whole: folds over fixed values, per-sequence
 * figures against tables, then the complete result for a set of sequences. For a complete result,
 * level2_of serves a vector through MemorySource to calculate_level2, and rendered_level2 turns
 * the Level2Info into message texts that can be compared line by line. ten_passes builds the same
 * Level2Info from the plain definitions and serves as the reference for random input. It uses the
 * folds that the FoldTest cases check against fixed values, so a failure there also puts the
 * reference in doubt. The remaining tests cover reading ahead on threads, errors from a source and
 * the handling of files by FileChecker.
 */
#include "pelvane/library/level2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pelvane/library/file_checker.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/record.h"
#include "pelvane/library/text.h"
#include "pelvane/tests/level2_definition.h"
#include "pelvane/tests/memory_source.h"
#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

using Pairs = std::vector<std::pair<std::string, std::size_t>>;

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// U+DCFF in engine text: the byte FF of input that is not UTF-8.
const std::string UNDECODABLE_FF = "\xED\xB3\xBF";

// Comparing rendered texts makes a whole number and a real one differ: a minimum length shows as
// 4, a mean length as 4.0.
std::vector<std::string> rendered(const std::vector<Message>& messages) {
  std::vector<std::string> out;
  for (const Message& m : messages) out.push_back(render(m));
  return out;
}

std::vector<std::string> rendered_level2(const Level2Info& info) { return rendered(level2_messages(info)); }

// The lambda holds a reference to the vector, which is enough because the figures are complete
// when calculate_level2 returns. That also lets a test pass a temporary list.
Level2Info level2_of(const std::vector<NamedSequence>& sequences) {
  return calculate_level2([&] { return MemorySource(sequences); });
}

// One figure of every sequence, in order.
template <class Figure>
auto each(const std::vector<NamedSequence>& sequences, Figure figure) {
  // The call inside decltype is not evaluated, so an empty vector is fine here. The figure has to
  // return by value, since a vector cannot hold references; its return type later decides between
  // whole (std::size_t) and real (double) in to_number.
  std::vector<decltype(figure(sequences.front()))> values;
  for (const NamedSequence& s : sequences) values.push_back(figure(s));
  return values;
}

// The figures by their definition: one pass over the sequences per figure, each with its own fold.
Level2Info ten_passes(const std::vector<NamedSequence>& sequences) {
  // The ten passes are three for the statistics, one for the fully missing sequences, one for the
  // wrong characters, four for the nucleotides and one for the seqids. The sequence count needs no
  // pass.
  Level2Info info;
  // Adds three entries for one property, in the order mean, minimum, maximum that stats gives. The
  // order of the calls below matters as well, because the rendered messages are compared as a
  // list.
  const auto enter = [&](SeqProp prop, auto figure) {
    for (const auto& [s_type, value] : stats([&] { return each(sequences, figure); }))
      info.descriptive_stats.emplace_back(Statistic{s_type, prop}, value);
  };
  enter(SeqProp::SeqLen, [](const NamedSequence& s) { return char_count(s.sequence); });
  enter(SeqProp::MissingPercent, [](const NamedSequence& s) { return missing_percent(s.sequence); });
  enter(SeqProp::SeqLenNonMissing, [](const NamedSequence& s) { return nonmissing_len(s.sequence); });
  // PredFold{is_only_missing} deduces a function pointer as its predicate, and every std::string
  // sent to it converts to the std::string_view it takes. An empty sequence counts as fully
  // missing.
  info.count_fully_missing =
      run_fold(each(sequences, [](const NamedSequence& s) { return s.sequence; }), PredFold{is_only_missing});
  info.sequence_count = sequences.size();
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    // Starts afresh for each sequence, so the list can be moved into the result below without
    // leaving anything behind for the next one.
    WrongCharacterList wrong;
    for (const auto& [text, position] : find_wrong_characters(sequences[i].sequence)) {
      std::size_t pos = 0;
      // The definition gives the wrong character as text, while the list takes a code point, so
      // the text is decoded again. It holds exactly one character, so one next_char call from
      // position 0 reads all of it.
      wrong.push_back(next_char(text, pos), position);
    }
    // A sequence without wrong characters gets no entry, so the entry carries the 0-based index i
    // of its sequence: its place in the list does not tell it.
    if (!wrong.empty()) info.wrong_characters.push_back({sequences[i].seqid, i, std::move(wrong)});
  }
  // The order of NUCLEOTIDES becomes the order of the entries. The mean is taken over the shares
  // of the sequences, not over their pooled characters, so a short sequence weighs as much as a
  // long one.
  for (Nucleotide n : NUCLEOTIDES) {
    const auto proportions =
        each(sequences, [n](const NamedSequence& s) { return Number::real(nucleotide_percent(n)(s.sequence)); });
    info.nucleotide_proportions.emplace_back(n, run_fold(proportions, MeanFold{}));
  }
  // Seqids are compared exactly, so "s1" and "S1" are different, and the positions recorded are
  // 0-based indexes of sequences.
  info.nonunique_seqids = run_fold(each(sequences, [](const NamedSequence& s) { return s.seqid; }), NonUniqueFold{});
  return info;
}

// Whole 7 comes before real 7.0 and the two compare equal, so the maximum must stay the whole one.
// Replacing the held value on equality would change how the figure is rendered, 7.0 instead of 7.
TEST(FoldTest, MinAndMaxKeepTheFirstOfEqualValuesUnchanged) {
  const std::vector<Number> values{Number::whole(4), Number::real(4.0), Number::real(2.5), Number::whole(7),
                                   Number::real(7.0)};
  const Number min = run_fold(values, MinFold{});
  const Number max = run_fold(values, MaxFold{});
  EXPECT_FALSE(min.is_whole());
  EXPECT_EQ(min.as_real(), 2.5);
  ASSERT_TRUE(max.is_whole());
  EXPECT_EQ(max.as_whole(), 7u);

  EXPECT_TRUE(run_fold(std::vector<Number>{Number::whole(3), Number::real(3.0)}, MinFold{}).is_whole());
  // With nothing sent, the folds give their real starting values, infinity for the minimum and
  // minus infinity for the maximum.
  EXPECT_EQ(run_fold(std::vector<Number>{}, MinFold{}).as_real(), INFINITY);
  EXPECT_EQ(run_fold(std::vector<Number>{}, MaxFold{}).as_real(), -INFINITY);
}

TEST(FoldTest, MeanSumsWholeNumbersExactlyAndRealsInOrder) {
  // 2^53 + 1 has no double: summing whole numbers as doubles would lose the 1 and give 2^52.
  const std::size_t big = (std::size_t{1} << 53) + 1;
  // The exact sum is 2^53 + 2, and half of it, 2^52 + 1, does have a double, so the comparison can
  // be exact.
  EXPECT_EQ(run_fold(std::vector<Number>{Number::whole(big), Number::whole(1)}, MeanFold{}),
            static_cast<double>((std::size_t{1} << 52) + 1));
  EXPECT_EQ(run_fold(std::vector<Number>{Number::whole(1), Number::whole(2)}, MeanFold{}), 1.5);
  // In order: (1e16 + 1.0) + 1.0 loses both ones, while 1e16 + (1.0 + 1.0) would keep them.
  EXPECT_EQ(run_fold(std::vector<Number>{Number::real(1e16), Number::real(1.0), Number::real(1.0)}, MeanFold{}),
            1e16 / 3);
  // The mean of nothing is NaN, which is unequal even to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(run_fold(std::vector<Number>{}, MeanFold{})));
}

TEST(FoldTest, PredAndNonUnique) {
  const std::vector<std::string> ids{"a", "b", "a", "A", "c", "b", "a"};
  EXPECT_EQ(run_fold(ids, PredFold{[](const std::string& s) { return s == "a"; }}), 3u);
  // The entries follow the first appearance of their values and list every position, the first
  // included. "A" and "c" occur once and are left out.
  const OrderedMap<std::string, std::vector<std::size_t>> expected{{"a", {0, 2, 6}}, {"b", {1, 5}}};
  EXPECT_EQ(run_fold(ids, NonUniqueFold{}), expected);
  EXPECT_TRUE(run_fold(std::vector<std::string>{"x", "X", "y"}, NonUniqueFold{}).empty());
}

TEST(FoldTest, NonUniqueOverManyAndLongValues) {
  // More values than one storage block holds, and values longer than a text block.
  std::vector<std::string> values;
  // The names start again at i = 70000, so seq0 to seq29999 occur twice, 70000 positions apart,
  // and seq30000 to seq69999 once.
  for (std::size_t i = 0; i < 100000; ++i) values.push_back("seq" + std::to_string(i % 70000));
  const std::string long_value(3 << 20, 'x');
  values.push_back(long_value);
  // Position 100001 gives seq69999 its second occurrence, between the two long values at 100000
  // and 100002. Its first is at 69999, so it must come before the long value in the result.
  values.push_back("seq69999");
  values.push_back(long_value);
  const auto repeated = run_fold(values, NonUniqueFold{});
  // In order of first appearance: seq0 to seq29999, seq69999, the long value.
  using Entry = std::pair<std::string, std::vector<std::size_t>>;
  // 30000 names repeated by the loop, plus seq69999 and the long value. This is an ASSERT because
  // the indexing below needs that many entries.
  ASSERT_EQ(repeated.size(), 30002u);
  EXPECT_EQ(repeated[0], (Entry{"seq0", {0, 70000}}));
  EXPECT_EQ(repeated[29999], (Entry{"seq29999", {29999, 99999}}));
  EXPECT_EQ(repeated[30000], (Entry{"seq69999", {69999, 100001}}));
  EXPECT_EQ(repeated[30001], (Entry{long_value, {100000, 100002}}));
}

// Compares the fold with a plain map on 20000 values from a fixed seed, which leave many
// occurrences for each distinct value.
TEST(FoldTest, NonUniqueAgreesWithItsDefinitionOnRandomValues) {
  // Empty and short values that repeat often, and values long enough to need two and three bytes for their length,
  // over several storage blocks.
  std::mt19937 random(7);
  std::vector<std::string> values;
  for (int i = 0; i < 20000; ++i) {
    const std::size_t kind = random() % 20;
    // Kind 0 gives lengths 16380 to 16389, kinds 1 to 3 give 120 to 139, and the rest 0 to 3. The
    // two long ranges straddle 16384 and 128, so lengths on both sides of each boundary occur.
    const std::size_t length = kind == 0 ? 16380 + random() % 10 : kind < 4 ? 120 + random() % 20 : random() % 4;
    std::string value;
    // For the long kinds the index is random() % 1, which is 0, so those values are all "a" and
    // equal lengths mean equal values. Short values mix three bytes, one of them above ASCII.
    for (std::size_t k = 0; k < length; ++k) value += "aA\x80"[random() % (kind < 4 ? 1 : 3)];
    values.push_back(value);
  }
  // The definition: a map from each value to its positions, then those with more than one in order of their first.
  std::map<std::string, std::vector<std::size_t>> positions;
  for (std::size_t i = 0; i < values.size(); ++i) positions[values[i]].push_back(i);
  OrderedMap<std::string, std::vector<std::size_t>> expected;
  for (auto& [value, at] : positions)
    if (at.size() > 1) expected.emplace_back(value, at);
  // The map hands out its values in key order, while the fold reports them by first appearance.
  // Two values cannot share a first position, so the sort has no ties.
  std::ranges::sort(expected, {}, [](const auto& entry) { return entry.second.front(); });

  const auto repeated = run_fold(values, NonUniqueFold{});
  // 10 lengths near 16384, 20 near 128, and 1 + 3 + 9 + 27 = 40 short values of up to three
  // characters from three make 70. Changing the seed or the number of values could leave one of
  // them without a repeat.
  EXPECT_EQ(repeated.size(), 70u) << "every length of the long values and every short value repeats";
  // EXPECT_TRUE prints neither side on failure, which matters with values of some 16000
  // characters.
  EXPECT_TRUE(repeated == expected);
}

TEST(FoldTest, RunFoldsFeedsEachFoldItsColumnAsFarAsTheShorterReaches) {
  const std::vector<std::tuple<Number, Number>> rows{{Number::whole(1), Number::whole(5)},
                                                     {Number::whole(3), Number::whole(2)}};
  // Two columns meet three folds, so run_folds sends to the first two. The mean sees 1 and 3, the
  // minimum 5 and 2, and the maximum nothing.
  const auto [mean, min, max] = run_folds(rows, std::tuple{MeanFold{}, MinFold{}, MaxFold{}});
  EXPECT_EQ(mean, 2.0);
  EXPECT_EQ(min.as_whole(), 2u);
  EXPECT_EQ(max.as_real(), -INFINITY);  // the rows have no third value
}

TEST(FoldTest, StatsGivesMeanMinimumMaximum) {
  const std::vector<std::size_t> lengths{650, 640, 658};
  // stats takes something to call, not the range itself. The copy returned here lives until the
  // loop inside stats ends.
  const auto result = stats([&] { return lengths; });
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0].first, StatisticType::Mean);
  EXPECT_EQ(result[1].first, StatisticType::Minimum);
  EXPECT_EQ(result[2].first, StatisticType::Maximum);
  // The lengths add up to 1948. The mean is a real number even for whole input, while the minimum
  // and maximum stay whole.
  EXPECT_EQ(result[0].second.as_real(), 1948.0 / 3);
  EXPECT_EQ(result[1].second.as_whole(), 640u);
  EXPECT_EQ(result[2].second.as_whole(), 658u);
}

// A wrong character still counts as data: "xXuU*.1" has seven wrong characters and nothing
// missing. The mixed-case row has 32 characters, of which n, N, - and ? are missing, so 4/32 gives
// 12.5. In the last row the undecodable byte is at byte offset 4 but at position 3, because the
// accented letter takes two bytes.
TEST(Level2FiguresTest, PerSequence) {
  struct Case {
    std::string sequence;
    std::size_t nonmissing;
    double missing;
    Pairs wrong;
  } cases[] = {
      {"ACGT", 4, 0.0, {}},
      {"ACGN", 3, 25.0, {}},
      {"ACGTN", 4, 19.999999999999996, {}},  // 1 - 4/5 is not exactly 0.2
      {"Nn-?", 0, 100.0, {}},
      {"", 0, 100.0, {}},
      {"acgtnryswkmbdhv-?ACGTNRYSWKMBDHV", 28, 12.5, {}},
      {"AC GU", 5, 0.0, {{" ", 2}, {"U", 4}}},
      {"xXuU*.1", 7, 0.0, {{"x", 0}, {"X", 1}, {"u", 2}, {"U", 3}, {"*", 4}, {".", 5}, {"1", 6}}},
      {"A\xC3\xA9N" + UNDECODABLE_FF, 3, 25.0, {{"\xC3\xA9", 1}, {UNDECODABLE_FF, 3}}},  // positions in characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence);
    EXPECT_EQ(nonmissing_len(c.sequence), c.nonmissing);
    EXPECT_EQ(missing_percent(c.sequence), c.missing);
    EXPECT_EQ(is_only_missing(c.sequence), c.nonmissing == 0);
    EXPECT_EQ(find_wrong_characters(c.sequence), c.wrong);
  }
}

// N counts towards the length, so "TTTN" gives 3/4 for T, and U is not taken for T. The repeated
// text with U+0130 has 50000 letters "a" among 150000 lower-cased characters, which must give the
// same double as 1.0 / 3.
TEST(Level2FiguresTest, NucleotideShareDividesByTheLowerCasedLength) {
  struct Case {
    std::string sequence;
    Nucleotide nucleotide;
    double share;
  } cases[] = {
      {"ACGT", Nucleotide::A, 0.25},
      {"aAcC", Nucleotide::C, 0.5},
      {"TTTN", Nucleotide::T, 0.75},
      {"", Nucleotide::G, 0.0},
      {"U", Nucleotide::T, 0.0},
      // U+0130 lower-cases to "i" and U+0307: two characters, so the text is three long once lower-cased.
      {"\xC4\xB0"
       "A",
       Nucleotide::A, 1.0 / 3},
      // The Kelvin sign lower-cases to an ASCII "k"; still no nucleotide.
      {"\xE2\x84\xAA"
       "G",
       Nucleotide::G, 0.5},
      // A character for an undecodable byte is one character and no letter.
      {UNDECODABLE_FF + "a" + UNDECODABLE_FF + "a", Nucleotide::A, 0.5},
      // Long enough to be lower-cased in several pieces.
      {repeat("\xC4\xB0"
              "A",
              50000),
       Nucleotide::A, 1.0 / 3},
      {repeat("\xCE\xA3"
              "T",
              50000),
       Nucleotide::T, 0.5},
  };
  for (const Case& c : cases) {
    // The trace is cut to 40 bytes because the repeated texts are up to 150000 bytes long.
    SCOPED_TRACE(c.sequence.substr(0, 40));
    EXPECT_EQ(nucleotide_percent(c.nucleotide)(c.sequence), c.share);
  }
}

// One small input that can be followed by hand. The missing percentages 0, 25 and 25 average
// 16.67. G has shares of 0.25, 0.25 and 0, so 0.5 / 3 gives 0.1667, and T has 0.25 / 3. The U is
// reported at position 3 of sequence 2, both counted from 0, and s1 is a duplicate at 0 and 2.
TEST(Level2Test, WorkedExample) {
  const std::vector<NamedSequence> sequences{{"s1", "ACGT"}, {"s2", "ACGN"}, {"s1", "AC-U"}};
  const std::vector<std::string> expected{
      "SequencesHaveSameLength(length=4)",
      "ComputedStatistic(property=<SeqProp.SeqLen: 1>, statistic=<StatisticType.Mean: 1>, value=4.0)",
      "ComputedStatistic(property=<SeqProp.SeqLen: 1>, statistic=<StatisticType.Minimum: 2>, value=4)",
      "ComputedStatistic(property=<SeqProp.SeqLen: 1>, statistic=<StatisticType.Maximum: 3>, value=4)",
      "ComputedStatistic(property=<SeqProp.MissingPercent: 2>, statistic=<StatisticType.Mean: 1>, "
      "value=16.666666666666668)",
      "ComputedStatistic(property=<SeqProp.MissingPercent: 2>, statistic=<StatisticType.Minimum: 2>, value=0.0)",
      "ComputedStatistic(property=<SeqProp.MissingPercent: 2>, statistic=<StatisticType.Maximum: 3>, value=25.0)",
      "ComputedStatistic(property=<SeqProp.SeqLenNonMissing: 3>, statistic=<StatisticType.Mean: 1>, "
      "value=3.3333333333333335)",
      "ComputedStatistic(property=<SeqProp.SeqLenNonMissing: 3>, statistic=<StatisticType.Minimum: 2>, value=3)",
      "ComputedStatistic(property=<SeqProp.SeqLenNonMissing: 3>, statistic=<StatisticType.Maximum: 3>, value=4)",
      "NoMissingDataOnlySequences()",
      "WrongCharacters(sequence='s1', line=2, wrong_characters=[('U', 3)])",
      "AverageNucleotideProportion(nucleotide='A', value=0.25)",
      "AverageNucleotideProportion(nucleotide='C', value=0.25)",
      "AverageNucleotideProportion(nucleotide='G', value=0.16666666666666666)",
      "AverageNucleotideProportion(nucleotide='T', value=0.08333333333333333)",
      "DuplicateSeqids(lines=[0, 2])",
  };
  EXPECT_EQ(rendered_level2(level2_of(sequences)), expected);
}

TEST(Level2Test, OnePassGivesWhatOnePassPerFigureGives) {
  // Pieces that take every path: ASCII in both cases, missing symbols, wrong ASCII, non-ASCII letters whose
  // lower-casing changes the length or lands in ASCII, and undecodable bytes.
  const std::vector<std::string>& pieces = SEQUENCE_PIECES;
  std::mt19937 random(20240611);
  std::vector<NamedSequence> sequences;
  for (int i = 0; i < 400; ++i) {
    // Mostly short; some long ones of nucleotide symbols only, counted sixteen bytes at a time in lanes that hold
    // up to 255.
    const bool long_symbols = i % 40 == 0;
    // The first 14 pieces are nucleotides, missing symbols, R and y; the first 19 add wrong ASCII;
    // the full list adds the rest. Reordering SEQUENCE_PIECES would silently change what these
    // cuts select.
    const std::size_t pieces_used = long_symbols ? 14 : i % 3 != 0 ? 19 : pieces.size();
    // Long sequences have 4000 to 11999 pieces, far more than 255, and the others 0 to 40, so
    // empty sequences can occur too.
    const std::size_t length = long_symbols ? 4000 + random() % 8000 : random() % 41;
    std::string sequence;
    for (std::size_t k = 0; k < length; ++k) sequence += pieces[random() % pieces_used];
    // There are 300 possible seqids, 150 numbers with either case of the letter, for 400
    // sequences, so duplicates are certain.
    const std::string seqid = (random() % 2 ? "s" : "S") + std::to_string(random() % 150);
    sequences.push_back({seqid, sequence});
  }

  const Level2Info one = level2_of(sequences);
  const Level2Info reference = ten_passes(sequences);
  // The renderings show whole against real and every double's shortest digits.
  EXPECT_EQ(rendered_level2(one), rendered_level2(reference));
  // Compared directly as well, since the messages for a non-empty input do not show every field:
  // the worked example renders no sequence count.
  EXPECT_EQ(one.wrong_characters, reference.wrong_characters);
  EXPECT_EQ(one.sequence_count, reference.sequence_count);
  EXPECT_EQ(one.count_fully_missing, reference.count_fully_missing);
}

TEST(ReadAheadTest, UsesEverySequenceInOrderAndPassesErrorsOnAfterThoseBefore) {
  ThreadBudget threads(2);
  // Counts of sequences that fill no batch, several batches by count, and several by size.
  for (const std::size_t count : {0, 1, 10000}) {
    for (const std::size_t length : {3, 300000}) {
      // Leaves out 10000 with the long length. Count 1 stands for the case by size, where the
      // reader below supplies 40 sequences.
      if (length > 3 && count > 1) continue;
      SCOPED_TRACE(std::to_string(count) + " of length " + std::to_string(length));
      std::size_t read = 0;
      std::vector<std::string> used;
      read_ahead(
          threads,
          [&](NamedSequence& into) {
            // Returning false ends the input. With length 300000 and count 1 that happens after 40
            // sequences, 12 million characters in all; with count 0 it happens on the first call.
            if (read == count * (length > 3 ? 40 : 1)) return false;
            into = {std::to_string(read++), std::string(length, 'a')};
            return true;
          },
          [&](const NamedSequence& named) {
            EXPECT_EQ(named.sequence.size(), length);
            used.push_back(named.seqid);
          });
      // Stops the test here on a mismatch. Each seqid is the number of its read, so the loop below
      // proves that nothing was lost, repeated or reordered.
      ASSERT_EQ(used.size(), read);
      for (std::size_t i = 0; i < used.size(); ++i) ASSERT_EQ(used[i], std::to_string(i));
    }
  }

  std::size_t read = 0;
  std::size_t used = 0;
  // Supplies sequences 0 to 8999 and throws on the call after them. The error must reach the
  // caller of read_ahead, but not before those 9000 have been used.
  const auto failing_read = [&](NamedSequence& into) {
    if (read == 9000) throw std::runtime_error("read fails");
    into.seqid = std::to_string(read++);
    return true;
  };
  EXPECT_THROW(read_ahead(threads, failing_read, [&](const NamedSequence&) { ++used; }), std::runtime_error);
  EXPECT_EQ(used, 9000u) << "every sequence read before the error is used";

  // Both counters are captured by reference and still hold 9000 from the part above.
  read = 0;
  used = 0;
  const auto failing_use = [&](const NamedSequence&) {
    // The count is raised before the throw, so a final value of exactly 5000 shows that no
    // sequence was used after the failure.
    if (++used == 5000) throw std::logic_error("use fails");
  };
  // The bound makes the reader finish even if the failure did not stop it. In that case read would
  // reach 1000000 and the last check would fail.
  EXPECT_THROW(read_ahead(threads, [&](NamedSequence&) { return ++read < 1000000; }, failing_use), std::logic_error);
  EXPECT_EQ(used, 5000u);
  EXPECT_LT(read, 1000000u) << "reading stops soon after";
}

TEST(Level2Test, StartsOneSourceAndPassesItsErrorOn) {
  const std::vector<NamedSequence> sequences{{"a", "AC"}, {"b", "ACG"}};
  int starts = 0;
  // Counts how often a source is asked for. A second start would mean reading the input again,
  // which the single pass must not need.
  calculate_level2([&] {
    ++starts;
    return MemorySource(sequences);
  });
  EXPECT_EQ(starts, 1);

  struct FailingSource {
    NamedSequence first{"a", "ACGT"};
    int calls = 0;
    // The first call hands out a pointer into the source itself and the second throws, so the
    // error comes after one good sequence, in the middle of the pass.
    const NamedSequence* next() {
      if (calls++ == 0) return &first;
      throw std::runtime_error("malformed record");
    }
  };
  EXPECT_THROW(calculate_level2([] { return FailingSource{}; }), std::runtime_error);
}

// An empty sequence contributes 0 to the nucleotide means, so (0 + 0.25) / 2 gives 0.125. In the
// last case five of six sequences have a share of 0.25, and 1.25 / 6 gives 0.2083. "Y" is no
// duplicate of "y", and x is listed before y because it appears first.
TEST(Level2Test, MessagesForTheEdgeCases) {
  struct Case {
    std::string name;
    std::vector<NamedSequence> sequences;
    std::vector<std::string> expected;  // the messages other than the nine statistics
  } cases[] = {
      {"no sequence: the count alone", {}, {"SequenceCount(count=0)"}},
      {"an empty sequence is all missing, with no nucleotide",
       {{"e", ""}, {"f", "ACGT"}},
       {"SequenceLenghtsBetween(min=0, max=4)", "MissingDataOnlySequences(count=1)",
        "AverageNucleotideProportion(nucleotide='A', value=0.125)",
        "AverageNucleotideProportion(nucleotide='C', value=0.125)",
        "AverageNucleotideProportion(nucleotide='G', value=0.125)",
        "AverageNucleotideProportion(nucleotide='T', value=0.125)"}},
      {"lower and upper case alike; missing only; duplicates in order of first appearance",
       {{"x", "acgt"}, {"y", "ACGT"}, {"x", "NN-?"}, {"Y", "ACGT"}, {"y", "TGCA"}, {"x", "acgt"}},
       {"SequencesHaveSameLength(length=4)", "MissingDataOnlySequences(count=1)",
        "AverageNucleotideProportion(nucleotide='A', value=0.20833333333333334)",
        "AverageNucleotideProportion(nucleotide='C', value=0.20833333333333334)",
        "AverageNucleotideProportion(nucleotide='G', value=0.20833333333333334)",
        "AverageNucleotideProportion(nucleotide='T', value=0.20833333333333334)", "DuplicateSeqids(lines=[0, 2, 5])",
        "DuplicateSeqids(lines=[1, 4])"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> messages = rendered_level2(level2_of(c.sequences));
    // The statistics are dropped here to keep the tables short; EmptySequenceStatistics looks at
    // them instead.
    std::erase_if(messages, [](const std::string& m) { return m.starts_with("ComputedStatistic("); });
    EXPECT_EQ(messages, c.expected);
  }
}

// The empty sequence enters every statistic: with length 0, with 100 percent missing, so that (100
// + 25) / 2 gives 62.5, and with 0 non-missing characters, so that (0 + 3) / 2 gives 1.5.
TEST(Level2Test, EmptySequenceStatistics) {
  const Level2Info info = level2_of({{"e", ""}, {"f", "ACGN"}});
  const std::vector<std::string> expected{
      "ComputedStatistic(property=<SeqProp.SeqLen: 1>, statistic=<StatisticType.Mean: 1>, value=2.0)",
      "ComputedStatistic(property=<SeqProp.SeqLen: 1>, statistic=<StatisticType.Minimum: 2>, value=0)",
      "ComputedStatistic(property=<SeqProp.SeqLen: 1>, statistic=<StatisticType.Maximum: 3>, value=4)",
      "ComputedStatistic(property=<SeqProp.MissingPercent: 2>, statistic=<StatisticType.Mean: 1>, value=62.5)",
      "ComputedStatistic(property=<SeqProp.MissingPercent: 2>, statistic=<StatisticType.Minimum: 2>, value=25.0)",
      "ComputedStatistic(property=<SeqProp.MissingPercent: 2>, statistic=<StatisticType.Maximum: 3>, value=100.0)",
      "ComputedStatistic(property=<SeqProp.SeqLenNonMissing: 3>, statistic=<StatisticType.Mean: 1>, value=1.5)",
      "ComputedStatistic(property=<SeqProp.SeqLenNonMissing: 3>, statistic=<StatisticType.Minimum: 2>, value=0)",
      "ComputedStatistic(property=<SeqProp.SeqLenNonMissing: 3>, statistic=<StatisticType.Maximum: 3>, value=3)",
  };
  std::vector<std::string> messages = rendered_level2(info);
  std::erase_if(messages, [](const std::string& m) { return !m.starts_with("ComputedStatistic("); });
  EXPECT_EQ(messages, expected);
}

TEST(CheckLevel2Test, FailuresAppendNothing) {
  TempDir dir;
  const auto tree = dir.write("t.nwk", "(a,b);");
  // A GenBank record that ends after its FEATURES heading, with neither sequence nor end marker.
  const auto broken =
      dir.write("b.gb", "LOCUS       Y 4 bp\nDEFINITION  d\nFEATURES             Location/Qualifiers\n");
  const auto missing = dir.path() / "missing.fas";
  FileChecker checker(no_trace());
  // Leaves one message in the checker beforehand, so the last check can show that the failures
  // neither add to the messages nor clear them.
  checker.check_filetype(dir.write("prose.fas", "prose"), FileType::Fasta);
  EXPECT_THROW(checker.check_level2(missing, FileType::Fasta), FileError);
  // A missing file given as Newick reports the file error, whereas the existing tree below reports
  // the type, so the file problem takes precedence.
  EXPECT_THROW(checker.check_level2(missing, FileType::Newick), FileError);
  EXPECT_THROW(checker.check_level2(tree, FileType::Newick), NotSequenceFileType);
  EXPECT_THROW(checker.check_level2(broken, FileType::Genbank), FormatError);
  EXPECT_EQ(checker.messages(), std::vector<Message>{InvalidFileType{FileType::Fasta}});
}

TEST(CheckLevel2Test, FileWithoutSequences) {
  TempDir dir;
  FileChecker checker;
  // An empty FASTA file is no error at this level: it gives a count of 0 and no other message.
  checker.check_level2(dir.write("empty.fas", ""), FileType::Fasta);
  EXPECT_EQ(checker.messages(), std::vector<Message>{SequenceCount{0}});
}

}  // namespace
}  // namespace pelvane
