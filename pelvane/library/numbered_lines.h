// Lines of input text with their numbers, for the alignment readers, whose errors name the line where the input
// went wrong.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// Appends the characters of `text` that are not ASCII white space, and returns how many characters (not bytes: an
// undecodable byte is one character) it appended.
std::size_t append_without_space(std::string& out, std::string_view text);

// The number of characters of `text` that are not ASCII white space.
std::size_t count_without_space(std::string_view text);

}  // namespace pelvane
