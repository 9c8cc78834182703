// kavrel-summary: the summary table of files and folders, on standard output or into a file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ranges>
#include <string_view>
#include <vector>

#include "kavrel/library/summary.h"
#include "pelvane/library/file_checker.h"

namespace {

constexpr std::string_view USAGE = "usage: kavrel-summary [-o FILE] PATH...\n";

constexpr std::string_view HELP =
    "Writes a tab-separated summary of sequence files: each file's name, the type its extension gives\n"
    "(.fas: Fasta; anything else: Tab; empty when the file does not fit it) and its number of sequences.\n"
    "A folder stands for the regular files directly inside it, in byte order of their names; a path that\n"
    "does not exist is skipped. Without PATH only the column line is written.\n"
    "\n"
    "  -o FILE   write the table to FILE instead of standard output (FILE is left empty on an error)\n"
    "  --help    show this text\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written, 2 on a usage error.\n";

// The files a command-line path stands for, a folder's in byte order of their names.
std::vector<std::filesystem::path> expand(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> files = kavrel::files_of(path);
  std::ranges::sort(files, {}, [](const std::filesystem::path& p) { return p.filename().native(); });
  return files;
}

int usage_error(std::string_view problem) {
  std::cerr << "kavrel-summary: " << problem << "\n" << USAGE;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::filesystem::path> output;
  std::vector<std::filesystem::path> paths;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      paths.emplace_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help") {
      std::cout << USAGE << HELP;
      return 0;
    } else if (arg == "-o") {
      if (++i == argc) return usage_error("-o needs a FILE");
      output = argv[i];
    } else {
      return usage_error("unknown option " + std::string(arg));
    }
  }

  // Standard output carries only the table.
  pelvane::set_trace_output(stderr);
  auto files = paths | std::views::transform(expand) | std::views::join;
  try {
    if (output) {
      std::ofstream out = kavrel::open_table_file(*output);
      kavrel::write_summary(out, kavrel::make_summary(files));
      kavrel::close_table_file(out, *output);
    } else {
      const kavrel::SummaryTable table = kavrel::make_summary(files);
      kavrel::write_summary(std::cout, table);
      std::cout.flush();
      if (!std::cout) throw std::runtime_error("cannot write to standard output");
    }
  } catch (const std::exception& e) {
    std::cerr << "kavrel-summary: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
