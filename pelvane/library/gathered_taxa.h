// The taxa of an interleaved matrix, whose every taxon ends only in the last block: their characters are gathered a
// piece at a time as the blocks are read, and handed back a taxon at a time once the matrix is whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pelvane/library/spill_file.h"

namespace pelvane {

// Characters of taxa numbered from 0. Memory holds about `held_bytes` of them at most: when it is full, each taxon's
// characters held go to a temporary file (made then) as one run, so a taxon is read back in as many runs as
// memory filled, and a matrix that fits never touches the file.
class GatheredTaxa {
 public:
  static constexpr std::size_t HELD_BYTES = std::size_t(8) << 20;

  explicit GatheredTaxa(std::size_t held_bytes = HELD_BYTES) : limit_(held_bytes) {}

  // Appends `characters` to taxon `taxon`, which may be the next new one. Throws std::system_error when the
  // temporary file fails.
  void append(std::size_t taxon, std::string_view characters);

  // Appends all the characters of `taxon` to `out`. Throws std::system_error when the temporary file fails.
  void read(std::size_t taxon, std::string& out) const;

 private:
  void spill();

  std::size_t limit_;
  std::size_t held_size_ = 0;                        // the characters in held_, of all taxa
  std::vector<std::string> held_;                    // each taxon's characters since its last run
  std::vector<std::vector<SpillFile::Piece>> runs_;  // each taxon's runs in the file, in order
  std::vector<std::size_t> sizes_;                   // each taxon's characters, held and in runs
  std::unique_ptr<SpillFile> file_;
};

}  // namespace pelvane
