#include "pelvane/library/byte_scan.h"

#include <array>
#include <bit>
#include <cstring>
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
    const __m128i shuffle = _mm_set_epi64x(std::int64_t(PACK_SHUFFLES[high] + 0x0808080808080808ULL),
                                           std::int64_t(PACK_SHUFFLES[low]));
    const __m128i packed =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(thirty_two)), shuffle);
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
