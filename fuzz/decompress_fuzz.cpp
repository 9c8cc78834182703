// The decompressing input layer on damaged data of every format: a clear FileError or the data, never a crash, a
// hang or unbounded memory. The first byte picks the format whose magic number goes in front, so that most inputs
// reach a decoder; seeds of sound compressed files let the fuzzer damage them bit by bit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pelvane/library/decompress.h"
#include "pelvane/library/input_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::string MAGIC[] = {"", "\x1F\x8B", "BZh9",
                                      std::string("\xFD"
                                                  "7zXZ\0",
                                                  6),
                                      "\x28\xB5\x2F\xFD"};
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string& magic = MAGIC[data[0] % 5];
  // A sound file given whole keeps its own magic number.
  const std::string bytes = rest.starts_with(magic) ? std::string(rest) : magic + std::string(rest);
  try {
    pelvane::ByteSource source = pelvane::ByteSource::open(fuzz::scratch_file(bytes));
    std::size_t total = 0;
    // Enough to reach every part of a decoder; the expansion limit itself is a unit test's.
    for (auto block = source.next_block(); !block.empty() && total < (std::size_t{64} << 20);
         block = source.next_block())
      total += block.size();
  } catch (const pelvane::FileError&) {
  }
  return 0;
}
