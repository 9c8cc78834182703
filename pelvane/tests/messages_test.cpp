/*
 * Checks how a Message, a variant of many kinds, turns into text and how its values compare. The
 * tables pair a value with the exact text expected from render, render_real or render_text, so a
 * change of a single character in the output fails a row. The writer tests hand write() a
 * recording or a failing writer and look at the calls it gets. The tests of long wrong-character
 * lists build the same pairs twice, in a WrongCharacterList and in a plain vector, and compare
 * render with a simple rendering put together from render_text.
 */
#include "pelvane/library/messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pelvane/library/text.h"

namespace pelvane {
namespace {

TEST(MessagesTest, RenderingsUsersRead) {
  struct Case {
    Message message;
    std::string text;
  } cases[] = {
      {FileNotFound{}, "FileNotFound()"},
      {NoAlignment{}, "NoAlignment()"},
      {NoMissingDataOnlySequences{}, "NoMissingDataOnlySequences()"},
      {InvalidFileType{FileType::Fasta}, "InvalidFileType(filetype=<FileType.Fasta: 1>)"},
      {InvalidFileType{FileType::Newick}, "InvalidFileType(filetype=<FileType.Newick: 3>)"},
      {InvalidFileType{FileType::Phylip}, "InvalidFileType(filetype=<FileType.Phylip: 4>)"},
      {InvalidFileType{FileType::Nexus}, "InvalidFileType(filetype=<FileType.Nexus: 5>)"},
      {InvalidFileType{FileType::Clustal}, "InvalidFileType(filetype=<FileType.Clustal: 6>)"},
      {InvalidFileType{FileType::Fastq}, "InvalidFileType(filetype=<FileType.Fastq: 7>)"},
      {MissingColumns{{"sequence"}}, "MissingColumns(columns=['sequence'])"},
      {InvalidColumns{{}}, "InvalidColumns(columns=[])"},
      {InvalidColumns{{"Seqid", "", "it's"}}, "InvalidColumns(columns=['Seqid', '', \"it's\"])"},
      {SequenceCount{12}, "SequenceCount(count=12)"},
      {UniformSequenceLength{650}, "UniformSequenceLength(length=650)"},
      {NonAlignedSequences{{10, 11}}, "NonAlignedSequences(sequences=[10, 11])"},
      {SequencesHaveSameLength{4}, "SequencesHaveSameLength(length=4)"},
      {SequenceLenghtsBetween{640, 658}, "SequenceLenghtsBetween(min=640, max=658)"},
      {ComputedStatistic{SeqProp::SeqLen, StatisticType::Mean, Number::real(650.5)},
       "ComputedStatistic(property=<SeqProp.SeqLen: 1>, statistic=<StatisticType.Mean: 1>, value=650.5)"},
      {ComputedStatistic{SeqProp::SeqLen, StatisticType::Minimum, Number::whole(640)},
       "ComputedStatistic(property=<SeqProp.SeqLen: 1>, statistic=<StatisticType.Minimum: 2>, value=640)"},
      {ComputedStatistic{SeqProp::SeqLenNonMissing, StatisticType::Maximum, Number::real(5)},
       "ComputedStatistic(property=<SeqProp.SeqLenNonMissing: 3>, statistic=<StatisticType.Maximum: 3>, value=5.0)"},
      {ComputedStatistic{SeqProp::MissingPercent, StatisticType::Mean, Number::real(100.0 / 3)},
       "ComputedStatistic(property=<SeqProp.MissingPercent: 2>, statistic=<StatisticType.Mean: 1>, "
       "value=33.333333333333336)"},
      {MissingDataOnlySequences{2}, "MissingDataOnlySequences(count=2)"},
      {WrongCharacters{"seq 7", 6, {{"X", 12}, {"*", 40}}},
       "WrongCharacters(sequence='seq 7', line=6, wrong_characters=[('X', 12), ('*', 40)])"},
      {WrongCharacters{"a\xed\xb3\xbf", 0, {{" ", 1}, {"\xed\xb2\x80", 2}}},
       "WrongCharacters(sequence='a\\udcff', line=0, wrong_characters=[(' ', 1), ('\\udc80', 2)])"},
      {AverageNucleotideProportion{"A", 0.2475}, "AverageNucleotideProportion(nucleotide='A', value=0.2475)"},
      {DuplicateSeqids{{2, 9}}, "DuplicateSeqids(lines=[2, 9])"},
      {UnsafeSeqids{{{0, "a(b)"}, {3, "x\x01'"}, {4, "s\xed\xb3\xbf:"}}},
       "UnsafeSeqids(seqids=[(0, 'a(b)'), (3, \"x\\x01'\"), (4, 's\\udcff:')])"},
      {EmptySeqids{{1, 5}}, "EmptySeqids(lines=[1, 5])"},
      {SeqidCollisions{"first word", {0, 2}}, "SeqidCollisions(rule='first word', lines=[0, 2])"},
      {SeqidCollisions{"10 characters", {1, 3, 4}}, "SeqidCollisions(rule='10 characters', lines=[1, 3, 4])"},
      {IdenticalSequences{{0, 7}}, "IdenticalSequences(lines=[0, 7])"},
      {ReverseComplementSequences{{{0, 2}, {1, 5}}}, "ReverseComplementSequences(pairs=[(0, 2), (1, 5)])"},
      {LengthOutliers{{{3, 12}, {9, 2000}}, 650.5}, "LengthOutliers(sequences=[(3, 12), (9, 2000)], median=650.5)"},
      {LengthOutliers{{{0, 0}}, 640}, "LengthOutliers(sequences=[(0, 0)], median=640.0)"},
      {StopCodons{5, {{0, 1, 2}, {4, 0, 1}}}, "StopCodons(genetic_code=5, sequences=[(0, 1, 2), (4, 0, 1)])"},
      {ShortBarcodes{{{2, 412}}, 500}, "ShortBarcodes(sequences=[(2, 412)], minimum=500)"},
      {AmbiguousBarcodes{{{3, 1.5}, {7, 100.0}}, 1}, "AmbiguousBarcodes(sequences=[(3, 1.5), (7, 100.0)], maximum=1)"},
      {DeclaredDimensionsDiffer{4, 3, 25, 24},
       "DeclaredDimensionsDiffer(declared_taxa=4, taxa=3, declared_sites=25, sites=24)"},
      {FormatProblems{{{4, "DATATYPE=NUCLEOTIDE: MrBayes refuses it"}, {9, "the name 'a' is repeated"}}},
       "FormatProblems(problems=[(4, 'DATATYPE=NUCLEOTIDE: MrBayes refuses it'), (9, \"the name 'a' is repeated\")])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(c.message), c.text);
    // The kind name has to be the part of the rendering before the first parenthesis, so
    // "SequenceCount(count=12)" must give "SequenceCount". This ties kind_name to render for each
    // row.
    EXPECT_EQ(c.text.substr(0, c.text.find('(')), kind_name(c.message));
  }
}

// Every kind in a table of its own, so that a kind added to Message without a decision fails here.
TEST(MessagesTest, FindingsAndInformation) {
  // The rows stand in the order of the variant's alternatives, because the loop below compares the
  // row number with message.index(). A new kind has to be put at its own place in the list, not
  // just at the end.
  const std::vector<std::pair<Message, bool>> kinds = {
      {FileNotFound{}, true},
      {InvalidFileType{FileType::Tab}, true},
      {MissingColumns{{"sequence"}}, true},
      {InvalidColumns{{"x"}}, true},
      {SequenceCount{3}, false},
      {UniformSequenceLength{4}, false},
      {NonAlignedSequences{{1}}, true},
      {NoAlignment{}, true},
      {SequencesHaveSameLength{4}, false},
      {SequenceLenghtsBetween{1, 2}, false},
      {ComputedStatistic{SeqProp::SeqLen, StatisticType::Mean, Number::real(1)}, false},
      {NoMissingDataOnlySequences{}, false},
      {MissingDataOnlySequences{1}, true},
      {WrongCharacters{"s", 0, {{"X", 0}}}, true},
      {AverageNucleotideProportion{"A", 0.25}, false},
      {DuplicateSeqids{{0, 1}}, true},
      {UnsafeSeqids{{{0, "a,b"}}}, true},
      {EmptySeqids{{0}}, true},
      {SeqidCollisions{"first word", {0, 1}}, true},
      {IdenticalSequences{{0, 1}}, true},
      {ReverseComplementSequences{{{0, 1}}}, true},
      {LengthOutliers{{{0, 1}}, 10}, true},
      {StopCodons{5, {{0, 1, 1}}}, true},
      {ShortBarcodes{{{0, 1}}, 500}, true},
      {AmbiguousBarcodes{{{0, 2.0}}, 1}, true},
      {DeclaredDimensionsDiffer{2, 3, 4, 4}, true},
      {FormatProblems{{{1, "x"}}}, true},
  };
  // Stops the test when a kind has no row. The size alone would let one kind appear twice and
  // another be left out; the index check in the loop rules that out.
  ASSERT_EQ(kinds.size(), std::variant_size_v<Message>);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const auto& [message, finding] = kinds[i];
    SCOPED_TRACE(render(message));
    EXPECT_EQ(message.index(), i);
    EXPECT_EQ(is_finding(message), finding);
  }
}

// Reals get the fewest digits that read back as the same double, and keep ".0" when they are
// whole. The rows pin where the notation changes: 1e15 is written out and 1e16 takes an exponent,
// 0.0001 is written out and 0.00001 becomes 1e-05, with at least two exponent digits. A NaN loses
// its sign, but zero and infinity keep theirs.
TEST(MessagesTest, RealsInShortestRoundTripForm) {
  struct Case {
    double value;
    std::string text;
  } cases[] = {
      {0.25, "0.25"},
      {25.0, "25.0"},
      {1.0 / 3, "0.3333333333333333"},
      {100.0 / 3, "33.333333333333336"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {0.000015, "1.5e-05"},
      {std::ldexp(1.0, 60), "1.152921504606847e+18"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {1e100, "1e+100"},
      {120.0, "120.0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const Case& c : cases) {
    // Comparing texts rather than numbers is what makes the rows for -0.0 and NaN meaningful: -0.0
    // equals 0.0 as a number, and NaN equals nothing.
    EXPECT_EQ(render_real(c.value), c.text);
  }
}

TEST(MessagesTest, TextsInQuotedForm) {
  struct Case {
    std::string text;
    std::string rendered;
  } cases[] = {
      {"abc", "'abc'"},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"it's \"x\"", "'it\\'s \"x\"'"},
      {"", "''"},
      {"a\tb", "'a\\tb'"},
      {"\\", "'\\\\'"},
      {"\n\r", "'\\n\\r'"},
      {std::string("\0\x1b\x7f", 3), "'\\x00\\x1b\\x7f'"},
      {"\u00a0\u00ad\u2028\ufeff\ue000\U0010ffff", "'\\xa0\\xad\\u2028\\ufeff\\ue000\\U0010ffff'"},
      {"\u00e9\u00b5\u4e2d", "'\u00e9\u00b5\u4e2d'"},
      {"\u0085\u3000 ", "'\\x85\\u3000 '"},
      {"\xed\xb3\xbf", "'\\udcff'"},
      {"\U0001F600", "'\U0001F600'"},   // an emoji of Unicode 6.0 is printable
      {"\U0001FAE0", "'\\U0001fae0'"},  // one of Unicode 14.0 counts as unassigned
      {"\u0378", "'\\u0378'"},          // never assigned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rendered);
    EXPECT_EQ(render_text(c.text), c.rendered);
  }
}

// Two messages are equal only when both kind and contents agree, so InvalidColumns and
// MissingColumns holding the same name still differ.
TEST(MessagesTest, Equality) {
  EXPECT_EQ(Message(FileNotFound{}), Message(FileNotFound{}));
  EXPECT_EQ(Message(InvalidFileType{FileType::Tab}), Message(InvalidFileType{FileType::Tab}));
  EXPECT_NE(Message(InvalidFileType{FileType::Tab}), Message(InvalidFileType{FileType::Fasta}));
  EXPECT_NE(Message(InvalidFileType{FileType::Fasta}), Message(SequenceCount{1}));
  EXPECT_NE(Message(FileNotFound{}), Message(NoAlignment{}));

  // Names of invalid columns compare as sets, missing columns as lists.
  EXPECT_EQ(Message(InvalidColumns{{"a", "b"}}), Message(InvalidColumns{{"b", "a", "a"}}));
  // Comparing as sets ignores order and repeats, but a name that one side lacks still counts.
  EXPECT_NE(Message(InvalidColumns{{"a", "b"}}), Message(InvalidColumns{{"a"}}));
  EXPECT_NE(Message(MissingColumns{{"a", "b"}}), Message(MissingColumns{{"b", "a"}}));
  EXPECT_NE(Message(InvalidColumns{{"a"}}), Message(MissingColumns{{"a"}}));

  // Numbers compare by value, whole or real.
  const auto stat = [](Number n) { return Message(ComputedStatistic{SeqProp::SeqLen, StatisticType::Mean, n}); };
  EXPECT_EQ(stat(Number::whole(640)), stat(Number::real(640.0)));
  EXPECT_NE(stat(Number::whole(640)), stat(Number::real(640.5)));
  // 2^53 + 1 has no double of its own and would round to 2^53. Comparing by converting the whole
  // number to double would therefore call these equal, so the comparison has to be exact.
  EXPECT_NE(stat(Number::whole((std::size_t(1) << 53) + 1)), stat(Number::real(std::ldexp(1.0, 53))));
  // A negative real can equal no whole number here, and it must be told apart before any
  // conversion to an unsigned type, which is undefined for -1.0.
  EXPECT_NE(stat(Number::whole(0)), stat(Number::real(-1.0)));

  EXPECT_EQ(Message(WrongCharacters{"s", 1, {{"X", 2}}}), Message(WrongCharacters{"s", 1, {{"X", 2}}}));
  EXPECT_NE(Message(WrongCharacters{"s", 1, {{"X", 2}}}), Message(WrongCharacters{"s", 1, {{"X", 3}}}));
}

// Keeps a copy of each text in the order of the calls. The copy matters because a string_view need
// not stay valid after write returns.
struct RecordingWriter {
  std::vector<std::string> calls;
  void write(std::string_view text) { calls.emplace_back(text); }
};

TEST(MessagesTest, WriteHandsTheWriterTwoTexts) {
  RecordingWriter writer;
  write(SequenceCount{12}, writer);
  // The rendering with " detected." and its line end is one call, and the blank line after it is a
  // second one.
  EXPECT_EQ(writer.calls, (std::vector<std::string>{"SequenceCount(count=12) detected.\n", "\n"}));
}

// Counts a call before throwing, so the failed call is included in the count.
struct FailingWriter {
  int calls = 0;
  void write(std::string_view) {
    ++calls;
    throw std::runtime_error("disk full");
  }
};

// The writer's exception must reach the caller unchanged, and the closing "\n" must not be
// attempted after the first text has failed.
TEST(MessagesTest, WriterFailurePassesAndStopsTheSecondCall) {
  FailingWriter writer;
  EXPECT_THROW(write(NoAlignment{}, writer), std::runtime_error);
  EXPECT_EQ(writer.calls, 1);
}

// Fills a list both from UTF-8 texts and by push_back of a code point, then reads entries back in
// both forms: entry 1 is U+DCFF as a character and \xed\xb3\xbf as text.
TEST(MessagesTest, WrongCharacterListHoldsCharactersAndPositions) {
  WrongCharacterList list{{"X", 0}, {"\xed\xb3\xbf", 7}, {"\xf4\x8f\xbf\xbf", 8}};
  // The largest position an entry can hold, 2^43 - 1 or 8796093022207. It is paired with U+10FFFF,
  // the largest code point, so that both extremes are stored in one entry and neither may spill
  // into the other.
  const std::size_t largest = (std::size_t{1} << 43) - 1;
  list.push_back(U'\U0010FFFF', largest);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list.character(1), U'\xDCFF');
  EXPECT_EQ(list.text(1), "\xed\xb3\xbf");
  EXPECT_EQ(list.position(1), 7u);
  EXPECT_EQ(list.text(2), "\xf4\x8f\xbf\xbf");
  EXPECT_EQ(list.character(3), U'\U0010FFFF');
  EXPECT_EQ(list.position(3), largest);
  EXPECT_THROW(list.push_back(U'X', largest + 1), std::length_error);
  // The refused entry must leave the list as it was, still with four entries.
  EXPECT_EQ(list.size(), 4u);
}

// The rendering of a wrong-character list by its definition: a list of pairs of a quoted text and a whole number.
std::string wrong_characters_by_definition(const std::vector<std::pair<std::string, std::size_t>>& pairs) {
  // Escaping is left to render_text, which has its own table of expected texts. Two pairs X at 12
  // and * at 40 give [('X', 12), ('*', 40)], and no pairs give [].
  std::string out = "[";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += ", ";
    out += "(" + render_text(pairs[i].first) + ", " + std::to_string(pairs[i].second) + ")";
  }
  return out + "]";
}

// ASCII characters are rendered from a table made once; each must read as its definition, first in the list or
// later, beside characters above ASCII, with positions of every length.
TEST(MessagesTest, WrongAsciiCharactersRenderAsTheirDefinition) {
  // The fixed seed makes a failing round repeat. The 64-bit engine is needed because the positions
  // below are made by shifting a full 64-bit number.
  std::mt19937_64 random(22);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::pair<std::string, std::size_t>> pairs;
    WrongCharacterList list;
    // From 0 to 39 entries, so empty lists and lists of one come up too.
    const std::size_t count = random() % 40;
    for (std::size_t i = 0; i < count; ++i) {
      // About one character in eight lies from U+00E9 to U+02E8; the others cover all of ASCII,
      // controls and DEL included.
      const char32_t c = random() % 8 == 0 ? U'\xe9' + char32_t(random() % 0x200) : char32_t(random() % 0x80);
      // The shift runs from 21 to 63 bits. Varying it spreads the positions over short and long
      // numbers, where a fixed shift would give mostly long ones.
      const std::size_t position = random() >> (21 + random() % 43);  // below 2^43, of 1 to 13 digits
      std::string text;
      append_char(text, c);
      pairs.emplace_back(text, position);
      list.push_back(c, position);
    }
    const std::string expected =
        "WrongCharacters(sequence='s', line=0, wrong_characters=" + wrong_characters_by_definition(pairs) + ")";
    ASSERT_EQ(render(WrongCharacters{"s", 0, list}), expected);
  }
}

TEST(MessagesTest, LongRenderingsComeInPiecesThatJoinToTheRendering) {
  // Characters of every escaping rule: quotes, backslash, controls, DEL, printable and unprintable non-ASCII,
  // surrogates for undecodable bytes, and planes above the first.
  const std::vector<char32_t> alphabet{U'X',          U'\'',         U'"',      U'\\',     U'\t',     U'\n',
                                       U'\r',         U'\x01',       U'\x7f',   U' ',      U'\xe9',   U'\xa0',
                                       U'\xad',       U'\u2028',     U'\ufeff', U'\ue000', U'\xdc80', U'\xdcff',
                                       U'\U0001F600', U'\U0010FFFF', U'\u4e00'};
  std::mt19937 random(16);
  // The first three counts stay far below 64 KiB. With 100000 entries of at least ten characters
  // each, the rendering passes a million characters and has to be split.
  for (const std::size_t count : {0, 1, 5, 100000}) {
    SCOPED_TRACE(count);
    std::vector<std::pair<std::string, std::size_t>> pairs;
    WrongCharacterList list;
    for (std::size_t i = 0; i < count; ++i) {
      const char32_t c = alphabet[random() % alphabet.size()];
      // Positions rise strictly, as entry i falls between 37i and 37i + 36.
      const std::size_t position = i * 37 + random() % 37;
      std::string text;
      append_char(text, c);
      pairs.emplace_back(text, position);
      list.push_back(c, position);
    }
    // The single quote in the name makes render put it in double quotes, as the expected text
    // below has it.
    const Message message = WrongCharacters{"s'1", 4, list};
    const std::string expected =
        "WrongCharacters(sequence=\"s'1\", line=4, wrong_characters=" + wrong_characters_by_definition(pairs) + ")";
    EXPECT_EQ(render(message), expected);

    RecordingWriter writer;
    write(message, writer);
    std::string joined;
    // Leaves out the last call, the blank line. Writing i + 1 on the left keeps the bound from
    // wrapping around if there were no calls.
    for (std::size_t i = 0; i + 1 < writer.calls.size(); ++i) {
      joined += writer.calls[i];
      // A piece stops at the first element that takes it past 64 KiB.
      EXPECT_LT(writer.calls[i].size(), (std::size_t{1} << 16) + 64);
    }
    EXPECT_EQ(joined, expected + " detected.\n");
    EXPECT_EQ(writer.calls.back(), "\n");
    // Only the longest list may take more than two calls; the short ones must still come as one
    // text and the blank line.
    EXPECT_EQ(writer.calls.size() > 2, count == 100000);
  }
}

}  // namespace
}  // namespace pelvane
