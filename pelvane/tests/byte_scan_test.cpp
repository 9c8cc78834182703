#include "pelvane/library/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "pelvane/library/byte_scan_detail.h"

namespace pelvane {
namespace {

TEST(ByteMasks, EveryByteValueInEveryPlaceAsTheLoopSeesIt) {
  for (unsigned value = 0; value < 256; ++value) {
    for (unsigned place = 0; place < 16; ++place) {
      std::string sixteen(16, 'a');
      sixteen[place] = char(value);
      SCOPED_TRACE(testing::Message() << "byte " << value << " at " << place);
      const ByteMasks vector = byte_masks(sixteen.data());
      const ByteMasks loop = detail::byte_masks_portable(sixteen.data());
      EXPECT_EQ(vector.space, loop.space);
      EXPECT_EQ(vector.digit, loop.digit);
      EXPECT_EQ(vector.high, loop.high);
      EXPECT_EQ(equal_mask(sixteen.data(), char(value)), detail::equal_mask_portable(sixteen.data(), char(value)));
      EXPECT_EQ(loop.space, is_ascii_space(static_cast<unsigned char>(value)) ? 1U << place : 0U);
    }
  }
  // The white space of ASCII, as the engine's white space sees it, and nothing else.
  for (unsigned value = 0; value < 128; ++value) EXPECT_EQ(is_ascii_space(value), is_white_space(value)) << value;
}

TEST(Compress, KeepsTheMarkedBytesInOrder) {
  std::mt19937 random(3);
  std::string chunk(32, ' ');
  for (int round = 0; round < 2000; ++round) {
    for (char& c : chunk) c = char(random());
    const std::uint32_t keep = round == 0 ? 0 : round == 1 ? 0xFFFFFFFFU : std::uint32_t(random());
    std::string expected;
    for (unsigned i = 0; i < 32; ++i)
      if (keep >> i & 1) expected += chunk[i];
    for (const detail::Compress pack : detail::compress_variants()) {
      char out[64];
      const char* end = pack(chunk.data(), keep, out);
      EXPECT_EQ(std::string(out, std::size_t(end - out)), expected) << std::hex << keep;
    }
  }
}

// The vector count against the loop, and against counting by hand: every byte value in every lane, random runs of
// symbols with a stray byte, and runs long enough that a byte counter per lane would overflow.
TEST(CountSymbols, AsTheLoopCountsThem) {
  const auto by_hand = [](const std::string& text) -> std::optional<SymbolCounts> {
    SymbolCounts counts{};
    for (char c : text) {
      const std::size_t at = std::string_view("acgtnryswkmbdhv-?ACGTNRYSWKMBDHV").find(c);
      if (at == std::string_view::npos) return std::nullopt;
      const std::size_t letter = std::string_view("acgt").find(ascii_lower(c));
      if (letter != std::string_view::npos) ++counts.acgt[letter];
      counts.missing += std::string_view("Nn-?").find(c) != std::string_view::npos;
    }
    return counts;
  };
  std::vector<std::string> texts;
  for (unsigned value = 0; value < 256; ++value) {
    for (std::size_t place : {0, 7, 15, 16, 31, 32, 40, 63, 70}) {
      std::string text(80, 'a');
      text[place] = char(value);
      texts.push_back(text);
    }
  }
  std::mt19937 random(5);
  const std::string symbols = "acgtnryswkmbdhv-?ACGTNRYSWKMBDHV";
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 100, ' ');
    for (char& c : text) c = symbols[random() % symbols.size()];
    if (round % 3 == 0 && !text.empty()) text[random() % text.size()] = char(random());
    texts.push_back(text);
  }
  texts.push_back(std::string(255 * 16 * 3 + 5, 'A'));
  texts.push_back(std::string(255 * 16 + 16, 'n'));
  // Lane counters of thirty-two bytes fill after 255 rounds, with and without a padded last round.
  for (const std::size_t size : {255 * 32 + 5, 255 * 32 * 2 + 47}) texts.push_back(std::string(size, 'T'));
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 48));
    const auto expected = by_hand(text);
    EXPECT_EQ(count_symbols(text.data(), text.size()), expected);
    for (const auto count : detail::count_symbols_variants()) EXPECT_EQ(count(text.data(), text.size()), expected);
  }
}

// The vector count against the definition: a line, with its LF, is blank when all of it is white space; a line
// that the text goes on with or leaves unfinished holds a mark when one came before or comes in it; the count stops
// at the first CR or byte above 0x7F. Random lines of white space and a few other bytes, long and short, so that
// line ends, non-blank bytes and stops fall in every lane and lines cross the sixty-four-byte steps and the
// byte-by-byte tail.
TEST(CountNonblankAsciiLines, AsTheDefinitionCountsThem) {
  struct Counted {
    std::size_t count;
    bool marked;
    std::size_t stop;
    bool operator==(const Counted&) const = default;
  };
  const auto by_definition = [](std::string_view text, bool marked) {
    const std::size_t stop =
        std::size_t(std::ranges::find_if(text, [](char c) { return c == '\r' || (c & 0x80) != 0; }) - text.begin());
    text = text.substr(0, stop);
    std::size_t count = 0;
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
      count += marked || !is_blank(text.substr(0, end + 1));
      marked = false;
    }
    return Counted{count, marked || (!text.empty() && !is_blank(text)), stop};
  };
  const std::string bytes = std::string(" \t\v\f\x1c\x1d\x1e\x1f\n\n\n") + "x\x7f" + std::string(1, '\0');
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 300, ' ');
    const std::size_t rare = 1 + random() % 80;  // one byte in `rare` is no white space, on average
    for (char& c : text) c = random() % rare == 0 ? bytes[11 + random() % 3] : bytes[random() % 11];
    if (random() % 3 == 0 && !text.empty()) text[random() % text.size()] = "\r\x80\xc3"[random() % 3];
    const bool marked_before = random() % 2 == 0;
    SCOPED_TRACE(testing::PrintToString(text) + (marked_before ? " marked" : ""));
    const Counted expected = by_definition(text, marked_before);
    const auto counted = [&](const auto& count) {
      const char* p = text.data();
      bool marked = marked_before;
      const std::size_t lines = count(p, text.data() + text.size(), marked);
      return Counted{lines, marked, std::size_t(p - text.data())};
    };
    EXPECT_EQ(counted(count_nonblank_ascii_lines), expected);
    for (const auto count : detail::count_nonblank_ascii_lines_variants()) EXPECT_EQ(counted(count), expected);
  }
}

TEST(FindOrNotAscii, EveryFormFindsTheFirstCrOrLfOrByteAboveAscii) {
  const struct {
    char c;
    const char* (*find)(const char*, const char*);
    const std::vector<detail::FindOrNotAscii>& variants;
  } kinds[] = {{'\r', find_cr_or_not_ascii, detail::find_cr_or_not_ascii_variants()},
               {'\n', find_lf_or_not_ascii, detail::find_lf_or_not_ascii_variants()}};
  std::mt19937 random(9);
  for (const auto& kind : kinds) {
    for (int round = 0; round < 3000; ++round) {
      std::string text(random() % 300, 'a');
      for (char& c : text) c = "ac\t \v"[random() % 5];
      for (int marks = int(random() % 3); marks > 0 && !text.empty(); --marks)
        text[random() % text.size()] = "\r\n\x80\xff\xc3"[random() % 5];
      const std::size_t from = text.empty() ? 0 : random() % text.size();
      SCOPED_TRACE(testing::PrintToString(text) + " from " + std::to_string(from));
      const char* const begin = text.data() + from;
      const char* const end = text.data() + text.size();
      const char* const expected =
          std::find_if(begin, end, [&](char c) { return c == kind.c || static_cast<unsigned char>(c) >= 0x80; });
      EXPECT_EQ(kind.find(begin, end), expected);
      for (const auto find : kind.variants) EXPECT_EQ(find(begin, end), expected);
    }
  }
}

TEST(PlainTableText, EveryFormRefusesTabsQuotesLineEndsAndBytesAboveAscii) {
  std::mt19937 random(13);
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 300, 'a');
    for (char& c : text) c = "acgt -'\\\x7f"[random() % 10];
    if (random() % 2 == 0 && !text.empty()) text[random() % text.size()] = "\t\"\r\n\x80\xff"[random() % 6];
    SCOPED_TRACE(testing::PrintToString(text));
    const bool expected = std::ranges::none_of(text, [](char c) {
      return c == '\t' || c == '"' || c == '\r' || c == '\n' || static_cast<unsigned char>(c) >= 0x80;
    });
    EXPECT_EQ(plain_table_text(text.data(), text.size()), expected);
    for (const auto plain : detail::plain_table_text_variants()) EXPECT_EQ(plain(text.data(), text.size()), expected);
  }
}

}  // namespace
}  // namespace pelvane
