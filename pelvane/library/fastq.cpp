/*
 * Reads each FASTQ record as exactly four lines taken in turn from one NumberedLines, checking
 * each as it comes, so a sequence or its qualities cannot run over several lines.
 */
#include "pelvane/library/fastq.h"

#include <optional>
#include <string>
#include <string_view>

#include "pelvane/library/text.h"

namespace pelvane {
namespace {

std::string line_text(std::size_t line) { return "line " + std::to_string(line); }

}  // namespace

NamedSequence* FastqSequences::next() {
  std::optional<std::string_view> line;
  while ((line = lines_.next()) && (line->empty() || is_blank(*line))) {
  }
  if (!line) return nullptr;
  // Kept now, since number() moves on as the record's other lines are read.
  const std::size_t begins = lines_.number();
  const auto record = [begins] { return "The FASTQ record that begins at " + line_text(begins); };
  if (!line->starts_with('@'))
    throw FormatError("The FASTQ record at " + line_text(begins) + " does not begin with '@'");
  std::string_view identifier = line->substr(1);
  std::size_t end = 0;
  while (end < identifier.size() && !is_ascii_space(static_cast<unsigned char>(identifier[end]))) ++end;
  // "@r1 x" gives "r1"; a lone "@" gives an empty identifier.
  sequence_.seqid.assign(identifier.substr(0, end));

  if (!(line = lines_.next())) throw FormatError(record() + " ends before its sequence");
  // Blank lines are no longer passed over here: an empty sequence line counts 0 letters and needs
  // 0 qualities.
  sequence_.sequence.clear();
  const std::size_t letters = append_without_space(sequence_.sequence, *line);
  if (!(line = lines_.next())) throw FormatError(record() + " ends before its '+' line");
  if (!line->starts_with('+')) throw FormatError(record() + " has no '+' line at " + line_text(lines_.number()));
  if (!(line = lines_.next())) throw FormatError(record() + " ends before its qualities");
  const std::size_t qualities = count_without_space(*line);
  // White space counts on neither side: "AC GT" has 4 letters and matches "IIII".
  if (qualities != letters)
    throw FormatError(record() + " has " + std::to_string(qualities) + " qualities for " + std::to_string(letters) +
                      " letters at " + line_text(lines_.number()));
  return &sequence_;
}

}  // namespace pelvane
