#include "pelvane/library/level1.h"

#include <algorithm>

namespace pelvane {

void LengthTally::send(std::size_t length) {
  const auto [slot, added] = slot_.try_emplace(length, counts_.size());
  if (added) counts_.emplace_back(length, 0);
  const std::size_t i = slot->second;
  const std::size_t count = ++counts_[i].second;
  // Only the length just counted can take the lead; counts_ is in order of first occurrence, so a tie goes to the
  // lower index.
  if (count > counts_[modal_].second || (count == counts_[modal_].second && i < modal_)) modal_ = i;
  ++examined_;
}

std::pair<std::size_t, std::size_t> LengthTally::modal() const { return counts_[modal_]; }

}  // namespace pelvane
