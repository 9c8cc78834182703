/*
 * Turns a Message into the one-line text shown to users, such as Kind(name=value), and answers
 * which kind it is and whether it is a finding. std::visit picks the render_kind overload for the
 * message's alternative; that hands named fields to kind, which calls the put overload of each
 * value's type, recursively for pairs, triples and lists. The text grows in a Rendering, which
 * either keeps it whole for render or passes it on in pieces for render_in_pieces. Both entry
 * points take the same path, so the joined pieces equal the whole text plus the suffix. Number
 * equality and the formatting of reals also live here, since the text must tell a whole number
 * from a real.
 */
#include "pelvane/library/messages.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <type_traits>

#include "pelvane/library/text.h"

namespace pelvane {
namespace {

// Which characters count as printable follows Unicode 13.0: a character assigned later is unassigned (Cn).
bool is_printable(char32_t c) {
  // ICU's tables may be newer than Unicode 13.0, so the age of the character is checked before its
  // category. An unassigned character has age 0.0, passes this test and is turned down by the
  // switch.
  UVersionInfo age;
  u_charAge(static_cast<UChar32>(c), age);
  if (age[0] > 13 || (age[0] == 13 && (age[1] > 0 || age[2] > 0 || age[3] > 0))) return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    // Of the separators only the ordinary space is printable; a no-break space (U+00A0), for
    // instance, comes out as \xa0.
    case U_PARAGRAPH_SEPARATOR: return c == U' ';
    default: return true;
  }
}

// Writes exactly `digits` hex digits, high digit first, so `digits` must be wide enough for c or
// the upper bits are lost. For c = 0x1F and 2 digits, the shifts are 4 and 0, giving \x1f.
void append_hex(std::string& out, char prefix, char32_t c, int digits) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '\\';
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += HEX[(c >> shift) & 0xF];
}

// One character inside a quoted text; `bytes` is its engine text.
void append_quoted_char(std::string& out, char32_t c, std::string_view bytes, char quote) {
  // The order of the tests matters: the backslash and the active quote are printable, so they must
  // be caught before the branch that copies bytes as they are.
  if (c == U'\\') {
    out += "\\\\";
  } else if (c == char32_t(quote)) {
    out += '\\';
    out += quote;
  } else if (c == U'\t') {
    out += "\\t";
  } else if (c == U'\n') {
    out += "\\n";
  } else if (c == U'\r') {
    out += "\\r";
  } else if (c < 0x20 || c == 0x7F) {
    // Tab, line feed and carriage return have been taken out above, so only the other ASCII
    // controls and DEL get here.
    append_hex(out, 'x', c, 2);
  } else if (c < 0x7F || is_printable(c)) {
    // Printable ASCII passes on the first comparison, which spares the ICU lookups for nearly all
    // text.
    out += bytes;
  } else if (c <= 0xFF) {
    append_hex(out, 'x', c, 2);
  } else if (c <= 0xFFFF) {
    append_hex(out, 'u', c, 4);
  } else {
    append_hex(out, 'U', c, 8);
  }
}

// Single quotes are the default; double quotes are taken only when the text has a single quote and
// no double one. So it's becomes "it's" without an escape, while a text with both kinds stays in
// single quotes and has its single quotes escaped.
void append_quoted(std::string& out, std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  out += quote;
  // next_char moves pos past one character, so the substring from start to pos is that character's
  // own bytes, copied unchanged when printable. The loop ends only because each call moves pos
  // forward.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next_char(text, pos);
    append_quoted_char(out, c, text.substr(start, pos - start), quote);
  }
  out += quote;
}

// Built by appending only: GCC 12 at -O3 takes `"<" + std::string(...)` (an insert at the front) for a copy that
// may overlap and warns with -Wrestrict, which -Werror makes an error.
template <class E>
std::string enum_form(std::string_view enumeration, E value) {
  std::string text = "<";
  text.append(enumeration).append(".").append(name(value)).append(": ");
  return text.append(std::to_string(static_cast<int>(value))).append(">");
}

// The text of a rendering as it grows. With a sink, the text goes there whenever a list element has brought it
// past PIECE_SIZE, so that a list of millions of elements is never held whole.
class Rendering {
 public:
  static constexpr std::size_t PIECE_SIZE = std::size_t{1} << 16;

  explicit Rendering(const std::function<void(std::string_view)>* sink = nullptr) : sink_(sink) {}

  std::string& text() { return text_; }
  void element_done() {
    // Tested between elements, so a piece is at least PIECE_SIZE long and may be much longer after
    // one large element. Nested lists call this too, so a piece can end inside an outer element;
    // only the joined pieces form the text.
    if (sink_ != nullptr && text_.size() >= PIECE_SIZE) {
      (*sink_)(text_);
      // The sink's view points into text_, so it holds only until this clear; a sink that needs
      // the text later must copy it.
      text_.clear();
    }
  }

 private:
  // Not owned: the function must outlive the Rendering. Null means that the text is kept whole.
  const std::function<void(std::string_view)>* sink_;
  std::string text_;
};

void put(Rendering& r, std::size_t n) {
  // The largest 64-bit value has 20 digits, so the conversion fits.
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  r.text().append(digits, end);
}
void put(Rendering& r, double x) { r.text() += render_real(x); }
void put(Rendering& r, const std::string& s) { append_quoted(r.text(), s); }
void put(Rendering& r, FileType t) { r.text() += render_enum(t); }
void put(Rendering& r, StatisticType t) { r.text() += render_enum(t); }
void put(Rendering& r, SeqProp p) { r.text() += render_enum(p); }
// A whole 3 is put as 3 and a real 3 as 3.0, so the text shows which of the two the Number holds.
void put(Rendering& r, const Number& n) { n.is_whole() ? put(r, n.as_whole()) : put(r, n.as_real()); }

// The elements may be of types whose put is declared further down, such as vectors: the Rendering
// argument lets the compiler find those overloads in this namespace when the template is used.
template <class A, class B>
void put(Rendering& r, const std::pair<A, B>& pair) {
  r.text() += '(';
  put(r, pair.first);
  r.text() += ", ";
  put(r, pair.second);
  r.text() += ')';
}

template <class A, class B, class C>
void put(Rendering& r, const std::tuple<A, B, C>& triple) {
  r.text() += '(';
  put(r, std::get<0>(triple));
  r.text() += ", ";
  put(r, std::get<1>(triple));
  r.text() += ", ";
  put(r, std::get<2>(triple));
  r.text() += ')';
}

template <class T>
void put(Rendering& r, const std::vector<T>& list) {
  r.text() += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The separator goes before an element, not after it, so an empty list gives [] and no
    // trailing comma is left when the text was handed on after the previous element.
    if (i > 0) r.text() += ", ";
    put(r, list[i]);
    r.element_done();
  }
  r.text() += ']';
}

// The start of a wrong-character pair up to its position: "('X', ". A text of one character is quoted with " only
// when it is the single quote.
void append_pair_start(std::string& out, char32_t c) {
  std::string bytes;
  append_char(bytes, c);
  // The same choice of quote as append_quoted makes for a text of one character, without searching
  // it.
  const char quote = c == U'\'' ? '"' : '\'';
  out += '(';
  out += quote;
  append_quoted_char(out, c, bytes, quote);
  out += quote;
  out += ", ";
}

// The pair starts of the ASCII characters, made once by append_pair_start: a list of millions of wrong characters
// (a binary file read as FASTA) is nearly all ASCII, and each pair then costs one append.
struct AsciiPairStart {
  // The longest start takes 11 characters. There is no terminator, so `size` alone says where the
  // start ends.
  std::array<char, 12> text;  // ", " and the longest start, "('\\x1f', "
  unsigned char size;
};
const std::array<AsciiPairStart, 0x80>& ascii_pair_starts() {
  // A local static is initialized once, at the first call, even when several threads arrive
  // together; afterwards the table is only read.
  static const std::array<AsciiPairStart, 0x80> starts = [] {
    std::array<AsciiPairStart, 0x80> made{};
    for (char32_t c = 0; c < 0x80; ++c) {
      std::string text = ", ";
      append_pair_start(text, c);
      std::ranges::copy(text, made[c].text.begin());
      made[c].size = static_cast<unsigned char>(text.size());
    }
    return made;
  }();
  return starts;
}

// A list of pairs: [('X', 12), ('*', 40)].
void put(Rendering& r, const WrongCharacterList& list) {
  const std::array<AsciiPairStart, 0x80>& starts = ascii_pair_starts();
  std::string& out = r.text();
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char32_t c = list.character(i);
    if (c < 0x80) {
      // The pair whole in one piece: the start without its ", " for the first pair, the position, ")".
      char pair[48];
      // The start takes at most 11 characters, the position at most 20 and the parenthesis 1, well
      // within the 48.
      const AsciiPairStart& start = starts[c];
      // The stored start opens with a comma and a space, which the first pair must not have. For
      // ('X', 12) in first place, the start is 8 characters long, 2 are skipped and 6 copied, then
      // 12 and the parenthesis follow.
      const std::size_t skip = i == 0 ? 2 : 0;
      std::memcpy(pair, start.text.data() + skip, start.size - skip);
      char* end = pair + (start.size - skip);
      // The end given to to_chars is one short of the buffer, which keeps room for the closing
      // parenthesis.
      end = std::to_chars(end, pair + sizeof pair - 1, list.position(i)).ptr;
      *end++ = ')';
      out.append(pair, end);
    } else {
      // Characters beyond ASCII have no stored start, so the same text is built step by step.
      if (i > 0) out += ", ";
      append_pair_start(out, c);
      put(r, list.position(i));
      out += ')';
    }
    r.element_done();
  }
  out += ']';
}

// "Kind(name=value, name=value)": the fields as pairs of a name and a value to put.
template <class... Fields>
void kind(Rendering& r, std::string_view kind_name, const Fields&... fields) {
  r.text() += kind_name;
  r.text() += '(';
  bool first = true;
  // A kind without fields, such as FileNotFound, leaves this lambda unused and gives just the name
  // and (). With fields, the comma fold below runs in argument order, which fixes their order in
  // the text and lets `first` suppress the leading comma.
  [[maybe_unused]] const auto field = [&](const auto& named) {
    if (!first) r.text() += ", ";
    first = false;
    r.text() += named.first;
    r.text() += '=';
    put(r, named.second);
  };
  (field(fields), ...);
  r.text() += ')';
}

// Holds a reference to the value, so that a list of millions of elements is not copied. The value
// must live until kind returns, which the members of a message being rendered do.
template <class T>
std::pair<std::string_view, const T&> f(std::string_view name, const T& value) {
  return {name, value};
}

// One overload per alternative of Message: std::visit needs a match for each, so a new kind
// without its overload does not compile. The order of the f arguments is the order in the text.
void render_kind(Rendering& r, const FileNotFound&) { kind(r, "FileNotFound"); }
void render_kind(Rendering& r, const InvalidFileType& m) { kind(r, "InvalidFileType", f("filetype", m.filetype)); }
void render_kind(Rendering& r, const MissingColumns& m) { kind(r, "MissingColumns", f("columns", m.columns)); }
void render_kind(Rendering& r, const InvalidColumns& m) { kind(r, "InvalidColumns", f("columns", m.columns)); }
void render_kind(Rendering& r, const SequenceCount& m) { kind(r, "SequenceCount", f("count", m.count)); }
void render_kind(Rendering& r, const UniformSequenceLength& m) {
  kind(r, "UniformSequenceLength", f("length", m.length));
}
void render_kind(Rendering& r, const NonAlignedSequences& m) {
  kind(r, "NonAlignedSequences", f("sequences", m.sequences));
}
void render_kind(Rendering& r, const NoAlignment&) { kind(r, "NoAlignment"); }
void render_kind(Rendering& r, const SequencesHaveSameLength& m) {
  kind(r, "SequencesHaveSameLength", f("length", m.length));
}
void render_kind(Rendering& r, const SequenceLenghtsBetween& m) {
  kind(r, "SequenceLenghtsBetween", f("min", m.min), f("max", m.max));
}
void render_kind(Rendering& r, const ComputedStatistic& m) {
  kind(r, "ComputedStatistic", f("property", m.property), f("statistic", m.statistic), f("value", m.value));
}
void render_kind(Rendering& r, const NoMissingDataOnlySequences&) { kind(r, "NoMissingDataOnlySequences"); }
void render_kind(Rendering& r, const MissingDataOnlySequences& m) {
  kind(r, "MissingDataOnlySequences", f("count", m.count));
}
void render_kind(Rendering& r, const WrongCharacters& m) {
  kind(r, "WrongCharacters", f("sequence", m.sequence), f("line", m.line), f("wrong_characters", m.wrong_characters));
}
void render_kind(Rendering& r, const AverageNucleotideProportion& m) {
  kind(r, "AverageNucleotideProportion", f("nucleotide", m.nucleotide), f("value", m.value));
}
void render_kind(Rendering& r, const DuplicateSeqids& m) { kind(r, "DuplicateSeqids", f("lines", m.lines)); }
void render_kind(Rendering& r, const UnsafeSeqids& m) { kind(r, "UnsafeSeqids", f("seqids", m.seqids)); }
void render_kind(Rendering& r, const EmptySeqids& m) { kind(r, "EmptySeqids", f("lines", m.lines)); }
void render_kind(Rendering& r, const SeqidCollisions& m) {
  kind(r, "SeqidCollisions", f("rule", m.rule), f("lines", m.lines));
}
void render_kind(Rendering& r, const IdenticalSequences& m) { kind(r, "IdenticalSequences", f("lines", m.lines)); }
void render_kind(Rendering& r, const ReverseComplementSequences& m) {
  kind(r, "ReverseComplementSequences", f("pairs", m.pairs));
}
void render_kind(Rendering& r, const LengthOutliers& m) {
  kind(r, "LengthOutliers", f("sequences", m.sequences), f("median", m.median));
}
void render_kind(Rendering& r, const StopCodons& m) {
  kind(r, "StopCodons", f("genetic_code", m.genetic_code), f("sequences", m.sequences));
}
void render_kind(Rendering& r, const ShortBarcodes& m) {
  kind(r, "ShortBarcodes", f("sequences", m.sequences), f("minimum", m.minimum));
}
void render_kind(Rendering& r, const AmbiguousBarcodes& m) {
  kind(r, "AmbiguousBarcodes", f("sequences", m.sequences), f("maximum", m.maximum));
}
void render_kind(Rendering& r, const DeclaredDimensionsDiffer& m) {
  kind(r, "DeclaredDimensionsDiffer", f("declared_taxa", m.declared_taxa), f("taxa", m.taxa),
       f("declared_sites", m.declared_sites), f("sites", m.sites));
}
void render_kind(Rendering& r, const FormatProblems& m) { kind(r, "FormatProblems", f("problems", m.problems)); }

}  // namespace

// Two wholes or two reals compare directly, so a NaN is unequal even to itself; the mixed case is
// decided below without rounding the whole number.
bool operator==(const Number& a, const Number& b) {
  if (a.is_whole() && b.is_whole()) return a.as_whole() == b.as_whole();
  if (!a.is_whole() && !b.is_whole()) return a.as_real() == b.as_real();
  // A whole and a real are equal when the real is exactly that whole number.
  const std::size_t w = a.is_whole() ? a.as_whole() : b.as_whole();
  const double r = a.is_whole() ? b.as_real() : a.as_real();
  // Converting a real outside the range of std::size_t is undefined, so anything below 0 or from
  // 2^64 up is turned away first. The condition is written as a negation so that NaN, which fails
  // every comparison, is turned away too.
  if (!(r >= 0.0 && r < 18446744073709551616.0) || r != std::floor(r)) return false;
  // Compared as integers, since a double cannot hold every large whole: 9007199254740993 would
  // round to 9007199254740992.0 and wrongly seem equal to it.
  return static_cast<std::size_t>(r) == w;
}

// Order and repetition do not count: the columns a, b, a equal b, a. The rendered text still shows
// the list as it is.
bool InvalidColumns::operator==(const InvalidColumns& other) const {
  return std::set<std::string>(columns.begin(), columns.end()) ==
         std::set<std::string>(other.columns.begin(), other.columns.end());
}

std::string render_real(double x) {
  // Tested before the sign is read, so a NaN has no minus whatever its sign bit.
  if (std::isnan(x)) return "nan";
  // signbit rather than x < 0, so that negative zero gives -0.0.
  std::string out = std::signbit(x) ? "-" : "";
  if (std::isinf(x)) return out + "inf";
  const double magnitude = std::fabs(x);

  // The shortest digits that read back exactly, as "d.ddde±x".
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e = sci.find('e');
  // The digits without their point, which is placed again below from the exponent. For 1234.5, sci
  // is 1.2345e+03, so digits is 12345 and exponent 3.
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  // Copied into a string because atoi needs a terminator, which to_chars does not write. It reads
  // the sign and leading zeros, so +03 gives 3.
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());

  // Plain notation from 0.0001 up to below 1e16; anything smaller or larger gets an exponent. Zero
  // has exponent 0 and comes out as 0.0.
  if (exponent >= -4 && exponent <= 15) {
    if (exponent >= 0) {
      // For 1234.5 there are 4 whole digits, giving 1234 and 5 around the point. For 1500 the
      // digits are only 15, so two zeros are added and then .0, which keeps it recognizable as a
      // real.
      const std::size_t whole_digits = std::size_t(exponent) + 1;
      if (digits.size() <= whole_digits) return out + digits + std::string(whole_digits - digits.size(), '0') + ".0";
      return out + digits.substr(0, whole_digits) + "." + digits.substr(whole_digits);
    }
    // For 0.00025 the exponent is -4, so three zeros stand between the point and the digits 25.
    return out + "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
  }
  out += digits[0];
  if (digits.size() > 1) out.append(".").append(digits, 1);  // appended, as in enum_form
  char exp[16];
  // At least two exponent digits, as in 1e+16 and 1e-05; three when needed, as in 1e+100.
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + exp;
}

std::string render_text(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

std::string render_enum(FileType value) { return enum_form("FileType", value); }
std::string render_enum(StatisticType value) { return enum_form("StatisticType", value); }
std::string render_enum(SeqProp value) { return enum_form("SeqProp", value); }

namespace {

// A kind counts as a finding only when specialized below. The default covers kinds that merely
// report a figure or a good outcome, such as SequenceCount, and a new kind falls under it until it
// gets its own specialization.
template <class Kind>
constexpr bool FINDING = false;
template <>
constexpr bool FINDING<FileNotFound> = true;
template <>
constexpr bool FINDING<InvalidFileType> = true;
template <>
constexpr bool FINDING<MissingColumns> = true;
template <>
constexpr bool FINDING<InvalidColumns> = true;
template <>
constexpr bool FINDING<NonAlignedSequences> = true;
template <>
constexpr bool FINDING<NoAlignment> = true;
template <>
constexpr bool FINDING<MissingDataOnlySequences> = true;
template <>
constexpr bool FINDING<WrongCharacters> = true;
template <>
constexpr bool FINDING<DuplicateSeqids> = true;
template <>
constexpr bool FINDING<UnsafeSeqids> = true;
template <>
constexpr bool FINDING<EmptySeqids> = true;
template <>
constexpr bool FINDING<SeqidCollisions> = true;
template <>
constexpr bool FINDING<IdenticalSequences> = true;
template <>
constexpr bool FINDING<ReverseComplementSequences> = true;
template <>
constexpr bool FINDING<LengthOutliers> = true;
template <>
constexpr bool FINDING<StopCodons> = true;
template <>
constexpr bool FINDING<ShortBarcodes> = true;
template <>
constexpr bool FINDING<AmbiguousBarcodes> = true;
template <>
constexpr bool FINDING<DeclaredDimensionsDiffer> = true;
template <>
constexpr bool FINDING<FormatProblems> = true;

// In the order of the Message alternatives.
// clang-format off
constexpr std::array<std::string_view, 27> KIND_NAMES{
    "FileNotFound",          "InvalidFileType",         "MissingColumns",         "InvalidColumns",
    "SequenceCount",         "UniformSequenceLength",   "NonAlignedSequences",    "NoAlignment",
    "SequencesHaveSameLength", "SequenceLenghtsBetween", "ComputedStatistic",     "NoMissingDataOnlySequences",
    "MissingDataOnlySequences", "WrongCharacters",      "AverageNucleotideProportion", "DuplicateSeqids",
    "UnsafeSeqids",          "EmptySeqids",             "SeqidCollisions",        "IdenticalSequences",
    "ReverseComplementSequences", "LengthOutliers", "StopCodons",           "ShortBarcodes",
    "AmbiguousBarcodes",     "DeclaredDimensionsDiffer", "FormatProblems"};
// clang-format on
static_assert(KIND_NAMES.size() == std::variant_size_v<Message>);

}  // namespace

bool is_finding(const Message& message) {
  // The visitor receives a const reference; decay_t reduces it to the plain type, without which no
  // specialization would match and the answer would be false for every kind.
  return std::visit([](const auto& kind) { return FINDING<std::decay_t<decltype(kind)>>; }, message);
}

// The name is found by position, so KIND_NAMES must follow the order of Message's alternatives.
// The assertion checks only their number: two swapped entries would still compile and give wrong
// names.
std::string_view kind_name(const Message& message) { return KIND_NAMES[message.index()]; }

std::string render(const Message& message) {
  Rendering r;
  std::visit([&](const auto& m) { render_kind(r, m); }, message);
  // text() returns a reference, so without the move the whole text would be copied.
  return std::move(r.text());
}

// The joined pieces are render(message) followed by `suffix`. `piece` is called at least once, on
// the calling thread, and gets a view that is good only during the call.
void render_in_pieces(const Message& message, std::string_view suffix,
                      const std::function<void(std::string_view)>& piece) {
  Rendering r(&piece);
  std::visit([&](const auto& m) { render_kind(r, m); }, message);
  r.text() += suffix;
  // The remainder that never reached PIECE_SIZE, with the suffix. It is not empty, since the
  // closing parenthesis of the kind is written after the last element_done.
  piece(r.text());
}

WrongCharacterList::WrongCharacterList(std::initializer_list<std::pair<std::string_view, std::size_t>> entries) {
  packed_.reserve(entries.size());
  for (const auto& [text, position] : entries) {
    std::size_t pos = 0;
    // Only the first character of each text is taken; anything after it is ignored.
    push_back(next_char(text, pos), position);
  }
}

// Gives the character back as engine text, encoded anew by append_char from the stored code point.
std::string WrongCharacterList::text(std::size_t i) const {
  std::string out;
  append_char(out, character(i));
  return out;
}

std::ostream& operator<<(std::ostream& out, const Message& message) { return out << render(message); }

}  // namespace pelvane
