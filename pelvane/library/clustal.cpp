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
    std::vector<std::string_view> words = split_words(*line);
    if (words.empty()) {  // blank in Unicode's white space
      end_block();
      continue;
    }
    const std::string_view name = words[0];
    if (words.size() >= 3 && all_digits(words.back())) words.pop_back();
    if (first_block) {
      taxa.emplace_back(name);
    } else if (in_block == taxa.size() || taxa[in_block] != name) {
      throw FormatError("The Clustal line " + std::to_string(lines_.number()) + " names '" + std::string(name) +
                        "' where the first block has " +
                        (in_block == taxa.size() ? "no more taxa" : "'" + taxa[in_block] + "'"));
    }
    piece.clear();
    for (std::size_t i = 1; i < words.size(); ++i) piece += words[i];
    gathered_.append(in_block, piece);
    ++in_block;
  }
  end_block();
  names_ = std::move(taxa);
}

}  // namespace pelvane
