// FileChecker: one per file. Each check appends messages to its list and returns the checker, so checks chain:
//
//   FileChecker checker;
//   checker.check_filetype(path, FileType::Fasta).count_sequences(path, FileType::Fasta);
//   for (const Message& m : checker.messages()) …
//
// Findings are messages; a file that cannot be opened or read throws FileError, and a failing operation appends
// nothing. Every file an operation opens is closed before it returns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/level1.h"
#include "pelvane/library/messages.h"
#include "pelvane/library/threads.h"

namespace pelvane {

struct BarcodeSettings;  // barcodes.h

// The count that count_sequences gives a FASTA text: its lines that hold ">". Counted over pieces that each hold
// whole lines, the sum is the count of the whole text.
std::size_t count_fasta_sequences(ByteSource source);

// The count that count_sequences gives a tab file (its non-blank lines, the column line left out), taken from the
// file's bytes block by block as ByteSource::next_block hands them out: for a reading of the file that serves
// another purpose too (ByteSource::watch).
class TabSequenceCount {
 public:
  void add(std::span<const char> block);
  std::size_t count() const;

 private:
  std::size_t lines_ = 0;  // non-blank lines ended so far
  bool marked_ = false;    // the line so far holds a character that is no white space
};

// The line that made the FASTA fitness test fail, read anew from the file and handed out in pieces: a FASTA line
// may be a whole sequence of gigabytes, so it is never held whole, neither for the test nor for its trace.
class TracedLine {
 public:
  explicit TracedLine(RawLines& lines) : lines_(&lines) {}
  // The next piece of the line's raw bytes, no line end among them, valid until the next call; nothing once the line
  // is over. A failing read ends the line there, without a line end: the trace never changes a verdict.
  std::optional<std::string_view> next_piece();
  // The line had a line end in the file, as far as it was read.
  bool line_end() const { return line_end_; }

 private:
  RawLines* lines_;
  bool over_ = false;
  bool line_end_ = false;
};

// Where the FASTA fitness test writes the line that made it fail. A failing write must not throw: the trace never
// changes a verdict.
class Trace {
 public:
  // The whole line in one call: `number` is its 1-based number; the trace takes as many pieces as it shows.
  virtual void line(const std::filesystem::path& path, std::size_t number, TracedLine& line) = 0;

 protected:
  ~Trace() = default;
};

// The line as read, control characters escaped ("\x1b"), then a line feed: a line with a line end shows as the line
// and an empty line. Null writes nothing.
class StreamTrace : public Trace {
 public:
  explicit StreamTrace(std::FILE* out) : out_(out) {}
  void line(const std::filesystem::path& path, std::size_t number, TracedLine& line) override;

 private:
  std::FILE* out_;
};

// A terminal program's trace: one line, "PROGRAM: PATH: line N: TEXT", control characters of path and text escaped,
// the text cut after TRACE_CHARACTERS characters with a mark.
class TerminalTrace : public Trace {
 public:
  static constexpr std::size_t TRACE_CHARACTERS = 200;
  TerminalTrace(std::FILE* out, std::string program) : out_(out), program_(std::move(program)) {}
  void line(const std::filesystem::path& path, std::size_t number, TracedLine& line) override;

 private:
  std::FILE* out_;
  std::string program_;
};

// Another trace for checkers on several threads: one line at a time, so that lines never mix.
class SerialTrace : public Trace {
 public:
  explicit SerialTrace(Trace& trace) : trace_(&trace) {}
  void line(const std::filesystem::path& path, std::size_t number, TracedLine& line) override;

 private:
  Trace* trace_;
  std::mutex lock_;
};

// The trace of a checker made without one: standard output, as read (the windows' trace).
Trace& standard_output_trace();
// A trace that writes nothing.
Trace& no_trace();

class FileChecker {
 public:
  // The number of lines the tab and FASTA fitness tests examine; the GenBank test examines a tenth as many records.
  static constexpr std::size_t FILE_TYPE_LINE_COUNT = 100;
  // The alignment check looks at no more sequences than this.
  static constexpr std::size_t SEQ_LIMIT = ALIGNMENT_SEQ_LIMIT;

  // The FASTA fitness test writes to `trace`, which must outlive the checker.
  FileChecker() = default;
  explicit FileChecker(Trace& trace) : trace_(&trace) {}

  const std::vector<Message>& messages() const { return messages_; }

  // The type fitness test: appends InvalidFileType when the file does not fit `filetype`. Newick opens nothing.
  // Tab: the header's column count against lines 2 to 101, blank lines skipped. FASTA: the first 100 lines are
  // identifier or sequence lines, and no two identifier lines follow each other. GenBank: the first ten records read
  // without a format error (a MissingEntry passes to the caller). PHYLIP, NEXUS, Clustal, FASTQ: the reader hands
  // out its first sequence, or finds none, without a format error.
  FileChecker& check_filetype(const std::filesystem::path& path, FileType filetype);

  // Appends one SequenceCount: for Tab the non-blank lines less the header, for Fasta the lines holding ">", for
  // Genbank the lines holding "ORIGIN", for the alignment formats the sequences their reader hands out (its format
  // error passes to the caller). Newick throws std::invalid_argument before opening anything.
  FileChecker& count_sequences(const std::filesystem::path& path, FileType filetype);

  // The findings of a PHYLIP, NEXUS or Clustal matrix against what its file declares, and what the programs that read
  // the format refuse in it (level1.h, matrix_findings): DeclaredDimensionsDiffer and FormatProblems, each only when
  // it has something to report. Nothing for the other types, and nothing is appended when reading fails.
  FileChecker& check_matrix(const std::filesystem::path& path, FileType filetype);

  // Level-1 check of a query file: existence (links followed), type fitness, the header of a table, the sequence
  // count (with the matrix check of a PHYLIP, NEXUS or Clustal file, in the same reading) and, when `aligned` is
  // set, the alignment check. A missing path or a directory gives FileNotFound alone;
  // a file unfit for `filetype` (an InvalidFileType for it anywhere in the list) stops after the fitness test. A
  // path whose status cannot be read for lack of permission throws FileError.
  FileChecker& check_query_file(const std::filesystem::path& path, FileType filetype, bool aligned);
  // The query file check without the alignment check.
  FileChecker& check_reference_file(const std::filesystem::path& path, FileType filetype);

  // The column names of a table's first line: InvalidColumns with the names that are not expected (in order of
  // first appearance), or else MissingColumns with the required names that are absent.
  FileChecker& check_tab_header(const std::filesystem::path& file_path);
  // Keeps the ASCII letters, digits, "_" and "-" of a header name; a name holding "sequence" is "sequence", and a
  // name of the rename table becomes the name it stands for.
  static std::string _rename_columns(std::string_view name);
  // From a cleaned header name to the name it stands for. "specimen identifier" and "specimen voucher", written
  // with a space, reach the table cleaned, their words run together.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> _rename_dict{{
      {"organism", "species"},
      {"specimen_identifier", "specimen_voucher"},
      {"specimen-voucher", "specimen_voucher"},
      {"specimenidentifier", "specimen_voucher"},
      {"specimenvoucher", "specimen_voucher"},
  }};

  // UniformSequenceLength when the first SEQ_LIMIT sequences share one length, NoAlignment when at least 10 of them
  // differ from the most common length, else NonAlignedSequences with their positions. Nothing for a file without
  // sequences. Reads the sequences a second time only for the positions.
  FileChecker& check_alignment(const std::filesystem::path& path, FileType filetype);

  // Level 2: computes the statistics of the sequences in one pass, then appends their messages; nothing is
  // appended when reading fails. Tests neither existence nor type fitness. Counts on up to `threads`.
  FileChecker& check_level2(const std::filesystem::path& path, FileType filetype, ThreadBudget& threads = all_cores());

  // Level 3: the identifiers and sequences that comparison programs refuse or confuse (level3.h), each kind only
  // when it has something to report; nothing is appended when reading fails. Tests neither existence nor type
  // fitness. A GenBank record goes by its accession (the first word of ACCESSION; the DEFINITION when none).
  FileChecker& check_level3(const std::filesystem::path& path, FileType filetype, ThreadBudget& threads = all_cores());

  // The barcode check (barcodes.h): StopCodons, ShortBarcodes and AmbiguousBarcodes, each only when it has something
  // to report; nothing is appended when reading fails. Tests neither existence nor type fitness.
  FileChecker& check_barcodes(const std::filesystem::path& path, FileType filetype, const BarcodeSettings& settings,
                              ThreadBudget& threads);

 private:
  FileChecker& _write(Message message);
  static InputText _open(const std::filesystem::path& path);
  FileChecker& _check_tab(const std::filesystem::path& path);
  FileChecker& _check_fasta(const std::filesystem::path& path);
  FileChecker& _check_genbank(const std::filesystem::path& path);
  FileChecker& _check_alignment_format(const std::filesystem::path& path, FileType filetype);
  FileChecker& _count_tab_sequences(const std::filesystem::path& path);
  // The matrix check of check_matrix, with the count before its findings when `count` is set.
  FileChecker& _read_matrix(const std::filesystem::path& path, FileType filetype, bool count);
  // The checks that a query and a reference file share. False when the check ended early: the file is missing,
  // or it does not fit its type.
  bool check_existence_type_and_count(const std::filesystem::path& path, FileType filetype,
                                      const FileSnapshot& snapshot);

  std::vector<Message> messages_;
  Trace* trace_ = &standard_output_trace();
};

}  // namespace pelvane
