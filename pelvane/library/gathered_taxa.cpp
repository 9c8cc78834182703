/*
 * Buffers characters per taxon under one limit shared by all, spills every non-empty buffer once
 * it is passed, and reads a taxon as its runs, then its buffer, which keeps the order of
 * appending.
 */
#include "pelvane/library/gathered_taxa.h"

namespace pelvane {

void GatheredTaxa::append(std::size_t taxon, std::string_view characters) {
  if (taxon >= held_.size()) {
    held_.resize(taxon + 1);
    runs_.resize(taxon + 1);
    sizes_.resize(taxon + 1);
  }
  held_[taxon] += characters;
  sizes_[taxon] += characters.size();
  held_size_ += characters.size();
  // Tested after adding: with a limit of 10, 8 held and 5 more, all 13 are spilled.
  if (held_size_ > limit_) spill();
}

void GatheredTaxa::spill() {
  if (!file_) file_ = std::make_unique<SpillFile>();
  for (std::size_t taxon = 0; taxon < held_.size(); ++taxon) {
    if (held_[taxon].empty()) continue;
    runs_[taxon].push_back(file_->append(held_[taxon]));
    held_[taxon].clear();  // keeps its capacity: the next blocks fill it again
  }
  held_size_ = 0;
}

void GatheredTaxa::read(std::size_t taxon, std::string& out) const {
  if (taxon >= held_.size()) return;
  out.reserve(out.size() + sizes_[taxon]);
  for (const SpillFile::Piece run : runs_[taxon]) file_->read(run, out);
  out += held_[taxon];
}

}  // namespace pelvane
