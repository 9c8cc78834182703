/*
 * Checks that tab-separated tables are read into named sequences: the header decides which columns
 * give the name and the sequence, and rows follow one at a time. read_all() drains a reader for
 * the table of cases, while the last test uses the input and its reader by turns.
 */
#include "pelvane/library/tab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelvane {
namespace {

using ::testing::ElementsAreArray;

std::vector<NamedSequence> read_all(std::string text) {
  InputText in = InputText::from_bytes(std::move(text));
  TabSequences sequences = _tab_named_sequences(in);
  std::vector<NamedSequence> out;
  while (const NamedSequence* sequence = sequences.next()) out.push_back(*sequence);
  // Asking again after the end must give null again.
  EXPECT_EQ(sequences.next(), nullptr);
  return out;
}

TEST(TabReader, Rows) {
  // In the leading-tab case the header puts the name in field 1 and the sequence in field 2,
  // counted from 0. The row, trimmed to x and AC, has AC in field 1 and nothing in field 2.
  const struct {
    const char* what;
    std::string text;
    std::vector<NamedSequence> expected;
  } cases[] = {
      {"empty file", "", {}},
      {"header only", "seqid\tsequence\n", {}},
      {"plain table", "seqid\tsequence\na\tACGT\nb\tTT", {{"a", "ACGT"}, {"b", "TT"}}},
      {"columns in any order and case, found anywhere in the name",
       "Notes\tDNA_Sequences\tSeqID_1\nn\tAC\tx\n",
       {{"x", "AC"}}},
      {"the first matching column wins", "seqid\tseqid2\tsequence\na\tb\tAC\n", {{"a", "AC"}}},
      {"seq alone matches neither", "seq\tsequence\na\tAC\n", {}},
      {"no seqid column", "name\tsequence\na\tAC\n", {}},
      {"one column gives both", "seqid_and_sequence\tnote\nAC\tn\n", {{"AC", "AC"}}},
      {"the last name keeps its line break", "seqid\tsequence\r\na\tAC\r\n", {{"a", "AC"}}},
      {"blank rows and rows of tabs and spaces are skipped", "seqid\tsequence\n\n \t \t\n\ta\tAC\n", {{"a", "AC"}}},
      {"inner spaces stay, the row's ends are trimmed", "seqid\tsequence\n  a b \t AC GT  \n", {{"a b ", " AC GT"}}},
      {"a leading tab in the header counts, one in a row is trimmed away",
       "\tseqid\tsequence\n\tx\tAC\n",
       {{"AC", ""}}},
      {"a short row reads missing fields as empty", "seqid\tnote\tsequence\nonly\n", {{"only", ""}}},
      {"undecodable bytes stay in the fields", "seqid\tsequence\n\xFF\tA\n", {{"\xED\xB3\xBF", "A"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(read_all(c.text), ElementsAreArray(c.expected));
  }
}

TEST(TabReader, ReadsRowsOnlyAsTheyAreAskedFor) {
  InputText in = InputText::from_bytes("seqid\tsequence\na\tAC\nb\tGT\nc\tTT\n");
  TabSequences sequences = _tab_named_sequences(in);
  ASSERT_NE(sequences.next(), nullptr);
  // The input still stands at row b, so the reader took no more than row a. Taking b here makes
  // the reader go on with c.
  EXPECT_EQ(in.next_line(), "b\tGT\n");
  const NamedSequence* sequence = sequences.next();
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(*sequence, (NamedSequence{"c", "TT"}));
}

}  // namespace
}  // namespace pelvane
