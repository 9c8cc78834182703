// read_sequence by its definition, written from scratch for the tests and the fuzz targets to hold the reader's
// fast paths against: on logical lines (which LogicalLines::next gives, tested on its own), the words of each line
// without those made of digits, up to a word that ends with "//" or a line that begins with it.
#pragma once

#include <unicode/uchar.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pelvane/library/genbank.h"
#include "pelvane/library/record.h"
#include "pelvane/library/text.h"

namespace pelvane {

// A sequence and the logical line after it.
struct SequenceAndNext {
  std::string sequence;
  std::optional<std::string> next;
  bool operator==(const SequenceAndNext&) const = default;
};

// Digits of any script: decimal digits and other digits (superscripts); no undecodable byte is one.
inline bool is_digits_by_definition(std::string_view word) {
  for (std::size_t pos = 0; pos < word.size();) {
    const char32_t c = next_char(word, pos);
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    const auto type = u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE);
    if (type != U_NT_DECIMAL && type != U_NT_DIGIT) return false;
  }
  return true;
}

// The sequence that begins after the first `skipped` of `lines`, or std::nullopt for the incomplete-sequence error
// (the lines run out, or a line begins with LOCUS, first).
inline std::optional<SequenceAndNext> sequence_by_definition(const std::vector<std::string>& lines,
                                                             std::size_t skipped = 0) {
  SequenceAndNext result;
  const auto ended_at = [&](std::size_t i) {
    if (i + 1 < lines.size()) result.next = lines[i + 1];
    return result;
  };
  for (std::size_t i = skipped; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.starts_with("LOCUS")) return std::nullopt;
    for (std::string_view word : split_words(line)) {
      if (is_digits_by_definition(word)) continue;
      if (word.ends_with("//")) {
        result.sequence += word.substr(0, word.size() - 2);
        return ended_at(i);
      }
      result.sequence += word;
    }
    if (line.starts_with("//")) return ended_at(i);
  }
  return std::nullopt;
}

// What read_sequence gives from where `lines` stand, and the logical line after it.
inline std::optional<SequenceAndNext> sequence_read(LogicalLines& lines) {
  SequenceAndNext result;
  try {
    read_sequence(lines, result.sequence);
  } catch (const FormatError&) {
    return std::nullopt;
  }
  if (const auto next = lines.next()) result.next = std::string(*next);
  return result;
}

}  // namespace pelvane
