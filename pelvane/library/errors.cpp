/*
 * Composes the what() texts when the errors are constructed.
 */
#include "pelvane/library/errors.h"

#include <utility>

namespace pelvane {

FileError::FileError(const std::filesystem::path& path, std::error_code code)
    : std::runtime_error(path.string() + ": " + code.message()), code_(code) {}

// No error code is given here, so code() keeps its default value, which tests as no error.
FileError::FileError(const std::filesystem::path& path, const std::string& reason)
    : std::runtime_error(path.string() + ": " + reason) {}

MissingEntry::MissingEntry(std::string key) : ReaderError("missing entry '" + key + "'"), key_(std::move(key)) {}

}  // namespace pelvane
