#include "pelvane/library/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelvane {
namespace {

TEST(TextTest, WhiteSpaceIsExactlyTheUnicodeList) {
  const std::vector<char32_t> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,
                                       0x1E,   0x1F,   0x20,   0x85,   0xA0,   0x1680, 0x2000,
                                       0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << unsigned(c);
  const std::vector<char32_t> not_white = {0x00,   0x08,   0x0E,   0x1B,   0x21,   0x84,
                                           0x180E, 0x200B, 0x2060, 0xFEFF, 0xDCA0, 0xDC20};
  for (char32_t c : not_white) EXPECT_FALSE(is_white_space(c)) << std::hex << unsigned(c);
}

TEST(TextTest, BlankTrimAndWords) {
  EXPECT_FALSE(is_blank(""));
  EXPECT_TRUE(is_blank("\n"));
  EXPECT_TRUE(is_blank(" \t\u3000\u00a0\n"));
  EXPECT_FALSE(is_blank(" x "));
  EXPECT_FALSE(is_blank("\xed\xb2\xa0"));  // the character for an undecodable byte 0xA0 is no white space
  // Raw bytes that are no valid UTF-8 are never white space, whatever a careless decoding would make of them.
  EXPECT_FALSE(is_blank("\xe2\x40\x05"));
  EXPECT_FALSE(is_blank("\xc2"));
  EXPECT_FALSE(is_blank("\xe3\x80"));

  EXPECT_EQ(trim("\u2003 ab c\u00a0\n"), "ab c");
  EXPECT_EQ(trim_right("  ab\u3000\r\n"), "  ab");
  EXPECT_EQ(trim_left("\u0085ab "), "ab ");
  EXPECT_EQ(trim(" \n "), "");
  // The last byte of U+2003 is no white space of its own: "é" (C3 A9) followed by nothing must stay.
  EXPECT_EQ(trim_right("caf\u00e9"), "caf\u00e9");
  EXPECT_EQ(trim_right("\u3000\u00a0"), "");

  EXPECT_EQ(split_words("  1 acgt\u00a0\u00a0ac\tgt\n"), (std::vector<std::string_view>{"1", "acgt", "ac", "gt"}));
  EXPECT_TRUE(split_words(" \t ").empty());
}

TEST(TextTest, CharactersAreCountedNotBytes) {
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(char_count("acgt"), 4u);
  EXPECT_EQ(char_count("\u00e9\u3000\U0001F600\xed\xb3\xbf"), 4u);
}

TEST(TextTest, DecodingKeepsEachInvalidByteAsItsOwnCharacter) {
  struct Case {
    std::string bytes;
    std::vector<char32_t> chars;
  } cases[] = {
      {"a\xff"
       "b",
       {'a', 0xDCFF, 'b'}},
      {"\xef\xbb\xbfx", {0xFEFF, 'x'}},  // a byte-order mark stays a character
      {"\xc3\xa9", {0xE9}},
      {"\xc3", {0xDCC3}},  // truncated at the end
      {"\xe2\x82"
       "A",
       {0xDCE2, 0xDC82, 'A'}},                                 // truncated before an ASCII byte
      {"\xc0\xaf", {0xDCC0, 0xDCAF}},                          // overlong
      {"\xed\xa0\x80", {0xDCED, 0xDCA0, 0xDC80}},              // an encoded surrogate is not valid UTF-8
      {"\xf4\x90\x80\x80", {0xDCF4, 0xDC90, 0xDC80, 0xDC80}},  // above U+10FFFF
      {"\xf0\x9f\x98\x80", {0x1F600}},
      {"\x80\x80", {0xDC80, 0xDC80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::string text;
    append_decoded(text, c.bytes);
    std::vector<char32_t> chars;
    for (std::size_t pos = 0; pos < text.size();) chars.push_back(next_char(text, pos));
    EXPECT_EQ(chars, c.chars);
    EXPECT_EQ(encode_raw(text), c.bytes);
  }
}

TEST(TextTest, ControlCharactersEscapedForATerminal) {
  const struct {
    std::string bytes, out;
  } cases[] = {
      {"plain\ttab, caf\xc3\xa9", "plain\ttab, caf\xc3\xa9"},
      {"\x1b]0;X\x07\x1b[2J", "\\x1b]0;X\\x07\\x1b[2J"},
      {std::string("a\0b\n\r\x7f", 6), "a\\x00b\\x0a\\x0d\\x7f"},
      {"\xc2\x9b\xc2\xa0", "\\x9b\xc2\xa0"},  // C1 CSI escaped; no-break space kept
      {"\x9b\xff", "\\x9b\xff"},              // lone bytes: a C1 one escaped, others kept
      {"\xe2\x80\xa8", "\xe2\x80\xa8"},
      // Bidirectional embeddings, overrides and isolates escaped; their neighbours and marks kept.
      {"a\xe2\x80\xaegnp.fas", "a\\u202egnp.fas"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
      {"\xe2\x81\xa6x\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066x\\u2067\\u2068\\u2069"},
      {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\x8f",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\x8f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(escaped(c.bytes), c.out);
  }
  std::string out;
  const Taken taken = append_escaped(out,
                                     "\x1b\xc3\xa9\xff"
                                     "abc",
                                     3);
  EXPECT_EQ(taken.chars, 3u);
  EXPECT_EQ(taken.bytes, 4u);
  EXPECT_EQ(out, "\\x1b\xc3\xa9\xff");
}

TEST(TextTest, AsciiTest) {
  EXPECT_TRUE(is_ascii(""));
  EXPECT_TRUE(is_ascii("0123456789abcdef\x7f"));
  EXPECT_FALSE(is_ascii("0123456789abcdef\x80"));
  EXPECT_FALSE(is_ascii("\xc3\xa9"));
  // Words and blocks of words are looked at together: a byte above 0x7F in each place of each length is found.
  for (std::size_t size = 0; size <= 80; ++size) {
    const std::string text(size, '\x7f');
    EXPECT_TRUE(is_ascii(text)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string marked = text;
      marked[at] = '\x80';
      EXPECT_FALSE(is_ascii(marked)) << size << " " << at;
    }
  }
}

}  // namespace
}  // namespace pelvane
