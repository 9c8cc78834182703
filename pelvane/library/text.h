// Text as the engine holds it: UTF-8 in a std::string. A byte of input that is not part of valid UTF-8 is held as
// the character U+DC00 plus the byte (U+DC80..U+DCFF) in its three-byte UTF-8 form, so every text is well-formed
// and ASCII text costs nothing extra. Valid UTF-8 never encodes a surrogate, so such a character always stands for
// an undecodable byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelvane {

// Decodes the character that starts at `pos` and moves `pos` past it. The text must be engine text (above).
char32_t next_char(std::string_view text, std::size_t& pos);

// Whether a decoded character stands for an undecodable byte (U+DC80..U+DCFF, that byte plus U+DC00).
constexpr bool is_undecodable(char32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Appends the UTF-8 form of a code point (a surrogate included).
void append_char(std::string& out, char32_t c);

// The number of characters (code points) of an engine text.
std::size_t char_count(std::string_view text);

// Unicode white space: space, tab, LF, VT, FF, CR, U+001C..U+001F, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_white_space(char32_t c);

// The white-space characters of ASCII, for the loops that look at every byte: one bit each (tab to CR, U+001C to
// space) in a word, so that the test does not branch.
constexpr bool is_ascii_space(unsigned char b) {
  constexpr std::uint64_t SPACES = 0x1F0003E00ULL;
  return ((SPACES >> (b & 63)) & (b <= 0x20)) != 0;
}

// Byte length of the white-space character that starts at `pos`, or 0 when the character there is not white space.
// Works on raw bytes too: only a valid encoding of a white-space character counts.
std::size_t white_space_at(std::string_view text, std::size_t pos);

// A text of at least one character, all of them white space. The empty text is not blank.
bool is_blank(std::string_view text);

// A 32-bit hash of a text, for finding repeated identifiers; the FASTA readers compute it beside the counting.
std::uint32_t text_hash(std::string_view text);

std::string_view trim(std::string_view text);
std::string_view trim_left(std::string_view text);
std::string_view trim_right(std::string_view text);

// Splits at runs of white space and drops the empty pieces.
std::vector<std::string_view> split_words(std::string_view text);

// "A" to "Z" made small; every other byte unchanged.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Full Unicode default case folding ("DEFINITION" and "definition" are one key; "ß" folds to "ss"). Characters
// that stand for undecodable bytes stay as they are.
std::string case_fold(std::string_view text);

// True when no byte of `bytes` is above 0x7F.
bool is_ascii(std::string_view bytes);

// Appends raw bytes decoded as UTF-8 in engine form: each byte that is not part of a valid UTF-8 sequence becomes
// U+DC00 plus the byte.
void append_decoded(std::string& out, std::string_view bytes);

// The bytes that an engine text was decoded from: the inverse of append_decoded.
std::string encode_raw(std::string_view text);

// Appends raw bytes for a terminal: a control character (C0 but tab, DEL, C1) is written as "\x1b", and so is a
// lone byte 0x80 to 0x9F, which a terminal that does not read UTF-8 takes for a C1 control; a bidirectional
// embedding, override or isolate (U+202A to U+202E, U+2066 to U+2069) is written as "\u202e"; everything else goes
// unchanged. Takes at most `max_chars` characters (a byte that is no part of valid UTF-8 counts as one) and returns
// how many characters and bytes it took.
struct Taken {
  std::size_t chars, bytes;
};
Taken append_escaped(std::string& out, std::string_view bytes, std::size_t max_chars = std::size_t(-1));

// The bytes with their control characters escaped, as append_escaped writes them.
std::string escaped(std::string_view bytes);

// Appends one field of a tab-separated line: a field holding a tab, a double quote, a CR or an LF goes between
// double quotes, its quotes doubled; any other field is written bare.
void append_tsv_field(std::string& out, std::string_view field);

}  // namespace pelvane
