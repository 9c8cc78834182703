// The quoted form of a text reads back as that text, and is itself valid UTF-8 of printable characters.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pelvane/library/messages.h"
#include "pelvane/library/text.h"

namespace {

// Reads a quoted form back as its code points, the way a reader of such literals does.
std::u32string unquote(const std::u32string& quoted) {
  FUZZ_CHECK(quoted.size() >= 2 && (quoted.front() == U'\'' || quoted.front() == U'"'));
  FUZZ_CHECK(quoted.back() == quoted.front());
  const char32_t quote = quoted.front();
  std::u32string out;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    char32_t c = quoted[i];
    FUZZ_CHECK(c != quote);
    if (c != U'\\') {
      out += c;
      continue;
    }
    FUZZ_CHECK(i + 2 < quoted.size());
    const char32_t e = quoted[++i];
    const auto hex = [&](int digits) {
      char32_t v = 0;
      for (int k = 0; k < digits; ++k) {
        const char32_t h = quoted[++i];
        FUZZ_CHECK((h >= U'0' && h <= U'9') || (h >= U'a' && h <= U'f'));
        v = v * 16 + (h <= U'9' ? h - U'0' : h - U'a' + 10);
      }
      return v;
    };
    switch (e) {
      case U'\\': out += U'\\'; break;
      case U'\'': out += U'\''; break;
      case U'"': out += U'"'; break;
      case U't': out += U'\t'; break;
      case U'n': out += U'\n'; break;
      case U'r': out += U'\r'; break;
      case U'x': out += hex(2); break;
      case U'u': out += hex(4); break;
      case U'U': out += hex(8); break;
      default: FUZZ_CHECK(false);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string text;
  pelvane::append_decoded(text, bytes);
  const std::string rendered = pelvane::render_text(text);

  // The rendering is valid UTF-8 with no character that stands for an undecodable byte.
  const std::vector<char32_t> chars = fuzz::reference_decode(rendered);
  for (char32_t c : chars) FUZZ_CHECK(!(c >= 0xDC80 && c <= 0xDCFF) && c >= 0x20 && c != 0x7F);
  const std::vector<char32_t> original = fuzz::reference_decode(bytes);
  FUZZ_CHECK(unquote(std::u32string(chars.begin(), chars.end())) == std::u32string(original.begin(), original.end()));

  // Any real renders, and reads back as the same double.
  if (size >= 8) {
    double x;
    std::memcpy(&x, data, 8);
    const std::string r = pelvane::render_real(x);
    if (std::isfinite(x)) FUZZ_CHECK(std::strtod(r.c_str(), nullptr) == x);
  }
  return 0;
}
