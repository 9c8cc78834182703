// What the fuzz targets share: a scratch file for inputs, and a plain reference decoding of input text that the
// engine's fast one is compared against.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// One file per process, rewritten for every input.
inline const std::filesystem::path& scratch_file(std::string_view bytes) {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("melvorin-fuzz-" + std::to_string(::getpid()));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  if (!out) std::abort();
  return path;
}

// Code points of UTF-8 bytes, decoded one code point at a time from first principles: a byte that does not begin a
// complete, shortest, non-surrogate sequence up to U+10FFFF stands for itself as U+DC00 plus the byte.
inline std::vector<char32_t> reference_decode(std::string_view bytes) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned b = p[i];
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      ok = (p[i + k] & 0xC0) == 0x80;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    static constexpr char32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && c >= SHORTEST[len] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (ok) {
      out.push_back(c);
      i += len;
    } else {
      out.push_back(0xDC00 + b);
      i += 1;
    }
  }
  return out;
}

// Lines of reference-decoded text: CR LF, CR and LF each end a line and become "\n".
// The lines of input text; a UTF-8 byte-order mark at the very start is no part of it.
inline std::vector<std::u32string> reference_lines(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::vector<char32_t> chars = reference_decode(bytes);
  std::vector<std::u32string> lines;
  std::u32string line;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == U'\r' || chars[i] == U'\n') {
      if (chars[i] == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
      line += U'\n';
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += chars[i];
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

inline bool reference_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

inline bool reference_blank(const std::u32string& line) {
  if (line.empty()) return false;
  for (char32_t c : line)
    if (!reference_white_space(c)) return false;
  return true;
}

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

}  // namespace fuzz
