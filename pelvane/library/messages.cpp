#include "pelvane/library/messages.h"

#include <unicode/uchar.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <type_traits>

#include "pelvane/library/text.h"

namespace pelvane {
namespace {

// Which characters count as printable follows Unicode 13.0: a character assigned later is unassigned (Cn).
bool is_printable(char32_t c) {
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
    case U_PARAGRAPH_SEPARATOR: return c == U' ';
    default: return true;
  }
}

void append_hex(std::string& out, char prefix, char32_t c, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\%c%0*x", prefix, digits, static_cast<unsigned>(c));
  out += buf;
}

template <class E>
std::string enum_form(std::string_view enumeration, E value) {
  return "<" + std::string(enumeration) + "." + std::string(name(value)) + ": " +
         std::to_string(static_cast<int>(value)) + ">";
}

std::string value(std::size_t n) { return std::to_string(n); }
std::string value(double x) { return render_real(x); }
std::string value(const std::string& s) { return render_text(s); }
std::string value(FileType t) { return render_enum(t); }
std::string value(StatisticType t) { return render_enum(t); }
std::string value(SeqProp p) { return render_enum(p); }
std::string value(const Number& n) { return n.is_whole() ? value(n.as_whole()) : value(n.as_real()); }

template <class A, class B>
std::string value(const std::pair<A, B>& p) {
  return "(" + value(p.first) + ", " + value(p.second) + ")";
}

template <class T>
std::string value(const std::vector<T>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    out += value(list[i]);
  }
  return out + "]";
}

// "Kind(name=value, name=value)"
std::string kind(std::string_view kind_name,
                 std::initializer_list<std::pair<std::string_view, std::string>> fields = {}) {
  std::string out(kind_name);
  out += '(';
  bool first = true;
  for (const auto& [field, rendered] : fields) {
    if (!first) out += ", ";
    first = false;
    out += field;
    out += '=';
    out += rendered;
  }
  return out + ")";
}

std::string render_kind(const FileNotFound&) { return kind("FileNotFound"); }
std::string render_kind(const InvalidFileType& m) { return kind("InvalidFileType", {{"filetype", value(m.filetype)}}); }
std::string render_kind(const MissingColumns& m) { return kind("MissingColumns", {{"columns", value(m.columns)}}); }
std::string render_kind(const InvalidColumns& m) { return kind("InvalidColumns", {{"columns", value(m.columns)}}); }
std::string render_kind(const SequenceCount& m) { return kind("SequenceCount", {{"count", value(m.count)}}); }
std::string render_kind(const UniformSequenceLength& m) {
  return kind("UniformSequenceLength", {{"length", value(m.length)}});
}
std::string render_kind(const NonAlignedSequences& m) {
  return kind("NonAlignedSequences", {{"sequences", value(m.sequences)}});
}
std::string render_kind(const NoAlignment&) { return kind("NoAlignment"); }
std::string render_kind(const SequencesHaveSameLength& m) {
  return kind("SequencesHaveSameLength", {{"length", value(m.length)}});
}
std::string render_kind(const SequenceLenghtsBetween& m) {
  return kind("SequenceLenghtsBetween", {{"min", value(m.min)}, {"max", value(m.max)}});
}
std::string render_kind(const ComputedStatistic& m) {
  return kind("ComputedStatistic",
              {{"property", value(m.property)}, {"statistic", value(m.statistic)}, {"value", value(m.value)}});
}
std::string render_kind(const NoMissingDataOnlySequences&) { return kind("NoMissingDataOnlySequences"); }
std::string render_kind(const MissingDataOnlySequences& m) {
  return kind("MissingDataOnlySequences", {{"count", value(m.count)}});
}
std::string render_kind(const WrongCharacters& m) {
  return kind(
      "WrongCharacters",
      {{"sequence", value(m.sequence)}, {"line", value(m.line)}, {"wrong_characters", value(m.wrong_characters)}});
}
std::string render_kind(const AverageNucleotideProportion& m) {
  return kind("AverageNucleotideProportion", {{"nucleotide", value(m.nucleotide)}, {"value", value(m.value)}});
}
std::string render_kind(const DuplicateSeqids& m) { return kind("DuplicateSeqids", {{"lines", value(m.lines)}}); }

}  // namespace

bool operator==(const Number& a, const Number& b) {
  if (a.is_whole() && b.is_whole()) return a.as_whole() == b.as_whole();
  if (!a.is_whole() && !b.is_whole()) return a.as_real() == b.as_real();
  // A whole and a real are equal when the real is exactly that whole number.
  const std::size_t w = a.is_whole() ? a.as_whole() : b.as_whole();
  const double r = a.is_whole() ? b.as_real() : a.as_real();
  if (!(r >= 0.0 && r < 18446744073709551616.0) || r != std::floor(r)) return false;
  return static_cast<std::size_t>(r) == w;
}

bool InvalidColumns::operator==(const InvalidColumns& other) const {
  return std::set<std::string>(columns.begin(), columns.end()) ==
         std::set<std::string>(other.columns.begin(), other.columns.end());
}

std::string render_real(double x) {
  if (std::isnan(x)) return "nan";
  std::string out = std::signbit(x) ? "-" : "";
  if (std::isinf(x)) return out + "inf";
  const double magnitude = std::fabs(x);

  // The shortest digits that read back exactly, as "d.ddde±x".
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());

  if (exponent >= -4 && exponent <= 15) {
    if (exponent >= 0) {
      const std::size_t whole_digits = std::size_t(exponent) + 1;
      if (digits.size() <= whole_digits) return out + digits + std::string(whole_digits - digits.size(), '0') + ".0";
      return out + digits.substr(0, whole_digits) + "." + digits.substr(whole_digits);
    }
    return out + "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
  }
  out += digits[0];
  if (digits.size() > 1) out += "." + digits.substr(1);
  char exp[16];
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + exp;
}

std::string render_text(std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out(1, quote);
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next_char(text, pos);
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
      append_hex(out, 'x', c, 2);
    } else if (c < 0x7F || is_printable(c)) {
      out.append(text.data() + start, pos - start);
    } else if (c <= 0xFF) {
      append_hex(out, 'x', c, 2);
    } else if (c <= 0xFFFF) {
      append_hex(out, 'u', c, 4);
    } else {
      append_hex(out, 'U', c, 8);
    }
  }
  out += quote;
  return out;
}

std::string render_enum(FileType value) { return enum_form("FileType", value); }
std::string render_enum(StatisticType value) { return enum_form("StatisticType", value); }
std::string render_enum(SeqProp value) { return enum_form("SeqProp", value); }

namespace {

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

// In the order of the Message alternatives.
// clang-format off
constexpr std::array<std::string_view, 16> KIND_NAMES{
    "FileNotFound",          "InvalidFileType",         "MissingColumns",         "InvalidColumns",
    "SequenceCount",         "UniformSequenceLength",   "NonAlignedSequences",    "NoAlignment",
    "SequencesHaveSameLength", "SequenceLenghtsBetween", "ComputedStatistic",     "NoMissingDataOnlySequences",
    "MissingDataOnlySequences", "WrongCharacters",      "AverageNucleotideProportion", "DuplicateSeqids"};
// clang-format on
static_assert(KIND_NAMES.size() == std::variant_size_v<Message>);

}  // namespace

bool is_finding(const Message& message) {
  return std::visit([](const auto& kind) { return FINDING<std::decay_t<decltype(kind)>>; }, message);
}

std::string_view kind_name(const Message& message) { return KIND_NAMES[message.index()]; }

std::string render(const Message& message) {
  return std::visit([](const auto& m) { return render_kind(m); }, message);
}

std::ostream& operator<<(std::ostream& out, const Message& message) { return out << render(message); }

}  // namespace pelvane
