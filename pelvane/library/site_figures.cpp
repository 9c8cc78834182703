#include "pelvane/library/site_figures.h"

#include <algorithm>
#include <bit>
#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "pelvane/library/site_figures_detail.h"
#include "pelvane/library/text.h"

namespace pelvane {
namespace {

constexpr std::array<std::uint8_t, 256> STATE_BITS = [] {
  std::array<std::uint8_t, 256> bits{};
  for (unsigned b = 0; b < 256; ++b) bits[b] = state_bit(static_cast<char>(b));
  return bits;
}();

#if defined(__SSE2__)
std::size_t add_states_sse2(std::uint8_t* masks, const char* bytes, std::size_t size) {
  std::size_t i = 0;
  for (; size - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    if (_mm_movemask_epi8(v) != 0) break;
    // Only "A" and "a" become "a" by setting bit 5, and so for the other letters.
    const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const auto bit = [lower](char letter, char value) {
      return _mm_and_si128(_mm_cmpeq_epi8(lower, _mm_set1_epi8(letter)), _mm_set1_epi8(value));
    };
    const __m128i state = _mm_or_si128(_mm_or_si128(bit('a', 1), bit('c', 2)), _mm_or_si128(bit('g', 4), bit('t', 8)));
    auto* at = reinterpret_cast<__m128i*>(masks + i);
    const __m128i seen = _mm_loadu_si128(at);
    // The states seen again move to the high half of their byte; a 16-bit shift by 4 keeps each byte's bits within it
    // since only the low halves are set.
    const __m128i again = _mm_slli_epi16(_mm_and_si128(seen, state), 4);
    _mm_storeu_si128(at, _mm_or_si128(_mm_or_si128(seen, state), again));
  }
  return i + detail::add_states_portable(masks + i, bytes + i, size - i);
}
#endif

#if defined(__x86_64__)
// The states of thirty-two ASCII bytes, each in the bit of its letter.
__attribute__((target("avx2"))) inline __m256i states_of(__m256i v) {
  const __m256i lower = _mm256_or_si256(v, _mm256_set1_epi8(0x20));
  const auto bit = [lower](char letter, char value) __attribute__((target("avx2"))) {
    return _mm256_and_si256(_mm256_cmpeq_epi8(lower, _mm256_set1_epi8(letter)), _mm256_set1_epi8(value));
  };
  return _mm256_or_si256(_mm256_or_si256(bit('a', 1), bit('c', 2)), _mm256_or_si256(bit('g', 4), bit('t', 8)));
}

// Thirty-two columns' masks updated with their states.
__attribute__((target("avx2"))) inline void add_to(std::uint8_t* masks, __m256i state) {
  auto* at = reinterpret_cast<__m256i*>(masks);
  const __m256i seen = _mm256_loadu_si256(at);
  const __m256i again = _mm256_slli_epi16(_mm256_and_si256(seen, state), 4);
  _mm256_storeu_si256(at, _mm256_or_si256(_mm256_or_si256(seen, state), again));
}

// 32 zero bytes then 32 of 0xFF: from offset 32 - k, a mask that clears the first k lanes.
alignas(32) constexpr std::uint8_t LAST_LANES[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

__attribute__((target("avx2"))) std::size_t add_states_avx2(std::uint8_t* masks, const char* bytes,
                                                            std::size_t size) {
  std::size_t i = 0;
  for (; size - i >= 32; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    if (_mm256_movemask_epi8(v) != 0) return i + detail::add_states_portable(masks + i, bytes + i, size - i);
    add_to(masks + i, states_of(v));
  }
  if (i == size || size < 32) return i + detail::add_states_portable(masks + i, bytes + i, size - i);
  // The rest of a line (most lines are not a multiple of 32 long): the last thirty-two bytes, the states of those
  // already added cleared, so that their columns' masks stay as they are.
  const std::size_t start = size - 32;
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + start));
  if (_mm256_movemask_epi8(v) != 0) return i + detail::add_states_portable(masks + i, bytes + i, size - i);
  const __m256i fresh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(LAST_LANES + 32 - (i - start)));
  add_to(masks + start, _mm256_and_si256(states_of(v), fresh));
  return size;
}
#endif

std::vector<detail::AddStates> usable_add_states() {
  std::vector<detail::AddStates> variants{detail::add_states_portable};
#if defined(__SSE2__)
  variants.push_back(add_states_sse2);
#endif
#if defined(__x86_64__)
  __builtin_cpu_init();  // this may run before the run-time library has looked at the processor
  if (__builtin_cpu_supports("avx2")) variants.push_back(add_states_avx2);
#endif
  return variants;
}

const detail::AddStates best_add_states = detail::add_states_variants().back();

}  // namespace

std::size_t detail::add_states_portable(std::uint8_t* masks, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x80) return i;
    const std::uint8_t state = STATE_BITS[byte];
    masks[i] = static_cast<std::uint8_t>(masks[i] | state | (masks[i] & state) << 4);
  }
  return size;
}

const std::vector<detail::AddStates>& detail::add_states_variants() {
  static const std::vector<AddStates> variants = usable_add_states();
  return variants;
}

std::size_t SiteStates::add(std::string_view characters, std::size_t column) {
  // A character takes at least one byte: room for one column per byte is room enough.
  if (masks_.size() < column + characters.size()) masks_.resize(column + characters.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t taken = best_add_states(masks_.data() + column, characters.data() + pos, characters.size() - pos);
    pos += taken;
    column += taken;
    if (pos == characters.size()) return column;
    next_char(characters, pos);  // a character outside ASCII, as the counts of level 2 read it: no state
    ++column;
  }
}

void SiteStates::merge(const SiteStates& other) {
  if (masks_.size() < other.masks_.size()) masks_.resize(other.masks_.size());
  for (std::size_t i = 0; i < other.masks_.size(); ++i) masks_[i] = merged_masks(masks_[i], other.masks_[i]);
}

SiteCounts SiteStates::counts(std::size_t length) const {
  SiteCounts counts;
  for (std::size_t i = 0; i < std::min(length, masks_.size()); ++i) {
    const int states = std::popcount(static_cast<unsigned>(masks_[i] & 0x0F));
    counts.constant += states == 1;
    counts.variable += states >= 2;
    counts.informative += std::popcount(static_cast<unsigned>(masks_[i] >> 4)) >= 2;
  }
  return counts;
}

// Lines of a FASTA file are some tens of characters: added one by one, each would end in a part of a vector step.
constexpr std::size_t PENDING_SIZE = std::size_t{1} << 14;

void SiteTally::ThreadWork::characters(std::string_view part) {
  if (pending_.size() + part.size() > PENDING_SIZE) flush();
  if (part.size() >= PENDING_SIZE)
    column_ = states.add(part, column_);
  else
    pending_ += part;
}

void SiteTally::ThreadWork::sequence_end(std::string_view, const SequenceCounts&, std::string&) {
  flush();
  column_ = 0;
}

void SiteTally::ThreadWork::flush() {
  column_ = states.add(pending_, column_);
  pending_.clear();
}

SequenceWork& SiteTally::thread_work() { return threads_.emplace_back(); }

void SiteTally::send(const SequenceCounts& counts) {
  if (figures_.taxa == 0)
    figures_.length = counts.length;
  else if (figures_.length != counts.length)
    aligned_ = false;
  ++figures_.taxa;
  figures_.undetermined += counts.length - counts.nonmissing;
  for (std::size_t k = 0; k < 4; ++k) figures_.acgt[k] += counts.nucleotide_counts[k];
}

AlignmentFigures SiteTally::finish() {
  AlignmentFigures figures = figures_;
  if (!aligned_ || figures.taxa == 0) {
    figures.length.reset();
    return figures;
  }
  if (threads_.empty()) return figures;
  for (std::size_t t = 1; t < threads_.size(); ++t) {
    threads_.front().states.merge(threads_[t].states);
    threads_[t].states = {};
  }
  figures.sites = threads_.front().states.counts(*figures.length);
  return figures;
}

}  // namespace pelvane
