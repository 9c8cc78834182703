#include "pelvane/library/genbank.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <vector>

#include "pelvane/library/file_checker.h"
#include "pelvane/library/text.h"

namespace pelvane {
namespace {

bool is_ascii_space(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x1F); }

// Byte length of the white space at `pos`, or 0; the ASCII test inline because word splitting runs on every base.
std::size_t space_at(std::string_view text, std::size_t pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return is_ascii_space(b);
  return white_space_at(text, pos);
}

// trim, with the common ASCII ends handled inline.
std::string_view fast_trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_ascii_space(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && is_ascii_space(static_cast<unsigned char>(text[end - 1]))) --end;
  text = text.substr(begin, end - begin);
  const auto non_ascii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  return !text.empty() && (non_ascii(text.front()) || non_ascii(text.back())) ? trim(text) : text;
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

bool is_undecodable(char32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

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

// A physical line whose first 12 characters are white space; a shorter line must be white space as a whole.
bool continues_line(std::string_view line) {
  std::size_t pos = 0;
  for (int i = 0; i < 12 && pos < line.size(); ++i) {
    const std::size_t n = space_at(line, pos);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

// Enters every match of /NAME="VALUE" in `line`: NAME runs to the first "=" after the "/", which a double quote
// must follow at once, and VALUE to the next double quote. A flag qualifier has no "=" of its own, so its name runs
// on into the next qualifier's name. Linear: each "=" and closing quote is searched for once.
void enter_qualifiers(std::string_view line, Features& features) {
  std::size_t equals = 0;
  for (std::size_t slash = line.find('/'); slash != std::string_view::npos;) {
    if (equals <= slash) {
      equals = line.find('=', slash + 1);
      if (equals == std::string_view::npos) return;
    }
    if (equals + 1 < line.size() && line[equals + 1] == '"') {
      const std::size_t close = line.find('"', equals + 2);
      // Without a closing quote here, no later "/" can match either.
      if (close == std::string_view::npos) return;
      features.try_emplace(case_fold(line.substr(slash + 1, equals - slash - 1)),
                           line.substr(equals + 2, close - equals - 2));
      slash = line.find('/', close + 1);
    } else {
      slash = line.find('/', slash + 1);
    }
  }
}

// The value of the first /product="…" in `line`, in small letters exactly.
std::optional<std::string_view> find_product(std::string_view line) {
  constexpr std::string_view key = "/product=\"";
  const std::size_t start = line.find(key);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t from = start + key.size();
  const std::size_t close = line.find('"', from);
  if (close == std::string_view::npos) return std::nullopt;
  return line.substr(from, close - from);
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

// The same for a line of ASCII, the common case, in one pass over its bytes.
bool append_ascii_words(std::string_view line, std::string& sequence) {
  const char* p = line.data();
  const char* const end = p + line.size();
  for (;;) {
    while (p < end && is_ascii_space(static_cast<unsigned char>(*p))) ++p;
    if (p == end) return false;
    const char* const word = p;
    bool digits = true;
    for (; p < end && !is_ascii_space(static_cast<unsigned char>(*p)); ++p) digits &= *p >= '0' && *p <= '9';
    if (digits) continue;
    if (p - word >= 2 && p[-1] == '/' && p[-2] == '/') {
      sequence.append(word, p - 2);
      return true;
    }
    sequence.append(word, p);
  }
}

// The end mark of a record, or the start of the next one.
bool ends_record(std::string_view line) { return line.starts_with("//") || line.starts_with("LOCUS"); }

const std::string& required(const Metadata& metadata, std::string_view key) {
  const auto it = metadata.find(key);
  if (it == metadata.end()) throw MissingEntry(std::string(key));
  return it->second;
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

std::string case_fold(std::string_view text) {
  std::string folded;
  if (is_ascii(text)) {
    folded.reserve(text.size());
    for (char c : text) folded += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return folded;
  }
  // An undecodable byte becomes a lone surrogate code unit, which folding leaves alone.
  icu::UnicodeString unicode;
  for (std::size_t pos = 0; pos < text.size();) unicode.append(UChar32(next_char(text, pos)));
  unicode.foldCase(U_FOLD_CASE_DEFAULT);
  for (int32_t i = 0; i < unicode.length();) {
    const UChar32 c = unicode.char32At(i);
    i += U16_LENGTH(c);
    append_char(folded, char32_t(c));
  }
  return folded;
}

const std::string* LogicalLines::next() {
  if (done_) return nullptr;
  std::optional<std::string_view> line;
  if (!started_) {
    started_ = true;
    while ((line = in_->next_line()) && is_blank(*line)) {
    }
    if (!line) {
      done_ = true;
      line_.clear();
      return &line_;
    }
    pending_.assign(fast_trim(*line));
  }
  while ((line = in_->next_line())) {
    if (continues_line(*line)) {
      pending_ += ' ';
      pending_.append(fast_trim(*line));
      continue;
    }
    line_.swap(pending_);
    pending_.assign(fast_trim(*line));
    return &line_;
  }
  done_ = true;
  line_.swap(pending_);
  return &line_;
}

LogicalLines logical_lines(InputText& in) { return LogicalLines(in); }

const std::string* find_line(LogicalLines& lines, std::string_view field) {
  const std::string* line;
  while ((line = lines.next()) && !line->starts_with(field)) {
  }
  return line;
}

std::optional<Metadata> collect_metadata(LogicalLines& lines) {
  const std::string* line = find_line(lines, "LOCUS");
  if (!line) return std::nullopt;
  Metadata metadata;
  while (!line->starts_with("FEATURES")) {
    const std::string_view text = *line;
    std::size_t key_end = 0;
    while (key_end < text.size() && space_at(text, key_end) == 0) next_char(text, key_end);
    std::size_t value_start = key_end;
    std::size_t n;
    while (value_start < text.size() && (n = space_at(text, value_start)) != 0) value_start += n;
    if (value_start == text.size()) throw FormatError("The Genbank file has a header line without a value");
    metadata.try_emplace(case_fold(text.substr(0, key_end)), text.substr(value_start));
    if (!(line = lines.next())) return std::nullopt;
  }
  return metadata;
}

Features collect_features(LogicalLines& lines) {
  // Neither search runs past the record: a record without a source feature or an ORIGIN line would otherwise take
  // the next record's, and that record would be lost.
  const std::string* line = lines.next();
  for (; line && !line->starts_with("source"); line = lines.next()) {
    if (ends_record(*line) || line->starts_with("ORIGIN")) break;
  }
  if (!line || !line->starts_with("source")) throw FormatError("The Genbank file is missing a FEATURES field");
  Features features;
  enter_qualifiers(*line, features);
  while (!line->starts_with("ORIGIN")) {
    if (!features.contains("product")) {
      if (const auto product = find_product(*line)) features.emplace("product", *product);
    }
    if (!(line = lines.next()) || ends_record(*line)) throw FormatError("The Genbank file is missing a sequence");
  }
  return features;
}

void read_sequence(LogicalLines& lines, std::string& sequence) {
  sequence.clear();
  for (;;) {
    const std::string* line = lines.next();
    // Without its end mark, the sequence would run on through the next record.
    if (!line || line->starts_with("LOCUS")) throw FormatError("The Genbank file has an incomplete sequence");
    if (is_ascii(*line) ? append_ascii_words(*line, sequence) : append_words(*line, sequence)) return;
    if (line->starts_with("//")) return;
  }
}

GenbankRecords::GenbankRecords(InputText& in) : lines_(in), record_(genbank_field_order()) {}

Record* GenbankRecords::next() {
  if (done_) return nullptr;
  // Stays set when reading fails: an error ends the source.
  done_ = true;
  const std::optional<Metadata> metadata = collect_metadata(lines_);
  if (!metadata) return nullptr;
  const Features features = collect_features(lines_);
  read_sequence(lines_, record_.at("sequence"));

  record_.at("seqid") = required(*metadata, "definition");
  for (std::string_view name : GenbankFile::gb_required_fields) record_.at(name) = required(*metadata, name);

  static const std::vector<std::string> folded_names = [] {
    std::vector<std::string> names;
    for (std::string_view name : GenbankFile::gb_optional_fields) names.push_back(case_fold(name));
    return names;
  }();
  const auto values = record_.values();
  for (std::size_t i = 0; i < folded_names.size(); ++i) {
    const auto it = features.find(folded_names[i]);
    if (it == features.end()) {
      values[FIRST_OPTIONAL + i].clear();
    } else {
      values[FIRST_OPTIONAL + i].assign(it->second);
    }
  }
  // Since mid-2024 the place of a record is in /geo_loc_name; /country, where a record has it, still wins.
  if (!features.contains("country")) {
    if (const auto it = features.find("geo_loc_name"); it != features.end()) record_.at("country") = it->second;
  }
  done_ = false;
  return &record_;
}

std::pair<std::span<const std::string_view>, GenbankRecords> GenbankFile::read(InputText& in) {
  return {gb_fields, GenbankRecords(in)};
}

const NamedSequence* GenbankSequences::next() {
  Record* record = records_.next();
  if (!record) return nullptr;
  sequence_.seqid.swap(record->at("seqid"));
  sequence_.sequence.swap(record->at("sequence"));
  return &sequence_;
}

GenbankSequences _genbank_named_sequences(InputText& in) { return GenbankSequences(in); }

FileChecker& FileChecker::_check_genbank(const std::filesystem::path& path) {
  InputText in = _open(path);
  auto [fields, records] = GenbankFile::read(in);
  try {
    for (std::size_t taken = 0; taken < FILE_TYPE_LINE_COUNT / 10 && records.next(); ++taken) {
    }
  } catch (const FormatError&) {
    _write(InvalidFileType{FileType::Genbank});
  }
  return *this;
}

}  // namespace pelvane
