#include "pelvane/library/phylip.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "pelvane/library/byte_scan.h"
#include "pelvane/library/text.h"

namespace pelvane {
namespace {

constexpr std::size_t STRICT_NAME_CHARS = 10;
// The taxa that must read as sequential for a file without option to be taken for sequential. In an interleaved
// file one of them fits by chance now and then (the first block's lines add up to the sites); three seldom do.
constexpr std::size_t SEQUENTIAL_TAXA_TRIED = 3;

bool is_empty_or_blank(std::string_view line) { return line.empty() || is_blank(line); }

std::optional<std::size_t> whole_number(std::string_view word) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

struct TaxonLine {
  std::string_view name;
  std::string_view rest;
};

TaxonLine split_name(std::string_view line, PhylipSequences::Names names) {
  if (names == PhylipSequences::Names::Relaxed) {
    line = trim_left(line);
    std::size_t end = 0;
    while (end < line.size() && !is_ascii_space(static_cast<unsigned char>(line[end]))) ++end;
    return {line.substr(0, end), line.substr(end)};
  }
  std::size_t end = 0;
  for (std::size_t i = 0; i < STRICT_NAME_CHARS && end < line.size(); ++i) next_char(line, end);
  return {trim_right(line.substr(0, end)), line.substr(end)};
}

// A line of two whole numbers and perhaps options: a header.
bool is_header(std::string_view line) {
  const std::vector<std::string_view> words = split_words(line);
  return words.size() >= 2 && whole_number(words[0]) && whole_number(words[1]);
}

// The first word of `text`, up to white space.
std::string_view first_word(std::string_view text) {
  return text.substr(0, std::min(text.size(), text.find_first_of(" \t\r\f\v")));
}

bool is_sequence(std::string_view word) { return word.find_first_not_of(NUCLEOTIDE_SYMBOLS) == std::string_view::npos; }

std::string promises(std::size_t sites) { return "the " + std::to_string(sites) + " sites its header promises"; }

}  // namespace

NamedSequence* PhylipSequences::next() {
  if (!started_) start();
  if (layout_ == Layout::Interleaved) {
    if (handed_out_ == heads_.size()) return nullptr;  // the matrix was not read whole
    const TaxonLine head = split_name(heads_[handed_out_].text, *names_);
    sequence_.seqid.assign(head.name);
    sequence_.sequence.clear();
    append_without_space(sequence_.sequence, head.rest);
    gathered_.read(handed_out_++, sequence_.sequence);
    return &sequence_;
  }
  // The input may end after any whole taxon; taxa after the promised ones are read as the others, up to a line of two
  // whole numbers, which begins another data set.
  if (handed_out_ >= taxa_ && (!look_ahead(ahead_taken_) || is_header(ahead_[ahead_taken_].text))) return nullptr;
  if (!read_taxon()) return nullptr;
  ++handed_out_;
  return &sequence_;
}

void PhylipSequences::start() {
  started_ = true;
  std::string_view header;
  std::size_t number = 0;
  if (!next_line(header, number)) throw FormatError("The PHYLIP file has no line with the numbers of taxa and sites");
  const std::vector<std::string_view> words = split_words(header);
  const auto taxa = words.size() >= 2 ? whole_number(words[0]) : std::nullopt;
  const auto sites = words.size() >= 2 ? whole_number(words[1]) : std::nullopt;
  if (!taxa || !sites)
    throw FormatError("The PHYLIP file does not begin with the numbers of taxa and sites (line " +
                      std::to_string(number) + ")");
  std::optional<Layout> declared;
  for (std::size_t i = 2; i < words.size(); ++i) {
    if (words[i] == "I" || words[i] == "i") declared = Layout::Interleaved;
    if (words[i] == "S" || words[i] == "s") declared = Layout::Sequential;
  }
  taxa_ = *taxa;
  sites_ = *sites;
  notes_.declared_taxa = taxa_;
  notes_.declared_sites = sites_;
  if (taxa_ == 0) return;
  if (declared == Layout::Sequential || (!declared && sequential_fits())) return;
  layout_ = Layout::Interleaved;
  read_interleaved(declared.has_value());
}

bool PhylipSequences::look_ahead(std::size_t index) {
  while (ahead_.size() <= index) {
    const auto line = lines_.next();
    if (!line) return false;
    if (!is_empty_or_blank(*line)) ahead_.push_back({std::string(*line), lines_.number(), count_without_space(*line)});
  }
  return true;
}

bool PhylipSequences::next_line(std::string_view& line, std::size_t& number) {
  if (ahead_taken_ < ahead_.size()) {
    const Line& taken = ahead_[ahead_taken_++];
    line = taken.text;
    number = taken.number;
    return true;
  }
  while (const auto read = lines_.next()) {
    if (is_empty_or_blank(*read)) continue;
    line = *read;
    number = lines_.number();
    return true;
  }
  return false;
}

std::optional<std::size_t> PhylipSequences::taxon_lines(Names names, std::size_t first) {
  if (!look_ahead(first)) return std::nullopt;
  const std::string_view text = ahead_[first].text;
  const std::size_t name_end = std::size_t(split_name(text, names).rest.data() - text.data());
  std::size_t count = ahead_[first].characters - count_without_space(text.substr(0, name_end));
  std::size_t lines = 1;
  for (; count < sites_; ++lines) {
    if (!look_ahead(first + lines)) return std::nullopt;
    count += ahead_[first + lines].characters;
  }
  if (count != sites_) return std::nullopt;
  return lines;
}

bool PhylipSequences::sequential_fits() {
  std::size_t first = 0;
  for (std::size_t taxon = 0; taxon < std::min<std::size_t>(taxa_, SEQUENTIAL_TAXA_TRIED); ++taxon) {
    if (!look_ahead(first)) return true;  // the input ends after whole taxa
    auto lines = taxon_lines(Names::Relaxed, first);
    if (!lines) lines = taxon_lines(Names::Strict, first);
    if (!lines) return false;
    first += *lines;
  }
  return true;
}

void PhylipSequences::note_name(const std::string& name, std::string_view rest, Names names, std::size_t line) {
  const auto [first, added] = name_lines_.try_emplace(name, line);
  if (!added)
    notes_.add_problem(line, "the name '" + name + "' is that of the taxon at line " + std::to_string(first->second) +
                                 " too: RAxML, IQ-TREE and MrBayes refuse it");
  if (names != Names::Strict) return;
  // What touches the name field is sequence in a strict file; letters that no sequence holds are a longer name cut.
  const std::string_view after = first_word(rest);
  if (!is_sequence(after))
    notes_.add_problem(line, "the 10-character name field '" + name + "' is followed by '" + std::string(after) +
                                 "', which is no sequence: a longer name, cut where strict PHYLIP readers cut it");
}

void PhylipSequences::throw_missing_taxa(std::size_t found) const {
  throw FormatError("The PHYLIP header promises " + std::to_string(taxa_) + " taxa, but the file ends at line " +
                    std::to_string(lines_.number()) + " after " + std::to_string(found));
}

bool PhylipSequences::read_taxon() {
  // Until a taxon fits one name reading only, each is tried on the lines ahead. Without a reading that fits, the
  // file's reading (else the relaxed one) tells what is wrong.
  if (!names_ && look_ahead(ahead_taken_)) {
    const auto relaxed = taxon_lines(Names::Relaxed, ahead_taken_);
    const auto strict = taxon_lines(Names::Strict, ahead_taken_);
    if (relaxed.has_value() != strict.has_value()) names_ = relaxed ? Names::Relaxed : Names::Strict;
  }
  const Names names = names_.value_or(Names::Relaxed);
  // The taxon's lines, read ahead or not, up to the promised sites: those read ahead reach them (or the input's
  // end) under either reading.
  std::string_view line;
  std::size_t last = 0;
  if (!next_line(line, last)) return false;
  const TaxonLine first = split_name(line, names);
  sequence_.seqid.assign(first.name);
  note_name(sequence_.seqid, first.rest, names, last);
  sequence_.sequence.clear();
  std::size_t count = append_without_space(sequence_.sequence, first.rest);
  while (count < sites_ && next_line(line, last)) count += append_without_space(sequence_.sequence, line);
  if (count > sites_)
    throw FormatError("The PHYLIP taxon '" + sequence_.seqid + "' has " + std::to_string(count) +
                      " characters by line " + std::to_string(last) + ", more than " + promises(sites_));
  if (count < sites_)
    throw FormatError("The PHYLIP file ends at line " + std::to_string(lines_.number()) + " with taxon '" +
                      sequence_.seqid + "' at " + std::to_string(count) + " of " + promises(sites_));
  ahead_.erase(ahead_.begin(), ahead_.begin() + std::ptrdiff_t(ahead_taken_));
  ahead_taken_ = 0;
  return true;
}

void PhylipSequences::read_interleaved(bool layout_declared) {
  // A taxon ends only in the last block: its characters wait in gathered_, and of its first line only the head that
  // holds both readings of its name stays in memory.
  std::vector<Head> heads;
  std::vector<std::size_t> first_count[2];  // characters of each taxon's first line under each name reading
  // A strict line holds its name field and then sequence; without that, only the relaxed reading is weighed.
  bool strict = true;
  std::string piece;
  std::string_view line;
  std::size_t number = 0;
  while (heads.size() < taxa_) {
    if (!next_line(line, number)) throw_missing_taxa(heads.size());
    std::size_t head_end = 0;
    for (const Names names : {Names::Relaxed, Names::Strict}) {
      const std::string_view rest = split_name(line, names).rest;
      first_count[int(names)].push_back(count_without_space(rest));
      std::size_t name_end = std::size_t(rest.data() - line.data());
      // The word after a strict name field that is no sequence is noted with the name, so the head keeps it.
      if (names == Names::Strict && !is_sequence(first_word(rest))) name_end += first_word(rest).size();
      head_end = std::max(head_end, name_end);
    }
    strict = strict && char_count(trim_right(line)) > STRICT_NAME_CHARS;
    heads.push_back({std::string(line.substr(0, head_end)), number});
    piece.clear();
    append_without_space(piece, line.substr(head_end));
    gathered_.append(heads.size() - 1, piece);
  }
  const auto read_whole = [&](Names names) {
    names_ = names;
    for (const Head& head : heads) {
      const TaxonLine taxon = split_name(head.text, names);
      note_name(std::string(taxon.name), taxon.rest, names, head.number);
    }
    heads_ = std::move(heads);
  };
  // Without a declared layout, a file of exactly one line for each taxon is read a taxon a line, whatever their
  // lengths; the names are relaxed unless only the strict reading gives every taxon one length.
  if (!layout_declared && !look_ahead(ahead_taken_)) {
    const auto one_length = [&](Names names) {
      const std::vector<std::size_t>& counts = first_count[int(names)];
      return counts[0] > 0 && std::ranges::all_of(counts, [&](std::size_t count) { return count == counts[0]; });
    };
    read_whole(one_length(Names::Relaxed) || !one_length(Names::Strict) ? Names::Relaxed : Names::Strict);
    return;
  }
  std::vector<std::size_t> rest_count(taxa_, 0);  // characters of each taxon's lines in the later blocks
  const auto total = [&](Names names, std::size_t taxon) { return first_count[int(names)][taxon] + rest_count[taxon]; };
  const auto all = [&](Names names, auto test) {
    for (std::size_t taxon = 0; taxon < taxa_; ++taxon)
      if (!test(total(names, taxon))) return false;
    return true;
  };
  const auto complete = [&](std::size_t count) { return count == sites_; };
  const auto within = [&](std::size_t count) { return count <= sites_; };
  const auto taxon_name = [&](Names names, std::size_t taxon) {
    return std::string(split_name(heads[taxon].text, names).name);
  };

  Names names = Names::Relaxed;
  std::size_t in_block = 0;
  for (;;) {
    if (in_block == 0) {
      if (all(Names::Relaxed, complete)) break;
      if (strict && all(Names::Strict, complete)) {
        names = Names::Strict;
        break;
      }
      if (!all(Names::Relaxed, within) && !(strict && all(Names::Strict, within))) {
        std::size_t taxon = 0;
        while (within(total(Names::Relaxed, taxon))) ++taxon;
        throw FormatError("The PHYLIP taxon '" + taxon_name(Names::Relaxed, taxon) + "' has " +
                          std::to_string(total(Names::Relaxed, taxon)) + " characters by line " +
                          std::to_string(number) + ", more than " + promises(sites_));
      }
    }
    if (!next_line(line, number)) {
      const std::string end = "The PHYLIP file ends at line " + std::to_string(lines_.number());
      if (in_block != 0)
        throw FormatError(end + " in the middle of a block, after " + std::to_string(in_block) + " of its " +
                          std::to_string(taxa_) + " taxa");
      // The reading that has not passed the promised sites tells what is missing.
      const Names short_names = all(Names::Relaxed, within) ? Names::Relaxed : Names::Strict;
      std::size_t taxon = 0;
      while (complete(total(short_names, taxon))) ++taxon;
      throw FormatError(end + " with taxon '" + taxon_name(short_names, taxon) + "' at " +
                        std::to_string(total(short_names, taxon)) + " of " + promises(sites_));
    }
    piece.clear();
    rest_count[in_block] += append_without_space(piece, line);
    gathered_.append(in_block, piece);
    in_block = (in_block + 1) % taxa_;
  }
  read_whole(names);
}

}  // namespace pelvane
