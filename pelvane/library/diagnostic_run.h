// A diagnostic run without a window: the level-1, level-2 or level-3 checks of a query file and of reference files,
// written as the diagnostic window's output area shows them. The window and pelvane-check both run it.
//
//   "File q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed."
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pelvane/library/barcodes.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/filetypes.h"
#include "pelvane/library/messages.h"

namespace pelvane {

// Where a run writes its text, one piece at a time.
class DiagnosticOutput {
 public:
  virtual void write(std::string_view text) = 0;

 protected:
  ~DiagnosticOutput() = default;
};

// A file selector's state: an empty entry has no path.
struct FileSelection {
  std::optional<std::filesystem::path> path;
  FileType filetype;
};

enum class Level { One = 1, Two = 2, Three = 3 };

enum class FileRole { Query, Reference };

// What a run reports as it goes: each file as its check begins (its path in normal form), then that file's messages
// once the check has returned, and the end of a run that completed.
class DiagnosticListener {
 public:
  virtual void file_started(FileRole role, FileType filetype, const std::filesystem::path& path) = 0;
  virtual void message(const Message& message) = 0;
  virtual void completed(Level level) = 0;

 protected:
  ~DiagnosticListener() = default;
};

// The run as text, as the diagnostic window shows it. With `escape_paths` (the terminal programs), control
// characters of a path in a "File" line are written escaped ("\x1b").
class DiagnosticText : public DiagnosticListener {
 public:
  explicit DiagnosticText(DiagnosticOutput& output, bool escape_paths = false)
      : output_(&output), escape_paths_(escape_paths) {}
  void file_started(FileRole role, FileType filetype, const std::filesystem::path& path) override;
  void message(const Message& message) override;
  void completed(Level level) override;

 private:
  DiagnosticOutput* output_;
  bool escape_paths_;
};

// The path as a "File" line shows it and the checks receive it: repeated separators collapse (exactly two leading
// ones stay), "." components and a trailing separator go, ".." stays; a path of "." components only is ".".
std::filesystem::path normal_form(const std::filesystem::path& path);

// For the query and then each reference file that has a path: "File {path}:\n" with the path in normal form, the
// check (level 1: check_query_file, with `query_aligned`, or check_reference_file; level 2: check_level2; level 3:
// check_level3) on a fresh FileChecker, and each message's write. Then "Level N completed.", with no line end.
// With `barcodes`, each file's level checks are followed by check_barcodes, unless level 1 found the file missing,
// unfit or a table without required columns. An error that a check lets through leaves the run there, after the failing
// file's "File" line, and reaches the caller. The FASTA fitness tests write to `trace`; level 2 counts on up to
// `threads`.
void run_diagnostic(Level level, const FileSelection& query, bool query_aligned,
                    std::span<const FileSelection> references, DiagnosticOutput& output,
                    Trace& trace = standard_output_trace(), ThreadBudget& threads = all_cores(),
                    const std::optional<BarcodeSettings>& barcodes = std::nullopt);

// The same run, reported to a listener.
void run_diagnostic(Level level, const FileSelection& query, bool query_aligned,
                    std::span<const FileSelection> references, DiagnosticListener& listener,
                    Trace& trace = standard_output_trace(), ThreadBudget& threads = all_cores(),
                    const std::optional<BarcodeSettings>& barcodes = std::nullopt);

}  // namespace pelvane
