#include "pelvane/library/level2.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pelvane/library/file_checker.h"
#include "pelvane/library/text.h"

namespace pelvane {
namespace {

double as_real(const Number& number) {
  return number.is_whole() ? static_cast<double>(number.as_whole()) : number.as_real();
}

bool less(const Number& a, const Number& b) {
  if (a.is_whole() && b.is_whole()) return a.as_whole() < b.as_whole();
  return as_real(a) < as_real(b);
}

// The two divisions by a sequence's length, each defined for the empty sequence too.
double percent_missing(std::size_t nonmissing, std::size_t length) {
  if (length == 0) return 100.0;
  return (1.0 - static_cast<double>(nonmissing) / static_cast<double>(length)) * 100.0;
}

double share(std::size_t count, std::size_t length) {
  return length == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(length);
}

// The text as ICU holds it, one UTF-16 unit per character that stands for an undecodable byte: such a lone
// surrogate has no case and survives lower-casing, and counts as one character as it does in engine text.
icu::UnicodeString to_unicode(std::string_view text) {
  icu::UnicodeString unicode;
  for (std::size_t pos = 0; pos < text.size();) unicode.append(static_cast<UChar32>(next_char(text, pos)));
  return unicode;
}

// Counts the lower-case nucleotide letters of the full lower-casing of `text`; gives the lower-cased length.
std::size_t count_lowered(std::string_view text, std::array<std::size_t, 4>& counts) {
  icu::UnicodeString unicode = to_unicode(text);
  unicode.toLower(icu::Locale::getRoot());
  for (int32_t i = 0; i < unicode.length(); ++i) {
    switch (unicode.charAt(i)) {
      case u'a': ++counts[0]; break;
      case u'c': ++counts[1]; break;
      case u'g': ++counts[2]; break;
      case u't': ++counts[3]; break;
      default: break;
    }
  }
  return static_cast<std::size_t>(unicode.countChar32());
}

// What one byte of a sequence is for the statistics.
enum ByteClass : unsigned char { SYMBOL, LETTER_A, LETTER_C, LETTER_G, LETTER_T, MISSING, WRONG, NON_ASCII, CLASSES };

constexpr std::array<unsigned char, 256> BYTE_CLASSES = [] {
  std::array<unsigned char, 256> classes{};
  for (int b = 0; b < 256; ++b) classes[b] = b < 0x80 ? WRONG : NON_ASCII;
  for (char c : NUCLEOTIDE_SYMBOLS) classes[static_cast<unsigned char>(c)] = SYMBOL;
  for (char c : MISSING_SYMBOLS) classes[static_cast<unsigned char>(c)] = MISSING;
  const std::string_view letters = "aAcCgGtT";
  for (std::size_t i = 0; i < letters.size(); ++i)
    classes[static_cast<unsigned char>(letters[i])] = static_cast<unsigned char>(LETTER_A + i / 2);
  return classes;
}();

struct Figures {
  std::size_t length = 0;
  std::size_t nonmissing = 0;
  std::size_t lowered_length = 0;
  std::array<std::size_t, 4> nucleotide_counts{};
  std::vector<std::pair<std::string, std::size_t>> wrong;
};

// Text with a character above ASCII: walked character by character, lower-cased by ICU.
Figures figures_by_character(std::string_view sequence) {
  Figures f;
  std::size_t missing = 0;
  for (std::size_t pos = 0; pos < sequence.size(); ++f.length) {
    const std::size_t start = pos;
    const char32_t c = next_char(sequence, pos);
    const unsigned char byte_class = c < 0x80 ? BYTE_CLASSES[c] : static_cast<unsigned char>(NON_ASCII);
    if (byte_class == MISSING) ++missing;
    if (byte_class == WRONG || byte_class == NON_ASCII)
      f.wrong.emplace_back(std::string(sequence.substr(start, pos - start)), f.length);
  }
  f.nonmissing = f.length - missing;
  f.lowered_length = count_lowered(sequence, f.nucleotide_counts);
  return f;
}

// All per-sequence figures from one scan of the bytes. ASCII text lower-cases byte for byte, so the nucleotide
// letters are counted in both cases and the lower-cased length is the length.
Figures figures(std::string_view sequence) {
  // Four rows of counters, so that neighbouring bytes do not wait on one another's increments.
  std::array<std::array<std::size_t, CLASSES>, 4> counts{};
  const auto* bytes = reinterpret_cast<const unsigned char*>(sequence.data());
  const std::size_t n = sequence.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++counts[0][BYTE_CLASSES[bytes[i]]];
    ++counts[1][BYTE_CLASSES[bytes[i + 1]]];
    ++counts[2][BYTE_CLASSES[bytes[i + 2]]];
    ++counts[3][BYTE_CLASSES[bytes[i + 3]]];
  }
  for (; i < n; ++i) ++counts[0][BYTE_CLASSES[bytes[i]]];
  const auto total = [&](ByteClass c) { return counts[0][c] + counts[1][c] + counts[2][c] + counts[3][c]; };

  if (total(NON_ASCII) > 0) return figures_by_character(sequence);
  Figures f;
  f.length = n;
  f.lowered_length = n;
  f.nonmissing = n - total(MISSING);
  for (int k = 0; k < 4; ++k) f.nucleotide_counts[k] = total(static_cast<ByteClass>(LETTER_A + k));
  if (total(WRONG) > 0) {
    for (std::size_t j = 0; j < n; ++j)
      if (BYTE_CLASSES[bytes[j]] == WRONG) f.wrong.emplace_back(std::string(1, sequence[j]), j);
  }
  return f;
}

}  // namespace

std::string_view name(Nucleotide nucleotide) {
  switch (nucleotide) {
    case Nucleotide::A: return "A";
    case Nucleotide::C: return "C";
    case Nucleotide::G: return "G";
    case Nucleotide::T: return "T";
  }
  throw std::invalid_argument("not a Nucleotide");
}

void MinFold::send(const Number& value) {
  if (less(value, acc)) acc = value;
}

void MaxFold::send(const Number& value) {
  if (less(acc, value)) acc = value;
}

void MeanFold::send(const Number& value) {
  if (acc.is_whole() && value.is_whole())
    acc = Number::whole(acc.as_whole() + value.as_whole());
  else
    acc = Number::real(as_real(acc) + as_real(value));
  ++count;
}

double MeanFold::finish() const {
  if (count == 0) return std::nan("");
  return as_real(acc) / static_cast<double>(count);
}

void NonUniqueFold::send(std::string_view value) {
  if (auto found = positions_.find(value); found != positions_.end())
    found->second.later.push_back(index_);
  else
    positions_.emplace(std::string(value), Positions{index_, {}});
  ++index_;
}

OrderedMap<std::string, std::vector<std::size_t>> NonUniqueFold::finish() const {
  OrderedMap<std::string, std::vector<std::size_t>> repeated;
  for (const auto& [value, positions] : positions_) {
    if (positions.later.empty()) continue;
    std::vector<std::size_t> all{positions.first};
    all.insert(all.end(), positions.later.begin(), positions.later.end());
    repeated.emplace_back(value, std::move(all));
  }
  std::ranges::sort(repeated, {}, [](const auto& entry) { return entry.second.front(); });
  return repeated;
}

std::size_t nonmissing_len(std::string_view sequence) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < sequence.size();) {
    const char32_t c = next_char(sequence, pos);
    if (c >= 0x80 || MISSING_SYMBOLS.find(static_cast<char>(c)) == std::string_view::npos) ++count;
  }
  return count;
}

double missing_percent(std::string_view sequence) {
  return percent_missing(nonmissing_len(sequence), char_count(sequence));
}

bool is_only_missing(std::string_view sequence) { return nonmissing_len(sequence) == 0; }

std::vector<std::pair<std::string, std::size_t>> find_wrong_characters(std::string_view sequence) {
  std::vector<std::pair<std::string, std::size_t>> wrong;
  for (std::size_t pos = 0, index = 0; pos < sequence.size(); ++index) {
    const std::size_t start = pos;
    const char32_t c = next_char(sequence, pos);
    if (c >= 0x80 || NUCLEOTIDE_SYMBOLS.find(static_cast<char>(c)) == std::string_view::npos)
      wrong.emplace_back(std::string(sequence.substr(start, pos - start)), index);
  }
  return wrong;
}

double NucleotidePercent::operator()(std::string_view sequence) const {
  std::array<std::size_t, 4> counts{};
  const std::size_t length = count_lowered(sequence, counts);
  return share(counts[static_cast<int>(nucleotide) - 1], length);
}

void Level2Fold::send(const NamedSequence& named) {
  Figures f = figures(named.sequence);
  const std::array<Number, 3> properties{Number::whole(f.length),
                                         Number::real(percent_missing(f.nonmissing, f.length)),
                                         Number::whole(f.nonmissing)};
  for (std::size_t p = 0; p < properties.size(); ++p) {
    means_[p].send(properties[p]);
    minima_[p].send(properties[p]);
    maxima_[p].send(properties[p]);
  }
  if (f.nonmissing == 0) ++count_fully_missing_;
  wrong_characters_.push_back({named.seqid, wrong_characters_.size(), std::move(f.wrong)});
  for (std::size_t k = 0; k < nucleotides_.size(); ++k)
    nucleotides_[k].send(Number::real(share(f.nucleotide_counts[k], f.lowered_length)));
  seqids_.send(named.seqid);
}

Level2Info Level2Fold::finish() && {
  Level2Info info;
  for (std::size_t p = 0; p < SEQ_PROPS.size(); ++p) {
    info.descriptive_stats.emplace_back(Statistic{StatisticType::Mean, SEQ_PROPS[p]}, Number::real(means_[p].finish()));
    info.descriptive_stats.emplace_back(Statistic{StatisticType::Minimum, SEQ_PROPS[p]}, minima_[p].finish());
    info.descriptive_stats.emplace_back(Statistic{StatisticType::Maximum, SEQ_PROPS[p]}, maxima_[p].finish());
  }
  info.count_fully_missing = count_fully_missing_;
  info.wrong_characters = std::move(wrong_characters_);
  for (std::size_t k = 0; k < NUCLEOTIDES.size(); ++k)
    info.nucleotide_proportions.emplace_back(NUCLEOTIDES[k], nucleotides_[k].finish());
  info.nonunique_seqids = seqids_.finish();
  return info;
}

FileChecker& FileChecker::check_level2(const std::filesystem::path& path, FileType filetype) {
  return _write_level2_messages(calculate_level2([&] { return named_sequences(filetype, path); }));
}

FileChecker& FileChecker::_write_level2_messages(const Level2Info& info) {
  // With no sequence there is no length, share or duplicate to speak of: the count says it all.
  if (info.wrong_characters.empty()) return _write(SequenceCount{0});

  const auto stat = [&](StatisticType s_type, SeqProp prop) {
    return std::ranges::find(info.descriptive_stats, Statistic{s_type, prop}, [](const auto& e) { return e.first; })
        ->second;
  };
  const std::size_t shortest = stat(StatisticType::Minimum, SeqProp::SeqLen).as_whole();
  const std::size_t longest = stat(StatisticType::Maximum, SeqProp::SeqLen).as_whole();
  if (shortest == longest)
    _write(SequencesHaveSameLength{shortest});
  else
    _write(SequenceLenghtsBetween{shortest, longest});

  for (const auto& [statistic, value] : info.descriptive_stats)
    _write(ComputedStatistic{statistic.prop, statistic.s_type, value});

  if (info.count_fully_missing == 0)
    _write(NoMissingDataOnlySequences{});
  else
    _write(MissingDataOnlySequences{info.count_fully_missing});

  for (const SequenceWrongCharacters& entry : info.wrong_characters)
    if (!entry.characters.empty()) _write(WrongCharacters{entry.seqid, entry.position, entry.characters});

  for (const auto& [nucleotide, value] : info.nucleotide_proportions)
    _write(AverageNucleotideProportion{std::string(name(nucleotide)), value});

  for (const auto& [seqid, positions] : info.nonunique_seqids) _write(DuplicateSeqids{positions});
  return *this;
}

}  // namespace pelvane
