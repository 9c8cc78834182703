/*
 * Checks how FASTA text becomes records, from hand-written cases, generated input and corpus
 * files. An InputText supplies lines, Fastafile::read pairs the field names with a source of
 * records, and next() gives one record at a time until it returns a null pointer. split_file is
 * tested by itself as the step that yields an identifier line with its joined sequence lines. The
 * InputText is shared with the reader, so it has to outlive it, and lines taken from it directly
 * are gone for the reader.
 */
#include "pelvane/library/fasta.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pelvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Copies both values out of each record before asking for the next, so the result does not depend
// on how long a record stays valid.
std::vector<NamedSequence> read_all(std::string text) {
  InputText in = InputText::from_bytes(std::move(text));
  auto [fields, records] = Fastafile::read(in);
  std::vector<NamedSequence> out;
  while (Record* record = records.next()) {
    EXPECT_THAT(record->names(), ElementsAre("seqid", "sequence"));
    out.push_back({record->at("seqid"), record->at("sequence")});
  }
  return out;
}

// Each row fixes one rule. Text before the first ">" at the start of a line is dropped; sequence
// lines lose trailing space but keep leading space, so "AC  " and "  GT" join to "AC  GT"; an
// identifier without sequence still makes a record. An undecodable byte 0xFF becomes the code
// point U+DCFF, written as the three bytes ED B3 BF, so distinct bad bytes stay distinct.
TEST(Fastafile, Records) {
  const struct {
    const char* what;
    std::string text;
    std::vector<NamedSequence> expected;
  } cases[] = {
      {"empty input", "", {}},
      {"no identifier line", "ACGT\nAC>GT\n", {}},
      {"wrapped lines are joined", ">a desc\nACGT\nTT\n>b\nGG\n", {{"a desc", "ACGTTT"}, {"b", "GG"}}},
      {"text before the first identifier line is ignored, however it looks",
       "title\n  >indented\n\t>tab\nx>y\n>a\nAC\n",
       {{"a", "AC"}}},
      {"identifier trimmed right only", ">  a b \t\xC2\xA0\nAC\n", {{"  a b", "AC"}}},
      {"identifier line of > alone", ">\nAC\n", {{"", "AC"}}},
      {"blank lines, trailing and leading spaces", ">a\nAC  \n\n \t\n  GT\n", {{"a", "AC  GT"}}},
      {"a line of Unicode spaces is blank", ">a\nAC\n\xE3\x80\x80\xC2\xA0\nGT\n", {{"a", "ACGT"}}},
      {"two identifier lines in a row", ">a\n>b\nAC\n", {{"a", ""}, {"b", "AC"}}},
      {"identifier line last", ">a\nAC\n>b", {{"a", "AC"}, {"b", ""}}},
      {"> inside a line is an ordinary character", ">a>b\nAC>GT\n", {{"a>b", "AC>GT"}}},
      {"a byte-order mark at the start is no part of the text",
       "\xEF\xBB\xBF>a\nAC\n>b\nGT\n",
       {{"a", "AC"}, {"b", "GT"}}},
      {"a byte-order mark elsewhere is a character", ">a\xEF\xBB\xBF\nAC\n", {{"a\xEF\xBB\xBF", "AC"}}},
      {"CR-only and CR LF line ends", ">a\rAC\rGT\r\n>b\r\nTT", {{"a", "ACGT"}, {"b", "TT"}}},
      {"undecodable bytes are kept as characters", ">a\xFF\nA\x80G\n", {{"a\xED\xB3\xBF", "A\xED\xB2\x80G"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(read_all(c.text), ElementsAreArray(c.expected));
  }
}

// Taking ">a" straight from the input leaves "AC" as the next line. The reader meets it before any
// identifier line and drops it, so the first record is "b". Had read() fetched a line ahead,
// next_line() would not return ">a". Asking again after the end is allowed and gives null each
// time.
TEST(Fastafile, ReadsNothingUntilAskedAndGoesOnFromWhereTheStreamStands) {
  InputText in = InputText::from_bytes(">a\nAC\n>b\nGT\n");
  auto [fields, records] = Fastafile::read(in);
  EXPECT_THAT(fields, ElementsAre("seqid", "sequence"));
  EXPECT_EQ(in.next_line(), ">a\n");
  Record* record = records.next();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->at("seqid"), "b");
  EXPECT_EQ(record->at("sequence"), "GT");
  EXPECT_EQ(records.next(), nullptr);
  EXPECT_EQ(records.next(), nullptr);
}

// A chunk keeps the ">" and has no line end. " AC " loses only its trailing space, blank lines add
// nothing, and a last identifier line with nothing after it still gives a chunk with empty lines.
TEST(SplitFile, ChunksKeepTheIdentifierLineTrimmedRight) {
  InputText in = InputText::from_bytes("junk\n>a  \n AC \n\n>b\n");
  ChunkSource chunks = split_file(in);
  Chunk* chunk = chunks.next();
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(chunk->identifier_line, ">a");
  EXPECT_EQ(chunk->lines, " AC");
  chunk = chunks.next();
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(chunk->identifier_line, ">b");
  EXPECT_EQ(chunk->lines, "");
  EXPECT_EQ(chunks.next(), nullptr);
}

TEST(Fastafile, ManyTinyRecordsAndRandomBytes) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += ">s" + std::to_string(i) + "\nA\n";
  const auto records = read_all(text);
  ASSERT_EQ(records.size(), 200000u);
  EXPECT_EQ(records.back(), (NamedSequence{"s199999", "A"}));

  // Bytes of every value, lines of every kind of end: no failure, and every record comes whole.
  std::string noise;
  // A fixed start makes the same bytes in every run, so a failure can be repeated. The unsigned
  // arithmetic wraps at 32 bits by definition, and the top byte is used because the low bits of
  // such a generator repeat after short periods.
  std::uint32_t state = 12345;
  for (int i = 0; i < 1 << 20; ++i) {
    state = state * 1664525u + 1013904223u;
    noise += char(state >> 24);
  }
  // Counts the expected records without the reader: a ">" at the very start or right after LF or
  // CR. Other control bytes and Unicode separators must not end a line, or the two counts would
  // differ.
  std::size_t identifiers = 0;
  for (std::size_t i = 0; i < noise.size(); ++i)
    identifiers += noise[i] == '>' && (i == 0 || noise[i - 1] == '\n' || noise[i - 1] == '\r');
  EXPECT_EQ(read_all(noise).size(), identifiers);
}

TEST(Fastafile, CorpusFiles) {
  const std::filesystem::path dir = std::filesystem::path(PELVANE_TEST_DATA) / "corpus" / "fasta";
  const struct {
    const char* file;
    std::size_t records;
    std::string first_seqid;
    std::size_t first_length;
  } cases[] = {
      {"lupine.nu", 1,
       "gi|5049839|gb|AI730987.1|AI730987 BNLGHi8354 Six-day Cotton fiber Gossypium hirsutum cDNA 5' similar to "
       "TUBULIN BETA-1 CHAIN gi|486734|pir|S35142 tubulin beta chain - white lupine gi|402636 (X70184) Beta "
       "tubulin 1 [Lupinus albus], mRNA sequence",
       655},  // CR LF line ends
      {"dups.fasta", 5, "alpha", 5},
  };
  // Only the first record's name and length are compared, while all records are counted. The
  // length also guards the line ends: a CR left in the CR LF file would make its sequence longer
  // than 655.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    InputText in = InputText::open(dir / c.file);
    auto [fields, records] = Fastafile::read(in);
    std::size_t count = 0;
    while (Record* record = records.next()) {
      if (count++ == 0) {
        EXPECT_EQ(record->at("seqid"), c.first_seqid);
        EXPECT_EQ(record->at("sequence").size(), c.first_length);
      }
    }
    EXPECT_EQ(count, c.records);
  }
}

}  // namespace
}  // namespace pelvane
