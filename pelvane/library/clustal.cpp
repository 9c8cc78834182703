#include "pelvane/library/clustal.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "pelvane/library/text.h"

namespace pelvane {
namespace {

bool is_empty_or_blank(std::string_view line) { return line.empty() || is_blank(line); }

bool is_header(std::string_view line) {
  return line.starts_with("CLUSTAL") || line.starts_with("MUSCLE") || line.starts_with("PROBCONS");
}

bool all_digits(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string line_text(std::size_t line) { return "line " + std::to_string(line); }

// A block line of ASCII text, which begins with its name: the name, and the rest without the running count.
struct AsciiLine {
  std::string_view name;
  std::string_view sequence;
};

// The words of an ASCII line as split_words finds them, without its cost: ASCII white space is the only white space
// there is, so the name and the count are found byte by byte and the sequence is left whole.
AsciiLine split_ascii(std::string_view line) {
  const auto space = [](char c) { return is_ascii_space(static_cast<unsigned char>(c)); };
  std::size_t name_end = 0;
  while (name_end < line.size() && !space(line[name_end])) ++name_end;
  std::string_view rest = line.substr(name_end);
  while (!rest.empty() && space(rest.back())) rest.remove_suffix(1);
  // Only a line that ends in a digit may end in a count, which follows a word of sequence.
  if (!rest.empty() && rest.back() >= '0' && rest.back() <= '9') {
    std::size_t last = rest.size();
    while (last > 0 && !space(rest[last - 1])) --last;
    std::size_t first = 0;
    while (first < last && space(rest[first])) ++first;
    if (first < last && all_digits(rest.substr(last))) rest = rest.substr(0, last);
  }
  return {line.substr(0, name_end), rest};
}

}  // namespace

NamedSequence* ClustalSequences::next() {
  if (!started_) {
    started_ = true;
    gather();
  }
  if (handed_out_ == names_.size()) return nullptr;
  sequence_.seqid = names_[handed_out_];
  sequence_.sequence.clear();
  gathered_.read(handed_out_++, sequence_.sequence);
  return &sequence_;
}

void ClustalSequences::gather() {
  std::optional<std::string_view> line;
  while ((line = lines_.next()) && is_empty_or_blank(*line)) {
  }
  if (!line || !is_header(*line))
    throw FormatError("The Clustal file does not begin with a CLUSTAL, MUSCLE or PROBCONS line");

  std::vector<std::string> taxa;  // names, which become names_ once the matrix is read whole
  std::unordered_map<std::string, std::size_t> name_lines;  // each name of the first block with its line
  std::string piece;
  std::size_t in_block = 0;  // lines of the current block read so far
  bool first_block = true;
  const auto end_block = [&] {
    if (in_block == 0) return;
    if (!first_block && in_block != taxa.size())
      throw FormatError("The Clustal block that ends at " + line_text(lines_.number()) + " has " +
                        std::to_string(in_block) + " taxa, the first block " + std::to_string(taxa.size()));
    first_block = false;
    in_block = 0;
  };
  while ((line = lines_.next())) {
    if (line->empty() || is_ascii_space(static_cast<unsigned char>(line->front()))) {
      end_block();
      continue;
    }
    piece.clear();
    std::string_view name;
    if (is_ascii(*line)) {
      const AsciiLine parts = split_ascii(*line);
      name = parts.name;
      append_without_space(piece, parts.sequence);
    } else {
      std::vector<std::string_view> words = split_words(*line);
      if (words.empty()) {  // blank in Unicode's white space
        end_block();
        continue;
      }
      name = words[0];
      if (words.size() >= 3 && all_digits(words.back())) words.pop_back();
      for (std::size_t i = 1; i < words.size(); ++i) piece += words[i];
    }
    if (first_block) {
      const auto [first, added] = name_lines.try_emplace(std::string(name), lines_.number());
      if (!added)
        notes_.add_problem(lines_.number(), "the name '" + std::string(name) + "' is that of the taxon at " +
                                                line_text(first->second) + " too: RAxML, IQ-TREE and MrBayes refuse it");
      taxa.emplace_back(name);
    } else if (in_block == taxa.size() || taxa[in_block] != name) {
      throw FormatError("The Clustal line " + std::to_string(lines_.number()) + " names '" + std::string(name) +
                        "' where the first block has " +
                        (in_block == taxa.size() ? "no more taxa" : "'" + taxa[in_block] + "'"));
    }
    gathered_.append(in_block, piece);
    ++in_block;
  }
  end_block();
  names_ = std::move(taxa);
}

}  // namespace pelvane
