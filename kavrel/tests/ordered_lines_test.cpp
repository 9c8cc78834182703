#include "kavrel/library/ordered_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kavrel {
namespace {

// Each step is a write ("w") or an end ("e") of a file, with what `out` holds after it: the first file not done
// goes straight out, the others wait until every file before them is done.
TEST(OrderedLinesTest, FilesComeOutInOrderAsSoonAsTheyCan) {
  std::string out;
  OrderedLines lines([&](std::string_view bytes) { out += bytes; });
  const struct {
    char what;
    std::size_t file;
    const char* bytes;
    const char* out;
  } steps[] = {
      {'w', 2, "c1 ", ""},
      {'w', 0, "a1 ", "a1 "},
      {'w', 1, "b1 ", "a1 "},
      {'e', 2, "", "a1 "},
      {'w', 0, "a2 ", "a1 a2 "},
      {'e', 0, "", "a1 a2 b1 "},
      {'w', 1, "b2 ", "a1 a2 b1 b2 "},
      {'e', 1, "", "a1 a2 b1 b2 c1 "},
      {'e', 3, "", "a1 a2 b1 b2 c1 "},  // a file without lines
      {'w', 4, "e1 ", "a1 a2 b1 b2 c1 e1 "},
  };
  for (const auto& step : steps) {
    if (step.what == 'w')
      lines.write(step.file, step.bytes);
    else
      lines.end(step.file);
    EXPECT_EQ(out, step.out) << step.what << step.file;
  }
}

TEST(OrderedLinesTest, ManyThreadsManyFiles) {
  constexpr std::size_t FILES = 40;
  std::string out;
  OrderedLines lines([&](std::string_view bytes) { out += bytes; });
  std::string expected;
  for (std::size_t file = 0; file < FILES; ++file)
    for (std::size_t line = 0; line < 500; ++line) expected += std::to_string(file) + " " + std::to_string(line) + "\n";
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t file = t; file < FILES; file += 4) {
          for (std::size_t line = 0; line < 500; ++line)
            lines.write(file, std::to_string(file) + " " + std::to_string(line) + "\n");
          lines.end(file);
        }
      });
    }
  }
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace kavrel
