#include "pelvane/library/level3.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "pelvane/library/counted_sequences.h"
#include "pelvane/library/text.h"

namespace pelvane {
namespace {

constexpr std::array<unsigned char, 256> FOLDED = [] {
  std::array<unsigned char, 256> folded{};
  for (int b = 0; b < 256; ++b) folded[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  return folded;
}();

constexpr std::array<unsigned char, 256> COMPLEMENTS = [] {
  std::array<unsigned char, 256> complements{};
  for (int b = 0; b < 256; ++b) complements[b] = static_cast<unsigned char>(b);
  constexpr std::string_view PAIRS = "atcgrykmbvdh";
  for (std::size_t i = 0; i < PAIRS.size(); i += 2) {
    complements[static_cast<unsigned char>(PAIRS[i])] = static_cast<unsigned char>(PAIRS[i + 1]);
    complements[static_cast<unsigned char>(PAIRS[i + 1])] = static_cast<unsigned char>(PAIRS[i]);
  }
  return complements;
}();

using level3_internal::SEQUENCE_HASH_BASE;

constexpr std::uint64_t power(std::uint64_t base, std::uint64_t exponent) {
  std::uint64_t result = 1;
  for (; exponent > 0; exponent >>= 1, base *= base)
    if (exponent & 1) result *= base;
  return result;
}

// The inverse modulo 2^64 of an odd number, by Newton's iteration (each step doubles the correct bits).
constexpr std::uint64_t inverse(std::uint64_t odd) {
  std::uint64_t x = odd;
  for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
  return x;
}

constexpr std::uint64_t BASE_INVERSE = inverse(SEQUENCE_HASH_BASE);
static_assert(SEQUENCE_HASH_BASE * BASE_INVERSE == 1);

// `w` as signed parts of the width of Part, lowest first, w = Σ part_c·2^(width·c) mod 2^64: the weights as the
// vector kernels multiply characters by them.
template <class Part>
std::array<Part, sizeof(std::uint64_t) / sizeof(Part)> signed_parts(std::uint64_t w) {
  constexpr unsigned WIDTH = 8 * sizeof(Part);
  std::array<Part, sizeof(std::uint64_t) / sizeof(Part)> parts;
  for (Part& part : parts) {
    part = static_cast<Part>(w & ((std::uint64_t{1} << WIDTH) - 1));
    w = (w - static_cast<std::uint64_t>(std::int64_t{part})) >> WIDTH;
  }
  return parts;
}

// The weights of each byte at each place of a block of eight, folding and complement included, side by side so
// that one cache line serves both hashes: WEIGHTS[k][b] is {(folded b + 1)·BASE^k, (complement of folded b + 1)·
// BASE^-k}.
using Weights = std::array<std::array<std::array<std::uint64_t, 2>, 256>, 8>;
constexpr Weights WEIGHTS = [] {
  Weights weights{};
  for (std::size_t k = 0; k < 8; ++k) {
    for (int b = 0; b < 256; ++b) {
      weights[k][b][0] = (FOLDED[b] + 1u) * power(SEQUENCE_HASH_BASE, k);
      weights[k][b][1] = (COMPLEMENTS[FOLDED[b]] + 1u) * power(BASE_INVERSE, k);
    }
  }
  return weights;
}();
constexpr std::uint64_t BASE_8 = power(SEQUENCE_HASH_BASE, 8);
constexpr std::uint64_t BASE_INVERSE_8 = power(BASE_INVERSE, 8);

// Hashes that name candidates, for a question asked of every sequence: a filter of bits in front of the sorted
// hashes answers most of them, as most sequences are no candidate, without a search that mispredicts its branches.
class CandidateSet {
 public:
  explicit CandidateSet(std::vector<std::uint64_t> sorted) : sorted_(std::move(sorted)), filter_(FILTER_BITS) {
    for (const std::uint64_t hash : sorted_) filter_[hash % FILTER_BITS] = true;
  }
  bool contains(std::uint64_t hash) const {
    return filter_[hash % FILTER_BITS] && std::ranges::binary_search(sorted_, hash);
  }

 private:
  static constexpr std::size_t FILTER_BITS = std::size_t{1} << 16;
  std::vector<std::uint64_t> sorted_;
  std::vector<bool> filter_;
};

// The values that come more than once among `sorted`.
template <class T>
std::vector<std::uint64_t> repeated(std::span<const T> sorted) {
  std::vector<std::uint64_t> out;
  for (std::size_t run = 0, end; run < sorted.size(); run = end) {
    end = run + 1;
    while (end < sorted.size() && sorted[end] == sorted[run]) ++end;
    if (end - run > 1) out.push_back(sorted[run]);
  }
  return out;
}

// The value that would stand at `rank` (from 0) if `values` were sorted, found without moving them: its 16-bit
// digits one after the other from the highest that any value has, each by counting the values that agree with the
// digits found so far. Lengths seldom need more than one such count.
std::uint64_t value_at_rank(std::span<const std::uint64_t> values, std::size_t rank) {
  std::uint64_t any = 0;
  for (const std::uint64_t value : values) any |= value;
  int shift = 48;
  while (shift > 0 && (any >> shift) == 0) shift -= 16;
  std::vector<std::size_t> counts(std::size_t{1} << 16);
  std::uint64_t found = 0;  // the digits above `shift`
  for (; shift >= 0; shift -= 16) {
    std::ranges::fill(counts, 0);
    const std::uint64_t above = shift == 48 ? 0 : ~std::uint64_t{0} << (shift + 16);
    for (const std::uint64_t value : values)
      if ((value & above) == found) ++counts[(value >> shift) & 0xFFFF];
    std::size_t digit = 0;
    for (; rank >= counts[digit]; ++digit) rank -= counts[digit];
    found |= std::uint64_t{digit} << shift;
  }
  return found;
}

}  // namespace

std::string folded_sequence(std::string_view sequence) {
  // Every candidate of a second reading is folded, millions of copies of one sequence in some files: without gaps,
  // by arithmetic that the compiler does on many bytes at once; with them, by a loop that writes each byte and
  // moves on past all but the gaps.
  const auto fold = [](char c) { return static_cast<unsigned char>(c - 'A') < 26 ? static_cast<char>(c + 32) : c; };
  std::string out(sequence.size(), '\0');
  if (std::memchr(sequence.data(), '-', sequence.size()) == nullptr) {
    std::ranges::transform(sequence, out.begin(), fold);
    return out;
  }
  std::size_t size = 0;
  for (const char c : sequence) {
    out[size] = fold(c);
    size += c != '-';
  }
  out.resize(size);
  return out;
}

char complement(char folded) { return static_cast<char>(COMPLEMENTS[static_cast<unsigned char>(folded)]); }

std::uint64_t level3_internal::mixed_hash(std::uint64_t h, std::uint64_t length) {
  // Spreads the polynomial's bits and brings in the length; a bijection for one length, so that equal sequences
  // keep equal hashes.
  h += length * 0xBF58476D1CE4E5B9ULL;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
  return h ^ (h >> 31);
}

namespace level3_internal {

RunPolynomials run_polynomials_portable(const char* bytes, std::size_t blocks) {
  // Horner's rule eight characters at a time, by tables, so that a character costs no multiplication.
  RunPolynomials run;
  for (const char* const end = bytes + blocks * HASH_BLOCK; bytes != end; bytes += 8) {
    std::uint64_t forward = 0;
    std::uint64_t reverse = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      forward += WEIGHTS[7 - i][b][0];
      reverse += WEIGHTS[7 - i][b][1];
    }
    run.forward = run.forward * BASE_8 + forward;
    run.reverse = run.reverse * BASE_INVERSE_8 + reverse;
  }
  run.gap = std::memchr(bytes - blocks * HASH_BLOCK, '-', blocks * HASH_BLOCK) != nullptr;
  return run;
}

}  // namespace level3_internal

namespace {

#if defined(__x86_64__)
// The weights of the places of a run of HASH_RUN_BLOCKS blocks, BASE^(m-1-p) (forward) and BASE^-(m-1-p)
// (reverse), each as four signed 16-bit parts w = Σ part_c·2^(16c) mod 2^64, so that _mm256_madd_epi16 multiplies
// sixteen characters by one part at once. A run of fewer blocks uses the last of the table's blocks. The 16-bit
// lanes follow the order in which _mm256_unpack{lo,hi}_epi8 widens a block: per 128-bit half, its low 8 bytes then
// (second vector) its high 8 bytes.
struct alignas(32) MaddWeights {
  // [direction][block][vector: low, high][part][lane]
  std::int16_t parts[2][level3_internal::HASH_RUN_BLOCKS][2][4][16];
};

const MaddWeights MADD_WEIGHTS = [] {
  using level3_internal::HASH_BLOCK;
  using level3_internal::HASH_RUN_BLOCKS;
  MaddWeights weights{};
  constexpr std::size_t PLACES = HASH_RUN_BLOCKS * HASH_BLOCK;
  for (int direction = 0; direction < 2; ++direction) {
    const std::uint64_t base = direction == 0 ? SEQUENCE_HASH_BASE : BASE_INVERSE;
    for (std::size_t block = 0; block < HASH_RUN_BLOCKS; ++block) {
      for (std::size_t lane = 0; lane < 16; ++lane) {
        for (std::size_t vector = 0; vector < 2; ++vector) {
          const std::size_t byte = (lane / 8) * 16 + vector * 8 + lane % 8;
          const auto parts = signed_parts<std::int16_t>(power(base, PLACES - 1 - (block * HASH_BLOCK + byte)));
          for (std::size_t part = 0; part < parts.size(); ++part)
            weights.parts[direction][block][vector][part][lane] = parts[part];
        }
      }
    }
  }
  return weights;
}();

// The "+ 1" of each character, added once per run: Σ BASE^k (forward) and BASE^-k (reverse) over its places.
const std::array<std::array<std::uint64_t, 2>, level3_internal::HASH_RUN_BLOCKS + 1> RUN_ONES = [] {
  std::array<std::array<std::uint64_t, 2>, level3_internal::HASH_RUN_BLOCKS + 1> ones{};
  for (std::size_t direction = 0; direction < 2; ++direction) {
    const std::uint64_t base = direction == 0 ? SEQUENCE_HASH_BASE : BASE_INVERSE;
    std::uint64_t sum = 0;
    std::uint64_t place = 1;  // base^k
    for (std::size_t blocks = 1; blocks < ones.size(); ++blocks) {
      for (std::size_t k = 0; k < level3_internal::HASH_BLOCK; ++k, place *= base) sum += place;
      ones[blocks][direction] = sum;
    }
  }
  return ones;
}();

// The change that the complement makes to each lower-case letter, indexed by its low five bits (a = 1, z = 26).
alignas(32) constexpr std::array<std::int8_t, 32> COMPLEMENT_CHANGES = [] {
  std::array<std::int8_t, 32> changes{};
  for (char c = 'a'; c <= 'z'; ++c) changes[c & 0x1F] = static_cast<std::int8_t>(COMPLEMENTS[std::uint8_t(c)] - c);
  return changes;
}();

// Σ part_sum·2^(16·part) mod 2^64 over the lanes of the four sums. A lane holds at most 2·HASH_RUN_BLOCKS pair
// sums of 255·2^15 each, short of overflow; the lanes are added in 64 bits.
static_assert(2 * level3_internal::HASH_RUN_BLOCKS * 2 * 255 * 32768 < (std::uint64_t{1} << 31));
__attribute__((target("avx2"), always_inline)) inline std::uint64_t combined_parts(const __m256i (&sums)[4]) {
  __m256i total = _mm256_setzero_si256();
#pragma GCC unroll 4
  for (int part = 0; part < 4; ++part) {
    const __m256i wide = _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(sums[part])),
                                          _mm256_cvtepi32_epi64(_mm256_extracti128_si256(sums[part], 1)));
    total = _mm256_add_epi64(total, _mm256_slli_epi64(wide, 16 * part));
  }
  const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) + static_cast<std::uint64_t>(_mm_extract_epi64(half, 1));
}

// Adds sixteen widened characters times the four parts of their weights to `sums`. Unrolled, so that the sums stay
// in registers.
__attribute__((target("avx2"), always_inline)) inline void add_weighted(__m256i (&sums)[4], __m256i wide,
                                                                        const std::int16_t (&parts)[4][16]) {
#pragma GCC unroll 4
  for (std::size_t part = 0; part < 4; ++part) {
    const __m256i weight = _mm256_load_si256(reinterpret_cast<const __m256i*>(parts[part]));
    sums[part] = _mm256_add_epi32(sums[part], _mm256_madd_epi16(wide, weight));
  }
}

// 32 bytes with their letters folded to lower case, and the IUPAC complements of those letters; other bytes stay.
struct FoldedBytes {
  __m256i folded;
  __m256i complemented;
};

__attribute__((target("avx2"), always_inline)) inline FoldedBytes folded_and_complemented(
    __m256i x, __m256i change_low, __m256i change_high) {
  // Signed comparisons: the bytes above 0x7F are negative and fall outside both ranges.
  const __m256i upper = _mm256_and_si256(_mm256_cmpgt_epi8(x, _mm256_set1_epi8('A' - 1)),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8('Z' + 1), x));
  const __m256i folded = _mm256_add_epi8(x, _mm256_and_si256(upper, _mm256_set1_epi8(0x20)));
  const __m256i lower = _mm256_and_si256(_mm256_cmpgt_epi8(folded, _mm256_set1_epi8('a' - 1)),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8('z' + 1), folded));
  const __m256i index = _mm256_and_si256(folded, _mm256_set1_epi8(0x1F));
  // Bit 4 of the index, moved to bit 7, chooses between the two halves of the table.
  const __m256i letter_change = _mm256_blendv_epi8(_mm256_shuffle_epi8(change_low, index),
                                                   _mm256_shuffle_epi8(change_high, index),
                                                   _mm256_slli_epi16(index, 3));
  return {folded, _mm256_add_epi8(folded, _mm256_and_si256(lower, letter_change))};
}

__attribute__((target("avx2"))) level3_internal::RunPolynomials run_polynomials_avx2(const char* bytes,
                                                                                    std::size_t blocks) {
  __m256i forward[4];
  __m256i reverse[4];
#pragma GCC unroll 4
  for (std::size_t part = 0; part < 4; ++part) forward[part] = reverse[part] = _mm256_setzero_si256();
  const __m256i change_low =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(COMPLEMENT_CHANGES.data())));
  const __m256i change_high =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(COMPLEMENT_CHANGES.data() + 16)));
  const __m256i zero = _mm256_setzero_si256();
  const std::size_t first = level3_internal::HASH_RUN_BLOCKS - blocks;
  __m256i gaps = zero;
  for (std::size_t block = 0; block < blocks; ++block) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + block * 32));
    gaps = _mm256_or_si256(gaps, _mm256_cmpeq_epi8(x, _mm256_set1_epi8('-')));
    const auto [folded, complemented] = folded_and_complemented(x, change_low, change_high);
    const auto& weights = MADD_WEIGHTS.parts;
    add_weighted(forward, _mm256_unpacklo_epi8(folded, zero), weights[0][first + block][0]);
    add_weighted(forward, _mm256_unpackhi_epi8(folded, zero), weights[0][first + block][1]);
    add_weighted(reverse, _mm256_unpacklo_epi8(complemented, zero), weights[1][first + block][0]);
    add_weighted(reverse, _mm256_unpackhi_epi8(complemented, zero), weights[1][first + block][1]);
  }
  return {combined_parts(forward) + RUN_ONES[blocks][0], combined_parts(reverse) + RUN_ONES[blocks][1],
          _mm256_movemask_epi8(gaps) != 0};
}
#endif

#if defined(__x86_64__)
// The weights of MADD_WEIGHTS as eight signed 8-bit parts, w = Σ part_c·2^(8c) mod 2^64, for _mm512_dpbusd_epi32,
// which multiplies 64 bytes by their parts and adds each four products into a 32-bit lane: no widening of the bytes
// and no separate addition, a quarter of the instructions of the kernel above. A part's weights of all places of a
// run lie in one row, so that 64 bytes of it serve two blocks from any first block; the row's last block is padding
// for the loads of a last single block, whose second half of bytes is zero.
struct alignas(64) DotWeights {
  // [direction][part][place]
  std::int8_t parts[2][8][(level3_internal::HASH_RUN_BLOCKS + 1) * level3_internal::HASH_BLOCK];
};

const DotWeights DOT_WEIGHTS = [] {
  using level3_internal::HASH_BLOCK;
  using level3_internal::HASH_RUN_BLOCKS;
  DotWeights weights{};
  constexpr std::size_t PLACES = HASH_RUN_BLOCKS * HASH_BLOCK;
  for (int direction = 0; direction < 2; ++direction) {
    const std::uint64_t base = direction == 0 ? SEQUENCE_HASH_BASE : BASE_INVERSE;
    for (std::size_t place = 0; place < PLACES; ++place) {
      const auto parts = signed_parts<std::int8_t>(power(base, PLACES - 1 - place));
      for (std::size_t part = 0; part < parts.size(); ++part) weights.parts[direction][part][place] = parts[part];
    }
  }
  return weights;
}();

#define PELVANE_DOT_TARGET __attribute__((target("avx2,avx512f,avx512bw,avx512vnni")))

// The zero-masked forms of some intrinsics below: GCC 12 takes the undefined sources of the unmasked ones for
// uninitialised values and warns.
constexpr __mmask8 ALL_QWORDS = 0xFF;

// Σ lane_sum(part)·2^(8·part) mod 2^64 over the lanes of the eight sums. A lane holds at most HASH_RUN_BLOCKS / 2
// sums of four products of 255·128, far from overflow; the lanes are added in 64 bits.
PELVANE_DOT_TARGET inline std::uint64_t combined_dot_parts(const __m512i (&sums)[8]) {
  __m512i total = _mm512_setzero_si512();
#pragma GCC unroll 8
  for (int part = 0; part < 8; ++part) {
    // The two 32-bit sums of each 64-bit lane, sign-extended in place and added.
    const __m512i low = _mm512_maskz_srai_epi64(ALL_QWORDS, _mm512_maskz_slli_epi64(ALL_QWORDS, sums[part], 32), 32);
    const __m512i pair = _mm512_add_epi64(low, _mm512_maskz_srai_epi64(ALL_QWORDS, sums[part], 32));
    total = _mm512_add_epi64(total, _mm512_maskz_slli_epi64(ALL_QWORDS, pair, 8 * part));
  }
  const __m256i half =
      _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xF, total, 0), _mm512_maskz_extracti64x4_epi64(0xF, total, 1));
  const __m128i quarter = _mm_add_epi64(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(quarter)) +
         static_cast<std::uint64_t>(_mm_extract_epi64(quarter, 1));
}

// folded_and_complemented on 64 bytes.
struct FoldedBytes64 {
  __m512i folded;
  __m512i complemented;
};

PELVANE_DOT_TARGET inline FoldedBytes64 folded_and_complemented_64(__m512i x, __m512i change_low,
                                                                  __m512i change_high) {
  // Unsigned comparisons of the distance from the first letter: one for each range.
  const __m512i letters = _mm512_set1_epi8('z' - 'a');
  const __mmask64 upper = _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8('A')), letters);
  const __m512i folded = _mm512_mask_add_epi8(x, upper, x, _mm512_set1_epi8(0x20));
  const __mmask64 lower = _mm512_cmple_epu8_mask(_mm512_sub_epi8(folded, _mm512_set1_epi8('a')), letters);
  const __m512i index = _mm512_and_si512(folded, _mm512_set1_epi8(0x1F));
  // Bit 4 of the index chooses between the two halves of the table.
  const __m512i letter_change =
      _mm512_mask_blend_epi8(_mm512_test_epi8_mask(index, _mm512_set1_epi8(0x10)),
                             _mm512_shuffle_epi8(change_low, index), _mm512_shuffle_epi8(change_high, index));
  return {folded, _mm512_mask_add_epi8(folded, lower, folded, letter_change)};
}

PELVANE_DOT_TARGET level3_internal::RunPolynomials run_polynomials_vnni(const char* bytes, std::size_t blocks) {
  using level3_internal::HASH_BLOCK;
  __m512i forward[8];
  __m512i reverse[8];
#pragma GCC unroll 8
  for (std::size_t part = 0; part < 8; ++part) forward[part] = reverse[part] = _mm512_setzero_si512();
  const __m512i change_low = _mm512_maskz_broadcast_i32x4(
      0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(COMPLEMENT_CHANGES.data())));
  const __m512i change_high = _mm512_maskz_broadcast_i32x4(
      0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(COMPLEMENT_CHANGES.data() + 16)));
  const std::size_t first = (level3_internal::HASH_RUN_BLOCKS - blocks) * HASH_BLOCK;
  const std::size_t size = blocks * HASH_BLOCK;
  __mmask64 gaps = 0;
  for (std::size_t at = 0; at < size; at += 2 * HASH_BLOCK) {
    // A last single block is read with zeros after it, which add nothing.
    const __mmask64 take = size - at >= 2 * HASH_BLOCK ? ~__mmask64{0} : __mmask64{0xFFFFFFFF};
    const __m512i x = _mm512_maskz_loadu_epi8(take, bytes + at);
    gaps |= _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('-'));
    const auto [folded, complemented] = folded_and_complemented_64(x, change_low, change_high);
#pragma GCC unroll 8
    for (std::size_t part = 0; part < 8; ++part) {
      forward[part] = _mm512_dpbusd_epi32(forward[part], folded,
                                          _mm512_loadu_si512(DOT_WEIGHTS.parts[0][part] + first + at));
      reverse[part] = _mm512_dpbusd_epi32(reverse[part], complemented,
                                          _mm512_loadu_si512(DOT_WEIGHTS.parts[1][part] + first + at));
    }
  }
  return {combined_dot_parts(forward) + RUN_ONES[blocks][0], combined_dot_parts(reverse) + RUN_ONES[blocks][1],
          gaps != 0};
}
#undef PELVANE_DOT_TARGET
#endif

using RunPolynomialsFunction = level3_internal::RunPolynomials (*)(const char*, std::size_t);

std::vector<RunPolynomialsFunction> usable_run_polynomials() {
  std::vector<RunPolynomialsFunction> variants{level3_internal::run_polynomials_portable};
#if defined(__x86_64__)
  __builtin_cpu_init();  // this may run before the run-time library has looked at the processor
  if (__builtin_cpu_supports("avx2")) variants.push_back(run_polynomials_avx2);
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vnni"))
    variants.push_back(run_polynomials_vnni);
#endif
  return variants;
}

const std::vector<RunPolynomialsFunction> run_polynomials_variants_here = usable_run_polynomials();
const RunPolynomialsFunction best_run_polynomials = run_polynomials_variants_here.back();

// BASE^m and BASE^-m for the m characters of each number of blocks.
constexpr std::array<std::array<std::uint64_t, 2>, level3_internal::HASH_RUN_BLOCKS + 1> RUN_POWERS = [] {
  std::array<std::array<std::uint64_t, 2>, level3_internal::HASH_RUN_BLOCKS + 1> powers{};
  for (std::size_t blocks = 0; blocks < powers.size(); ++blocks)
    powers[blocks] = {power(SEQUENCE_HASH_BASE, blocks * level3_internal::HASH_BLOCK),
                      power(BASE_INVERSE, blocks * level3_internal::HASH_BLOCK)};
  return powers;
}();

// For the last characters of a sequence, put after z zeros that fill their last block: BASE^-z and BASE^z, and what
// the kernels count for the zeros, their places' "+ 1", over BASE^m and BASE^-m for the m places of the blocks:
// Σ BASE^-k and Σ BASE^k for k from 1 to z.
struct ZeroTerms {
  std::array<std::uint64_t, 2> powers;
  std::array<std::uint64_t, 2> zeros;
};
constexpr std::array<ZeroTerms, level3_internal::HASH_BLOCK> ZERO_TERMS = [] {
  std::array<ZeroTerms, level3_internal::HASH_BLOCK> terms{};
  for (std::size_t z = 0; z < terms.size(); ++z) {
    terms[z].powers = {power(BASE_INVERSE, z), power(SEQUENCE_HASH_BASE, z)};
    for (std::size_t k = 1; k <= z; ++k) {
      terms[z].zeros[0] += power(BASE_INVERSE, k);
      terms[z].zeros[1] += power(SEQUENCE_HASH_BASE, k);
    }
  }
  return terms;
}();

}  // namespace

namespace level3_internal {

RunPolynomials run_polynomials(const char* bytes, std::size_t blocks) { return best_run_polynomials(bytes, blocks); }

std::vector<RunPolynomials (*)(const char*, std::size_t)> run_polynomials_variants() {
  return run_polynomials_variants_here;
}

namespace {

// Hashes shorter than this are sorted by comparison.
constexpr std::size_t FEW_HASHES = 64;

// First by the top byte where the hashes lie: its places are counted, and every hash is swapped straight into the
// place of its byte, so that no second array is needed, whose fresh pages would cost more to fault in than the
// sorting. Then each group of a top byte, about 1/256 of well-spread hashes, goes by the next two bytes through a
// small array in two passes of counting, lowest first; the few runs that share their top three bytes after that are
// sorted by comparison. Hashes made alike (a test's mask, equal identifiers) only make longer runs.
template <class T>
void sort_hashes_by_bytes(std::span<T> hashes) {
  constexpr int BITS = 8 * sizeof(T);
  if (hashes.size() < FEW_HASHES) {
    std::ranges::sort(hashes);
    return;
  }
  const auto byte = [](T hash, int from_top) { return std::size_t(hash >> (BITS - 8 * from_top)) & 0xFF; };

  std::array<std::size_t, 257> bounds{};
  for (const T hash : hashes) ++bounds[byte(hash, 1) + 1];
  for (std::size_t b = 0; b < 256; ++b) bounds[b + 1] += bounds[b];
  std::array<std::size_t, 256> next;
  std::copy_n(bounds.begin(), 256, next.begin());
  for (std::size_t b = 0; b < 256; ++b) {
    while (next[b] < bounds[b + 1]) {
      T hash = hashes[next[b]];
      for (std::size_t d = byte(hash, 1); d != b; d = byte(hash, 1)) std::swap(hash, hashes[next[d]++]);
      hashes[next[b]++] = hash;
    }
  }

  std::size_t largest = 0;
  for (std::size_t b = 0; b < 256; ++b) largest = std::max(largest, bounds[b + 1] - bounds[b]);
  std::vector<T> room(largest);
  for (std::size_t b = 0; b < 256; ++b) {
    const std::span<T> group = hashes.subspan(bounds[b], bounds[b + 1] - bounds[b]);
    if (group.size() < FEW_HASHES) {
      std::ranges::sort(group);
      continue;
    }
    std::array<std::size_t, 256> third{};
    std::array<std::size_t, 256> second{};
    for (const T hash : group) {
      ++third[byte(hash, 3)];
      ++second[byte(hash, 2)];
    }
    for (std::size_t d = 0, third_sum = 0, second_sum = 0; d < 256; ++d) {
      third_sum += std::exchange(third[d], third_sum);
      second_sum += std::exchange(second[d], second_sum);
    }
    for (const T hash : group) room[third[byte(hash, 3)]++] = hash;
    for (const T hash : std::span(room).first(group.size())) group[second[byte(hash, 2)]++] = hash;
    for (std::size_t run = 0, end; run < group.size(); run = end) {
      end = run + 1;
      while (end < group.size() && (group[end] >> (BITS - 24)) == (group[run] >> (BITS - 24))) ++end;
      const auto first = group.begin() + std::ptrdiff_t(run);
      const auto last = group.begin() + std::ptrdiff_t(end);
      if (end - run > 1 && !std::is_sorted(first, last)) std::sort(first, last);
    }
  }
}

}  // namespace

void sort_hashes(std::span<std::uint64_t> hashes) { sort_hashes_by_bytes(hashes); }
void sort_hashes(std::span<std::uint32_t> hashes) { sort_hashes_by_bytes(hashes); }

}  // namespace level3_internal

void SequenceHasher::add(std::string_view part) {
  // Gaps are rare: while no characters wait, whole runs go to the kernel straight from the part, and it tells
  // whether they held one. Only then, and for what does not fill a run, are the gaps looked for.
  std::size_t at = 0;
  if (pending_size_ == 0) {
    using level3_internal::HASH_RUN_BLOCKS;
    for (; part.size() - at >= RUN_SIZE; at += RUN_SIZE) {
      const level3_internal::RunPolynomials run = best_run_polynomials(part.data() + at, HASH_RUN_BLOCKS);
      if (run.gap) break;
      add_run(run, HASH_RUN_BLOCKS);
    }
  }
  add_with_gaps(part.substr(at));
}

void SequenceHasher::add_with_gaps(std::string_view part) {
  // The runs between gaps go on as if the gaps were not there.
  for (std::size_t start = 0; start < part.size();) {
    const std::size_t gap = std::min(part.find('-', start), part.size());
    add_without_gaps(part.data() + start, gap - start);
    start = gap + 1;
  }
}

void SequenceHasher::add_without_gaps(const char* bytes, std::size_t size) {
  // Short parts (the lines of a wrapped sequence) gather into whole runs: a call of the kernel costs about as much
  // as a run of it.
  char* const pending = pending_ + level3_internal::HASH_BLOCK;
  while (size > 0) {
    const std::size_t taken = std::min(size, RUN_SIZE - pending_size_);
    std::memcpy(pending + pending_size_, bytes, taken);
    pending_size_ += taken;
    bytes += taken;
    size -= taken;
    if (pending_size_ == RUN_SIZE) {
      add_run(best_run_polynomials(pending, level3_internal::HASH_RUN_BLOCKS), level3_internal::HASH_RUN_BLOCKS);
      pending_size_ = 0;
    }
  }
}

void SequenceHasher::add_run(const level3_internal::RunPolynomials& run, std::size_t blocks) {
  // Many steps of Horner's rule at once: h·BASE^m + the run's polynomial.
  forward_ = forward_ * RUN_POWERS[blocks][0] + run.forward;
  reverse_ = reverse_ * RUN_POWERS[blocks][1] + run.reverse;
  power_ *= RUN_POWERS[blocks][0];
  length_ += blocks * level3_internal::HASH_BLOCK;
}

SequenceHashes SequenceHasher::finish() {
  using level3_internal::HASH_BLOCK;
  if (pending_size_ > 0) {
    // The last characters through the kernel at once, after zeros that fill their last block, whose places are
    // taken off.
    const std::size_t blocks = (pending_size_ + HASH_BLOCK - 1) / HASH_BLOCK;
    const std::size_t zeros = blocks * HASH_BLOCK - pending_size_;
    char* const start = pending_ + HASH_BLOCK - zeros;
    std::memset(start, 0, zeros);
    const level3_internal::RunPolynomials run = best_run_polynomials(start, blocks);
    const ZeroTerms& terms = ZERO_TERMS[zeros];
    const std::uint64_t forward_power = RUN_POWERS[blocks][0] * terms.powers[0];  // BASE^pending_size_
    const std::uint64_t reverse_power = RUN_POWERS[blocks][1] * terms.powers[1];
    forward_ = forward_ * forward_power + (run.forward - RUN_POWERS[blocks][0] * terms.zeros[0]);
    reverse_ = reverse_ * reverse_power + (run.reverse - RUN_POWERS[blocks][1] * terms.zeros[1]);
    power_ *= forward_power;
    length_ += pending_size_;
  }
  // Σ (complement(c_m) + 1)·BASE^-(n-1-m), brought to Σ (complement(c_m) + 1)·BASE^m.
  const std::uint64_t reverse = length_ == 0 ? 0 : reverse_ * (power_ * BASE_INVERSE);
  const SequenceHashes hashes{level3_internal::mixed_hash(forward_, length_),
                              level3_internal::mixed_hash(reverse, length_)};
  forward_ = reverse_ = length_ = 0;
  power_ = 1;
  pending_size_ = 0;
  return hashes;
}

std::string_view first_word(std::string_view seqid) {
  // Not find_first_of, which looks for each byte of the identifier in the set by a call.
  const auto end = std::ranges::find_if(seqid, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
  return seqid.substr(0, std::size_t(end - seqid.begin()));
}

std::string_view cut_seqid(std::string_view seqid) {
  // An ASCII start is cut by its bytes; decoding is for the others.
  const std::string_view start = seqid.substr(0, SEQID_CUT_LENGTH);
  if (is_ascii(start)) return start;
  std::size_t pos = 0;
  for (std::size_t n = 0; n < SEQID_CUT_LENGTH && pos < seqid.size(); ++n) next_char(seqid, pos);
  return seqid.substr(0, pos);
}

bool is_unsafe_seqid(std::string_view seqid) {
  // Looked at for every identifier of a file: each byte's kind from a table, or-ed without a branch; decoding only
  // for an identifier with a byte above 0x7F, the start of a character that may be a C1 control.
  constexpr std::uint8_t UNSAFE = 1;
  constexpr std::uint8_t HIGH = 2;
  static constexpr std::array<std::uint8_t, 256> KINDS = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (std::size_t b = 0; b < 0x20; ++b) kinds[b] = UNSAFE;
    kinds[0x7F] = UNSAFE;
    for (const char c : UNSAFE_SEQID_CHARACTERS) kinds[static_cast<unsigned char>(c)] = UNSAFE;
    for (std::size_t b = 0x80; b < 0x100; ++b) kinds[b] = HIGH;
    return kinds;
  }();
  std::uint8_t kinds = 0;
  for (const char c : seqid) kinds |= KINDS[static_cast<unsigned char>(c)];
  if ((kinds & UNSAFE) != 0) return true;
  if ((kinds & HIGH) == 0) return false;
  for (std::size_t pos = 0; pos < seqid.size();) {
    if (static_cast<unsigned char>(seqid[pos]) < 0x80) {
      ++pos;
    } else if (const char32_t c = next_char(seqid, pos); c >= 0x80 && c <= 0x9F) {
      return true;
    }
  }
  return false;
}

SeqidMarks seqid_marks(std::string_view seqid) {
  return {text_hash(first_word(seqid)), text_hash(cut_seqid(seqid)), is_unsafe_seqid(seqid)};
}

void Level3Fold::send(std::string_view seqid, std::size_t length, SequenceHashes hashes, SeqidMarks marks) {
  const std::size_t position = lengths_.size();
  if (seqid.empty()) empty_.push_back(position);
  if (marks.unsafe) unsafe_.emplace_back(position, std::string(seqid));
  seqids_.push_back(seqid);
  const auto mask32 = static_cast<std::uint32_t>(mask_);
  lengths_.push_back(length);
  sequence_hashes_.push_back(std::min(hashes.forward & mask_, hashes.reverse & mask_));
  first_word_hashes_.push_back(marks.first_word_hash & mask32);
  cut_hashes_.push_back(marks.cut_hash & mask32);
}

void Level3Fold::find_length_outliers(Level3Info& info) const {
  // The median kept twice over, so that it stays whole: the two middle lengths added.
  const std::span<const std::uint64_t> lengths(lengths_.data(), lengths_.size());
  const std::size_t middle = lengths.size() / 2;
  const std::uint64_t upper = value_at_rank(lengths, middle);
  const std::uint64_t lower = lengths.size() % 2 == 1 ? upper : value_at_rank(lengths, middle - 1);
  const std::uint64_t twice_median = lower + upper;
  info.median_length = static_cast<double>(twice_median) / 2.0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    if (4 * lengths[i] < twice_median || lengths[i] > twice_median) info.length_outliers.emplace_back(i, lengths[i]);
  }
}

std::vector<std::vector<std::size_t>> Level3Fold::collisions(std::string_view (*cut)(std::string_view),
                                                             const LargeArray<std::uint32_t>& hashes,
                                                             std::span<std::uint32_t> room) const {
  // The hashes of the cut identifiers find the few that may collide; only those are grouped by their text.
  std::memcpy(room.data(), hashes.data(), hashes.size() * sizeof(std::uint32_t));
  level3_internal::sort_hashes(room);
  std::vector<std::uint64_t> repeated_hashes = repeated(std::span<const std::uint32_t>(room));
  if (repeated_hashes.empty()) return {};
  const CandidateSet candidates(std::move(repeated_hashes));

  struct Group {
    std::string_view seqid;  // the first identifier of the group
    bool differ = false;     // another identifier of the group differs from it
    std::vector<std::size_t> positions;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string_view, std::size_t> index;
  for_each_seqid([&](std::size_t position, std::string_view seqid) {
    if (!candidates.contains(hashes[position])) return;
    const auto [it, added] = index.try_emplace(cut(seqid), groups.size());
    if (added) groups.push_back({seqid, false, {}});
    Group& group = groups[it->second];
    group.differ = group.differ || seqid != group.seqid;
    group.positions.push_back(position);
  });

  std::vector<std::vector<std::size_t>> out;
  for (Group& group : groups)
    if (group.differ) out.push_back(std::move(group.positions));
  return out;
}

std::vector<std::uint64_t> Level3Fold::sequence_candidates() {
  const std::span<std::uint64_t> hashes(sequence_hashes_.data(), sequence_hashes_.size());
  level3_internal::sort_hashes(hashes);
  return repeated(std::span<const std::uint64_t>(hashes));
}

void Level3Fold::find_sequence_groups(Level3Info& info, const SequencePass& reread,
                                      std::vector<std::uint64_t> candidates) const {
  if (candidates.empty()) return;
  const std::size_t count = lengths_.size();
  const CandidateSet candidate_hashes(std::move(candidates));

  // The second reading: the hashes were sorted where they lay, so each sequence is hashed again. Each candidate
  // either joins the class of an equal sequence seen before or starts one, whose folded characters are kept for the
  // candidates that follow.
  struct Class {
    std::string folded;
    std::vector<std::size_t> positions;
  };
  std::deque<Class> classes;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_hash;  // forward hash -> classes
  std::size_t position = 0;
  SequenceHasher hasher;
  reread([&](const NamedSequence& named) {
    const std::size_t at = position++;
    if (at >= count) throw std::runtime_error("the file changed while it was checked");
    hasher.add(named.sequence);
    const SequenceHashes hashes = hasher.finish();
    const std::uint64_t forward = hashes.forward & mask_;
    const std::uint64_t reverse = hashes.reverse & mask_;
    if (!candidate_hashes.contains(std::min(forward, reverse))) return;
    std::string folded = folded_sequence(named.sequence);
    std::vector<std::size_t>& same_hash = by_hash[forward];
    for (const std::size_t c : same_hash) {
      if (classes[c].folded == folded) {
        classes[c].positions.push_back(at);
        return;
      }
    }
    if (const auto it = by_hash.find(reverse); it != by_hash.end()) {
      std::string reversed(folded.rbegin(), folded.rend());
      for (char& c : reversed) c = complement(c);
      for (const std::size_t c : it->second)
        if (classes[c].folded == reversed) info.reverse_complements.emplace_back(classes[c].positions.front(), at);
    }
    same_hash.push_back(classes.size());
    classes.push_back({std::move(folded), {at}});
  });
  if (position != count) throw std::runtime_error("the file changed while it was checked");

  for (Class& c : classes)
    if (c.positions.size() > 1) info.identical_sequences.push_back(std::move(c.positions));
  std::ranges::sort(info.reverse_complements);
}

Level3Info Level3Fold::finish(const SequencePass& reread, ThreadBudget& threads) {
  Level3Info info;
  info.sequence_count = lengths_.size();
  info.unsafe_seqids = std::move(unsafe_);
  info.empty_seqids = std::move(empty_);
  if (lengths_.size() == 0) return info;

  // The lengths first; then three tasks on the threads at hand, the identifiers' two in the lengths' place.
  find_length_outliers(info);
  const std::span<std::uint32_t> room(reinterpret_cast<std::uint32_t*>(lengths_.data()), 2 * lengths_.size());
  std::vector<std::uint64_t> sequence_candidate_hashes;
  const std::array<std::function<void()>, 3> tasks{
      [&] { sequence_candidate_hashes = sequence_candidates(); },
      [&] { info.first_word_collisions = collisions(first_word, first_word_hashes_, room.first(lengths_.size())); },
      [&] { info.cut_collisions = collisions(cut_seqid, cut_hashes_, room.last(lengths_.size())); },
  };
  std::size_t next_task = 0;
  ordered_pipeline<std::size_t>(
      threads, [&](std::size_t& task) { return next_task < tasks.size() && (task = next_task++, true); },
      [&](std::size_t& task, unsigned) { tasks[task](); }, [](std::size_t&) {});
  find_sequence_groups(info, reread, std::move(sequence_candidate_hashes));
  return info;
}

void Level3Reading::Hashing::sequence_end(std::string_view seqid, const SequenceCounts&, std::string& text) {
  const SequenceHashes hashes = hasher_.finish();
  const SeqidMarks marks = seqid_marks(seqid);
  text.append(reinterpret_cast<const char*>(&hashes), sizeof hashes);
  text.append(reinterpret_cast<const char*>(&marks), sizeof marks);
}

std::function<SequenceWork&()> Level3Reading::sequence_work() {
  return [this]() -> SequenceWork& { return works_.emplace_back(); };
}

void Level3Reading::send(CountedSequence& counted) {
  SequenceHashes hashes;
  SeqidMarks marks;
  const char* const end = counted.prepared.data() + counted.prepared.size();
  std::memcpy(&hashes, end - sizeof marks - sizeof hashes, sizeof hashes);
  std::memcpy(&marks, end - sizeof marks, sizeof marks);
  counted.prepared.remove_suffix(sizeof hashes + sizeof marks);
  fold_.send(counted.seqid, counted.counts.length, hashes, marks);
}

SequencePass reread_file(SequenceReading file, const std::filesystem::path& path) {
  return [file, path](const std::function<void(const NamedSequence&)>& each) {
    SequenceSource source = named_sequences(file, path);
    while (const NamedSequence* named = source.next()) each(*named);
  };
}

Level3Info calculate_level3(SequenceReading file, const std::filesystem::path& path, std::uint64_t hash_mask,
                            ThreadBudget& threads) {
  Level3Reading level3(hash_mask);
  SideWork side;
  side.sequence_work = level3.sequence_work();
  side.lengths_only = true;  // the fold takes the length and nothing else of the counts
  for_each_counted(file, path, [&](CountedSequence& counted) { level3.send(counted); }, side, threads);
  return level3.fold().finish(reread_file(file, path), threads);
}

std::vector<Message> level3_messages(Level3Info info) {
  std::vector<Message> out;
  if (!info.unsafe_seqids.empty()) out.push_back(UnsafeSeqids{std::move(info.unsafe_seqids)});
  if (!info.empty_seqids.empty()) out.push_back(EmptySeqids{std::move(info.empty_seqids)});
  for (auto& group : info.first_word_collisions) out.push_back(SeqidCollisions{"first word", std::move(group)});
  for (auto& group : info.cut_collisions) out.push_back(SeqidCollisions{"10 characters", std::move(group)});
  for (auto& group : info.identical_sequences) out.push_back(IdenticalSequences{std::move(group)});
  if (!info.reverse_complements.empty())
    out.push_back(ReverseComplementSequences{std::move(info.reverse_complements)});
  if (!info.length_outliers.empty()) out.push_back(LengthOutliers{std::move(info.length_outliers), info.median_length});
  return out;
}

}  // namespace pelvane
