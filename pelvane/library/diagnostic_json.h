// A diagnostic run as one JSON document, for scripts: the level, each file with its role, type, path and messages,
// and whether the run completed.
//
//   {"level": 1, "completed": true, "error": null, "files": [{"role": "query", "type": "Fasta",
//    "path": "q.fas", "messages": [{"kind": "SequenceCount", "finding": false, "fields": {"count": 3},
//    "text": "SequenceCount(count=3)"}]}]}
//
// Texts are UTF-8: a byte of a path or a file that is not part of valid UTF-8 shows as U+FFFD.
#pragma once

#include <string>

#include "pelvane/library/diagnostic_run.h"

namespace pelvane {

// The document goes to its output as the run goes (nothing before the first event), each message as it comes, so that a
// run of millions of messages (level 2 on a file of random bytes) never holds them all. The text is what nlohmann's
// dump with an indent of 2 writes for the whole document.
class DiagnosticJson : public DiagnosticListener {
 public:
  DiagnosticJson(Level level, DiagnosticOutput& output);

  void file_started(FileRole role, FileType filetype, const std::filesystem::path& path) override;
  void message(const Message& message) override;
  void completed(Level level) override;

  // Ends the document, with a line end. `error` describes what ended a run that did not complete.
  void finish(const std::string& error = {});

 private:
  // Writes the document's start, before anything else and once.
  void begin();
  // Ends the open file's entry, if any.
  void end_file();

  DiagnosticOutput* output_;
  Level level_;
  bool begun_ = false;
  bool completed_ = false;
  bool any_file_ = false;
  bool file_open_ = false;
  bool any_message_ = false;  // in the open file
};

// The run as a tidy table for data-frame tools, written as the run goes: the column line "role, path, kind, finding,
// field, value", then one line per field of each message, in the message's field order (a message without fields has
// one line with `field` and `value` empty). `finding` is "true" or "false"; a text field's value is its text, any
// other value its compact JSON (a number as JSON writes it, a list as a JSON array). Fields are quoted as summary
// tables are: one holding a tab, a double quote or a line break goes between double quotes, its quotes doubled. Text
// is UTF-8 as in the JSON document. Nothing is written before the first event but the column line.
class DiagnosticTsv : public DiagnosticListener {
 public:
  explicit DiagnosticTsv(DiagnosticOutput& output);
  void file_started(FileRole role, FileType filetype, const std::filesystem::path& path) override;
  void message(const Message& message) override;
  void completed(Level) override {}

 private:
  DiagnosticOutput* output_;
  std::string file_;  // the role and path fields of the open file's lines, with their tabs
};

}  // namespace pelvane
