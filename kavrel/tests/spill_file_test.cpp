#include "kavrel/library/spill_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <system_error>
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

// A temporary file that cannot be made names the folder it was to go in: the one TMPDIR names.
TEST(SpillFileTest, AFailureNamesTheTemporaryFolder) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TMPDIR", "/no/such/folder", 1);
  try {
    SpillFile spill;
    ADD_FAILURE() << "made a temporary file";
  } catch (const std::system_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot make a temporary file in /no/such/folder: No such file or directory");
  }
  if (old != nullptr)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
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
