#include "pelvane/library/fasta.h"

#include "pelvane/library/text.h"

namespace pelvane {
namespace {

bool is_identifier_line(std::string_view line) { return !line.empty() && line.front() == '>'; }

// is_blank with the common ASCII case inline: it runs on every line of the file. A line of input text is never
// empty.
bool fast_is_blank(std::string_view line) {
  const auto first = static_cast<unsigned char>(line.front());
  return first < 0x80 && !is_ascii_space(first) ? false : is_blank(line);
}

}  // namespace

Chunk* ChunkSource::next() {
  if (done_) return nullptr;
  if (!started_) {
    started_ = true;
    // Whatever comes before the first identifier line is passed over, without holding it.
    const auto line = in_->next_line_starting_with('>');
    if (!line) {
      done_ = true;
      return nullptr;
    }
    pending_.assign(trim_right(*line));
  }
  chunk_.identifier_line.swap(pending_);
  chunk_.lines.clear();
  while (const auto line = in_->next_line()) {
    if (fast_is_blank(*line)) continue;
    if (is_identifier_line(*line)) {
      pending_.assign(trim_right(*line));
      return &chunk_;
    }
    chunk_.lines.append(trim_right(*line));
  }
  done_ = true;
  return &chunk_;
}

ChunkSource split_file(InputText& in) { return ChunkSource(in); }

Record* FastaRecords::next() {
  Chunk* chunk = chunks_.next();
  if (!chunk) return nullptr;
  record_.at("seqid").assign(chunk->identifier_line, 1);
  record_.at("sequence").swap(chunk->lines);
  return &record_;
}

std::pair<std::span<const std::string_view>, FastaRecords> Fastafile::read(InputText& in) {
  return {FASTA_FIELDS, FastaRecords(in)};
}

NamedSequence* FastaSequences::next() {
  Record* record = records_.next();
  if (!record) return nullptr;
  sequence_.seqid.swap(record->at("seqid"));
  sequence_.sequence.swap(record->at("sequence"));
  return &sequence_;
}

}  // namespace pelvane
