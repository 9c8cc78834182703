/*
 * Sends bytes out or to the spill file by whether their file is the front one, and drains waiting
 * files as the front advances; one mutex covers each whole call, so output never interleaves.
 */
#include "kavrel/library/ordered_lines.h"

namespace kavrel {

void OrderedLines::write(std::size_t file, std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  if (file == front_) return out_(bytes);
  if (!spill_) spill_ = std::make_unique<pelvane::SpillFile>();
  waiting_[file].pieces.push_back(spill_->append(bytes));
}

void OrderedLines::end(std::size_t file) {
  const std::lock_guard lock(mutex_);
  if (file != front_) {
    // Makes the entry even for a file that wrote nothing, so that the loop below later passes over
    // it instead of stopping there.
    waiting_[file].ended = true;
    return;
  }
  for (++front_;;) {
    const auto next = waiting_.find(front_);
    if (next == waiting_.end()) return;
    for (const pelvane::SpillFile::Piece piece : next->second.pieces) {
      std::string bytes;
      spill_->read(piece, bytes);
      out_(bytes);
    }
    const bool ended = next->second.ended;
    waiting_.erase(next);
    if (!ended) return;
    ++front_;
  }
}

}  // namespace kavrel
