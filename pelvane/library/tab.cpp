#include "pelvane/library/tab.h"

#include <algorithm>
#include <string_view>

#include "pelvane/library/text.h"

namespace pelvane {
namespace {

// The field at `column` of a text split at every tab, or the empty text when there are fewer fields.
std::string_view field(std::string_view text, std::size_t column) {
  std::size_t start = 0;
  for (; column > 0; --column) {
    const std::size_t tab = text.find('\t', start);
    if (tab == std::string_view::npos) return {};
    start = tab + 1;
  }
  return text.substr(start, text.find('\t', start) - start);
}

// The first column whose name contains `word` (small letters) once its ASCII capitals are small.
std::optional<std::size_t> column_named(std::string_view header, std::string_view word) {
  for (std::size_t column = 0;; ++column) {
    const std::size_t tab = header.find('\t');
    const std::string_view name = header.substr(0, tab);
    if (std::search(name.begin(), name.end(), word.begin(), word.end(),
                    [](char a, char b) { return ascii_lower(a) == b; }) != name.end())
      return column;
    if (tab == std::string_view::npos) return std::nullopt;
    header.remove_prefix(tab + 1);
  }
}

}  // namespace

NamedSequence* TabSequences::next() {
  if (done_) return nullptr;
  if (!started_) {
    started_ = true;
    // The header is not trimmed: its positions count every tab, a leading one included.
    const std::string_view header = in_->next_line().value_or("");
    const auto seqid = column_named(header, "seqid");
    const auto sequence = column_named(header, "sequence");
    if (!seqid || !sequence) {
      done_ = true;
      return nullptr;
    }
    seqid_column_ = *seqid;
    sequence_column_ = *sequence;
  }
  while (const auto line = in_->next_line()) {
    if (is_blank(*line)) continue;
    const std::string_view row = trim(*line);
    sequence_.seqid.assign(field(row, seqid_column_));
    sequence_.sequence.assign(field(row, sequence_column_));
    return &sequence_;
  }
  done_ = true;
  return nullptr;
}

TabSequences _tab_named_sequences(InputText& in) { return TabSequences(in); }

}  // namespace pelvane
