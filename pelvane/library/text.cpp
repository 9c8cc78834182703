/*
 * Turns raw bytes into engine text and back, and measures, trims, splits, folds and escapes text.
 * append_decoded checks each sequence with valid_sequence_length and stores a bad byte as a
 * surrogate, and encode_raw undoes this. Since that check is made on the way in, next_char decodes
 * without checking, and the functions built on it rely on well-formed input. The white-space
 * functions all come down to white_space_at, which matches exact encodings, while append_escaped
 * validates for itself because it takes raw bytes.
 */
#include "pelvane/library/text.h"

#include <algorithm>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstring>
#include <functional>

namespace pelvane {
namespace {

constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0 when the first byte does not begin one.
// Overlong forms, surrogates and code points above U+10FFFF are not valid.
std::size_t valid_sequence_length(const unsigned char* p, std::size_t n) {
  // Read without a check, so `n` must be at least 1.
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  // Checks one following byte, including that it exists, so a sequence cut off by the end counts
  // as invalid. The narrower bounds below apply to the second byte only: E0 needs A0 or more and
  // F0 needs 90 or more to rule out overlong forms, ED stops at 9F before the surrogates, and F4
  // stops at 8F to stay within U+10FFFF.
  auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return i < n && p[i] >= lo && p[i] <= hi;
  };
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if (b == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (b >= 0xE1 && b <= 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (b == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (b >= 0xF1 && b <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (b == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

}  // namespace

// The lead byte alone decides the length, with no bounds check: `pos` must be at the start of a
// complete character. Surrogates decode like other three-byte forms, so ED B2 80 gives U+DC80.
char32_t next_char(std::string_view text, std::size_t& pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const unsigned char b = p[0];
  if (b < 0x80) {
    pos += 1;
    return b;
  }
  if (b < 0xE0) {
    pos += 2;
    return (char32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
  }
  if (b < 0xF0) {
    pos += 3;
    return (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  }
  pos += 4;
  return (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
}

void append_char(std::string& out, char32_t c) {
  // The value picks the shortest form: U+00E9 is below 0x800 and becomes C3 A9.
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  // Each character has exactly one byte that is not a continuation byte, so counting those needs
  // no decoding.
  for (unsigned char b : text) n += !is_continuation(b);
  return n;
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return is_ascii_space(static_cast<unsigned char>(c));
  switch (c) {
    // These are the characters whose encodings white_space_at spells out, so the two lists must
    // change together.
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

std::size_t white_space_at(std::string_view text, std::size_t pos) {
  // Reads as 0 past the end, which matches no pattern below, so a truncated character is not white
  // space.
  const auto byte = [&](std::size_t i) {
    return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0;
  };
  const unsigned b = byte(0);
  if (b < 0x80) return is_white_space(b) ? 1 : 0;
  // The exact encodings, so that raw bytes that are not valid UTF-8 are never taken for white space.
  switch (b) {
    case 0xC2: return byte(1) == 0x85 || byte(1) == 0xA0 ? 2 : 0;  // U+0085, U+00A0
    case 0xE1: return byte(1) == 0x9A && byte(2) == 0x80 ? 3 : 0;  // U+1680
    case 0xE2:
      if (byte(1) == 0x80) {
        const unsigned c = byte(2);
        return (c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF ? 3
                                                                               : 0;  // U+2000..200A, 2028, 2029, 202F
      }
      return byte(1) == 0x81 && byte(2) == 0x9F ? 3 : 0;           // U+205F
    case 0xE3: return byte(1) == 0x80 && byte(2) == 0x80 ? 3 : 0;  // U+3000
    default: return 0;
  }
}

bool is_blank(std::string_view text) {
  // Without this the loop would run zero times and call the empty text blank.
  if (text.empty()) return false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t n = white_space_at(text, pos);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

std::string_view trim_left(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t n = white_space_at(text, pos);
    if (n == 0) break;
    pos += n;
  }
  return text.substr(pos);
}

std::string_view trim_right(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // The common case, an ASCII last byte, is settled at once: it runs for every line a reader reads.
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) {
      if (!is_ascii_space(last)) break;
      --end;
      continue;
    }
    // A white-space character is one to three bytes long and starts with a lead byte, so the candidate starts can
    // be tried in turn.
    std::size_t n = 0;
    // For E2 80 89 (U+2009), length 2 is passed over because 80 is a continuation byte, and length
    // 3 matches. Cutting the text at `end` keeps bytes already trimmed out of the test.
    for (std::size_t len = 2; len <= 3 && len <= end && n == 0; ++len) {
      if (!is_continuation(static_cast<unsigned char>(text[end - len])) &&
          white_space_at(text.substr(0, end), end - len) == len)
        n = len;
    }
    if (n == 0) break;
    end -= n;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_left(trim_right(text)); }

std::vector<std::string_view> split_words(std::string_view text) {
  // The words are views into `text`, so its storage must outlive them.
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t n;
    while (pos < text.size() && (n = white_space_at(text, pos)) != 0) pos += n;
    const std::size_t start = pos;
    while (pos < text.size() && white_space_at(text, pos) == 0) next_char(text, pos);
    // Trailing white space leaves `start` at the end of the text, and this test drops the empty
    // piece.
    if (pos > start) words.push_back(text.substr(start, pos - start));
  }
  return words;
}

bool is_ascii(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  // Gathers the bits of every byte, so one test of the top bits at the end replaces a branch per
  // byte. The single bytes of the tail land in the lowest byte, which the mask also covers.
  std::uint64_t high = 0;
  // Four words at a time, as four loads: level 3 asks this of every line of every sequence.
  for (; n >= 32; p += 32, n -= 32) {
    std::uint64_t a, b, c, d;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    std::memcpy(&c, p + 16, 8);
    std::memcpy(&d, p + 24, 8);
    high |= (a | b) | (c | d);
  }
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    high |= word;
  }
  for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
  return (high & 0x8080808080808080ULL) == 0;
}

void append_decoded(std::string& out, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = i;
    while (run < n && p[run] < 0x80) ++run;
    out.append(bytes.data() + i, run - i);
    i = run;
    // Needed before the call below, which reads its first byte unconditionally.
    if (i == n) break;
    const std::size_t len = valid_sequence_length(p + i, n - i);
    if (len > 0) {
      out.append(bytes.data() + i, len);
      i += len;
    } else {
      // Only one byte is given up, so decoding resumes at the next one: FF becomes U+DCFF, stored
      // as ED B3 BF.
      append_char(out, 0xDC00 + p[i]);
      i += 1;
    }
  }
}

std::string encode_raw(std::string_view text) {
  std::string out;
  // Enough for any result, since a character is either copied or shrinks from three bytes to one.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next_char(text, pos);
    if (is_undecodable(c)) {
      out += char(c - 0xDC00);
    } else {
      out.append(text.data() + start, pos - start);
    }
  }
  return out;
}

Taken append_escaped(std::string& out, std::string_view bytes, std::size_t max_chars) {
  static constexpr char HEX[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t taken = 0, pos = 0;
  for (; pos < bytes.size() && taken < max_chars; ++taken) {
    const std::size_t n = valid_sequence_length(p + pos, bytes.size() - pos);
    // The code to escape, or -1 for none; in all three cases it fits the two hex digits written
    // below.
    int control = -1;
    if (n == 1 && ((p[pos] < 0x20 && p[pos] != '\t') || p[pos] == 0x7F))
      control = p[pos];
    else if (n == 2 && p[pos] == 0xC2 && p[pos + 1] < 0xA0)
      control = p[pos + 1];
    else if (n == 0 && p[pos] >= 0x80 && p[pos] < 0xA0)
      control = p[pos];
    // The bidirectional embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069) reorder what a
    // terminal shows after them: a name could show as another.
    const bool bidi = n == 3 && p[pos] == 0xE2 &&
                      ((p[pos + 1] == 0x80 && p[pos + 2] >= 0xAA && p[pos + 2] <= 0xAE) ||
                       (p[pos + 1] == 0x81 && p[pos + 2] >= 0xA6 && p[pos + 2] <= 0xA9));
    if (control >= 0) {
      out += "\\x";
      out += HEX[control >> 4];
      out += HEX[control & 15];
    } else if (bidi) {
      // The lead byte E2 contributes 0x2000: E2 80 AE gives 0x2000 + 0 + 0x2E = 0x202E.
      const unsigned code = 0x2000 + ((p[pos + 1] & 0x3F) << 6) + (p[pos + 2] & 0x3F);
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += HEX[code >> shift & 15];
    } else {
      out.append(bytes.data() + pos, n == 0 ? 1 : n);
    }
    pos += n == 0 ? 1 : n;
  }
  return {taken, pos};
}

std::string escaped(std::string_view bytes) {
  std::string out;
  append_escaped(out, bytes);
  return out;
}

std::string case_fold(std::string_view text) {
  std::string folded;
  if (is_ascii(text)) {
    folded.reserve(text.size());
    for (char c : text) folded += ascii_lower(c);
    return folded;
  }
  // An undecodable byte becomes a lone surrogate code unit, which folding leaves alone.
  icu::UnicodeString unicode;
  for (std::size_t pos = 0; pos < text.size();) unicode.append(UChar32(next_char(text, pos)));
  unicode.foldCase(U_FOLD_CASE_DEFAULT);
  // Walks the folded text, whose length may differ from the input's. A character outside the basic
  // plane takes two code units, hence the step by U16_LENGTH.
  for (int32_t i = 0; i < unicode.length();) {
    const UChar32 c = unicode.char32At(i);
    i += U16_LENGTH(c);
    append_char(folded, char32_t(c));
  }
  return folded;
}

std::uint32_t text_hash(std::string_view text) {
  const std::size_t full = std::hash<std::string_view>{}(text);
  // Mixes the upper half into the lower before cutting to 32 bits. Different texts can share a
  // hash, so a match alone does not prove them equal.
  return static_cast<std::uint32_t>(full ^ (full >> 32));
}

void append_tsv_field(std::string& out, std::string_view field) {
  // A plain loop: find_first_of looks for each character of the set in turn, and per-sequence files have millions
  // of fields.
  if (std::ranges::none_of(field, [](char c) { return c == '\t' || c == '"' || c == '\r' || c == '\n'; })) {
    out += field;
    return;
  }
  // The field a"b is written as "a""b".
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace pelvane
