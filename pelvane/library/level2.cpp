#include "pelvane/library/level2.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "pelvane/library/byte_scan.h"
#include "pelvane/library/counted_sequences.h"
#include "pelvane/library/sequence_figures.h"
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

// Counts the lower-case nucleotide letters of the full lower-casing of `text`; gives the lower-cased length.
// The text goes to ICU one piece at a time, so that a long sequence is not held several times over. In the root
// locale only the Greek final sigma depends on what follows, and both its forms are one character and no letter
// counted here. A character for an undecodable byte goes in as the lone surrogate it is: it has no case, survives
// lower-casing, and counts as one character, as in engine text.
std::size_t count_lowered(std::string_view text, std::array<std::size_t, 4>& counts) {
  constexpr int32_t PIECE = 1 << 16;
  std::size_t length = 0;
  icu::UnicodeString piece;
  for (std::size_t pos = 0; pos < text.size();) {
    piece.remove();
    while (pos < text.size() && piece.length() < PIECE) piece.append(static_cast<UChar32>(next_char(text, pos)));
    piece.toLower(icu::Locale::getRoot());
    for (int32_t i = 0; i < piece.length(); ++i) {
      switch (piece.charAt(i)) {
        case u'a': ++counts[0]; break;
        case u'c': ++counts[1]; break;
        case u'g': ++counts[2]; break;
        case u't': ++counts[3]; break;
        default: break;
      }
    }
    length += static_cast<std::size_t>(piece.countChar32());
  }
  return length;
}

// What one byte of a sequence is for the statistics.
enum ByteClass : unsigned char { SYMBOL, LETTER_A, LETTER_C, LETTER_G, LETTER_T, MISSING, WRONG, NON_ASCII };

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

// Room for `more` wrong characters after those listed: the exact size for a sequence counted in one piece, growing
// by doubling for one counted line by line.
void make_room(WrongCharacterList& wrong, std::size_t more) {
  const std::size_t needed = wrong.size() + more;
  if (needed > wrong.capacity()) wrong.reserve(std::max(needed, 2 * wrong.capacity()));
}

// Text with a character above ASCII: walked character by character, lower-cased by ICU. The wrong characters are
// counted first, so that their list is made at its size.
void add_by_character(SequenceCounts& f, std::string_view piece) {
  std::size_t length = 0;
  std::size_t missing = 0;
  std::size_t wrong = 0;
  for (std::size_t pos = 0; pos < piece.size(); ++length) {
    const char32_t c = next_char(piece, pos);
    const unsigned char byte_class = c < 0x80 ? BYTE_CLASSES[c] : static_cast<unsigned char>(NON_ASCII);
    if (byte_class == MISSING) ++missing;
    if (byte_class == WRONG || byte_class == NON_ASCII) ++wrong;
  }
  make_room(f.wrong, wrong);
  for (std::size_t pos = 0, index = f.length; pos < piece.size(); ++index) {
    const char32_t c = next_char(piece, pos);
    if (c >= 0x80 || BYTE_CLASSES[c] == WRONG) f.wrong.push_back(c, index);
  }
  f.length += length;
  f.nonmissing += length - missing;
  f.lowered_length += count_lowered(piece, f.nucleotide_counts);
}

// ASCII text with wrong characters, counted before they are listed as in add_by_character.
void add_ascii(SequenceCounts& f, std::string_view piece) {
  std::size_t missing = 0;
  std::size_t wrong = 0;
  for (const char byte : piece) {
    const unsigned char byte_class = BYTE_CLASSES[static_cast<unsigned char>(byte)];
    if (byte_class == MISSING) ++missing;
    if (byte_class >= LETTER_A && byte_class <= LETTER_T) ++f.nucleotide_counts[byte_class - LETTER_A];
    if (byte_class == WRONG) ++wrong;
  }
  make_room(f.wrong, wrong);
  for (std::size_t i = 0; i < piece.size(); ++i)
    if (BYTE_CLASSES[static_cast<unsigned char>(piece[i])] == WRONG) f.wrong.push_back(piece[i], f.length + i);
  f.length += piece.size();
  f.lowered_length += piece.size();
  f.nonmissing += piece.size() - missing;
}

// The duplicate check sorts 32-bit hashes of the values: a hash shared by chance costs a comparison of values, and
// half the memory of full hashes counts for more on millions of values.
using Hash = std::uint32_t;

// Sorts 16 bits at a time, lowest first, through `other`, of the same size: on millions of hashes several times
// quicker than comparing them.
void sort_hashes(std::span<Hash> hashes, std::span<Hash> other) {
  constexpr unsigned DIGIT = 16;
  if (hashes.size() < (std::size_t{1} << DIGIT)) {
    std::ranges::sort(hashes);
    return;
  }
  std::vector<std::size_t> starts(std::size_t{1} << DIGIT);
  static_assert(std::numeric_limits<Hash>::digits % (2 * DIGIT) == 0, "the sorted hashes end in `hashes`");
  for (unsigned shift = 0; shift < std::numeric_limits<Hash>::digits; shift += DIGIT) {
    const auto digit = [shift](Hash hash) { return (hash >> shift) & ((Hash{1} << DIGIT) - 1); };
    std::ranges::fill(starts, 0);
    for (const Hash hash : hashes) ++starts[digit(hash)];
    std::size_t start = 0;
    for (std::size_t& s : starts) start += std::exchange(s, start);
    for (const Hash hash : hashes) other[starts[digit(hash)]++] = hash;
    std::swap(hashes, other);
  }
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

void NonUniqueFold::send(std::string_view value, std::uint32_t hash) {
  values_.push_back(value);
  hashes_.push_back(hash);
  ++count_;
}

OrderedMap<std::string, std::vector<std::size_t>> NonUniqueFold::finish() const {
  // The hashes that come more than once, sorted: nearly always each stands for one value sent more than once.
  std::vector<Hash> repeated_hashes;
  {
    const LargeBuffer memory(2 * count_ * sizeof(Hash));
    const std::span<Hash> hashes(reinterpret_cast<Hash*>(memory.data()), 2 * count_);
    const std::span<Hash> all = hashes.first(count_);
    std::ranges::copy(std::span(hashes_.data(), count_), all.begin());
    sort_hashes(all, hashes.last(count_));
    for (std::size_t run = 0, end; run < all.size(); run = end) {
      end = run + 1;
      while (end < all.size() && all[end] == all[run]) ++end;
      if (end - run > 1) repeated_hashes.push_back(all[run]);
    }
  }

  // Each value with such a hash and its positions, in order of first appearance; the values stay in the blocks.
  // Among millions of distinct values some hundreds of hashes repeat by chance: a bit for the top 16 bits of each
  // turns away nearly every other value before the search, which would cost a mispredicted branch or two a value.
  if (repeated_hashes.empty()) return {};
  std::vector<std::uint64_t> top_bits(std::size_t{1} << 10);
  const auto top = [](Hash hash) { return hash >> 16; };
  for (const Hash hash : repeated_hashes) top_bits[top(hash) / 64] |= std::uint64_t{1} << (top(hash) % 64);
  std::vector<std::pair<std::string_view, std::vector<std::size_t>>> candidates;
  std::unordered_map<std::string_view, std::size_t> index;
  values_.for_each([&](std::size_t position, std::string_view value) {
    const Hash hash = hashes_[position];
    if ((top_bits[top(hash) / 64] >> (top(hash) % 64) & 1) == 0) return;
    if (!std::ranges::binary_search(repeated_hashes, hash)) return;
    const auto [it, added] = index.try_emplace(value, candidates.size());
    if (added) candidates.emplace_back(value, std::vector<std::size_t>{});
    candidates[it->second].second.push_back(position);
  });

  OrderedMap<std::string, std::vector<std::size_t>> repeated;
  for (auto& [value, positions] : candidates)
    if (positions.size() > 1) repeated.emplace_back(std::string(value), std::move(positions));
  return repeated;
}

void SequenceCounts::add(std::string_view piece) {
  // The common case, nucleotide symbols only, is counted many bytes at a time. ASCII text lower-cases byte for
  // byte, so the nucleotide letters are counted in both cases and the lower-cased length is the length.
  if (const std::optional<SymbolCounts> counts = count_symbols(piece.data(), piece.size())) {
    for (std::size_t k = 0; k < nucleotide_counts.size(); ++k) nucleotide_counts[k] += counts->acgt[k];
    length += piece.size();
    lowered_length += piece.size();
    nonmissing += piece.size() - counts->missing;
  } else if (is_ascii(piece)) {
    add_ascii(*this, piece);
  } else {
    add_by_character(*this, piece);
  }
}

void SequenceCounts::finish() {
  if (wrong.capacity() - wrong.size() > wrong.size() / 8) wrong.shrink_to_fit();
}

SequenceCounts count_sequence(std::string_view sequence) {
  SequenceCounts counts;
  counts.add(sequence);
  return counts;
}

void Level2Fold::send(const NamedSequence& named) {
  send(named.seqid, count_sequence(named.sequence), text_hash(named.seqid));
}

void Level2Fold::send(std::string_view seqid, SequenceCounts f, std::uint32_t seqid_hash) {
  const std::array<Number, 3> properties{Number::whole(f.length), Number::real(percent_missing(f.nonmissing, f.length)),
                                         Number::whole(f.nonmissing)};
  for (std::size_t p = 0; p < properties.size(); ++p) {
    means_[p].send(properties[p]);
    minima_[p].send(properties[p]);
    maxima_[p].send(properties[p]);
  }
  if (f.nonmissing == 0) ++count_fully_missing_;
  if (!f.wrong.empty()) wrong_characters_.push_back({std::string(seqid), sequence_count_, std::move(f.wrong)});
  ++sequence_count_;
  for (std::size_t k = 0; k < nucleotides_.size(); ++k)
    nucleotides_[k].send(Number::real(share(f.nucleotide_counts[k], f.lowered_length)));
  seqids_.send(seqid, seqid_hash);
}

Level2Info calculate_level2(FileType type, const std::filesystem::path& path, ThreadBudget& threads) {
  Level2Fold fold;
  for_each_counted(
      type, path,
      [&](CountedSequence& counted) { fold.send(counted.seqid, std::move(counted.counts), counted.seqid_hash); }, {},
      threads);
  return std::move(fold).finish();
}

Level2Info Level2Fold::finish() && {
  Level2Info info;
  for (std::size_t p = 0; p < SEQ_PROPS.size(); ++p) {
    const SeqProp prop = SEQ_PROPS[p];
    info.descriptive_stats.emplace_back(Statistic{StatisticType::Mean, prop}, Number::real(means_[p].finish()));
    info.descriptive_stats.emplace_back(Statistic{StatisticType::Minimum, prop}, minima_[p].finish());
    info.descriptive_stats.emplace_back(Statistic{StatisticType::Maximum, prop}, maxima_[p].finish());
  }
  info.sequence_count = sequence_count_;
  info.count_fully_missing = count_fully_missing_;
  info.wrong_characters = std::move(wrong_characters_);
  for (std::size_t k = 0; k < NUCLEOTIDES.size(); ++k)
    info.nucleotide_proportions.emplace_back(NUCLEOTIDES[k], nucleotides_[k].finish());
  info.nonunique_seqids = seqids_.finish();
  return info;
}

std::vector<Message> level2_messages(Level2Info info) {
  std::vector<Message> out;
  const auto write = [&](Message message) { out.push_back(std::move(message)); };
  // With no sequence there is no length, share or duplicate to speak of: the count says it all.
  if (info.sequence_count == 0) return {SequenceCount{0}};

  const auto stat = [&](StatisticType s_type, SeqProp prop) {
    return std::ranges::find(info.descriptive_stats, Statistic{s_type, prop}, [](const auto& e) { return e.first; })
        ->second;
  };
  const std::size_t shortest = stat(StatisticType::Minimum, SeqProp::SeqLen).as_whole();
  const std::size_t longest = stat(StatisticType::Maximum, SeqProp::SeqLen).as_whole();
  if (shortest == longest)
    write(SequencesHaveSameLength{shortest});
  else
    write(SequenceLenghtsBetween{shortest, longest});

  for (const auto& [statistic, value] : info.descriptive_stats)
    write(ComputedStatistic{statistic.prop, statistic.s_type, value});

  if (info.count_fully_missing == 0)
    write(NoMissingDataOnlySequences{});
  else
    write(MissingDataOnlySequences{info.count_fully_missing});

  for (SequenceWrongCharacters& entry : info.wrong_characters)
    write(WrongCharacters{std::move(entry.seqid), entry.position, std::move(entry.characters)});

  for (const auto& [nucleotide, value] : info.nucleotide_proportions)
    write(AverageNucleotideProportion{std::string(name(nucleotide)), value});

  for (const auto& [seqid, positions] : info.nonunique_seqids) write(DuplicateSeqids{positions});
  return out;
}

SequenceFigures sequence_figures(const SequenceCounts& f) {
  SequenceFigures out;
  out.length = f.length;
  out.missing = f.length - f.nonmissing;
  out.missing_percent = percent_missing(f.nonmissing, f.length);
  for (std::size_t k = 0; k < out.acgt.size(); ++k) out.acgt[k] = share(f.nucleotide_counts[k], f.lowered_length);
  out.odd_characters = f.wrong.size();
  return out;
}

SequenceFigures sequence_figures(std::string_view sequence) { return sequence_figures(count_sequence(sequence)); }

}  // namespace pelvane
