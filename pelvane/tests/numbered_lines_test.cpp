#include "pelvane/library/numbered_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pelvane {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(NumberedLines, CountsEveryLineEndAndDropsIt) {
  InputText in = InputText::from_bytes("a\r\n\rb\n\nc");
  NumberedLines lines(in);
  EXPECT_EQ(lines.number(), 0u);
  std::vector<std::pair<std::size_t, std::string>> read;
  while (const auto line = lines.next()) read.emplace_back(lines.number(), *line);
  EXPECT_THAT(read, ElementsAre(Pair(1, "a"), Pair(2, ""), Pair(3, "b"), Pair(4, ""), Pair(5, "c")));
}

TEST(NumberedLines, AppendsAndCountsCharactersWithoutWhiteSpace) {
  const struct {
    const char* what;
    std::string text;
    std::string kept;
    std::size_t characters;
  } cases[] = {
      {"spaces and tabs between letters", " AC\tG T ", "ACGT", 4},
      {"an undecodable byte is one character of three bytes", "A\xED\xB2\x80 C",
       "A\xED\xB2\x80"
       "C",
       3},
      {"a character of two bytes", "\xC3\xA9", "\xC3\xA9", 1},
      {"only white space", " \t\v\f", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = "x";
    EXPECT_EQ(append_without_space(out, c.text), c.characters);
    EXPECT_EQ(out, "x" + c.kept);
    EXPECT_EQ(count_without_space(c.text), c.characters);
  }
}

}  // namespace
}  // namespace pelvane
