#include "pelvane/library/byte_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "pelvane/library/byte_scan_detail.h"

namespace pelvane {

char* detail::compress_portable(const char* thirty_two, std::uint32_t keep, char* out) {
  // Every byte is written, and the end moves on past the kept ones: no branch to mispredict.
  for (unsigned i = 0; i < 32; ++i) {
    *out = thirty_two[i];
    out += (keep >> i) & 1;
  }
  return out;
}

namespace {

// The non-blank lines that end in the bytes from `p` up to the first CR or byte above 0x7F, or `end`, byte by byte;
// `p` is left there. `marked` tells, before and after, whether the line so far holds a byte that is no white space.
std::size_t count_nonblank_lines_from(const char*& p, const char* end, bool& marked) {
  std::size_t count = 0;
  for (; p < end; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if (b == '\r' || b >= 0x80) break;
    marked |= !is_ascii_space(b);
    if (b == '\n') {
      count += marked;
      marked = false;
    }
  }
  return count;
}

// Line ends and marks (bytes that are no white space) of sixty-four bytes, one bit each, counted into `count`: the
// marks added to the bits that are no line end carry up through the rest of their line and set the bit of its line
// end, where the carry stops. A line end set so ends a line that holds a mark; a carry out of the top bit is a mark
// of the line that goes on, as a carry in is one of the line that the bytes begin.
inline void count_marked_ends(std::uint64_t ends, std::uint64_t marks, std::size_t& count, bool& carry) {
  std::uint64_t sum = 0;
  const bool marks_overflow = __builtin_add_overflow(~ends, marks, &sum);
  const bool carry_overflow = __builtin_add_overflow(sum, std::uint64_t{carry}, &sum);
  carry = marks_overflow || carry_overflow;
  count += std::size_t(std::popcount(sum & ends));
}

// count_marked_ends for the sixty-four bytes at `p`, up to the first of them set in `stops` (a CR or a byte above
// 0x7F), and moves `p` past what it counted; false when it stopped. Cut there, the bits above are no line ends and
// no marks, so the carry of the line that the stop leaves unfinished runs out of the top bit as it would go on.
inline bool count_up_to_stop(std::uint64_t ends, std::uint64_t marks, std::uint64_t stops, const char*& p,
                             std::size_t& count, bool& carry) {
  if (stops == 0) {
    count_marked_ends(ends, marks, count, carry);
    p += 64;
    return true;
  }
  const int stop = std::countr_zero(stops);
  const std::uint64_t before = (std::uint64_t{1} << stop) - 1;
  count_marked_ends(ends & before, marks & before, count, carry);
  p += stop;
  return false;
}

std::size_t count_nonblank_ascii_lines_sixteen(const char*& p, const char* end, bool& marked) {
  std::size_t count = 0;
  for (bool going = true; going && end - p >= 64;) {
    std::uint64_t ends = 0;
    std::uint64_t marks = 0;
    std::uint64_t stops = 0;
    for (unsigned k = 0; k < 4; ++k) {
      const char* const sixteen = p + 16 * k;
      const ByteMasks masks = byte_masks(sixteen);
      ends |= std::uint64_t(equal_mask(sixteen, '\n')) << (16 * k);
      marks |= std::uint64_t(~masks.space & 0xFFFFU) << (16 * k);
      stops |= std::uint64_t(masks.high | equal_mask(sixteen, '\r')) << (16 * k);
    }
    going = count_up_to_stop(ends, marks, stops, p, count, marked);
  }
  return count + count_nonblank_lines_from(p, end, marked);
}

}  // namespace

std::size_t detail::count_nonblank_ascii_lines_portable(const char*& p, const char* end, bool& marked) {
  return count_nonblank_lines_from(p, end, marked);
}

bool detail::plain_table_text_portable(const char* bytes, std::size_t size) {
  const char* p = bytes;
  const char* const end = p + size;
  for (; end - p >= 16; p += 16) {
    if ((byte_masks(p).high | equal_mask(p, '\t') | equal_mask(p, '"') | equal_mask(p, '\r') |
         equal_mask(p, '\n')) != 0)
      return false;
  }
  return std::none_of(p, end, [](char c) {
    return static_cast<unsigned char>(c) >= 0x80 || c == '\t' || c == '"' || c == '\r' || c == '\n';
  });
}

namespace {

// The first `c` or byte above 0x7F in [p, end), or end.
template <char C>
const char* find_or_not_ascii_portable(const char* p, const char* end) {
  const auto marks = [](const char* sixteen) { return byte_masks(sixteen).high | equal_mask(sixteen, C); };
  // Four at a round, so that a block without either goes by with few branches.
  for (; end - p >= 64; p += 64)
    if ((marks(p) | marks(p + 16) | marks(p + 32) | marks(p + 48)) != 0) break;
  for (; end - p >= 16; p += 16) {
    if (const unsigned m = marks(p)) return p + std::countr_zero(m);
  }
  for (; p < end; ++p)
    if (*p == C || static_cast<unsigned char>(*p) >= 0x80) return p;
  return end;
}

}  // namespace

const char* detail::find_cr_or_not_ascii_portable(const char* p, const char* end) {
  return find_or_not_ascii_portable<'\r'>(p, end);
}

const char* detail::find_lf_or_not_ascii_portable(const char* p, const char* end) {
  return find_or_not_ascii_portable<'\n'>(p, end);
}

namespace {

// What a byte is to count_symbols.
enum SymbolClass : unsigned char { NOT_SYMBOL, LETTER_A, LETTER_C, LETTER_G, LETTER_T, MISSING, OTHER_SYMBOL };

constexpr std::array<unsigned char, 256> SYMBOL_CLASSES = [] {
  std::array<unsigned char, 256> classes{};
  for (char c : NUCLEOTIDE_SYMBOLS) classes[static_cast<unsigned char>(c)] = OTHER_SYMBOL;
  for (char c : MISSING_SYMBOLS) classes[static_cast<unsigned char>(c)] = MISSING;
  const std::string_view letters = "aAcCgGtT";
  for (std::size_t i = 0; i < letters.size(); ++i)
    classes[static_cast<unsigned char>(letters[i])] = static_cast<unsigned char>(LETTER_A + i / 2);
  return classes;
}();

}  // namespace

std::optional<SymbolCounts> detail::count_symbols_portable(const char* bytes, std::size_t size) {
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
std::optional<SymbolCounts> count_symbols_sse2(const char* bytes, std::size_t size) {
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
  const auto tail = detail::count_symbols_portable(bytes + i, size - i);
  if (!tail) return std::nullopt;
  for (std::size_t k = 0; k < 4; ++k) counts.acgt[k] += tail->acgt[k];
  counts.missing += tail->missing;
  return counts;
}
#endif

#if defined(__x86_64__)
namespace {

__attribute__((target("avx2"))) inline __m256i equal(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

__attribute__((target("avx2"))) inline std::uint64_t lane_sum(__m256i sums) {
  return std::uint64_t(_mm256_extract_epi64(sums, 0)) + std::uint64_t(_mm256_extract_epi64(sums, 1)) +
         std::uint64_t(_mm256_extract_epi64(sums, 2)) + std::uint64_t(_mm256_extract_epi64(sums, 3));
}

// 32 lanes of 'r' (a symbol that no figure counts) where the mask holds 0, the bytes where it holds -1.
__attribute__((target("avx2"))) inline __m256i padded(__m256i bytes, __m256i mask) {
  return _mm256_blendv_epi8(_mm256_set1_epi8('r'), bytes, mask);
}

// 32 zeros, then 32 bytes of -1: loaded from position n, a mask that keeps the last n lanes.
alignas(64) constexpr std::array<char, 64> LAST_LANES = [] {
  std::array<char, 64> lanes{};
  for (std::size_t i = 32; i < lanes.size(); ++i) lanes[i] = -1;
  return lanes;
}();

}  // namespace

// low <= byte <= high for ASCII bytes, whose signed compares serve.
__attribute__((target("avx2"))) inline __m256i between(__m256i v, char low, char high) {
  return _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(char(low - 1))),
                          _mm256_cmpgt_epi8(_mm256_set1_epi8(char(high + 1)), v));
}

// The line ends, the marks and the stops (a CR or a byte above 0x7F) of thirty-two bytes, one bit each.
__attribute__((target("avx2"))) inline void ends_and_marks(const char* thirty_two, std::uint64_t& ends,
                                                          std::uint64_t& marks, std::uint64_t& stops) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(thirty_two));
  const __m256i space = _mm256_or_si256(between(v, '\t', '\r'), between(v, '\x1c', ' '));
  ends = std::uint32_t(_mm256_movemask_epi8(equal(v, '\n')));
  marks = ~std::uint32_t(_mm256_movemask_epi8(space));
  stops = std::uint32_t(_mm256_movemask_epi8(_mm256_or_si256(v, equal(v, '\r'))));
}

// The same as count_nonblank_ascii_lines_sixteen, thirty-two bytes to a compare.
__attribute__((target("avx2,popcnt"))) std::size_t count_nonblank_ascii_lines_avx2(const char*& p, const char* end,
                                                                                  bool& marked) {
  std::size_t count = 0;
  for (bool going = true; going && end - p >= 64;) {
    std::uint64_t ends_low, marks_low, stops_low, ends_high, marks_high, stops_high;
    ends_and_marks(p, ends_low, marks_low, stops_low);
    ends_and_marks(p + 32, ends_high, marks_high, stops_high);
    going = count_up_to_stop(ends_low | ends_high << 32, marks_low | marks_high << 32, stops_low | stops_high << 32,
                             p, count, marked);
  }
  return count + count_nonblank_lines_from(p, end, marked);
}

// The same, sixty-four bytes to a compare (AVX-512 BW).
__attribute__((target("avx512bw,popcnt"))) std::size_t count_nonblank_ascii_lines_avx512(const char*& p,
                                                                                        const char* end,
                                                                                        bool& marked) {
  std::size_t count = 0;
  for (bool going = true; going && end - p >= 64;) {
    const __m512i v = _mm512_loadu_si512(p);
    const auto between = [v](char low, char high) __attribute__((target("avx512bw"))) {
      return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(low)), _mm512_set1_epi8(char(high - low)));
    };
    const std::uint64_t space = between('\t', '\r') | between('\x1c', ' ');
    const std::uint64_t stops = _mm512_movepi8_mask(v) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r'));
    going = count_up_to_stop(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n')), ~space, stops, p, count, marked);
  }
  return count + count_nonblank_lines_from(p, end, marked);
}

// The first `C` or byte above 0x7F, sixty-four bytes to a compare (AVX-512 BW).
template <char C>
__attribute__((target("avx512bw"))) const char* find_or_not_ascii_avx512(const char* p, const char* end) {
  for (; end - p >= 64; p += 64) {
    const __m512i v = _mm512_loadu_si512(p);
    if (const std::uint64_t m = _mm512_movepi8_mask(v) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(C)))
      return p + std::countr_zero(m);
  }
  return find_or_not_ascii_portable<C>(p, end);
}

// The same as plain_table_text, sixty-four bytes to a compare (AVX-512 BW).
__attribute__((target("avx512bw"))) bool plain_table_text_avx512(const char* bytes, std::size_t size) {
  std::size_t i = 0;
  for (; size - i >= 64; i += 64) {
    const __m512i v = _mm512_loadu_si512(bytes + i);
    const auto equal = [v](char c) __attribute__((target("avx512bw"))) {
      return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c));
    };
    if ((_mm512_movepi8_mask(v) | equal('\t') | equal('"') | equal('\r') | equal('\n')) != 0) return false;
  }
  return detail::plain_table_text_portable(bytes + i, size - i);
}

// Byte counters of thirty-two lanes for each figure, and the lanes that met a byte that is no symbol.
struct Lanes {
  __m256i a, c, g, t, gaps, invalid;
};

// Counts thirty-two bytes into the lanes. Whether a byte is a symbol is looked up by its two halves: the table of
// its high half gives a bit for the row of the ASCII chart it lies in, the table of its low half the rows in which
// that column holds a symbol.
__attribute__((target("avx2"))) inline void count_into(Lanes& lanes, __m256i v) {
  // Rows: 0x2_ bit 0 ("-"), 0x3_ bit 1 ("?"), 0x4_ to 0x7_ bits 2 to 5 (the letters in both cases).
  const __m256i by_row = _mm256_setr_epi8(0, 0, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                          0, 0, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0, 0, 0, 0, 0, 0, 0, 0);
  // Columns: 1 a, 2 b r, 3 c s, 4 d t, 6 v, 7 g w, 8 h, 9 y, B k, D m -, E n, F ?.
  const __m256i by_column =
      _mm256_setr_epi8(0, 0x14, 0x3C, 0x3C, 0x3C, 0, 0x28, 0x3C, 0x14, 0x28, 0, 0x14, 0, 0x15, 0x14, 0x02,  //
                       0, 0x14, 0x3C, 0x3C, 0x3C, 0, 0x28, 0x3C, 0x14, 0x28, 0, 0x14, 0, 0x15, 0x14, 0x02);
  const __m256i low_half = _mm256_set1_epi8(0x0F);
  const __m256i lower = _mm256_or_si256(v, _mm256_set1_epi8(0x20));  // a letter in lower case; nothing else becomes one
  const __m256i row = _mm256_and_si256(_mm256_srli_epi16(v, 4), low_half);
  const __m256i member =
      _mm256_and_si256(_mm256_shuffle_epi8(by_row, row), _mm256_shuffle_epi8(by_column, _mm256_and_si256(v, low_half)));
  lanes.invalid = _mm256_or_si256(lanes.invalid, _mm256_cmpeq_epi8(member, _mm256_setzero_si256()));
  // A comparison gives -1 in each lane where it holds.
  lanes.a = _mm256_sub_epi8(lanes.a, equal(lower, 'a'));
  lanes.c = _mm256_sub_epi8(lanes.c, equal(lower, 'c'));
  lanes.g = _mm256_sub_epi8(lanes.g, equal(lower, 'g'));
  lanes.t = _mm256_sub_epi8(lanes.t, equal(lower, 't'));
  lanes.gaps =
      _mm256_sub_epi8(lanes.gaps, _mm256_or_si256(_mm256_or_si256(equal(lower, 'n'), equal(v, '-')), equal(v, '?')));
}

// Thirty-two bytes at a time, the counters added up before they can overflow.
__attribute__((target("avx2"))) std::optional<SymbolCounts> count_symbols_avx2(const char* bytes, std::size_t size) {
  SymbolCounts counts{};
  for (std::size_t i = 0; i < size;) {
    const __m256i zero = _mm256_setzero_si256();
    Lanes lanes{zero, zero, zero, zero, zero, zero};
    std::size_t blocks = 0;
    for (; blocks < 255 && size - i >= 32; ++blocks, i += 32)
      count_into(lanes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i)));
    if (blocks < 255 && size - i < 32 && i < size) {
      // The last bytes go through the same steps, the lanes before them padded with "r". Most lines are longer than
      // 32 bytes: their last 32 are loaded where they lie, the bytes counted already masked.
      const std::size_t left = size - i;
      if (size >= 32) {
        const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + size - 32));
        count_into(lanes, padded(last, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&LAST_LANES[left]))));
      } else {
        alignas(32) char tail[32];
        std::memset(tail, 'r', sizeof tail);
        std::memcpy(tail, bytes + i, left);
        count_into(lanes, _mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
      }
      i = size;
    }
    if (_mm256_movemask_epi8(lanes.invalid) != 0) return std::nullopt;
    // A lane's sum of eight counters is below 2^11 and the sum of four such below 2^13: the four letters' sums go
    // into one 64-bit lane, 16 bits each, and are added up across lanes at once.
    const __m256i letters = _mm256_or_si256(
        _mm256_or_si256(_mm256_sad_epu8(lanes.a, zero), _mm256_slli_epi64(_mm256_sad_epu8(lanes.c, zero), 16)),
        _mm256_or_si256(_mm256_slli_epi64(_mm256_sad_epu8(lanes.g, zero), 32),
                        _mm256_slli_epi64(_mm256_sad_epu8(lanes.t, zero), 48)));
    const std::uint64_t letter_sums = lane_sum(letters);
    for (std::size_t k = 0; k < 4; ++k) counts.acgt[k] += (letter_sums >> (16 * k)) & 0xFFFF;
    counts.missing += lane_sum(_mm256_sad_epu8(lanes.gaps, zero));
  }
  return counts;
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

// One instruction packs the kept bytes where the processor has it (AVX-512 VBMI2).
__attribute__((target("avx512vbmi2,avx512vl,avx512bw,popcnt"))) char* compress_vbmi2(const char* thirty_two,
                                                                                   std::uint32_t keep, char* out) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(thirty_two));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_maskz_compress_epi8(keep, bytes));
  return out + std::popcount(keep);
}

}  // namespace
#endif

// Every kernel is chosen the same way: the variants that this processor can run, from the portable one to the
// best, asked once; the best is called through a pointer.
namespace {

std::vector<detail::CountSymbols> usable_count_symbols() {
  std::vector<detail::CountSymbols> variants{detail::count_symbols_portable};
#if defined(__SSE2__)
  variants.push_back(count_symbols_sse2);
#endif
#if defined(__x86_64__)
  __builtin_cpu_init();  // this may run before the run-time library has looked at the processor
  if (__builtin_cpu_supports("avx2")) variants.push_back(count_symbols_avx2);
#endif
  return variants;
}

std::vector<detail::Compress> usable_compress() {
  std::vector<detail::Compress> variants{detail::compress_portable};
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // Compiled for both: a processor may have SSSE3 without POPCNT.
  if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt")) variants.push_back(compress_ssse3);
  if (__builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt"))
    variants.push_back(compress_vbmi2);
#endif
  return variants;
}

std::vector<detail::CountNonblankAsciiLines> usable_count_nonblank_ascii_lines() {
  std::vector<detail::CountNonblankAsciiLines> variants{detail::count_nonblank_ascii_lines_portable,
                                                        count_nonblank_ascii_lines_sixteen};
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
    variants.push_back(count_nonblank_ascii_lines_avx2);
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt"))
    variants.push_back(count_nonblank_ascii_lines_avx512);
#endif
  return variants;
}

// The variants of a scan that has a portable form and, on x86-64, an AVX-512 BW one (AVX512BW_FORM).
#if defined(__x86_64__)
#define AVX512BW_FORM(scan) scan
#else
#define AVX512BW_FORM(scan) nullptr
#endif
template <class Scan>
std::vector<Scan> usable_with_avx512bw(Scan portable, [[maybe_unused]] Scan avx512) {
  std::vector<Scan> variants{portable};
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) variants.push_back(avx512);
#endif
  return variants;
}

const detail::CountSymbols best_count_symbols = detail::count_symbols_variants().back();
const detail::Compress best_compress = detail::compress_variants().back();
const detail::CountNonblankAsciiLines best_count_nonblank_ascii_lines =
    detail::count_nonblank_ascii_lines_variants().back();
const detail::FindOrNotAscii best_find_cr_or_not_ascii = detail::find_cr_or_not_ascii_variants().back();
const detail::FindOrNotAscii best_find_lf_or_not_ascii = detail::find_lf_or_not_ascii_variants().back();
const detail::PlainTableText best_plain_table_text = detail::plain_table_text_variants().back();

}  // namespace

const std::vector<detail::CountSymbols>& detail::count_symbols_variants() {
  static const std::vector<CountSymbols> variants = usable_count_symbols();
  return variants;
}

const std::vector<detail::CountNonblankAsciiLines>& detail::count_nonblank_ascii_lines_variants() {
  static const std::vector<CountNonblankAsciiLines> variants = usable_count_nonblank_ascii_lines();
  return variants;
}

const std::vector<detail::FindOrNotAscii>& detail::find_cr_or_not_ascii_variants() {
  static const std::vector<FindOrNotAscii> variants = usable_with_avx512bw<FindOrNotAscii>(
      find_cr_or_not_ascii_portable, AVX512BW_FORM(find_or_not_ascii_avx512<'\r'>));
  return variants;
}

const std::vector<detail::FindOrNotAscii>& detail::find_lf_or_not_ascii_variants() {
  static const std::vector<FindOrNotAscii> variants = usable_with_avx512bw<FindOrNotAscii>(
      find_lf_or_not_ascii_portable, AVX512BW_FORM(find_or_not_ascii_avx512<'\n'>));
  return variants;
}

const std::vector<detail::PlainTableText>& detail::plain_table_text_variants() {
  static const std::vector<PlainTableText> variants =
      usable_with_avx512bw<PlainTableText>(plain_table_text_portable, AVX512BW_FORM(plain_table_text_avx512));
  return variants;
}

const std::vector<detail::Compress>& detail::compress_variants() {
  static const std::vector<Compress> variants = usable_compress();
  return variants;
}

std::optional<SymbolCounts> count_symbols(const char* bytes, std::size_t size) {
  return best_count_symbols(bytes, size);
}

char* compress(const char* thirty_two, std::uint32_t keep, char* out) { return best_compress(thirty_two, keep, out); }

std::size_t count_nonblank_ascii_lines(const char*& p, const char* end, bool& marked) {
  return best_count_nonblank_ascii_lines(p, end, marked);
}

const char* find_cr_or_not_ascii(const char* p, const char* end) { return best_find_cr_or_not_ascii(p, end); }

const char* find_lf_or_not_ascii(const char* p, const char* end) { return best_find_lf_or_not_ascii(p, end); }

bool plain_table_text(const char* bytes, std::size_t size) { return best_plain_table_text(bytes, size); }

}  // namespace pelvane
