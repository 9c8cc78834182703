// How an error that ended a check reads for its user: the terminal programs print it after their name, the windows
// show it.
//
//   "q.gb: record 12 (line 166): The Genbank file is missing a sequence"
#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace pelvane {

// The error's own text, with the file it concerns: a reader's error with the path, the number of the record being
// read and the line where that record begins (where known); std::bad_alloc with a text of its own; any other error
// that does not begin with the path of the file being `checked` (when given) gets it in front.
std::string describe_error(const std::exception& error, const std::filesystem::path& checked = {});

}  // namespace pelvane
