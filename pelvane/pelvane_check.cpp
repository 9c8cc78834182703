// pelvane-check: the diagnostic window's runs from the terminal. Standard output receives exactly what the window's
// output area would hold, and a line feed.
//
// Exit status: 0 when the run completed; 1 when an error ended it (the output so far stays on standard output, the
// error's description goes to standard error) or standard output could not be written; 2 for a usage error.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pelvane/library/diagnostic_run.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/text.h"

namespace {

using pelvane::FileSelection;

constexpr std::string_view USAGE =
    "usage: pelvane-check [--level 1|2] [--aligned] [--query TYPE:PATH] [--reference TYPE:PATH]...\n";

constexpr std::string_view HELP =
    "\n"
    "Runs the level-1 or level-2 diagnostic on a query file and any number of reference files and prints what the\n"
    "diagnostic window shows.\n"
    "\n"
    "  --level 1|2             level 1: existence, file type, table header, sequence count (default);\n"
    "                          level 2: sequence statistics\n"
    "  --aligned               the query file is already aligned: level 1 also checks the sequence lengths\n"
    "  --query TYPE:PATH       the query file (at most one)\n"
    "  --reference TYPE:PATH   a reference file (any number, checked in order)\n"
    "  --help                  this text\n"
    "\n"
    "TYPE is tab, fasta, genbank or newick, in any case; PATH is all that follows the first colon, and an empty\n"
    "PATH is skipped. Exit status: 0 done, 1 an error ended the run (the output so far stays on standard output,\n"
    "the error goes to standard error), 2 wrong usage.\n";

struct UsageError {
  std::string problem;
};

struct Options {
  pelvane::Level level = pelvane::Level::One;
  bool aligned = false;
  bool help = false;
  FileSelection query{std::nullopt, pelvane::FileType::Tab};
  std::vector<FileSelection> references;
};

FileSelection parse_selection(std::string_view option, std::string_view value) {
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) throw UsageError{std::string(option) + " needs TYPE:PATH"};
  const std::string_view type_name = value.substr(0, colon);
  const auto type = pelvane::file_type_named(type_name);
  if (!type) throw UsageError{"unknown file type '" + std::string(type_name) + "'"};
  const std::string_view path = value.substr(colon + 1);
  if (path.empty()) return {std::nullopt, *type};
  return {std::filesystem::path(path), *type};
}

Options parse(int argc, char** argv) {
  Options options;
  bool query_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&]() -> std::string_view {
      if (i + 1 == argc) throw UsageError{std::string(arg) + " needs a value"};
      return argv[++i];
    };
    if (arg == "--help") {
      options.help = true;
    } else if (arg == "--aligned") {
      options.aligned = true;
    } else if (arg == "--level") {
      const std::string_view level = value();
      if (level == "1")
        options.level = pelvane::Level::One;
      else if (level == "2")
        options.level = pelvane::Level::Two;
      else
        throw UsageError{"--level must be 1 or 2"};
    } else if (arg == "--query") {
      if (query_given) throw UsageError{"--query given twice"};
      query_given = true;
      options.query = parse_selection(arg, value());
    } else if (arg == "--reference") {
      options.references.push_back(parse_selection(arg, value()));
    } else {
      throw UsageError{"unexpected argument '" + std::string(arg) + "'"};
    }
  }
  return options;
}

// Writes the bytes the text was read from, so that a path with undecodable bytes comes out as it went in.
class StandardOutput : public pelvane::DiagnosticOutput {
 public:
  void write(std::string_view text) override {
    const std::string bytes = pelvane::encode_raw(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  }
};

int fail(std::string_view description) {
  std::fflush(stdout);
  std::fprintf(stderr, "pelvane-check: %.*s\n", static_cast<int>(description.size()), description.data());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parse(argc, argv);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "pelvane-check: %s\n%.*s", error.problem.c_str(), static_cast<int>(USAGE.size()),
                 USAGE.data());
    return 2;
  }
  if (options.help) {
    std::fwrite(USAGE.data(), 1, USAGE.size(), stdout);
    std::fwrite(HELP.data(), 1, HELP.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  pelvane::set_trace_output(stderr);
  StandardOutput output;
  try {
    pelvane::run_diagnostic(options.level, options.query, options.aligned, options.references, output);
  } catch (const pelvane::NotSequenceFileType&) {
    return fail("NotSequenceFileType: the file type holds no sequences");
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  std::fputc('\n', stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("cannot write standard output");
  return 0;
}
