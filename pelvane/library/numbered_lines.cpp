#include "pelvane/library/numbered_lines.h"

#include <cstring>

#include "pelvane/library/byte_scan.h"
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

// Both look at sixteen bytes at a time: a sequence line is mostly runs of ASCII letters without white space, which
// are taken whole; only the sixteen bytes around a space or a byte above 0x7F are looked at one by one.

std::size_t append_without_space(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char* to = out.data() + start;
  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t count = 0;
  const auto one_by_one = [&](const char* stop) {
    for (; p < stop; ++p) {
      if (is_ascii_space(static_cast<unsigned char>(*p))) continue;
      count += begins_char(*p);
      *to++ = *p;
    }
  };
  while (end - p >= 16) {
    const ByteMasks masks = byte_masks(p);
    if ((masks.space | masks.high) == 0) {
      std::memcpy(to, p, 16);  // `to` stays at or before p's place in `out`, so sixteen bytes fit
      to += 16;
      p += 16;
      count += 16;
    } else {
      one_by_one(p + 16);
    }
  }
  one_by_one(end);
  out.resize(std::size_t(to - out.data()));
  return count;
}

std::size_t count_without_space(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t count = 0;
  const auto one_by_one = [&](const char* stop) {
    for (; p < stop; ++p) count += !is_ascii_space(static_cast<unsigned char>(*p)) && begins_char(*p);
  };
  while (end - p >= 16) {
    const ByteMasks masks = byte_masks(p);
    if ((masks.space | masks.high) == 0) {
      p += 16;
      count += 16;
    } else {
      one_by_one(p + 16);
    }
  }
  one_by_one(end);
  return count;
}

}  // namespace pelvane
