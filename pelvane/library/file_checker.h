// FileChecker: one per file. Each check appends messages to its list and returns the checker, so checks chain:
//
//   FileChecker checker;
//   checker.check_filetype(path, FileType::Fasta).count_sequences(path, FileType::Fasta);
//   for (const Message& m : checker.messages()) …
//
// Findings are messages; a file that cannot be opened or read throws FileError, and a failing operation appends
// nothing. Every file an operation opens is closed before it returns.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/messages.h"

namespace pelvane {

// Where the FASTA fitness test writes the line that made it fail: standard output unless the program chooses
// otherwise (the terminal programs choose standard error), or nowhere when null. A failing write is ignored.
void set_trace_output(std::FILE* out);

class FileChecker {
 public:
  // The number of lines the tab and FASTA fitness tests examine; the GenBank test examines a tenth as many records.
  static constexpr std::size_t FILE_TYPE_LINE_COUNT = 100;

  const std::vector<Message>& messages() const { return messages_; }

  // The type fitness test: appends InvalidFileType when the file does not fit `filetype`. Newick opens nothing.
  FileChecker& check_filetype(const std::filesystem::path& path, FileType filetype);

  // Appends one SequenceCount: for Tab the non-blank lines less the header, for Fasta the lines holding ">", for
  // Genbank the lines holding "ORIGIN". Newick throws std::invalid_argument before opening anything.
  FileChecker& count_sequences(const std::filesystem::path& path, FileType filetype);

  FileChecker& _write(Message message);
  static InputText _open(const std::filesystem::path& path);

  // Tab: the header's column count against lines 2 to 101, blank lines skipped.
  FileChecker& _check_tab(const std::filesystem::path& path);
  // FASTA: the first 100 lines are identifier or sequence lines, and no two identifier lines follow each other.
  FileChecker& _check_fasta(const std::filesystem::path& path);
  // GenBank: the first ten records read without a format error.
  FileChecker& _check_genbank(const std::filesystem::path& path);
  FileChecker& _count_tab_sequences(const std::filesystem::path& path);

  // A line whose first character is ">". The line is never empty.
  static bool _is_fasta_seqid(std::string_view line);
  // A line that, trimmed, holds only FASTA sequence characters ("acgt-?nrykmswbdhv" in both cases).
  static bool _is_fasta_sequence(std::string_view line);

 private:
  std::vector<Message> messages_;
};

}  // namespace pelvane
