// kavrel-summary: the summary table of files and folders, on standard output or into a file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/cli/command_line.h"
#include "kavrel/library/atomic_file.h"
#include "kavrel/library/in_order.h"
#include "kavrel/library/summary.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/text.h"

namespace {

constexpr melvorin::Program PROGRAM{
    "kavrel-summary", "usage: kavrel-summary [-o FILE] [--strict] PATH...\n",
    "Writes a tab-separated summary of sequence files: each file's name, the type its extension gives\n"
    "(.fas: Fasta; anything else: Tab; empty when the file does not fit it) and its number of sequences.\n"
    "A folder stands for the regular files directly inside it, in byte order of their names; a path that\n"
    "does not exist is skipped with a note on standard error. Without PATH only the column line is written.\n"
    "A field that holds a tab, a double quote or a line break is put between double quotes, its quotes doubled.\n"
    "A compressed file (gzip, bzip2, xz, zstd) is read as its content; a trailing .gz, .bz2, .xz or .zst is set\n"
    "aside before the extension is looked at.\n"
    "\n"
    "  -o, --output=FILE  write the table to FILE instead of standard output. FILE is replaced only once the\n"
    "                     whole table is written; after an error or a signal it is as it was. FILE may not be\n"
    "                     one of the input files.\n"
    "  -j, --jobs=N       check up to N files at once (default: the number of cores); the table is the same\n"
    "      --strict       exit with status 3 when a file does not fit its type\n"
    "  -h, --help         show this text\n"
    "      --version      show the version\n"
    "\n"
    "The fitness tests look at the first 100 lines of a file. A file taken as a table whose first line begins\n"
    "with \">\" or \"LOCUS\" gets a note on standard error. A file rewritten in place while it is read, keeping its\n"
    "size, within one tick of the file system's clock cannot be told from an unchanged one.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written, 2 on a usage error, 3 with --strict\n"
    "when a file got the empty type.\n"};

constexpr melvorin::OptionSpec OPTIONS[] = {{"output", 'o', true}, {"jobs", 'j', true}, {"strict", 0, false}};

// A line on standard error, control characters escaped: it may carry a path. One write, so that lines from several
// threads do not mix.
void say(std::string_view text) {
  const std::string line = std::string(PROGRAM.name) + ": " + pelvane::escaped(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

unsigned jobs_of(const melvorin::CommandLine& line) {
  if (!line.has("jobs")) return kavrel::default_jobs();
  const std::string text = line.last("jobs");
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size() || jobs == 0)
    throw melvorin::UsageError("-j needs a whole number of at least 1");
  return jobs;
}

// The files the command-line paths stand for, a folder's in byte order of their names. A path that does not exist
// is skipped with a note.
std::vector<std::filesystem::path> expand(const std::vector<std::string>& paths) {
  std::vector<std::filesystem::path> files;
  for (const std::string& path : paths) {
    std::vector<std::filesystem::path> found = kavrel::files_of(path);
    if (found.empty() && !std::filesystem::is_directory(path)) say(path + ": no such file or folder; skipped");
    std::ranges::sort(found, {}, [](const std::filesystem::path& p) { return p.filename().native(); });
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

// Refuses an output file that is one of the inputs (links followed), before anything is read.
void refuse_input_as_output(const std::filesystem::path& output, const std::vector<std::filesystem::path>& files) {
  struct stat out {};
  if (::stat(output.c_str(), &out) != 0) return;
  for (const std::filesystem::path& file : files) {
    struct stat in {};
    if (::stat(file.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      throw melvorin::UsageError("the output file " + pelvane::escaped(output.native()) + " is also an input (" +
                                 pelvane::escaped(file.native()) + ")");
  }
}

// The temporary file of -o while it exists, for the signal handler to remove.
char temporary_output[4096];

extern "C" void remove_temporary_and_die(int signal) {
  if (temporary_output[0] != '\0') ::unlink(temporary_output);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void write_atomically(const std::filesystem::path& output, const std::string& table) {
  // A signal ignored from the start (nohup, a background job) stays ignored.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    if (std::signal(signal, remove_temporary_and_die) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
  kavrel::AtomicFile file(output);
  const std::string& temporary = file.temporary().native();
  if (temporary.size() < sizeof temporary_output)
    std::memcpy(temporary_output, temporary.c_str(), temporary.size() + 1);
  file.write(table);
  file.commit();
  temporary_output[0] = '\0';
}

int summarise(const melvorin::CommandLine& line) {
  for (const std::string& path : line.operands) {
    if (path == "-") throw melvorin::UsageError("standard input ('-') cannot be summarised; give file or folder paths");
  }
  const unsigned jobs = jobs_of(line);
  const bool to_file = line.has("output");
  const std::filesystem::path output = line.last("output");
  if (to_file && output.empty()) throw melvorin::UsageError("option -o needs a FILE");

  // Standard output carries only the table.
  pelvane::TerminalTrace trace(stderr, std::string(PROGRAM.name));
  try {
    const std::vector<std::filesystem::path> files = expand(line.operands);
    if (to_file) refuse_input_as_output(output, files);
    pelvane::SerialTrace serial(trace);
    const kavrel::SummaryTable table = kavrel::in_order(files.size(), jobs, [&](std::size_t i) {
      kavrel::SummaryRow row = kavrel::file_summary(files[i], serial);
      if (const auto note = kavrel::type_note(files[i])) say(files[i].native() + ": " + *note);
      return row;
    });
    std::ostringstream text;
    kavrel::write_summary(text, table);
    if (to_file) {
      write_atomically(output, text.str());
    } else {
      std::cout << text.str() << std::flush;
      if (!std::cout) throw std::runtime_error("cannot write to standard output");
    }
    const bool unfit = std::ranges::any_of(table, [](const kavrel::SummaryRow& row) { return row.file_type.empty(); });
    return line.has("strict") && unfit ? 3 : 0;
  } catch (const melvorin::UsageError&) {
    throw;
  } catch (const std::exception& e) {
    say(e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) { return melvorin::run_program(PROGRAM, argc, argv, OPTIONS, summarise); }
