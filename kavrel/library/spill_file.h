// One temporary file for the sequences.tsv lines of all the files being analysed: each file's lines go into it in
// pieces whose places that file keeps, so that lines never sit in memory and a thousand input files take one file
// descriptor, not a thousand. The file goes away with its last holder.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kavrel {

class SpillFile {
 public:
  struct Piece {
    off_t offset;
    std::size_t size;
  };

  // The file that the analysis under way writes to, made when none is held. Throws std::system_error when no
  // temporary file can be made.
  static std::shared_ptr<SpillFile> shared();

  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Writes `bytes` after what the file holds and gives their place; safe from several threads. Throws
  // std::system_error when they cannot be written.
  Piece append(std::string_view bytes);
  // The bytes of a piece that append gave. Throws std::system_error when they cannot be read.
  std::string read(Piece piece) const;

 private:
  explicit SpillFile(int fd) : fd_(fd) {}

  int fd_;
  std::mutex mutex_;
  off_t end_ = 0;
};

}  // namespace kavrel
