/*
 * Runs the checks of one level over a query file and then over the reference files, and hands what
 * they find to a listener. Each file gets its own checker, which gathers messages while the check
 * works; they are passed on only after it returns. The text form of the run is the same run with a
 * `DiagnosticText` as its listener. An exception from a check goes through to the caller and skips
 * whatever would follow.
 */
#include "pelvane/library/diagnostic_run.h"

#include "pelvane/library/file_checker.h"
#include "pelvane/library/messages.h"
#include "pelvane/library/text.h"

namespace pelvane {
namespace {

// Runs one file's check on a fresh checker: reports the file, then its messages once the check has returned.
template <class Check>
void run_file_check(FileRole role, const FileSelection& selection, Check check, DiagnosticListener& listener,
                    Trace& trace) {
  const std::filesystem::path normal = normal_form(*selection.path);
  // Reported before the check, so that the file is already named if the check throws; messages
  // gathered up to then are not passed on. `selection.path` must be set, which both callers test.
  listener.file_started(role, selection.filetype, normal);
  // A checker used again would still hold the messages of the file before and report them twice.
  FileChecker checker(trace);
  check(checker, normal);
  for (const Message& message : checker.messages()) listener.message(message);
}

// The checks of levels 2 and 3, which are the same for a query and a reference file.
void check_sequences(FileChecker& checker, Level level, const std::filesystem::path& path, FileType filetype,
                     ThreadBudget& threads) {
  // Whatever is not level 2 runs as level 3, so callers must deal with level 1 themselves.
  if (level == Level::Two)
    checker.check_level2(path, filetype, threads);
  else
    checker.check_level3(path, filetype, threads);
}

// The barcode check after the level's checks, unless these found the file missing, unfit for its type or a table
// without the columns its sequences need.
void check_barcodes(FileChecker& checker, const std::filesystem::path& path, FileType filetype,
                    const std::optional<BarcodeSettings>& barcodes, ThreadBudget& threads) {
  if (!barcodes) return;
  for (const Message& message : checker.messages())
    if (std::holds_alternative<FileNotFound>(message) || std::holds_alternative<InvalidFileType>(message) ||
        std::holds_alternative<MissingColumns>(message))
      return;
  checker.check_barcodes(path, filetype, *barcodes, threads);
}

}  // namespace

std::filesystem::path normal_form(const std::filesystem::path& path) {
  const std::string& text = path.native();
  std::string normal;
  if (text.starts_with("//") && !text.starts_with("///"))
    normal = "//";
  else if (text.starts_with('/'))
    normal = "/";
  const std::size_t root = normal.size();
  // The bound includes `text.size()`, so the empty part after a trailing separator is visited and
  // dropped like the others. "//a/./b//c/" keeps its root "//" and becomes "//a/b/c", while "///a"
  // becomes "/a".
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view part = std::string_view(text).substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (normal.size() > root) normal += '/';
      normal += part;
    }
    start = end + 1;
  }
  // Nothing is left of an empty path or of "./."; both give ".", while "/" keeps its root.
  return normal.empty() ? "." : normal;
}

void DiagnosticText::file_started(FileRole, FileType, const std::filesystem::path& path) {
  std::string line = "File ";
  append_decoded(line, escape_paths_ ? escaped(path.native()) : path.native());
  line += ":\n";
  output_->write(line);
}

void DiagnosticText::message(const Message& message) { write(message, *output_); }

void DiagnosticText::completed(Level level) {
  output_->write("Level " + std::to_string(static_cast<int>(level)) + " completed.");
}

void run_diagnostic(Level level, const FileSelection& query, bool query_aligned,
                    std::span<const FileSelection> references, DiagnosticListener& listener, Trace& trace,
                    ThreadBudget& threads, const std::optional<BarcodeSettings>& barcodes) {
  if (query.path) {
    run_file_check(
        FileRole::Query, query,
        [&](FileChecker& checker, const std::filesystem::path& path) {
          if (level == Level::One)
            checker.check_query_file(path, query.filetype, query_aligned);
          else
            check_sequences(checker, level, path, query.filetype, threads);
          // Runs inside the same check, on the same checker, because it decides by the messages
          // the level's checks left there.
          check_barcodes(checker, path, query.filetype, barcodes, threads);
        },
        listener, trace);
  }
  for (const FileSelection& reference : references) {
    if (!reference.path) continue;
    run_file_check(
        FileRole::Reference, reference,
        [&](FileChecker& checker, const std::filesystem::path& path) {
          if (level == Level::One)
            checker.check_reference_file(path, reference.filetype);
          else
            check_sequences(checker, level, path, reference.filetype, threads);
          check_barcodes(checker, path, reference.filetype, barcodes, threads);
        },
        listener, trace);
  }
  // Reached only if no check threw, and also when no file had a path.
  listener.completed(level);
}

void run_diagnostic(Level level, const FileSelection& query, bool query_aligned,
                    std::span<const FileSelection> references, DiagnosticOutput& output, Trace& trace,
                    ThreadBudget& threads, const std::optional<BarcodeSettings>& barcodes) {
  DiagnosticText text(output);
  run_diagnostic(level, query, query_aligned, references, text, trace, threads, barcodes);
}

}  // namespace pelvane
