#include "pelvane/library/diagnostic_run.h"

#include "pelvane/library/file_checker.h"
#include "pelvane/library/messages.h"
#include "pelvane/library/text.h"

namespace pelvane {
namespace {

// Writes the file's block: its "File" line, then the messages once the check has returned.
template <class Check>
void check_file(const std::filesystem::path& path, Check check, DiagnosticOutput& output) {
  const std::filesystem::path normal = normal_form(path);
  std::string line = "File ";
  append_decoded(line, normal.native());
  line += ":\n";
  output.write(line);
  FileChecker checker;
  check(checker, normal);
  for (const Message& message : checker.messages()) write(message, output);
}

}  // namespace

std::filesystem::path normal_form(const std::filesystem::path& path) {
  const std::string& text = path.native();
  std::string normal;
  if (text.starts_with("//") && !text.starts_with("///"))
    normal = "//";
  else if (text.starts_with('/'))
    normal = "/";
  const std::size_t root = normal.size();
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view part = std::string_view(text).substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (normal.size() > root) normal += '/';
      normal += part;
    }
    start = end + 1;
  }
  return normal.empty() ? "." : normal;
}

void run_diagnostic(Level level, const FileSelection& query, bool query_aligned,
                    std::span<const FileSelection> references, DiagnosticOutput& output) {
  if (query.path) {
    check_file(*query.path, [&](FileChecker& checker, const std::filesystem::path& path) {
      if (level == Level::One)
        checker.check_query_file(path, query.filetype, query_aligned);
      else
        checker.check_level2(path, query.filetype);
    }, output);
  }
  for (const FileSelection& reference : references) {
    if (!reference.path) continue;
    check_file(*reference.path, [&](FileChecker& checker, const std::filesystem::path& path) {
      if (level == Level::One)
        checker.check_reference_file(path, reference.filetype);
      else
        checker.check_level2(path, reference.filetype);
    }, output);
  }
  output.write(level == Level::One ? "Level 1 completed." : "Level 2 completed.");
}

}  // namespace pelvane
