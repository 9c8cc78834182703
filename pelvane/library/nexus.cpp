#include "pelvane/library/nexus.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pelvane/library/byte_scan.h"
#include "pelvane/library/numbered_lines.h"
#include "pelvane/library/text.h"

namespace pelvane {
namespace {

std::string line_text(std::size_t line) { return "line " + std::to_string(line); }

std::string lower(std::string_view word) {
  std::string out(word);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// A byte that begins a character: not a UTF-8 continuation byte.
bool begins_char(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

bool is_space(char c) { return is_ascii_space(static_cast<unsigned char>(c)); }

// MrBayes reads no longer line.
constexpr std::size_t MAX_LINE_CHARS = 99'990;

// A bare name holding punctuation of the NEXUS standard is cut there by the readers that follow it.
bool needs_quotes(std::string_view name) {
  return name.find_first_of("()[]{}/\\,;:=*'\"`+-<>") != std::string_view::npos;
}

// The text of a NEXUS file as words and characters, with comments dropped.
class Scanner {
 public:
  // Notes the first line longer than MAX_LINE_CHARS characters in `notes`.
  Scanner(InputText& in, MatrixNotes& notes) : lines_(in), notes_(&notes) {}

  // Moves to the next character that is neither white space nor in a comment. With `in_line` it stays on the line it
  // stands on (or the one where a comment ends) and is false at its end; else it is false at the end of input.
  bool skip(bool in_line) {
    for (;;) {
      if (pos_ >= line_.size()) {
        if (in_line || !next_line()) return false;
        continue;
      }
      const char c = line_[pos_];
      if (c == '[') {
        skip_comment();
      } else if (is_space(c)) {
        ++pos_;
      } else {
        return true;
      }
    }
  }

  // The character skip() stopped at, and the move past it.
  char peek() const { return line_[pos_]; }
  void take() { ++pos_; }

  // The 1-based number of the line being read.
  std::size_t line() const { return lines_.number(); }

  // The word that begins where skip() stopped: quoted in single quotes (or double quotes, with `double_quotes`), or
  // bare up to white space, a comment or one of `stops`.
  std::string word(std::string_view stops, bool double_quotes) {
    const char first = peek();
    if (first == '\'' || (double_quotes && first == '"')) return quoted(first);
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !is_space(line_[pos_]) && line_[pos_] != '[' &&
           stops.find(line_[pos_]) == std::string_view::npos)
      ++pos_;
    if (pos_ == start) ++pos_;  // a stop character standing alone is a word
    return std::string(line_.substr(start, pos_ - start));
  }

  // The characters from where skip() stopped up to white space, a comment or ';' on the same line, taken.
  std::string_view run() {
    const std::size_t start = pos_;
    // Sixteen bytes at a time: a run of sequence is long, its end seldom among them.
    for (; line_.size() - pos_ >= 16; pos_ += 16) {
      const char* sixteen = line_.data() + pos_;
      const unsigned stops = byte_masks(sixteen).space | equal_mask(sixteen, '[') | equal_mask(sixteen, ';');
      if (stops != 0) {
        pos_ += std::size_t(std::countr_zero(stops));
        return line_.substr(start, pos_ - start);
      }
    }
    while (pos_ < line_.size() && !is_space(line_[pos_]) && line_[pos_] != '[' && line_[pos_] != ';') ++pos_;
    return line_.substr(start, pos_ - start);
  }
  // Steps back over the last `count` bytes of the run taken last, which the caller did not use.
  void give_back(std::size_t count) { pos_ -= count; }

 private:
  bool next_line() {
    const auto line = lines_.next();
    if (!line) return false;
    line_ = *line;
    pos_ = 0;
    // Only the first is noted: a sequential matrix of long taxa has one on every line, and counting the characters
    // of each would slow every reading.
    if (!long_line_noted_ && line_.size() > MAX_LINE_CHARS) {
      const std::size_t chars = char_count(line_);
      long_line_noted_ = chars > MAX_LINE_CHARS;
      if (long_line_noted_)
        notes_->add_problem(lines_.number(), "the line has " + std::to_string(chars) +
                                                 " characters, the first of the file longer than the " +
                                                 std::to_string(MAX_LINE_CHARS) + " MrBayes reads");
    }
    return true;
  }

  void skip_comment() {
    const std::size_t opened = line();
    std::size_t depth = 0;
    for (;;) {
      if (pos_ >= line_.size()) {
        if (!next_line())
          throw FormatError("The NEXUS file has a comment opened at " + line_text(opened) + " that is never closed");
        continue;
      }
      const char c = line_[pos_++];
      if (c == '[') ++depth;
      if (c == ']' && --depth == 0) return;
    }
  }

  std::string quoted(char quote) {
    const std::size_t opened = line();
    std::string text;
    ++pos_;
    for (;;) {
      if (pos_ >= line_.size()) {
        if (!next_line())
          throw FormatError("The NEXUS file has a quote opened at " + line_text(opened) + " that is never closed");
        text += ' ';
        continue;
      }
      const char c = line_[pos_++];
      if (c != quote) {
        text += c;
      } else if (pos_ < line_.size() && line_[pos_] == quote) {
        text += c;
        ++pos_;
      } else {
        return text;
      }
    }
  }

  NumberedLines lines_;
  MatrixNotes* notes_;
  bool long_line_noted_ = false;
  std::string_view line_;
  std::size_t pos_ = 0;
};

std::optional<std::size_t> whole_number(std::string_view word) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

class NexusSequences::Reader {
 public:
  Reader(InputText& in, std::size_t held_bytes) : text_(in, notes_), gathered_(held_bytes) {
    for (std::size_t c = 0; c < translate_.size(); ++c) translate_[c] = char(c);
  }

  MatrixNotes& notes() { return notes_; }

  NamedSequence* next() {
    if (done_) return nullptr;
    try {
      return read_next();
    } catch (...) {
      done_ = true;  // the matrix is not known to be whole; nothing more comes of it
      throw;
    }
  }

 private:
  NamedSequence* read_next() {
    if (!started_) {
      started_ = true;
      find_matrix();
      if (interleaved_) gather();
    }
    if (interleaved_) {
      if (handed_out_ == names_.size()) {
        done_ = true;
        return nullptr;
      }
      sequence_.seqid = names_[handed_out_];
      sequence_.sequence.clear();
      gathered_.read(handed_out_++, sequence_.sequence);
      return &sequence_;
    }
    return next_taxon();
  }

  // Reads up to the MATRIX of the first DATA or CHARACTERS block, taking its dimensions and format.
  void find_matrix() {
    if (!text_.skip(false) || lower(text_.word(";", false)) != "#nexus")
      throw FormatError("The NEXUS file does not begin with #NEXUS");
    for (;;) {
      if (!text_.skip(false)) throw FormatError("The NEXUS file has no DATA or CHARACTERS block");
      const std::size_t line = text_.line();
      if (lower(text_.word(";=", false)) != "begin") {
        command(line, nullptr);
        continue;
      }
      std::vector<std::string> words;
      command(line, &words);
      const std::string block = words.empty() ? "" : words[0];
      if (lower(block) == "data" || lower(block) == "characters") {
        read_data_block(block, line);
        return;
      }
      const bool taxa = lower(block) == "taxa";
      for (;;) {
        if (!text_.skip(false)) block_without_end(block, line);
        const std::size_t at = text_.line();
        const std::string name = lower(text_.word(";=", false));
        if (taxa && name == "dimensions") {
          command(at, &words);
          taxa_block_ntax_ = value_of(words, "NTAX", at);
        } else {
          command(at, nullptr);
        }
        if (name == "end" || name == "endblock") break;
      }
    }
  }

  [[noreturn]] void block_without_end(const std::string& block, std::size_t line) {
    throw FormatError("The NEXUS " + block + " block that begins at " + line_text(line) + " has no END");
  }

  // Reads the rest of a command up to its ';', which it takes, into `words` when given: a quoted word as one,
  // and "=" as a word of its own.
  void command(std::size_t line, std::vector<std::string>* words) {
    if (words) words->clear();
    for (;;) {
      if (!text_.skip(false)) throw FormatError("The NEXUS command at " + line_text(line) + " has no ';' at its end");
      if (text_.peek() == ';') {
        text_.take();
        return;
      }
      std::string word = text_.word(";=", true);
      if (words) words->push_back(std::move(word));
    }
  }

  // The value of `key` = value among a command's words, as a whole number; std::nullopt when the key is absent.
  std::optional<std::size_t> value_of(const std::vector<std::string>& words, std::string_view key, std::size_t line) {
    for (std::size_t i = 0; i + 2 < words.size(); ++i) {
      if (lower(words[i]) != lower(key) || words[i + 1] != "=") continue;
      const auto value = whole_number(words[i + 2]);
      if (!value)
        throw FormatError("The NEXUS " + std::string(key) + " at " + line_text(line) + " is not a whole number: '" +
                          words[i + 2] + "'");
      return value;
    }
    return std::nullopt;
  }

  void read_data_block(const std::string& block, std::size_t block_line) {
    std::vector<std::string> words;
    for (;;) {
      if (!text_.skip(false)) block_without_end(block, block_line);
      const std::size_t line = text_.line();
      const std::string name = lower(text_.word(";=", false));
      if (name == "matrix") {
        matrix_line_ = line;
        if (!nchar_) throw FormatError("The NEXUS MATRIX at " + line_text(line) + " comes without a NCHAR");
        if (!ntax_) ntax_ = taxa_block_ntax_;
        notes_.declared_taxa = ntax_;
        notes_.declared_sites = nchar_;
        return;
      }
      if (name == "end" || name == "endblock")
        throw FormatError("The NEXUS " + block + " block that begins at " + line_text(block_line) + " has no MATRIX");
      command(line, &words);
      if (name == "dimensions") {
        if (const auto ntax = value_of(words, "NTAX", line)) ntax_ = ntax;
        if (const auto nchar = value_of(words, "NCHAR", line)) nchar_ = nchar;
      } else if (name == "format") {
        read_format(words, line);
      }
    }
  }

  void read_format(const std::vector<std::string>& words, std::size_t line) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string key = lower(words[i]);
      const bool valued = i + 2 < words.size() && words[i + 1] == "=";
      const std::string value = valued ? words[i + 2] : "";
      if (key == "datatype") note_datatype(value, line);
      if (key == "interleave") interleaved_ = !valued || lower(value) != "no";
      // Only one ASCII character can stand for a site.
      const bool symbol = value.size() == 1 && static_cast<unsigned char>(value[0]) < 0x80;
      if (symbol && key == "matchchar") matchchar_ = value[0];
      if (symbol && key == "gap" && value[0] != '-') translate_[static_cast<unsigned char>(value[0])] = '-';
      if (symbol && key == "missing" && std::string_view("?Nn").find(value[0]) == std::string_view::npos)
        translate_[static_cast<unsigned char>(value[0])] = '?';
      if (valued) i += 2;
    }
    for (std::size_t c = 0; c < translate_.size(); ++c) plain_ = plain_ && translate_[c] == char(c);
  }

  // Appends the characters of `run` to a taxon's `sequence`, which has `count` of them, up to `limit` in all;
  // returns how many bytes of `run` it used. `first` is the first taxon when it is ASCII, so that a byte of it
  // stands for a site; else MATCHCHAR is kept as written.
  std::size_t append_sites(std::string& sequence, std::size_t& count, std::string_view run, std::size_t limit,
                           const std::string* first) {
    // Most runs are ASCII letters that stand for themselves: a byte is a site, taken as it is.
    if (plain_ && is_ascii(run) && (!matchchar_ || !first || run.find(*matchchar_) == std::string_view::npos)) {
      const std::size_t used = std::min(run.size(), limit - count);
      sequence.append(run.data(), used);
      count += used;
      return used;
    }
    std::size_t used = 0;
    for (; used < run.size(); ++used) {
      const char c = run[used];
      if (begins_char(c)) {
        if (count == limit) break;
        ++count;
      }
      if (matchchar_ && c == *matchchar_ && first && count <= first->size()) {
        sequence += (*first)[count - 1];
      } else {
        sequence += translate_[static_cast<unsigned char>(c)];
      }
    }
    return used;
  }

  void note_datatype(const std::string& value, std::size_t line) {
    const std::string type = lower(value);
    if (type == "nucleotide")
      notes_.add_problem(line, "DATATYPE=" + value + ": MrBayes refuses it; DNA or RNA is read everywhere");
    else if (type != "dna" && type != "rna")
      notes_.add_problem(line, "DATATYPE=" + value + ": not DNA or RNA, which the checks and the next programs expect");
  }

  // Reads a taxon's name where skip() stopped; `quoted` tells whether it stood in quotes.
  std::string taxon_name(bool& quoted) {
    quoted = text_.peek() == '\'';
    return text_.word(";", false);
  }

  void note_quotes(const std::string& name, bool quoted, std::size_t line) {
    if (!quoted && needs_quotes(name))
      notes_.add_problem(line, "the name '" + name + "' holds punctuation without quotes: MrBayes and PAUP* end it there");
  }

  [[noreturn]] void no_matrix_end() const {
    throw FormatError("The NEXUS MATRIX that begins at " + line_text(matrix_line_) + " has no ';' at its end");
  }

  [[noreturn]] void short_taxon(const std::string& name, std::size_t count) const {
    throw FormatError("The NEXUS taxon '" + name + "' has " + std::to_string(count) + " of the " +
                      std::to_string(*nchar_) + " sites NCHAR promises where the MATRIX ends at " +
                      line_text(text_.line()));
  }

  NamedSequence* next_taxon() {
    if (!text_.skip(false)) no_matrix_end();
    if (text_.peek() == ';') {
      text_.take();
      done_ = true;
      return nullptr;
    }
    const std::size_t line = text_.line();
    bool quoted = false;
    sequence_.seqid = taxon_name(quoted);
    note_quotes(sequence_.seqid, quoted, line);
    const auto [first_line, added] = name_lines_.try_emplace(sequence_.seqid, line);
    if (!added)
      notes_.add_problem(line, "the name '" + sequence_.seqid + "' is that of the taxon at " +
                                   line_text(first_line->second) + " too: RAxML, IQ-TREE and MrBayes refuse it");
    sequence_.sequence.clear();
    std::size_t count = 0;
    const std::string* first = handed_out_ > 0 && first_ascii_ ? &first_ : nullptr;
    while (count < *nchar_) {
      if (!text_.skip(false)) no_matrix_end();
      if (text_.peek() == ';') short_taxon(sequence_.seqid, count);
      const std::string_view run = text_.run();
      const std::size_t used = append_sites(sequence_.sequence, count, run, *nchar_, first);
      // A name stands apart from the characters before it: without white space they are more than NCHAR.
      if (used < run.size())
        throw FormatError("The NEXUS taxon '" + sequence_.seqid + "' has more than the " + std::to_string(*nchar_) +
                          " sites NCHAR promises at " + line_text(text_.line()));
    }
    if (handed_out_ == 0) {
      first_ = sequence_.sequence;
      first_ascii_ = count == first_.size();
    }
    ++handed_out_;
    return &sequence_;
  }

  // Gathers an interleaved matrix: each line a name and its taxon's characters in that block. A name met again
  // begins the next block. The first taxon's characters stay in memory too when MATCHCHAR refers to them.
  void gather() {
    std::unordered_map<std::string, std::size_t> index;
    std::vector<std::size_t> counts;
    std::string piece;
    bool first_block = true;
    std::size_t previous = 0;  // the taxon of the line before
    // A later block, held against the first: which taxa it named so far, in the first block's order or not.
    std::vector<bool> in_block;
    std::size_t block_taxa = 0, block_line = 0;
    bool in_order = true;
    const auto end_block = [&] {
      if (block_taxa < names_.size())
        notes_.add_problem(block_line, "the interleaved block names " + std::to_string(block_taxa) + " of the first "
                                           "block's " + std::to_string(names_.size()) +
                                           " taxa: MrBayes and PAUP* expect them all in every block");
      else if (!in_order)
        notes_.add_problem(block_line, "the interleaved block names the taxa in another order than the first "
                                       "block: MrBayes and PAUP* expect the same order");
      in_block.assign(names_.size(), false);
      block_taxa = 0;
      in_order = true;
    };
    for (;;) {
      if (!text_.skip(false)) no_matrix_end();
      if (text_.peek() == ';') {
        if (!first_block) end_block();
        break;
      }
      const std::size_t line = text_.line();
      bool quoted = false;
      std::string name = taxon_name(quoted);
      // Blocks name the taxa in the same order, as a rule: the taxon after the one before is tried first.
      std::size_t taxon = previous + 1 < names_.size() ? previous + 1 : 0;
      const bool next_in_order = taxon < names_.size() && names_[taxon] == name;
      const auto found = next_in_order ? index.end() : index.find(name);
      if (!next_in_order && found == index.end()) {
        if (!first_block)
          throw FormatError("The NEXUS interleaved block at " + line_text(line) + " names '" + name +
                            "', a taxon its first block lacks");
        note_quotes(name, quoted, line);
        taxon = names_.size();
        index.emplace(name, taxon);
        names_.push_back(std::move(name));
        counts.push_back(0);
      } else {
        if (!next_in_order) taxon = found->second;
        if (first_block) in_block.assign(names_.size(), false);
        first_block = false;
        if (in_block[taxon]) end_block();
        if (block_taxa == 0) block_line = line;
        in_order = in_order && taxon == block_taxa;
        in_block[taxon] = true;
        ++block_taxa;
      }
      previous = taxon;
      const bool first_ascii = counts[0] == first_.size();
      const std::string* first = taxon > 0 && first_ascii ? &first_ : nullptr;
      piece.clear();
      while (text_.skip(true) && text_.peek() != ';') {
        const std::string_view run = text_.run();
        const std::size_t used = append_sites(piece, counts[taxon], run, *nchar_, first);
        if (used < run.size())
          throw FormatError("The NEXUS taxon '" + names_[taxon] + "' has more than the " + std::to_string(*nchar_) +
                            " sites NCHAR promises at " + line_text(line));
      }
      if (taxon == 0 && matchchar_) first_ += piece;
      gathered_.append(taxon, piece);
    }
    text_.take();
  }

  MatrixNotes notes_;  // before text_, which notes in it
  Scanner text_;
  std::array<char, 256> translate_;
  bool plain_ = true;  // translate_ leaves every byte as it is
  std::optional<char> matchchar_;
  bool interleaved_ = false;
  std::optional<std::size_t> ntax_, nchar_, taxa_block_ntax_;
  std::size_t matrix_line_ = 0;
  bool started_ = false;
  bool done_ = false;
  std::size_t handed_out_ = 0;
  std::string first_;  // the first taxon, for MATCHCHAR (in an interleaved matrix, only when there is one)
  bool first_ascii_ = false;
  std::vector<std::string> names_;  // an interleaved matrix's taxa
  GatheredTaxa gathered_;           // and their characters
  std::unordered_map<std::string, std::size_t> name_lines_;  // a sequential matrix's names, each with its first line
  NamedSequence sequence_;
};

NexusSequences::NexusSequences(InputText& in, std::size_t held_bytes)
    : reader_(std::make_unique<Reader>(in, held_bytes)) {}
NexusSequences::NexusSequences(NexusSequences&&) noexcept = default;
NexusSequences& NexusSequences::operator=(NexusSequences&&) noexcept = default;
NexusSequences::~NexusSequences() = default;

NamedSequence* NexusSequences::next() { return reader_->next(); }

MatrixNotes& NexusSequences::notes() { return reader_->notes(); }

}  // namespace pelvane
