#include "pelvane/library/level1.h"

#include <algorithm>

namespace pelvane {

void LengthTally::send(std::size_t length) {
  const auto [slot, added] = slot_.try_emplace(length, counts_.size());
  if (added)
    counts_.emplace_back(length, 1);
  else
    ++counts_[slot->second].second;
  ++examined_;
}

std::pair<std::size_t, std::size_t> LengthTally::modal() const {
  // max_element keeps the first of equal counts, and counts_ is in order of first occurrence.
  return *std::ranges::max_element(counts_, {}, [](const auto& entry) { return entry.second; });
}

}  // namespace pelvane
