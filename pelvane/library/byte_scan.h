// Bytes classified and moved many at a time, for the loops that look at every byte of a large file. Where the
// machine has SSE2 (every x86-64) a few vector instructions do the work of a loop; elsewhere, and in the tests that
// hold the two side by side, the loops of the `_portable` forms do it (byte_scan_detail.h lists every form).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pelvane/library/text.h"

namespace pelvane {

// Sixteen bytes, one bit per byte (bit i for byte i).
struct ByteMasks {
  unsigned space;  // ASCII white space (is_ascii_space)
  unsigned digit;  // "0" to "9"
  unsigned high;   // above 0x7F: part of a character outside ASCII
};

namespace detail {

inline ByteMasks byte_masks_portable(const char* sixteen) {
  ByteMasks masks{0, 0, 0};
  for (unsigned i = 0; i < 16; ++i) {
    const auto b = static_cast<unsigned char>(sixteen[i]);
    masks.space |= unsigned(is_ascii_space(b)) << i;
    masks.digit |= unsigned(b >= '0' && b <= '9') << i;
    masks.high |= unsigned(b >> 7) << i;
  }
  return masks;
}

// The bytes of sixteen that equal `c`.
inline unsigned equal_mask_portable(const char* sixteen, char c) {
  unsigned mask = 0;
  for (unsigned i = 0; i < 16; ++i) mask |= unsigned(sixteen[i] == c) << i;
  return mask;
}

}  // namespace detail

#if defined(__SSE2__)
inline ByteMasks byte_masks(const char* sixteen) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
  // lo <= byte <= hi, unsigned: SSE2 compares signed bytes, so both sides are moved down by 0x80.
  const auto in_range = [v](char lo, char hi) {
    const __m128i offset = _mm_xor_si128(_mm_sub_epi8(v, _mm_set1_epi8(lo)), _mm_set1_epi8(char(0x80)));
    return _mm_cmplt_epi8(offset, _mm_set1_epi8(char(hi - lo + 1 - 0x80)));
  };
  const __m128i space =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), in_range('\t', '\r')), in_range('\x1C', '\x1F'));
  return {unsigned(_mm_movemask_epi8(space)), unsigned(_mm_movemask_epi8(in_range('0', '9'))),
          unsigned(_mm_movemask_epi8(v))};
}

inline unsigned equal_mask(const char* sixteen, char c) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
  return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}
#else
inline ByteMasks byte_masks(const char* sixteen) { return detail::byte_masks_portable(sixteen); }
inline unsigned equal_mask(const char* sixteen, char c) { return detail::equal_mask_portable(sixteen, c); }
#endif

// The characters that mark missing data.
inline constexpr std::string_view MISSING_SYMBOLS = "Nn-?";
// The characters allowed in a sequence: "u" and "U" are not among them.
inline constexpr std::string_view NUCLEOTIDE_SYMBOLS = "acgtnryswkmbdhv-?ACGTNRYSWKMBDHV";

// The counts of a run of NUCLEOTIDE_SYMBOLS: A, C, G and T in either case, and the MISSING_SYMBOLS. Nothing when a
// byte of the run is no nucleotide symbol.
struct SymbolCounts {
  std::array<std::size_t, 4> acgt;
  std::size_t missing;
  bool operator==(const SymbolCounts&) const = default;
};
std::optional<SymbolCounts> count_symbols(const char* bytes, std::size_t size);

// Of the bytes from `p` up to the first CR or byte above 0x7F, or `end`, where it leaves `p`: the lines that end in
// them (at an LF) and are not blank, that hold a byte that is no white space. `marked` tells, before, whether the
// line that the bytes go on with already holds one, and after, the same for the line that they leave unfinished.
// Sixty-four bytes are looked at a time, so that a line is not looked at byte by byte, and the bytes are read once.
std::size_t count_nonblank_ascii_lines(const char*& p, const char* end, bool& marked);

// The first CR or byte above 0x7F in [p, end), or end: where a run of text that needs no decoding ends. Most blocks
// of a file hold neither.
const char* find_cr_or_not_ascii(const char* p, const char* end);
// The same for an LF: the end of a line of ASCII, or where it stops being one.
const char* find_lf_or_not_ascii(const char* p, const char* end);

// Whether none of the bytes is a tab, a double quote, a CR, an LF or above 0x7F: text that a field of a tab table
// holds as it is.
bool plain_table_text(const char* bytes, std::size_t size);

// Writes the bytes of thirty_two whose bits are set in `keep`, in order, to `out`, and returns the end of what it
// wrote. `out` needs room for 32 bytes whatever `keep` is.
char* compress(const char* thirty_two, std::uint32_t keep, char* out);

}  // namespace pelvane
