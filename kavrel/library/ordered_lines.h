// The lines of sequences.tsv from files read several at once, put out in file order as soon as that order allows:
// the earliest file not yet done writes straight to the output, and each later one writes to a temporary file until
// every file before it is done. Lines never sit in memory, and a thousand waiting files share one temporary file
// and so one file descriptor.
//
//   OrderedLines lines([&](std::string_view bytes) { out.write(bytes); });
//   lines.write(1, "b\n");   // waits: file 0 is not done
//   lines.write(0, "a\n");   // goes out
//   lines.end(0);            // "b\n" goes out; file 1 now writes straight through
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pelvane/library/spill_file.h"

namespace kavrel {

class OrderedLines {
 public:
  // `out` gets the bytes in file order, one call at a time, on the thread of whichever file call brings them out.
  explicit OrderedLines(std::function<void(std::string_view)> out) : out_(std::move(out)) {}

  // Adds bytes after those that `file` (numbered from 0) wrote before; safe from several threads. Throws what `out`
  // throws, and std::system_error when the temporary file fails.
  void write(std::size_t file, std::string_view bytes);
  // Says that `file` has written all its bytes, which brings out what files after it wrote, up to the next file not
  // done. Throws as write does.
  void end(std::size_t file);

 private:
  struct Waiting {
    std::vector<pelvane::SpillFile::Piece> pieces;
    bool ended = false;
  };

  std::function<void(std::string_view)> out_;
  std::mutex mutex_;
  std::size_t front_ = 0;  // the first file not done, which writes straight out
  std::map<std::size_t, Waiting> waiting_;
  std::unique_ptr<pelvane::SpillFile> spill_;  // made when a file first has to wait
};

}  // namespace kavrel
