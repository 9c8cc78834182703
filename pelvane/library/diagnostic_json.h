// A diagnostic run as one JSON document, for scripts: the level, each file with its role, type, path and messages,
// and whether the run completed.
//
//   {"level": 1, "completed": true, "error": null, "files": [{"role": "query", "type": "Fasta",
//    "path": "q.fas", "messages": [{"kind": "SequenceCount", "finding": false, "fields": {"count": 3},
//    "text": "SequenceCount(count=3)"}]}]}
//
// Texts are UTF-8: a byte of a path or a file that is not part of valid UTF-8 shows as U+FFFD.
#pragma once

#include <memory>
#include <string>

#include "pelvane/library/diagnostic_run.h"

namespace pelvane {

class DiagnosticJson : public DiagnosticListener {
 public:
  explicit DiagnosticJson(Level level);
  ~DiagnosticJson();

  void file_started(FileRole role, FileType filetype, const std::filesystem::path& path) override;
  void message(const Message& message) override;
  void completed(Level level) override;

  // The document, indented, with a line end. `error` describes what ended a run that did not complete.
  std::string document(const std::string& error = {}) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelvane
