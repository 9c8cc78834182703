/*
 * Splits a FASTA stream in layers that each pull from the one below on demand: FastaLines gives
 * trimmed lines that are not blank, ChunkSource gathers them under their identifier line, and
 * FastaRecords and FastaSequences move each chunk's texts into one object that they reuse.
 */
#include "pelvane/library/fasta.h"

#include "pelvane/library/text.h"

namespace pelvane {
namespace {

bool is_identifier_line(std::string_view line) { return !line.empty() && line.front() == '>'; }

// is_blank with the common ASCII case inline: it runs on every line of the file. A line of input text is never
// empty.
bool fast_is_blank(std::string_view line) {
  // A byte of 0x80 or more may begin a white-space character outside ASCII, so such lines need the
  // full test.
  const auto first = static_cast<unsigned char>(line.front());
  return first < 0x80 && !is_ascii_space(first) ? false : is_blank(line);
}

}  // namespace

std::optional<std::string_view> FastaLines::next() {
  if (!started_) {
    started_ = true;
    // Whatever comes before the first identifier line is passed over, without holding it.
    const auto line = in_->next_line_starting_with('>');
    if (!line) return std::nullopt;
    return trim_right(*line);
  }
  for (;;) {
    if (rest_.empty()) {
      const auto lines = in_->next_lines();
      if (!lines) return std::nullopt;
      rest_ = *lines;
    }
    const std::string_view line = take_line(rest_);
    if (!fast_is_blank(line)) return trim_right(line);
  }
}

Chunk* ChunkSource::next() {
  if (done_) return nullptr;
  if (!started_) {
    started_ = true;
    const auto line = lines_.next();
    if (!line) {
      done_ = true;
      return nullptr;
    }
    pending_.assign(*line);
  }
  // pending_ holds the identifier line read ahead. With the lines >a, AC, GT, >b, the first call
  // returns >a with ACGT and leaves >b pending for the second.
  chunk_.identifier_line.swap(pending_);
  chunk_.lines.clear();
  while (const auto line = lines_.next()) {
    if (is_identifier_line(*line)) {
      pending_.assign(*line);
      return &chunk_;
    }
    lines_.append_to(chunk_.lines, *line);
  }
  // The end of input closes the last chunk, even one without sequence lines.
  done_ = true;
  return &chunk_;
}

ChunkSource split_file(InputText& in) { return ChunkSource(in); }

Record* FastaRecords::next() {
  Chunk* chunk = chunks_.next();
  if (!chunk) return nullptr;
  record_.at("seqid").assign(chunk->identifier_line, 1);
  // The swap leaves the record's former text in the chunk, which ChunkSource::next() clears before
  // filling it again.
  record_.at("sequence").swap(chunk->lines);
  return &record_;
}

std::pair<std::span<const std::string_view>, FastaRecords> Fastafile::read(InputText& in) {
  return {FASTA_FIELDS, FastaRecords(in)};
}

NamedSequence* FastaSequences::next() {
  Chunk* chunk = chunks_.next();
  if (!chunk) return nullptr;
  sequence_.seqid.assign(chunk->identifier_line, 1);
  sequence_.sequence.swap(chunk->lines);
  return &sequence_;
}

}  // namespace pelvane
