#include "pelvane/library/fasta.h"

#include "pelvane/library/text.h"

namespace pelvane {
namespace {

bool is_identifier_line(std::string_view line) { return !line.empty() && line.front() == '>'; }

}  // namespace

Chunk* ChunkSource::next() {
  if (done_) return nullptr;
  if (!started_) {
    started_ = true;
    for (;;) {
      const auto line = in_->next_line();
      if (!line) {
        done_ = true;
        return nullptr;
      }
      if (is_identifier_line(*line)) {
        pending_.assign(trim_right(*line));
        break;
      }
    }
  }
  chunk_.identifier_line.swap(pending_);
  chunk_.lines.clear();
  while (const auto line = in_->next_line()) {
    if (is_blank(*line)) continue;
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

const NamedSequence* FastaSequences::next() {
  Record* record = records_.next();
  if (!record) return nullptr;
  sequence_.seqid.swap(record->at("seqid"));
  sequence_.sequence.swap(record->at("sequence"));
  return &sequence_;
}

FastaSequences _fasta_named_sequences(InputText& in) { return FastaSequences(in); }

}  // namespace pelvane
