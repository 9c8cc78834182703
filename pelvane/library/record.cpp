/*
 * Fields sit in two parallel vectors, a name and its text at the same index, so set must grow both
 * together. Lookups go through find, a linear search that answers names_.size() for an absent
 * name.
 */
#include "pelvane/library/record.h"

#include <algorithm>

namespace pelvane {

Record::Record(std::vector<std::pair<std::string, std::string>> fields) {
  names_.reserve(fields.size());
  values_.reserve(fields.size());
  // Going through set folds repeated names first, so the count below is of distinct ones: two
  // "sequence" fields leave one and throw.
  for (auto& [name, value] : fields) set(name, std::move(value));
  if (names_.size() < 2) throw FormatError("The input has less than 2 fields");
  if (find("sequence") == names_.size()) throw FormatError("field 'sequence' is required");
}

std::size_t Record::find(std::string_view name) const {
  return std::size_t(std::ranges::find(names_, name) - names_.begin());
}

const std::string& Record::at(std::string_view name) const {
  const std::size_t i = find(name);
  if (i == names_.size()) throw MissingEntry(std::string(name));
  return values_[i];
}

std::string& Record::at(std::string_view name) { return const_cast<std::string&>(std::as_const(*this).at(name)); }

void Record::set(std::string_view name, std::string value) {
  const std::size_t i = find(name);
  if (i < names_.size()) {
    values_[i] = std::move(value);
  } else {
    names_.emplace_back(name);
    values_.push_back(std::move(value));
  }
}

std::optional<std::string_view> Record::get(std::string_view name) const {
  const std::size_t i = find(name);
  if (i == names_.size()) return std::nullopt;
  // The view points into values_, so a later set can leave it dangling.
  return values_[i];
}

}  // namespace pelvane
