#include "pelvane/library/byte_scan.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace pelvane {

char* compress_portable(const char* thirty_two, std::uint32_t keep, char* out) {
  // Every byte is written, and the end moves on past the kept ones: no branch to mispredict.
  for (unsigned i = 0; i < 32; ++i) {
    *out = thirty_two[i];
    out += (keep >> i) & 1;
  }
  return out;
}

namespace {

// What a byte is to count_symbols.
enum SymbolClass : unsigned char { NOT_SYMBOL, LETTER_A, LETTER_C, LETTER_G, LETTER_T, MISSING, OTHER_SYMBOL };

constexpr std::array<unsigned char, 256> SYMBOL_CLASSES = [] {
  std::array<unsigned char, 256> classes{};
  for (char c : std::string_view("ryswkmbdhvRYSWKMBDHV")) classes[static_cast<unsigned char>(c)] = OTHER_SYMBOL;
  for (char c : std::string_view("Nn-?")) classes[static_cast<unsigned char>(c)] = MISSING;
  const std::string_view letters = "aAcCgGtT";
  for (std::size_t i = 0; i < letters.size(); ++i)
    classes[static_cast<unsigned char>(letters[i])] = static_cast<unsigned char>(LETTER_A + i / 2);
  return classes;
}();

}  // namespace

std::optional<SymbolCounts> count_symbols_portable(const char* bytes, std::size_t size) {
  SymbolCounts counts{};
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char symbol = SYMBOL_CLASSES[static_cast<unsigned char>(bytes[i])];
    if (symbol == NOT_SYMBOL) return std::nullopt;
    if (symbol == MISSING) ++counts.missing;
    if (symbol >= LETTER_A && symbol <= LETTER_T) ++counts.acgt[symbol - LETTER_A];
  }
  return counts;
}

#if defined(__SSE2__)
namespace {

// The sum of the sixteen byte counters of a lane vector.
std::size_t lane_sum(__m128i counters) {
  // Two sums of eight bytes each, in the low 16 bits of each half.
  const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
  return std::size_t(_mm_extract_epi16(sums, 0)) + std::size_t(_mm_extract_epi16(sums, 4));
}

}  // namespace

// Sixteen bytes at a time, with a byte counter per lane for each figure, added up before it can overflow.
std::optional<SymbolCounts> count_symbols(const char* bytes, std::size_t size) {
  SymbolCounts counts{};
  std::size_t i = 0;
  const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  while (size - i >= 16) {
    __m128i a = _mm_setzero_si128(), c = a, g = a, t = a, gaps = a, invalid = a;
    for (std::size_t blocks = std::min<std::size_t>((size - i) / 16, 255); blocks > 0; --blocks, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));  // a letter in lower case; nothing else becomes one
      // A comparison gives -1 in each lane where it holds.
      const __m128i is_a = eq(lower, 'a'), is_c = eq(lower, 'c'), is_g = eq(lower, 'g'), is_t = eq(lower, 't');
      const __m128i is_missing = _mm_or_si128(_mm_or_si128(eq(lower, 'n'), eq(v, '-')), eq(v, '?'));
      const __m128i ambiguity = _mm_or_si128(
          _mm_or_si128(
              _mm_or_si128(_mm_or_si128(eq(lower, 'r'), eq(lower, 'y')), _mm_or_si128(eq(lower, 's'), eq(lower, 'w'))),
              _mm_or_si128(_mm_or_si128(eq(lower, 'k'), eq(lower, 'm')), _mm_or_si128(eq(lower, 'b'), eq(lower, 'd')))),
          _mm_or_si128(eq(lower, 'h'), eq(lower, 'v')));
      const __m128i symbol = _mm_or_si128(_mm_or_si128(_mm_or_si128(is_a, is_c), _mm_or_si128(is_g, is_t)),
                                          _mm_or_si128(is_missing, ambiguity));
      a = _mm_sub_epi8(a, is_a);
      c = _mm_sub_epi8(c, is_c);
      g = _mm_sub_epi8(g, is_g);
      t = _mm_sub_epi8(t, is_t);
      gaps = _mm_sub_epi8(gaps, is_missing);
      invalid = _mm_or_si128(invalid, _mm_xor_si128(symbol, _mm_set1_epi8(-1)));
    }
    if (_mm_movemask_epi8(invalid) != 0) return std::nullopt;
    counts.acgt[0] += lane_sum(a);
    counts.acgt[1] += lane_sum(c);
    counts.acgt[2] += lane_sum(g);
    counts.acgt[3] += lane_sum(t);
    counts.missing += lane_sum(gaps);
  }
  const auto tail = count_symbols_portable(bytes + i, size - i);
  if (!tail) return std::nullopt;
  for (std::size_t k = 0; k < 4; ++k) counts.acgt[k] += tail->acgt[k];
  counts.missing += tail->missing;
  return counts;
}
#else
std::optional<SymbolCounts> count_symbols(const char* bytes, std::size_t size) {
  return count_symbols_portable(bytes, size);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
namespace {

// For each mask of eight bytes, the positions of its kept bytes first: a shuffle that packs them.
constexpr std::array<std::uint64_t, 256> pack_shuffles() {
  std::array<std::uint64_t, 256> shuffles{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    std::uint64_t shuffle = 0;
    unsigned kept = 0;
    for (unsigned i = 0; i < 8; ++i)
      if (mask >> i & 1) shuffle |= std::uint64_t(i) << (8 * kept++);
    shuffles[mask] = shuffle;
  }
  return shuffles;
}
constexpr std::array<std::uint64_t, 256> PACK_SHUFFLES = pack_shuffles();

__attribute__((target("ssse3,popcnt"))) char* compress_ssse3(const char* thirty_two, std::uint32_t keep, char* out) {
  for (int half = 0; half < 2; ++half, thirty_two += 16, keep >>= 16) {
    const unsigned low = keep & 0xFF;
    const unsigned high = (keep >> 8) & 0xFF;
    // The shuffle of the upper eight bytes picks from positions 8 to 15.
    const __m128i shuffle =
        _mm_set_epi64x(std::int64_t(PACK_SHUFFLES[high] + 0x0808080808080808ULL), std::int64_t(PACK_SHUFFLES[low]));
    const __m128i packed = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(thirty_two)), shuffle);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    out += std::popcount(low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi64(packed, packed));
    out += std::popcount(high);
  }
  return out;
}

using Compress = char* (*)(const char*, std::uint32_t, char*);
const Compress best_compress = [] {
  __builtin_cpu_init();  // this may run before the run-time library has looked at the processor
  return __builtin_cpu_supports("ssse3") ? compress_ssse3 : compress_portable;
}();

}  // namespace

char* compress(const char* thirty_two, std::uint32_t keep, char* out) { return best_compress(thirty_two, keep, out); }
#else
char* compress(const char* thirty_two, std::uint32_t keep, char* out) {
  return compress_portable(thirty_two, keep, out);
}
#endif

}  // namespace pelvane
