#include "pelvane/library/numbered_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pelvane/library/text.h"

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

// The two take sixteen bytes at a time where they can; on random text of letters, white space and bytes above 0x7F
// at every alignment they agree with the plain reading, one character at a time.
TEST(NumberedLines, AppendsAndCountsAsTheCharactersOneByOne) {
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const std::size_t size = random() % 80;
    const int kinds = 1 + int(random() % 3);  // letters only, with white space, with bytes above 0x7F
    for (std::size_t i = 0; i < size; ++i) {
      const int kind = int(random() % 20) % kinds;
      text += kind == 0 ? "ACGT"[random() % 4] : kind == 1 ? " \t\n\x1C"[random() % 4] : "\xC3\xA9\x80"[random() % 3];
    }
    std::string kept;
    std::size_t characters = 0;
    for (const char c : text) {
      if (is_ascii_space(static_cast<unsigned char>(c))) continue;
      kept += c;
      characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    SCOPED_TRACE(text);
    std::string out = "x";
    EXPECT_EQ(append_without_space(out, text), characters);
    EXPECT_EQ(out, "x" + kept);
    EXPECT_EQ(count_without_space(text), characters);
  }
}

}  // namespace
}  // namespace pelvane
