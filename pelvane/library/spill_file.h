// A temporary file for what a reading or an output would otherwise hold in memory: written at its end, read back by
// places, and gone when it is closed (it never has a name that outlives the process).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace pelvane {

// An unnamed temporary file, written at its end and read back by places.
class SpillFile {
 public:
  struct Piece {
    off_t offset;
    std::size_t size;
  };

  // Makes the file in the folder for temporary files (TMPDIR, else /tmp). Throws std::system_error, naming that
  // folder, when no temporary file can be made; so do the reads and writes that fail.
  SpillFile();
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Writes `bytes` after what the file holds and gives their place. Throws std::system_error.
  Piece append(std::string_view bytes);
  // Appends the bytes of a piece that append gave to `out`. Throws std::system_error.
  void read(Piece piece, std::string& out) const;

 private:
  std::filesystem::path folder_;
  int fd_;
  off_t end_ = 0;
};

}  // namespace pelvane
