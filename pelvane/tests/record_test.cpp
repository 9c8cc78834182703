/*
 * Builds records from lists of name and value pairs and checks what construction refuses, in which
 * order names and values come back, and how a missing field differs from an empty one.
 */
#include "pelvane/library/record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pelvane {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Distinct names are counted before 'sequence' is looked for, so a lone 'seqid' gets the error
// about the number of fields although it lacks the sequence too. Names are compared with their
// case.
TEST(Record, ConstructionEnforcesTheInvariant) {
  using Fields = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* what;
    Fields fields;
    const char* error;
  } cases[] = {
      {"no fields", {}, "The input has less than 2 fields"},
      {"only sequence", {{"sequence", "ACGT"}}, "The input has less than 2 fields"},
      {"one other field", {{"seqid", "a"}}, "The input has less than 2 fields"},
      {"two without sequence", {{"seqid", "a"}, {"organism", "b"}}, "field 'sequence' is required"},
      {"a repeated name counts once", {{"sequence", "A"}, {"sequence", "C"}}, "The input has less than 2 fields"},
      {"sequence in capitals is another name", {{"seqid", "a"}, {"Sequence", "A"}}, "field 'sequence' is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT([&] { Record{c.fields}; }, ThrowsMessage<FormatError>(StrEq(c.error)));
  }
}

TEST(Record, KeepsTheOrderOfFirstSetting) {
  // The second 'seqid' replaces the value of the first but takes no new place.
  Record record({{"seqid", "a"}, {"sequence", "ACGT"}, {"seqid", "b"}});
  EXPECT_THAT(record.names(), ElementsAre("seqid", "sequence"));
  EXPECT_EQ(record.at("seqid"), "b");

  record.set("organism", "Homo sapiens");
  record.set("seqid", "c");
  EXPECT_THAT(record.names(), ElementsAre("seqid", "sequence", "organism"));
  EXPECT_THAT(record.values(), ElementsAre("c", "ACGT", "Homo sapiens"));
}

TEST(Record, ReadingAMissingFieldNamesIt) {
  Record record({{"seqid", ""}, {"sequence", ""}});
  // An empty value is a field that is present; std::nullopt stands for a missing one.
  EXPECT_EQ(record.get("seqid"), std::optional<std::string_view>(""));
  EXPECT_EQ(record.get("title"), std::nullopt);
  EXPECT_THAT([&] { (void)record.at("title"); }, ThrowsMessage<MissingEntry>(StrEq("missing entry 'title'")));
  // The matcher above sees the message alone, so the exception is caught here to read its key,
  // this time from a call through a const reference.
  try {
    (void)std::as_const(record).at("title");
    FAIL() << "no MissingEntry";
  } catch (const MissingEntry& e) {
    EXPECT_EQ(e.key(), "title");
  }
}

}  // namespace
}  // namespace pelvane
