// The ways byte_scan.h can do its work, each by itself: the portable loops, and every variant this processor can
// run, for the tests that hold them side by side. Not for other callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pelvane/library/byte_scan.h"

namespace pelvane::detail {

using CountSymbols = std::optional<SymbolCounts> (*)(const char*, std::size_t);
using Compress = char* (*)(const char*, std::uint32_t, char*);
using CountNonblankAsciiLines = std::size_t (*)(const char*&, const char*, bool&);
using FindOrNotAscii = const char* (*)(const char*, const char*);
using PlainTableText = bool (*)(const char*, std::size_t);

std::optional<SymbolCounts> count_symbols_portable(const char* bytes, std::size_t size);
char* compress_portable(const char* thirty_two, std::uint32_t keep, char* out);
std::size_t count_nonblank_ascii_lines_portable(const char*& p, const char* end, bool& marked);
const char* find_cr_or_not_ascii_portable(const char* p, const char* end);
const char* find_lf_or_not_ascii_portable(const char* p, const char* end);
bool plain_table_text_portable(const char* bytes, std::size_t size);

// Every way of doing it that this processor can run, the portable one first and the one in use last.
const std::vector<CountSymbols>& count_symbols_variants();
const std::vector<Compress>& compress_variants();
const std::vector<CountNonblankAsciiLines>& count_nonblank_ascii_lines_variants();
const std::vector<FindOrNotAscii>& find_cr_or_not_ascii_variants();
const std::vector<FindOrNotAscii>& find_lf_or_not_ascii_variants();
const std::vector<PlainTableText>& plain_table_text_variants();

}  // namespace pelvane::detail
