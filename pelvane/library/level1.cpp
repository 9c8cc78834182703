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

void MatrixShape::send(std::size_t length) {
  ++taxa_;
  if (!first_) first_ = length;
  if (!other_ && length != *first_) other_ = length;
}

std::vector<Message> matrix_findings(const MatrixShape& shape, const MatrixNotes& notes) {
  std::vector<Message> findings;
  const std::size_t declared_taxa = notes.declared_taxa.value_or(shape.taxa());
  const std::optional<std::size_t> declared_sites = notes.declared_sites;
  if (declared_sites && (declared_taxa != shape.taxa() || shape.other_length() ||
                         shape.first_length().value_or(*declared_sites) != *declared_sites)) {
    // The first taxon whose length is not the declared one: the first taxon, or else the first that differs from it.
    const std::size_t sites = shape.first_length().value_or(*declared_sites) != *declared_sites
                                  ? *shape.first_length()
                                  : shape.other_length().value_or(*declared_sites);
    findings.push_back(DeclaredDimensionsDiffer{declared_taxa, shape.taxa(), *declared_sites, sites});
  }
  if (!notes.problems.empty()) findings.push_back(FormatProblems{notes.problems});
  return findings;
}

}  // namespace pelvane
