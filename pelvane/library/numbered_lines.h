// Lines of input text with their numbers, for the alignment readers, whose errors name the line where the input
// went wrong, and what those readers note of a matrix besides its taxa.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pelvane/library/input_text.h"

namespace pelvane {

// The lines of a stream from where it stands, each without its line end.
class NumberedLines {
 public:
  explicit NumberedLines(InputText& in) : in_(&in) {}

  // The next line, valid until the next call, or std::nullopt at the end.
  std::optional<std::string_view> next();

  // The 1-based number of the line next() gave last; 0 before the first.
  std::size_t number() const { return number_; }

 private:
  InputText* in_;
  std::string_view rest_;  // lines the input text handed out last that are not yet taken
  std::size_t number_ = 0;
};

// What an alignment reader notes while it reads a matrix: the dimensions its file declares, and what the programs
// that read the format refuse in it, each with its 1-based line. A reader that can read a matrix whose dimensions
// differ from the declared ones hands out its taxa as they are; the check compares them with these.
struct MatrixNotes {
  // A hostile file could have a problem on every line; the first ones tell what to mend.
  static constexpr std::size_t MAX_PROBLEMS = 100;

  std::optional<std::size_t> declared_taxa;
  std::optional<std::size_t> declared_sites;
  std::vector<std::pair<std::size_t, std::string>> problems;

  // Keeps the first MAX_PROBLEMS problems.
  void add_problem(std::size_t line, std::string text) {
    if (problems.size() < MAX_PROBLEMS) problems.emplace_back(line, std::move(text));
  }
};

// Appends the characters of `text` that are not ASCII white space, and returns how many characters (not bytes: an
// undecodable byte is one character) it appended.
std::size_t append_without_space(std::string& out, std::string_view text);

// The number of characters of `text` that are not ASCII white space.
std::size_t count_without_space(std::string_view text);

}  // namespace pelvane
