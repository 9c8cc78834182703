#include "pelvane/library/level1.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "pelvane/library/file_checker.h"
#include "pelvane/library/input_text.h"

namespace pelvane {
namespace {

namespace fs = std::filesystem;

// Links are followed, so a link that leads nowhere is missing too; so is a path whose status cannot be read, but
// for lack of permission: that is no finding about the file, and throws FileError.
bool names_a_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) throw FileError(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

bool contains(auto&& range, const auto& value) { return std::ranges::find(range, value) != std::ranges::end(range); }

// The checks that a query and a reference file share. False when the check ended early: the file is missing, or it
// does not fit its type.
// Each step reads the file anew; `snapshot` makes sure that they all read the same file.
bool check_file(FileChecker& checker, const fs::path& path, FileType filetype, const FileSnapshot& snapshot) {
  if (!names_a_file(path)) {
    checker._write(FileNotFound{});
    return false;
  }
  // Any InvalidFileType for this type stops the check, one appended by an earlier check on the checker included.
  checker.check_filetype(path, filetype);
  snapshot.verify();
  if (contains(checker.messages(), Message{InvalidFileType{filetype}})) return false;
  if (filetype == FileType::Tab) {
    checker.check_tab_header(path);
    snapshot.verify();
  }
  checker.count_sequences(path, filetype);
  snapshot.verify();
  return true;
}

}  // namespace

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

FileChecker& FileChecker::check_query_file(const fs::path& path, FileType filetype, bool aligned) {
  const FileSnapshot snapshot(path);
  if (check_file(*this, path, filetype, snapshot) && aligned) {
    check_alignment(path, filetype);
    snapshot.verify();
  }
  return *this;
}

FileChecker& FileChecker::check_reference_file(const fs::path& path, FileType filetype) {
  check_file(*this, path, filetype, FileSnapshot(path));
  return *this;
}

std::string FileChecker::_rename_columns(std::string_view name) {
  std::string cleaned;
  for (char c : name) {
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (letter_or_digit || c == '_' || c == '-') cleaned += c;
  }
  if (cleaned.find("sequence") != std::string::npos) return "sequence";
  for (const auto& [key, renamed] : _rename_dict)
    if (cleaned == key) return std::string(renamed);
  return cleaned;
}

FileChecker& FileChecker::check_tab_header(const fs::path& file_path) {
  static constexpr std::array<std::string_view, 5> expected_columns{"subspecies", "species", "specimen_voucher",
                                                                    "sequence", "seqid"};
  static constexpr std::array<std::string_view, 2> required_columns{"seqid", "sequence"};

  std::string header;
  {
    InputText input = _open(file_path);
    if (const auto line = input.next_line()) header = *line;
  }
  // Each name once, in order of first appearance. Empty pieces are names too.
  std::vector<std::string> names;
  for (std::size_t start = 0;;) {
    const std::size_t tab = header.find('\t', start);
    std::string name = _rename_columns(std::string_view(header).substr(start, tab - start));
    if (!contains(names, name)) names.push_back(std::move(name));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }

  std::vector<std::string> invalid;
  for (const std::string& name : names)
    if (!contains(expected_columns, name)) invalid.push_back(name);
  if (!invalid.empty()) return _write(InvalidColumns{std::move(invalid)});

  std::vector<std::string> missing;
  for (std::string_view name : required_columns)
    if (!contains(names, name)) missing.emplace_back(name);
  if (!missing.empty()) _write(MissingColumns{std::move(missing)});
  return *this;
}

FileChecker& FileChecker::check_alignment(const fs::path& path, FileType filetype) {
  if (auto verdict = alignment_verdict([&] { return named_sequences(filetype, path); }))
    _write(std::move(*verdict));
  return *this;
}

}  // namespace pelvane
