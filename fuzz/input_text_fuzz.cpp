// Input text against a plain reference decoding: the same characters, lines and white space.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/text.h"

namespace {

std::u32string chars_of(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) out += pelvane::next_char(text, pos);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::u32string> expected = fuzz::reference_lines(bytes);

  pelvane::InputText in = pelvane::InputText::from_bytes(bytes);
  std::size_t n = 0;
  while (auto line = in.next_line()) {
    FUZZ_CHECK(n < expected.size());
    FUZZ_CHECK(chars_of(*line) == expected[n]);
    FUZZ_CHECK(pelvane::char_count(*line) == expected[n].size());
    FUZZ_CHECK(pelvane::is_blank(*line) == fuzz::reference_blank(expected[n]));
    const std::u32string trimmed = chars_of(pelvane::trim(*line));
    std::size_t a = 0, b = expected[n].size();
    while (a < b && fuzz::reference_white_space(expected[n][a])) ++a;
    while (b > a && fuzz::reference_white_space(expected[n][b - 1])) --b;
    FUZZ_CHECK(trimmed == expected[n].substr(a, b - a));
    ++n;
  }
  FUZZ_CHECK(n == expected.size());

  // Lines many at a time, mixed with lines one at a time, are the same lines.
  pelvane::InputText runs = pelvane::InputText::from_bytes(bytes);
  n = 0;
  for (bool many = size % 2 == 0; auto lines = many ? runs.next_lines() : runs.next_line(); many = !many) {
    FUZZ_CHECK(!lines->empty());
    for (std::size_t start = 0; start < lines->size();) {
      const std::size_t lf = lines->find('\n', start);
      const std::size_t end = lf == std::string_view::npos ? lines->size() : lf + 1;
      FUZZ_CHECK(n < expected.size() && chars_of(lines->substr(start, end - start)) == expected[n]);
      ++n;
      start = end;
    }
  }
  FUZZ_CHECK(n == expected.size());

  // Decoding keeps every byte: the engine text encodes back to the input.
  std::string text;
  pelvane::append_decoded(text, bytes);
  FUZZ_CHECK(pelvane::encode_raw(text) == bytes);
  return 0;
}
