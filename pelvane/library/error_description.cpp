/*
 * Builds the user's text for an exception by its dynamic type: a ReaderError that has a place
 * comes first, then std::bad_alloc, then what() as it stands.
 */
#include "pelvane/library/error_description.h"

#include <new>

#include "pelvane/library/errors.h"

namespace pelvane {

std::string describe_error(const std::exception& error, const std::filesystem::path& checked) {
  if (const auto* reader = dynamic_cast<const ReaderError*>(&error); reader && reader->place()) {
    const ReaderError::Place& place = *reader->place();
    std::string text = place.path.string() + ": record " + std::to_string(place.record);
    if (place.line) text += " (line " + std::to_string(*place.line) + ")";
    return text + ": " + error.what();
  }
  // std::bad_alloc's own text says nothing a user can act on.
  std::string text = dynamic_cast<const std::bad_alloc*>(&error)
                         ? "not enough memory to hold what the check keeps of the file (a line or a sequence)"
                         : error.what();
  if (checked.empty()) return text;
  // A FileError's text already starts with its path, so the prefix goes in only where it is absent
  // and the path is not printed twice.
  const std::string prefix = checked.string() + ": ";
  return text.starts_with(prefix) ? text : prefix + text;
}

}  // namespace pelvane
