// kavrel-summary: the summary table of files and folders, on standard output or into a file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/cli/command_line.h"
#include "kavrel/library/atomic_file.h"
#include "kavrel/library/in_order.h"
#include "kavrel/library/options.h"
#include "kavrel/library/reports.h"
#include "kavrel/library/summary.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/text.h"

namespace {

constexpr melvorin::Program PROGRAM{
    "kavrel-summary", "usage: kavrel-summary [-o FILE | -d DIR [OPTION...]] [-j N] [--strict] PATH...\n",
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
    "  -d, --out-dir=DIR  also write summary.txt, and the files the options below ask for, into the folder DIR\n"
    "                     (made when missing), as the summary window's Analyze writes them into its preview\n"
    "                     folder. Each file is replaced only once every file is complete.\n"
    "  -j, --jobs=N       compute on up to N threads at once, across files and within a file (default: the number\n"
    "                     of cores); the table is the same\n"
    "      --strict       exit with status 3 when a file does not fit its type or a GenBank record gets a note\n"
    "  -h, --help         show this text\n"
    "      --version      show the version\n"
    "\n"
    "The options of the summary window's boxes, for --out-dir, each adding a file beside summary.txt. The\n"
    "figures are the level-2 statistics of each file read as the type its row shows; whole numbers are written as\n"
    "digits, other figures with two decimals; positions count a file's sequences from 0:\n"
    "      --count              statistics.tsv: N sequences, as the reader of the file's type gives them\n"
    "      --lengths            statistics.tsv: mean, shortest and longest sequence length\n"
    "      --acgt               statistics.tsv: mean percentage of A, C, G and T, each sequence weighing the same\n"
    "      --missing            statistics.tsv: mean, least and most missing data (N, n, - and ?) in percent\n"
    "      --count-empty        statistics.tsv: the number of empty sequences\n"
    "      --list-missing-only  missing-only.tsv: the sequences of missing data only (not the empty ones)\n"
    "      --list-unaligned     unaligned.tsv: every sequence whose length is not its file's most common one\n"
    "      --list-empty         empty.tsv: the empty sequences\n"
    "      --detailed           sequences.tsv: length, missing data, A/C/G/T and odd characters of every sequence\n"
    "      --sites              sites.tsv: each file as an alignment: taxa, length, undetermined characters,\n"
    "                           constant, variable, parsimony-informative and singleton sites, GC\n"
    "      --taxa               taxa.tsv, occupancy.tsv, completeness.tsv: which taxa (sequence identifiers) each\n"
    "                           file holds, how complete they are, and how many files hold most taxa\n"
    "      --list-names         names.tsv: identifiers with ( ) [ ] , : ; ' \" or control characters, empty ones,\n"
    "                           and those that become equal cut at the first white space or at 10 characters\n"
    "      --list-identical     identical.tsv: groups of identical sequences (case and gaps ignored) with their\n"
    "                           reverse complements\n"
    "      --records            records.tsv, records.fas, records.txt: the records of every file whose content is\n"
    "                           GenBank (its first non-blank line begins with LOCUS, whatever its name) as a table\n"
    "                           of the reader's 62 fields and derived columns, as FASTA, and as a tab table of\n"
    "                           seqid, organism, specimen_voucher and sequence. A record without DEFINITION,\n"
    "                           ACCESSION, AUTHORS, TITLE or JOURNAL is written with that field empty, and a\n"
    "                           format error ends that file's records; each gets a note on standard error\n"
    "      --all                every option above\n"
    "A file that does not fit its type has empty cells in statistics.tsv and sites.tsv, and no lines in the lists.\n"
    "\n"
    "The fitness tests look at the first 100 lines of a file. A file taken as a table whose first line begins\n"
    "with \">\" or \"LOCUS\" gets a note on standard error. A file rewritten in place while it is read, keeping its\n"
    "size, within one tick of the file system's clock cannot be told from an unchanged one.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written, 2 on a usage error, 3 with --strict\n"
    "when a file got the empty type or a GenBank record got a note.\n"};

// The flags of the window's option boxes, in the boxes' order.
constexpr std::pair<const char*, kavrel::Option> OPTION_FLAGS[] = {
    {"count", kavrel::Option::CountSequences},
    {"lengths", kavrel::Option::MeanMinMax},
    {"acgt", kavrel::Option::ACGTpercent},
    {"missing", kavrel::Option::MissingPercent},
    {"count-empty", kavrel::Option::CountEmpty},
    {"list-missing-only", kavrel::Option::ListMissingOnly},
    {"list-unaligned", kavrel::Option::ListUnaligned},
    {"list-empty", kavrel::Option::ListEmtpy},
    {"detailed", kavrel::Option::Detailed},
    {"sites", kavrel::Option::Sites},
    {"taxa", kavrel::Option::Taxa},
    {"list-names", kavrel::Option::ListNames},
    {"list-identical", kavrel::Option::ListIdentical},
    {"records", kavrel::Option::Records},
};

constexpr melvorin::OptionSpec OPTIONS[] = {
    {"output", 'o', true},        {"out-dir", 'd', true},
    {"jobs", 'j', true},          {"strict", 0, false},
    {"count", 0, false},          {"lengths", 0, false},
    {"acgt", 0, false},           {"missing", 0, false},
    {"count-empty", 0, false},    {"list-missing-only", 0, false},
    {"list-unaligned", 0, false}, {"list-empty", 0, false},
    {"detailed", 0, false},       {"sites", 0, false},
    {"taxa", 0, false},           {"list-names", 0, false},
    {"list-identical", 0, false}, {"records", 0, false},
    {"all", 0, false},
};

// A line on standard error, control characters escaped: it may carry a path. One write, so that lines from several
// threads do not mix.
void say(std::string_view text) {
  const std::string line = std::string(PROGRAM.name) + ": " + pelvane::escaped(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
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

// The temporary files of the output while they exist, for the signal handler to remove: -o, summary.txt and one
// per option file at most.
constexpr std::size_t MAX_OUTPUTS = 2 + kavrel::REPORT_FILE_NAMES.size();
char temporary_outputs[MAX_OUTPUTS][4096];

extern "C" void remove_temporaries_and_die(int signal) {
  for (const char* temporary : temporary_outputs)
    if (temporary[0] != '\0') ::unlink(temporary);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Output files written whole or not at all: each goes to a temporary twin first, and all are put in place only once
// every one is complete. A signal removes the temporary files.
class Outputs {
 public:
  Outputs() {
    // A signal ignored from the start (nohup, a background job) stays ignored.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
      if (std::signal(signal, remove_temporaries_and_die) == SIG_IGN) std::signal(signal, SIG_IGN);
    }
  }

  kavrel::AtomicFile& open(const std::filesystem::path& path) {
    files_.push_back(std::make_unique<kavrel::AtomicFile>(path));
    const std::string& temporary = files_.back()->temporary().native();
    if (temporary.size() < sizeof temporary_outputs[0])
      std::memcpy(temporary_outputs[files_.size() - 1], temporary.c_str(), temporary.size() + 1);
    return *files_.back();
  }

  void commit() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      files_[i]->commit();
      temporary_outputs[i][0] = '\0';
    }
  }

 private:
  std::vector<std::unique_ptr<kavrel::AtomicFile>> files_;
};

kavrel::OptionSet options_of(const melvorin::CommandLine& line) {
  kavrel::OptionSet options;
  for (const auto& [flag, option] : OPTION_FLAGS)
    if (line.has(flag) || line.has("all")) options.insert(option);
  return options;
}

int summarise(const melvorin::CommandLine& line) {
  for (const std::string& path : line.operands) {
    if (path == "-") throw melvorin::UsageError("standard input ('-') cannot be summarised; give file or folder paths");
  }
  const unsigned jobs = melvorin::jobs_of(line, pelvane::core_count());
  const bool to_file = line.has("output");
  const std::filesystem::path output = line.last("output");
  if (to_file && output.empty()) throw melvorin::UsageError("option -o needs a FILE");
  const bool to_dir = line.has("out-dir");
  const std::filesystem::path out_dir = line.last("out-dir");
  if (to_dir && out_dir.empty()) throw melvorin::UsageError("option --out-dir needs a DIR");
  const kavrel::OptionSet options = options_of(line);
  if (!options.empty() && !to_dir) throw melvorin::UsageError("the options of the summary window need --out-dir");

  // Standard output carries only the table.
  pelvane::TerminalTrace trace(stderr, std::string(PROGRAM.name));
  bool made_dir = false;
  try {
    const std::vector<std::filesystem::path> files = expand(line.operands);
    std::vector<std::filesystem::path> targets;
    if (to_file) targets.push_back(output);
    if (to_dir) {
      for (std::string_view name : kavrel::output_file_names(options)) targets.push_back(out_dir / name);
    }
    for (const std::filesystem::path& target : targets) refuse_input_as_output(target, files);

    Outputs outputs;
    std::string table;
    std::map<std::string_view, kavrel::AtomicFile*> opened;
    // The option files stream into place as they are made: sequences.tsv, written while the files are read, may be
    // far larger than memory allows.
    const auto sink = [&](std::string_view name, std::string_view bytes) {
      if (name == kavrel::SUMMARY_FILE_NAME) table.append(bytes);
      if (!to_dir) return;
      kavrel::AtomicFile*& file = opened[name];
      if (file == nullptr) {
        made_dir = std::filesystem::create_directories(out_dir) || made_dir;
        file = &outputs.open(out_dir / name);
      }
      file->write(bytes);
    };
    const std::vector<kavrel::FileReport> reports = kavrel::analyse_and_write(files, options, jobs, sink, trace);
    bool noted = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (reports[i].note) say(files[i].native() + ": " + *reports[i].note);
      for (const std::string& note : reports[i].record_notes) say(files[i].native() + ": " + note);
      noted = noted || !reports[i].record_notes.empty();
    }
    if (to_file) outputs.open(output).write(table);
    outputs.commit();
    if (!to_file) {
      std::cout << table << std::flush;
      if (!std::cout) throw std::runtime_error("cannot write to standard output");
    }
    const bool unfit =
        std::ranges::any_of(reports, [](const kavrel::FileReport& report) { return report.row.file_type.empty(); });
    return line.has("strict") && (unfit || noted) ? 3 : 0;
  } catch (const melvorin::UsageError&) {
    throw;
  } catch (const std::exception& e) {
    // sequences.tsv is begun when the analysis starts: a failed run takes away the folder that it made for it.
    if (made_dir) {
      std::error_code ignored;
      std::filesystem::remove(out_dir, ignored);
    }
    say(e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) { return melvorin::run_program(PROGRAM, argc, argv, OPTIONS, summarise); }
