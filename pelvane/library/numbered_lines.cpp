#include "pelvane/library/numbered_lines.h"

#include "pelvane/library/text.h"

namespace pelvane {
namespace {

// A byte that begins a character: not a UTF-8 continuation byte.
bool begins_char(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

std::optional<std::string_view> NumberedLines::next() {
  if (rest_.empty()) {
    const auto lines = in_->next_lines();
    if (!lines) return std::nullopt;
    rest_ = *lines;
  }
  std::string_view line = take_line(rest_);
  if (line.ends_with('\n')) line.remove_suffix(1);
  ++number_;
  return line;
}

std::size_t append_without_space(std::string& out, std::string_view text) {
  // A run between white space is appended whole: a sequence line is mostly one run.
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && is_ascii_space(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    for (; i < text.size() && !is_ascii_space(static_cast<unsigned char>(text[i])); ++i) count += begins_char(text[i]);
    out.append(text, start, i - start);
  }
  return count;
}

std::size_t count_without_space(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += !is_ascii_space(static_cast<unsigned char>(c)) && begins_char(c);
  return count;
}

}  // namespace pelvane
