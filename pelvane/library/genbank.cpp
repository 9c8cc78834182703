#include "pelvane/library/genbank.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "pelvane/library/byte_scan.h"
#include "pelvane/library/text.h"

namespace pelvane {
namespace {

// Byte length of the white space at `pos`, or 0, the common ASCII case settled inline.
std::size_t space_at(std::string_view text, std::size_t pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return is_ascii_space(b);
  return white_space_at(text, pos);
}

// The next word at or after `pos`, moving `pos` past it; the empty text when no word is left.
std::string_view next_word(std::string_view text, std::size_t& pos) {
  std::size_t n;
  while (pos < text.size() && (n = space_at(text, pos)) != 0) pos += n;
  const std::size_t start = pos;
  while (pos < text.size() && space_at(text, pos) == 0) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
    } else {
      next_char(text, pos);
    }
  }
  return text.substr(start, pos - start);
}

// Decimal digits of any script and other digits (superscripts, for example).
bool is_digit_word(std::string_view word) {
  for (std::size_t pos = 0; pos < word.size();) {
    const char32_t c = next_char(word, pos);
    if (c < 0x80) {
      if (c < '0' || c > '9') return false;
      continue;
    }
    if (is_undecodable(c)) return false;
    const auto type = u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE);
    if (type != U_NT_DECIMAL && type != U_NT_DIGIT) return false;
  }
  return true;
}

// The blanks at the start of `text`, sixteen at a time: feature and qualifier lines begin with 5 and 21 of them.
std::size_t leading_blanks(std::string_view text) {
  std::size_t n = 0;
  for (; text.size() - n >= 16; n += 16) {
    if (const unsigned blanks = equal_mask(text.data() + n, ' '); blanks != 0xFFFF)
      return n + std::size_t(std::countr_one(blanks));
  }
  while (n < text.size() && text[n] == ' ') ++n;
  return n;
}

// A physical line trimmed, and whether it continues the logical line above: its first 12 characters are white
// space (a shorter line, white space as a whole). One look at its leading white space serves both.
struct PhysicalLine {
  std::string_view text;
  bool continues;
};

PhysicalLine physical_line(std::string_view line) {
  std::size_t begin = leading_blanks(line);
  std::size_t leading = begin;  // characters, not bytes
  for (std::size_t n; begin < line.size() && (n = space_at(line, begin)) != 0; begin += n) ++leading;
  return {trim_right(line.substr(begin)), leading >= 12 || begin == line.size()};
}

// The text of a quoted value whose opening quote stands at `open`, and where the closing quote stands: a "" inside
// the text is one double quote. std::nullopt when the value is not closed.
std::optional<std::pair<std::string, std::size_t>> quoted_value(std::string_view line, std::size_t open) {
  std::string value;
  for (std::size_t from = open + 1;;) {
    const std::size_t close = line.find('"', from);
    if (close == std::string_view::npos) return std::nullopt;
    value.append(line.substr(from, close - from));
    if (close + 1 == line.size() || line[close + 1] != '"') return std::pair{std::move(value), close};
    value += '"';
    from = close + 2;
  }
}

// Where the word at `pos` ends: at the next white space, "=" (when `at_equals`) or the end.
std::size_t word_end(std::string_view line, std::size_t pos, bool at_equals) {
  while (pos < line.size() && !(at_equals && line[pos] == '=') && space_at(line, pos) == 0) next_char(line, pos);
  return pos;
}

// Enters the qualifiers of a feature's logical line: each begins at a "/" that begins a word, its name runs up to
// "=", white space or the end; /name="text" and /name=value (up to white space) give their values, and a flag
// (/name alone) "yes". A name that comes again adds its value after "; ", so that no value is lost.
void enter_qualifiers(std::string_view line, Features& features) {
  for (std::size_t slash = line.find('/'); slash != std::string_view::npos; slash = line.find('/', slash)) {
    if (slash > 0 && !is_ascii_space(static_cast<unsigned char>(line[slash - 1]))) {
      ++slash;
      continue;
    }
    const std::size_t name_end = word_end(line, slash + 1, true);
    const std::string_view name = line.substr(slash + 1, name_end - slash - 1);
    std::string value;
    if (name_end == line.size() || line[name_end] != '=') {
      value = "yes";
      slash = name_end;
    } else if (name_end + 1 < line.size() && line[name_end + 1] == '"') {
      auto quoted = quoted_value(line, name_end + 1);
      // Without a closing quote, what follows cannot be told apart from the value.
      if (!quoted) return;
      value = std::move(quoted->first);
      slash = quoted->second + 1;
    } else {
      slash = word_end(line, name_end + 1, false);
      value = line.substr(name_end + 1, slash - name_end - 1);
    }
    if (name.empty()) continue;
    const auto [at, added] = features.try_emplace(case_fold(name), std::move(value));
    if (!added) (at->second += "; ") += value;
  }
}

// The value of the first /product="…" in `line`, in small letters exactly.
std::optional<std::string> find_product(std::string_view line) {
  constexpr std::string_view key = "/product=\"";
  // Each "/" is tried with a comparison of fixed length: a qualifier line holds few of them.
  for (const char* slash = line.data();
       (slash = static_cast<const char*>(std::memchr(slash, '/', std::size_t(line.data() + line.size() - slash))));
       ++slash) {
    if (std::size_t(line.data() + line.size() - slash) < key.size()) return std::nullopt;
    if (std::memcmp(slash, key.data(), key.size()) != 0) continue;
    auto quoted = quoted_value(line, std::size_t(slash - line.data()) + key.size() - 1);
    if (!quoted) return std::nullopt;
    return std::move(quoted->first);
  }
  return std::nullopt;
}

// Appends the words of `line` to `sequence` as read_sequence does; true when a word ended the sequence.
bool append_words(std::string_view line, std::string& sequence) {
  std::size_t pos = 0;
  for (std::string_view word; !(word = next_word(line, pos)).empty();) {
    if (is_digit_word(word)) continue;
    if (word.ends_with("//")) {
      word.remove_suffix(2);
      sequence.append(word);
      return true;
    }
    sequence.append(word);
  }
  return false;
}

// Copies `n` bytes, at most 64, with a few fixed-size copies that read nothing past the source's end.
void copy_short(char* out, const char* from, std::size_t n) {
  if (n >= 32) {
    std::memcpy(out, from, 32);
    std::memcpy(out + n - 32, from + n - 32, 32);
  } else if (n >= 16) {
    std::memcpy(out, from, 16);
    std::memcpy(out + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(out, from, 8);
    std::memcpy(out + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, from, 4);
    std::memcpy(out + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    out[0] = from[0];
    out[n / 2] = from[n / 2];
    out[n - 1] = from[n - 1];
  }
}

// The bytes of a chunk of text, one bit each (bit i for byte i).
struct ChunkMasks {
  std::uint64_t space;  // ASCII white space
  std::uint64_t digit;
  std::uint64_t high;  // above 0x7F
  std::uint64_t slash;
};

// Chunks of 32 bytes, looked at sixteen at a time, packed by the best compress.
struct ThirtyTwo {
  static constexpr unsigned WIDTH = 32;
  static ChunkMasks masks(const char* chunk) {
    const ByteMasks first = byte_masks(chunk);
    const ByteMasks second = byte_masks(chunk + 16);
    return {first.space | std::uint64_t{second.space} << 16, first.digit | std::uint64_t{second.digit} << 16,
            first.high | std::uint64_t{second.high} << 16,
            equal_mask(chunk, '/') | std::uint64_t{equal_mask(chunk + 16, '/')} << 16};
  }
  static char* pack(const char* chunk, std::uint64_t keep, char* out) {
    return compress(chunk, std::uint32_t(keep), out);
  }
};

#if defined(__x86_64__)
// Chunks of 64 bytes, one instruction for each mask and one to pack (AVX-512 BW and VBMI2).
struct SixtyFour {
  static constexpr unsigned WIDTH = 64;
  __attribute__((target("avx512bw"))) static ChunkMasks masks(const char* chunk) {
    const __m512i v = _mm512_loadu_si512(chunk);
    const auto in_range = [v](char lo, char hi) __attribute__((target("avx512bw"))) {
      return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(lo)), _mm512_set1_epi8(char(hi - lo)));
    };
    const __mmask64 space = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' ')) | in_range('\t', '\r') |
                            in_range('\x1C', '\x1F');
    return {space, in_range('0', '9'), _mm512_movepi8_mask(v), _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('/'))};
  }
  __attribute__((target("avx512bw,avx512vbmi2,popcnt"))) static char* pack(const char* chunk, std::uint64_t keep,
                                                                           char* out) {
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, _mm512_loadu_si512(chunk)));
    return out + std::popcount(keep);
  }
};
#endif

// append_words for a text of ASCII, the common case, a chunk of bytes at a time, writing straight into the sequence. A
// chunk without "/" whose words are each made of digits or of no digits is packed at once (base numbers left out),
// a number that may go on into the next chunk kept until its word ends; in any other the runs of bytes between
// white space are copied whole, and a word is taken back when it ends and turns out to be made of digits. The text
// may hold many lines: line ends are white space.
template <class Chunks>
detail::WordScan scan_words(std::string_view text, std::string& sequence) {
  constexpr unsigned CHUNK = Chunks::WIDTH;
  constexpr std::uint64_t ALL = ~std::uint64_t{0} >> (64 - CHUNK);
  constexpr std::uint64_t LAST = std::uint64_t{1} << (CHUNK - 1);
  const std::size_t kept = sequence.size();
  // Room for what the text can give and for whole copies of a chunk that run past it.
  sequence.resize(kept + text.size() + CHUNK);
  char* out = sequence.data() + kept;
  char* word = out;       // where the word being read begins
  bool digits = true;     // the word read so far is made of digits
  std::size_t after = 0;  // where in the text the word read last ends
  // Ends the word being read, if there is one; true when it ends the sequence.
  const auto end_word = [&] {
    if (out == word) return false;
    if (digits) {
      out = word;
    } else if (out - word >= 2 && out[-1] == '/' && out[-2] == '/') {
      out -= 2;
      return true;
    }
    word = out;
    digits = true;
    return false;
  };
  const auto finish = [&](bool ended) {
    sequence.resize(std::size_t(out - sequence.data()));
    return detail::WordScan{true, ended, ended ? after : text.size()};
  };
  for (std::size_t at = 0; at < text.size(); at += CHUNK) {
    const char* const from = text.data() + at;
    const std::size_t left = text.size() - at;
    const char* chunk = from;
    char last[CHUNK];
    if (left < CHUNK) {  // the last bytes, white space after them
      std::memset(last, ' ', CHUNK);
      std::memcpy(last, from, left);
      chunk = last;
    }
    const ChunkMasks masks = Chunks::masks(chunk);
    if (masks.high != 0) {
      sequence.resize(kept);
      return {false, false, 0};
    }
    const std::uint64_t words = ~masks.space & ALL;
    const std::uint64_t digit = masks.digit;
    const std::uint64_t not_digits = words & ~digit;
    if (masks.slash == 0 && ((digit << 1 | digit >> 1) & not_digits) == 0) {
      if (words == ALL) {  // one word fills the chunk, going on with the word before if there is one
        digits = digits && digit == ALL;
        out = Chunks::pack(chunk, ALL, out);
        after = at + CHUNK;
        continue;
      }
      std::uint64_t keep = not_digits;
      if (out != word) {
        // The word before ends after the first `lead` bytes of the chunk.
        const int lead = std::countr_one(words);
        if (lead == 0) {
          if (end_word()) return finish(true);
        } else if (digits && (digit & 1) != 0) {
          out = word;  // a base number: its digits in the chunk are not kept either
        } else {
          keep |= (std::uint64_t{1} << lead) - 1;
        }
        word = out;
        digits = true;
      }
      const int tail = std::countl_one(words << (64 - CHUNK));  // the last word, which may go on
      if (tail > 0 && (digit & LAST) != 0) keep |= ALL & ~(ALL >> tail);
      out = Chunks::pack(chunk, keep, out);
      if (tail > 0) {
        word = out - tail;
        digits = (digit & LAST) != 0;
        after = at + CHUNK;
      } else {
        word = out;
      }
      continue;
    }
    for (unsigned pos = 0;;) {
      const std::uint64_t ahead = pos < CHUNK ? words >> pos : 0;
      if (ahead == 0) {
        // Only white space is left; a word that runs up to the end may go on.
        if (pos < CHUNK && end_word()) return finish(true);
        break;
      }
      const unsigned start = pos + unsigned(std::countr_zero(ahead));
      if (start > pos && end_word()) return finish(true);
      const unsigned length = unsigned(std::countr_one(words >> start));
      if (start + CHUNK <= left) {
        std::memcpy(out, from + start, CHUNK);
      } else {
        copy_short(out, from + start, length);
      }
      out += length;
      digits = digits && unsigned(std::countr_zero(not_digits >> start)) >= length;
      pos = start + length;
      after = at + pos;
    }
  }
  return finish(end_word());
}

detail::WordScan scan_words_thirty_two(std::string_view text, std::string& sequence) {
  return scan_words<ThirtyTwo>(text, sequence);
}

#if defined(__x86_64__)
__attribute__((target("avx512bw,avx512vbmi2,popcnt"), flatten)) detail::WordScan scan_words_sixty_four(
    std::string_view text, std::string& sequence) {
  return scan_words<SixtyFour>(text, sequence);
}
#endif

std::vector<detail::ScanWords> usable_scan_words() {
  std::vector<detail::ScanWords> variants{scan_words_thirty_two};
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt"))
    variants.push_back(scan_words_sixty_four);
#endif
  return variants;
}

const detail::ScanWords append_ascii_words = detail::scan_words_variants().back();

// Whether `line` begins with `prefix`, a literal: the comparison has a fixed length, and the first character is
// compared first, since most lines differ there.
template <std::size_t N>
bool begins(std::string_view line, const char (&prefix)[N]) {
  return line.size() >= N - 1 && line[0] == prefix[0] && std::memcmp(line.data(), prefix, N - 1) == 0;
}

// The end mark of a record, or the start of the next one.
bool ends_record(std::string_view line) { return begins(line, "//") || begins(line, "LOCUS"); }

// How the line at `line` stands, as far as plain text shows it: its first character that is no white space when
// the line begins a logical line (one of its first 12 characters is no white space); nullptr when the line goes on
// with the logical line above, or is blank; `end` when the text ends, or stops being ASCII, before that shows.
const char* logical_line_start(const char* line, const char* end) {
  const char* p = line;
  if (end - line >= 16) {
    // Most feature lines go on with the logical line above: twelve blanks, seen in the one compare that also passes
    // over the blanks of the others.
    const unsigned blanks = equal_mask(line, ' ');
    if ((blanks & 0xFFF) == 0xFFF) return nullptr;
    p += std::countr_one(blanks);
  }
  while (p < end && p - line < 12 && *p != '\n' && is_ascii_space(static_cast<unsigned char>(*p))) ++p;
  if (p - line >= 12) return nullptr;
  if (p == end || static_cast<unsigned char>(*p) >= 0x80) return end;
  return *p == '\n' ? nullptr : p;
}

// The keywords of the lines that stand in the place of ORIGIN in records without a sequence of their own: a record
// made of others (CONTIG) and the master records of sets of sequences.
constexpr std::array<std::string_view, 5> STAND_INS{"CONTIG", "WGS", "WGS_SCAFLD", "TSA", "TLS"};

// The keyword of `line` when it is one of STAND_INS.
std::optional<std::string_view> stand_in(std::string_view line) {
  // Most lines looked at are feature lines, which none of the keywords' first letters begins but CDS.
  if (line.empty() || (line[0] != 'C' && line[0] != 'W' && line[0] != 'T')) return std::nullopt;
  for (const std::string_view keyword : STAND_INS) {
    if (line.starts_with(keyword) &&
        (line.size() == keyword.size() || is_ascii_space(static_cast<unsigned char>(line[keyword.size()]))))
      return keyword;
  }
  return std::nullopt;
}

// The start of the first line of `text` (whose first character begins a logical line) that begins a logical line
// with "ORIGIN", "//", "LOCUS" or a keyword of STAND_INS: collect_features passes over the feature lines before it
// without joining them, once the product is known. Where the text stops before such a line, or a line's start is
// not ASCII, the start of the last line before that begins a logical line.
const char* plain_features_end(std::string_view text) {
  const char* const end = text.data() + text.size();
  const char* last = text.data();
  for (const char* line = text.data();;) {
    const char* const start = logical_line_start(line, end);
    if (start == end) return last;
    if (start != nullptr) {
      const std::string_view rest(start, std::size_t(end - start));
      if (begins(rest, "ORIGIN") || ends_record(rest) || stand_in(rest)) return line;
      last = line;
    }
    const void* lf = std::memchr(line, '\n', std::size_t(end - line));
    if (lf == nullptr) return last;
    line = static_cast<const char*>(lf) + 1;
  }
}

// The end of the lines at the start of `text` (its first byte begins a logical line and is no white space) that
// read_sequence may take through append_ascii_words at once: each one a logical line by itself, of ASCII, ending in
// a line end, and beginning neither with "//" nor with "L" (LOCUS). Whether a line begins a logical line shows
// only at the next one, which must lie in the text too.
const char* plain_sequence_lines(std::string_view text) {
  const char* const end = text.data() + text.size();
  const char* taken = text.data();
  for (const char* first = taken;;) {
    if (*first == 'L' || *first == '/') return taken;
    // The line end, with nothing above 0x7F before it.
    const char* const p = find_lf_or_not_ascii(taken, end);
    if (p == end || *p != '\n') return taken;
    const char* const next = p + 1;
    const char* const start = logical_line_start(next, end);
    if (start == nullptr || start == end) return taken;
    taken = next;
    first = start;
  }
}

// Takes the logical lines ahead while plain_sequence_lines allows, for read_sequence; true when a word ended the
// sequence. The lines then stand after the logical line of that word.
bool take_plain_sequence_lines(LogicalLines& lines, std::string& sequence) {
  const std::string_view text = lines.ahead();
  if (text.empty()) return false;
  const std::string_view taken = text.substr(0, std::size_t(plain_sequence_lines(text) - text.data()));
  if (taken.empty()) return false;
  const detail::WordScan scan = append_ascii_words(taken, sequence);
  if (!scan.ended) {
    lines.skip_to(taken.data() + taken.size());
    return false;
  }
  // The rest of the line of the end mark goes with it. Every line taken ends with a line end.
  const void* lf = std::memchr(taken.data() + scan.read, '\n', taken.size() - scan.read);
  lines.skip_to(static_cast<const char*>(lf) + 1);
  return true;
}

// The record's fields in the order they are set: seqid, sequence, the required, then the optional ones.
std::vector<std::pair<std::string, std::string>> genbank_field_order() {
  std::vector<std::pair<std::string, std::string>> fields{{"seqid", ""}, {"sequence", ""}};
  for (std::string_view name : GenbankFile::gb_required_fields) fields.emplace_back(name, "");
  for (std::string_view name : GenbankFile::gb_optional_fields) fields.emplace_back(name, "");
  return fields;
}

constexpr std::size_t FIRST_OPTIONAL = 2 + GenbankFile::gb_required_fields.size();

}  // namespace

std::optional<std::string_view> LogicalLines::next_physical() {
  if (lines_.empty()) {
    // Reading anew ends the life of the lines read so far, which the logical line being read must outlive.
    if (!pending_joined_) {
      joined_.clear();
      in_->append_part(joined_, pending_);
      pending_joined_ = true;
    }
    const std::optional<std::string_view> lines = in_->next_lines();
    if (!lines) return std::nullopt;
    lines_ = *lines;
  }
  return take_line(lines_);
}

std::optional<std::string_view> LogicalLines::next() {
  if (done_) return std::nullopt;
  std::optional<std::string_view> line;
  if (!started_) {
    started_ = true;
    while ((line = next_physical()) && is_blank(*line)) {
    }
    if (!line) {
      done_ = true;
      return std::string_view();
    }
    pending_ = physical_line(*line).text;
    pending_joined_ = false;
  }
  while ((line = next_physical())) {
    const PhysicalLine physical = physical_line(*line);
    if (physical.continues) {
      if (!pending_joined_) {
        joined_.clear();
        in_->append_part(joined_, pending_);
        pending_joined_ = true;
      }
      joined_ += ' ';
      in_->append_part(joined_, physical.text);
      continue;
    }
    // The line handed out lives until the next call: joined_ is only written again then.
    const std::string_view logical = pending();
    pending_ = physical.text;
    pending_joined_ = false;
    return logical;
  }
  done_ = true;
  return pending();
}

std::string_view LogicalLines::ahead() const {
  if (!started_ || done_ || pending_joined_) return {};
  return {pending_.data(), std::size_t(lines_.data() + lines_.size() - pending_.data())};
}

void LogicalLines::skip_to(const char* line) {
  lines_ = {line, std::size_t(lines_.data() + lines_.size() - line)};
  pending_ = physical_line(*next_physical()).text;
}

LogicalLines logical_lines(InputText& in) { return LogicalLines(in); }

std::optional<std::string_view> find_line(LogicalLines& lines, std::string_view field) {
  std::optional<std::string_view> line;
  while ((line = lines.next()) && !line->starts_with(field)) {
  }
  return line;
}

namespace {

constexpr const char* MISSING_FEATURES = "The Genbank file is missing a FEATURES field";
constexpr const char* MISSING_SEQUENCE = "The Genbank file is missing a sequence";
// The one error of a lenient reading: the input ends, or the next record begins, inside a record.
constexpr const char* CUT_OFF = "The Genbank file has a record cut off before its // line";

// Where the header of a record ended.
enum class HeaderEnd { None, Features, Origin, RecordEnd };

// Takes the header lines from the next LOCUS line up to the FEATURES line, which is consumed, and gives `take` each
// line's key as written and its value; None when the input ends before either. Strict, a header line of one word
// throws FormatError. Lenient, such a line gives an empty value; the header may end at an ORIGIN line (a record
// without features) or at the record's "//" line, either consumed; and the input ending or the next LOCUS line
// throws FormatError CUT_OFF.
template <class Take>
HeaderEnd read_header(LogicalLines& lines, GenbankReading reading, Take&& take) {
  std::optional<std::string_view> line = find_line(lines, "LOCUS");
  if (!line) return HeaderEnd::None;
  const bool lenient = reading == GenbankReading::Lenient;
  for (bool first = true; !begins(*line, "FEATURES"); first = false) {
    const std::string_view text = *line;
    if (lenient) {
      if (begins(text, "ORIGIN")) return HeaderEnd::Origin;
      if (begins(text, "//")) return HeaderEnd::RecordEnd;
      if (!first && begins(text, "LOCUS")) throw FormatError(CUT_OFF);
    }
    std::size_t key_end = 0;
    while (key_end < text.size() && space_at(text, key_end) == 0) next_char(text, key_end);
    std::size_t value_start = key_end;
    std::size_t n;
    while (value_start < text.size() && (n = space_at(text, value_start)) != 0) value_start += n;
    if (value_start == text.size() && !lenient)
      throw FormatError("The Genbank file has a header line without a value");
    take(text.substr(0, key_end), text.substr(value_start));
    if (!(line = lines.next())) {
      if (lenient) throw FormatError(CUT_OFF);
      return HeaderEnd::None;
    }
  }
  return HeaderEnd::Features;
}

// The header keys a record looks at, case-folded: the five it keeps, in the order in which a missing one is
// reported, then REFERENCE, which begins a citation.
constexpr std::array<std::string_view, 6> HEADER_KEYS{"definition", "accession", "authors",
                                                      "title",      "journal",   "reference"};
constexpr std::size_t KEPT_KEYS = 5;
constexpr std::size_t REFERENCE_KEY = 5;
static_assert(std::ranges::equal(std::span(HEADER_KEYS).subspan(1, KEPT_KEYS - 1), GenbankFile::gb_required_fields));

// Whether HEADER_KEYS[k] is a part of a citation: AUTHORS, TITLE or JOURNAL.
bool is_citation_key(std::size_t k) { return k >= 2 && k < KEPT_KEYS; }

// The place in HEADER_KEYS of a header key as written, or HEADER_KEYS.size(). A record's header has a dozen lines
// or so: a key of ASCII is folded in place, not through a new string for a map of every key.
std::size_t header_key(std::string_view key) {
  std::array<char, 10> folded;  // as long as the longest key looked at
  if (!is_ascii(key)) {
    const std::string text = case_fold(key);
    return std::size_t(std::ranges::find(HEADER_KEYS, text) - HEADER_KEYS.begin());
  }
  if (key.size() > folded.size()) return HEADER_KEYS.size();
  std::ranges::transform(key, folded.begin(), ascii_lower);
  return std::size_t(std::ranges::find(HEADER_KEYS, std::string_view(folded.data(), key.size())) -
                     HEADER_KEYS.begin());
}

// The record field that the header key HEADER_KEYS[k] fills: seqid, then the required fields after the sequence.
std::size_t header_key_field(std::size_t k) { return k == 0 ? 0 : k + 1; }

// collect_features into `features`, from the line after FEATURES; true when the record's ORIGIN line, which is
// consumed, ends them. Read leniently, a record may lack its source feature, or end with its "//" line (consumed)
// before an ORIGIN line: `gaps` then says so and false is returned; only the input ending or the next LOCUS line
// inside the record throws.
bool read_features(LogicalLines& lines, GenbankReading reading, Features& features, RecordGaps& gaps) {
  const bool lenient = reading == GenbankReading::Lenient;
  std::optional<std::string_view> standing_in;
  // The record ends without a sequence at `line`, or is cut off there.
  const auto no_sequence = [&](const std::optional<std::string_view>& line) {
    if (!line || begins(*line, "LOCUS")) throw FormatError(CUT_OFF);
    gaps.no_sequence = standing_in.value_or("");
    return false;
  };
  // Neither search runs past the record: a record without a source feature or an ORIGIN line would otherwise take
  // the next record's, and that record would be lost.
  std::optional<std::string_view> line = lines.next();
  for (; line && !begins(*line, "source"); line = lines.next()) {
    if (ends_record(*line) || begins(*line, "ORIGIN")) break;
    if (!standing_in) standing_in = stand_in(*line);
  }
  if (!line || !begins(*line, "source")) {
    if (!lenient) throw FormatError(MISSING_FEATURES);
    if (line && begins(*line, "ORIGIN")) {
      gaps.no_source = true;
      return true;
    }
    if (line) gaps.no_source = true;
    return no_sequence(line);
  }
  enter_qualifiers(*line, features);
  bool product = features.contains("product");
  while (!begins(*line, "ORIGIN")) {
    if (!product) {
      if (auto found = find_product(*line)) product = features.emplace("product", std::move(*found)).second;
    }
    if (product) {
      const std::string_view ahead = lines.ahead();
      if (const char* to = plain_features_end(ahead); !ahead.empty() && to != ahead.data()) lines.skip_to(to);
    }
    if (!(line = lines.next()) || ends_record(*line)) {
      if (!lenient) throw FormatError(MISSING_SEQUENCE);
      return no_sequence(line);
    }
    if (!standing_in) standing_in = stand_in(*line);
  }
  return true;
}

}  // namespace

std::optional<Metadata> collect_metadata(LogicalLines& lines) {
  Metadata metadata;
  if (read_header(lines, GenbankReading::Strict, [&](std::string_view key, std::string_view value) {
        metadata.try_emplace(case_fold(key), value);
      }) == HeaderEnd::None)
    return std::nullopt;
  return metadata;
}

Features collect_features(LogicalLines& lines) {
  Features features;
  RecordGaps gaps;
  read_features(lines, GenbankReading::Strict, features, gaps);
  return features;
}

void read_sequence(LogicalLines& lines, std::string& sequence) {
  sequence.clear();
  for (;;) {
    if (take_plain_sequence_lines(lines, sequence)) return;
    // The line that the plain lines stopped before, one logical line the careful way.
    const std::optional<std::string_view> line = lines.next();
    // Without its end mark, the sequence would run on through the next record.
    if (!line || begins(*line, "LOCUS")) throw FormatError("The Genbank file has an incomplete sequence");
    const detail::WordScan scan = append_ascii_words(*line, sequence);
    if (scan.ascii ? scan.ended : append_words(*line, sequence)) return;
    if (begins(*line, "//")) return;
  }
}

GenbankRecords::GenbankRecords(InputText& in, GenbankReading reading)
    : lines_(in), record_(genbank_field_order()), reading_(reading) {}

Record* GenbankRecords::next() {
  if (done_) return nullptr;
  // Stays set when reading fails: an error ends the source.
  done_ = true;
  const bool lenient = reading_ == GenbankReading::Lenient;
  // The header's fields go straight into the record: the first line of each key kept wins. Read leniently, a key
  // without a value counts as absent, and the citation comes whole from the first REFERENCE block, not each of its
  // parts from the first block that has it.
  const auto values = record_.values();
  std::array<bool, KEPT_KEYS> found{};
  std::size_t references = 0;
  std::optional<std::string_view> standing_in;
  const HeaderEnd header = read_header(lines_, reading_, [&](std::string_view key, std::string_view value) {
    const std::size_t k = header_key(key);
    if (lenient) {
      if (!standing_in) standing_in = stand_in(key);
      if (k == REFERENCE_KEY) ++references;
      if (value.empty() || (is_citation_key(k) && references != 1)) return;
    }
    if (k >= KEPT_KEYS || found[k]) return;
    found[k] = true;
    values[header_key_field(k)].assign(value);
  });
  if (header == HeaderEnd::None) return nullptr;
  gaps_ = {};
  Features features;
  std::string& sequence = record_.at("sequence");
  bool has_sequence = true;
  switch (header) {
    case HeaderEnd::Features: has_sequence = read_features(lines_, reading_, features, gaps_); break;
    case HeaderEnd::Origin: gaps_.no_source = true; break;
    case HeaderEnd::RecordEnd:
      gaps_.no_source = true;
      gaps_.no_sequence = standing_in.value_or("");
      has_sequence = false;
      break;
    case HeaderEnd::None: break;
  }
  if (has_sequence) {
    read_sequence(lines_, sequence);
  } else {
    sequence.clear();
  }

  for (std::size_t k = 0; k < KEPT_KEYS; ++k) {
    if (found[k]) continue;
    if (!lenient) throw MissingEntry(std::string(HEADER_KEYS[k]));
    values[header_key_field(k)].clear();
    gaps_.keys.push_back(HEADER_KEYS[k]);
  }

  // A record's source feature has a handful of qualifiers: each is looked up among the fields, not the other way.
  static const std::map<std::string, std::size_t, std::less<>> optional_index = [] {
    std::map<std::string, std::size_t, std::less<>> index;
    for (std::size_t i = 0; i < GenbankFile::gb_optional_fields.size(); ++i)
      index.emplace(case_fold(GenbankFile::gb_optional_fields[i]), FIRST_OPTIONAL + i);
    return index;
  }();
  for (std::size_t i = FIRST_OPTIONAL; i < values.size(); ++i) values[i].clear();
  for (const auto& [name, value] : features) {
    if (const auto it = optional_index.find(name); it != optional_index.end()) values[it->second].assign(value);
  }
  // Since mid-2024 the place of a record is in /geo_loc_name; /country, where a record has it, still wins.
  if (!features.contains("country")) {
    if (const auto it = features.find("geo_loc_name"); it != features.end()) record_.at("country") = it->second;
  }
  done_ = false;
  return &record_;
}

void GenbankRecords::read_from(InputText& in) {
  lines_ = LogicalLines(in);
  gaps_ = {};
  done_ = false;
}

std::pair<std::span<const std::string_view>, GenbankRecords> GenbankFile::read(InputText& in) {
  return {gb_fields, GenbankRecords(in, GenbankReading::Strict)};
}

std::string_view first_accession(std::string_view accession) {
  return accession.substr(0, accession.find_first_of(" \t"));
}

NamedSequence* GenbankSequences::next() {
  Record* record = records_.next();
  if (!record) return nullptr;
  const std::string_view accession = first_accession(record->at("accession"));
  if (name_ == RecordName::Accession && !accession.empty()) {
    sequence_.seqid.assign(accession);
  } else {
    sequence_.seqid.swap(record->at("seqid"));
  }
  sequence_.sequence.swap(record->at("sequence"));
  return &sequence_;
}

std::optional<std::size_t> genbank_record_line(const std::filesystem::path& path, std::size_t record) {
  return genbank_record_lines(path, {&record, 1}).front();
}

std::vector<std::optional<std::size_t>> genbank_record_lines(const std::filesystem::path& path,
                                                             std::span<const std::size_t> records) {
  std::vector<std::optional<std::size_t>> lines(records.size());
  std::size_t found = 0;
  RecordLines record_lines;
  try {
    InputText in = InputText::open(path);
    std::optional<std::string_view> text;
    while (found < records.size() && (text = in.next_lines())) {
      record_lines.scan(*text, [&](std::size_t record, std::size_t line) {
        for (; found < records.size() && records[found] == record; ++found) lines[found] = line;
      });
    }
  } catch (const FileError&) {
  }
  return lines;
}

std::size_t line_ends_in(std::string_view text) {
  std::size_t lf = 0;
  std::size_t at = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: each LF takes one from its byte's count, and the counts are summed every 255 blocks,
  // before a byte's count could wrap. A popcount of the compare's mask is a call on an x86-64 without POPCNT.
  const __m128i lf_bytes = _mm_set1_epi8('\n');
  while (text.size() - at >= 16) {
    __m128i counts = _mm_setzero_si128();
    for (std::size_t blocks = std::min<std::size_t>((text.size() - at) / 16, 255); blocks > 0; --blocks, at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lf_bytes));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    lf += std::size_t(_mm_cvtsi128_si32(sums)) + std::size_t(_mm_extract_epi16(sums, 4));
  }
#endif
  lf += std::size_t(std::count(text.data() + at, text.data() + text.size(), '\n'));
  std::size_t lone_cr = 0;
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
    if (cr + 1 == text.size() || text[cr + 1] != '\n') ++lone_cr;
  }
  return lf + lone_cr;
}

void RecordLines::scan(std::string_view part, const std::function<void(std::size_t, std::size_t)>& each) {
  // A line that begins a record has at most 11 characters of white space, each of at most 3 bytes, before LOCUS.
  constexpr std::size_t MOST_BEFORE = 11 * 3;
  std::size_t counted = 0;           // the lines before it are counted
  std::optional<std::size_t> taken;  // the start of the line taken last
  for (std::size_t at = part.find("LOCUS"); at != std::string_view::npos; at = part.find("LOCUS", at + 1)) {
    const std::size_t from = at > MOST_BEFORE ? at - MOST_BEFORE : 0;
    const std::size_t end = part.substr(from, at - from).find_last_of("\n\r");
    if (end == std::string_view::npos && from > 0) continue;
    const std::size_t start = end == std::string_view::npos ? 0 : from + end + 1;
    if (start == taken) continue;
    const PhysicalLine physical = physical_line(part.substr(start, at + 5 - start));
    if (physical.continues || !begins(physical.text, "LOCUS")) continue;
    line_ += line_ends_in(part.substr(counted, start - counted));
    counted = start;
    taken = start;
    each(record_++, line_);
  }
  line_ += line_ends_in(part.substr(counted));
}

std::optional<FormatError> first_records_error(const std::filesystem::path& path, std::size_t count,
                                               GenbankReading reading) {
  InputText in = InputText::open(path);
  GenbankRecords records(in, reading);
  std::size_t taken = 0;
  try {
    for (; taken < count && records.next(); ++taken) {
    }
  } catch (FormatError& error) {
    error.set_place({path, taken, genbank_record_line(path, taken)});
    return error;
  } catch (ReaderError& error) {
    error.set_place({path, taken, genbank_record_line(path, taken)});
    throw;
  }
  return std::nullopt;
}

const std::vector<detail::ScanWords>& detail::scan_words_variants() {
  static const std::vector<ScanWords> variants = usable_scan_words();
  return variants;
}

}  // namespace pelvane
