// The FASTA reader. A record runs from an identifier line (">" as its first character) to the next one; whatever
// comes before the first identifier line is ignored.
//
//   InputText in = InputText::open(path);
//   auto [fields, records] = Fastafile::read(in);   // fields: "seqid", "sequence"
//   while (Record* r = records.next()) use(r->at("seqid"), r->at("sequence"));
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/record.h"

namespace pelvane {

// The lines of one FASTA record, each trimmed right, blank lines left out: the identifier line, and the lines after
// it joined with nothing between them (the only way they are ever used).
struct Chunk {
  std::string identifier_line;
  std::string lines;
};

// The lines of a FASTA stream that make its records: the identifier lines (">" first) and the sequence lines after
// them, each trimmed right. Blank lines and whatever comes before the first identifier line are left out, so the
// first line is an identifier line, and no line is empty.
class FastaLines {
 public:
  explicit FastaLines(InputText& in) : in_(&in) {}

  // The next line, valid until the next call, or std::nullopt at the end.
  std::optional<std::string_view> next();
  // Appends the line handed out last to `text`, taking its storage when it has storage of its own (a long line).
  void append_to(std::string& text, std::string_view line) { in_->append_part(text, line); }

 private:
  InputText* in_;
  std::string_view rest_;  // the lines the input text handed out last that are not yet taken
  bool started_ = false;
};

// The chunks of a stream, read from where the stream stands. A chunk is handed out once the next identifier line
// or the end of input has been read.
class ChunkSource {
 public:
  explicit ChunkSource(InputText& in) : lines_(in) {}

  // The next chunk, valid until the next call; the caller may take its texts. nullptr at the end.
  Chunk* next();

 private:
  FastaLines lines_;
  Chunk chunk_;
  std::string pending_;  // the identifier line that ended the last chunk and opens the next
  bool started_ = false;
  bool done_ = false;
};

ChunkSource split_file(InputText& in);

// Records of two fields, "seqid" (the identifier line without its ">") and "sequence" (the chunk's other lines).
class FastaRecords {
 public:
  explicit FastaRecords(InputText& in) : chunks_(in) {}

  // The next record, valid until the next call; the caller may take its texts. nullptr at the end.
  Record* next();

 private:
  ChunkSource chunks_;
  Record record_{{{"seqid", ""}, {"sequence", ""}}};
};

inline constexpr std::array<std::string_view, 2> FASTA_FIELDS{"seqid", "sequence"};

class Fastafile {
 public:
  // The field list and a record source over `in`. Nothing is read until the source is asked.
  static std::pair<std::span<const std::string_view>, FastaRecords> read(InputText& in);
};

// The Fasta branch of named_sequences: each record's seqid and sequence, as FastaRecords gives them, taken from the
// chunks directly.
class FastaSequences {
 public:
  explicit FastaSequences(InputText& in) : chunks_(in) {}
  NamedSequence* next();

 private:
  ChunkSource chunks_;
  NamedSequence sequence_;
};

}  // namespace pelvane
