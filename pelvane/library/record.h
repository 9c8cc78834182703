// Record: the fields that the FASTA and GenBank readers hand out for one sequence, in the order first set.
//
//   Record r({{"seqid", "a"}, {"sequence", "ACGT"}});
//   r.at("sequence")      // "ACGT"
//   r.get("organism")     // std::nullopt
//   r.at("organism")      // throws MissingEntry
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pelvane/library/errors.h"

namespace pelvane {

// One sequence of a file: its identifier and its characters as read.
struct NamedSequence {
  std::string seqid;
  std::string sequence;
  bool operator==(const NamedSequence&) const = default;
};

// An ordered map from field name to text that always holds a field "sequence" and at least two fields. Nothing
// removes a field, so the invariant holds for the record's whole life.
class Record {
 public:
  // Throws FormatError "The input has less than 2 fields" with fewer than two distinct names, else "field 'sequence'
  // is required" without a field named "sequence". A repeated name keeps its first place and takes the last text.
  explicit Record(std::vector<std::pair<std::string, std::string>> fields);

  // The field's text; throws MissingEntry when the record lacks the name.
  const std::string& at(std::string_view name) const;
  std::string& at(std::string_view name);

  // Sets the field; a new name goes to the end of the order, an existing one keeps its place.
  void set(std::string_view name, std::string value);

  // The field's text, or std::nullopt when the record lacks the name.
  std::optional<std::string_view> get(std::string_view name) const;

  // Names and texts in the record's order, at the same positions. The texts may be changed in place.
  std::span<const std::string> names() const { return names_; }
  std::span<std::string> values() { return values_; }
  std::span<const std::string> values() const { return values_; }

 private:
  std::size_t find(std::string_view name) const;  // the position of `name`, or names_.size()

  std::vector<std::string> names_;
  std::vector<std::string> values_;
};

}  // namespace pelvane
