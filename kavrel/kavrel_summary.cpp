// kavrel-summary: the summary table of files and folders, on standard output or into a file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/cli/barcode_options.h"
#include "common/cli/command_line.h"
#include "kavrel/library/in_order.h"
#include "kavrel/library/options.h"
#include "kavrel/library/output_set.h"
#include "kavrel/library/reports.h"
#include "kavrel/library/summary.h"
#include "pelvane/library/error_description.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/text.h"

namespace {

// The name also stands before each line that say writes and is handed to the trace in summarise.
// The long text promises file names, defaults and the exit statuses 0, 1, 2 and 3, so a change to
// what summarise returns or refuses has to be made here as well.
constexpr melvorin::Program PROGRAM{
    "kavrel-summary",
    "usage: kavrel-summary [-o FILE | -d DIR [OPTION...]] [-j N] [--detect-types] [--keep-going] [--strict]\n"
    "                      [--barcodes [--genetic-code N] [--marker NAME]] PATH...\n",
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
    "      --strict       exit with status 3 when a file does not fit its type, a GenBank record gets a note, a\n"
    "                     PHYLIP, NEXUS or Clustal file gets a level-1 finding (noted on standard error) or a\n"
    "                     path does not exist\n"
    "      --detect-types tell each file's type from its content, not its name: a first non-blank line that\n"
    "                     begins with \">\" makes it Fasta, with \"LOCUS\" (also after a release header)\n"
    "                     Genbank (counted in records), \"#NEXUS\" Nexus, \"CLUSTAL\" (\"MUSCLE\", \"PROBCONS\")\n"
    "                     Clustal, two whole numbers Phylip, \"@\" with a sequence line and a \"+\" line Fastq,\n"
    "                     anything else Tab; an empty, binary, PDF, spreadsheet or tree file gets the empty\n"
    "                     type, 0 and a note saying what it looks like; compressed files by their content. The\n"
    "                     option files follow the same types.\n"
    "      --keep-going   go on past a file that cannot be read or whose reading fails: it gets a row with the\n"
    "                     empty type and 0, its error goes to standard error and, with --out-dir, to errors.tsv\n"
    "                     (File, Path, Error; written, its column line alone when no file failed). Exit status 1\n"
    "                     at the end when any file failed.\n"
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
    "      --report             lengths.svg and missing.svg: histograms of sequence lengths (per file, up to 24\n"
    "                           files) and of missing data per sequence; report.html: one page with the summary,\n"
    "                           the statistics, the lists' counts and the charts, for a browser or a printer;\n"
    "                           with --records also records.svg: GenBank records by year, country and place\n"
    "      --all                every option above\n"
    "      --barcodes           barcodes.tsv: each sequence as a barcode: its span from the first to the last\n"
    "                           A, C, G or T, bases, ambiguous %, the reading frame with the fewest stop codons,\n"
    "                           the stops' positions and a verdict (not part of --all)\n"
    "      --genetic-code N     with --barcodes: the NCBI translation table that says which codons are stops:\n"
    "                           1-6, 9-16, 21-33 (default 5, invertebrate mitochondrial; 2 for vertebrates)\n"
    "      --marker NAME        with --barcodes: the verdict's limits, COI-5P (default) and rbcL at least 500\n"
    "                           bases, matK at least 700, each at most 1 % ambiguous and no stop; none: no verdict\n"
    "A file that does not fit its type has empty cells in statistics.tsv and sites.tsv, and no lines in the lists.\n"
    "\n"
    "The fitness tests look at the first 100 lines of a file. A file taken as a table that looks like another\n"
    "format or kind of file gets a note on standard error (unless --detect-types). A file rewritten in place while\n"
    "it is read, keeping its size, within one tick of the file system's clock cannot be told from an unchanged one.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written, 2 on a usage error, 3 with --strict\n"
    "when a file got the empty type, a GenBank record or a PHYLIP, NEXUS or Clustal file got a note or a path was\n"
    "skipped.\n"};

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
    {"report", kavrel::Option::ChartsReport},
};

// Each entry is the long name, the one-letter form (0 for none) and whether a value follows. Flags
// of OPTION_FLAGS have to be repeated here under the same spelling, because options_of looks them
// up by that name on the parsed command line. A new box therefore needs an entry in both tables.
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
    {"report", 0, false},         {"all", 0, false},
    {"detect-types", 0, false},   {"keep-going", 0, false},
    {"barcodes", 0, false},       {"genetic-code", 0, true},
    {"marker", 0, true},
};

// A line on standard error, control characters escaped: it may carry a path. One write, so that lines from several
// threads do not mix.
void say(std::string_view text) {
  // The line break is added after escaping, so it stays a real one, while a line break inside a
  // path is escaped and cannot split the message in two.
  const std::string line = std::string(PROGRAM.name) + ": " + pelvane::escaped(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The files the command-line paths stand for, a folder's in byte order of their names. A path that does not exist
// is skipped with a note and counted in `skipped`; a folder that cannot be listed stands for itself when the run
// keeps going (its row tells the failure), else ends the run.
std::vector<std::filesystem::path> expand(const std::vector<std::string>& paths, bool keep_going,
                                          std::size_t& skipped) {
  // Files are gathered operand by operand, so the result keeps the order of the command line. A
  // file named twice, or named and also inside a listed folder, is not merged here and stays in
  // the list twice.
  std::vector<std::filesystem::path> files;
  for (const std::string& path : paths) {
    const std::filesystem::path listed = path;
    std::vector<std::filesystem::path> missing;
    // The call gets a span of one path, not the whole list, so that a missing entry can be put
    // down to this operand and the sorting below stays within it.
    std::vector<std::filesystem::path> found = kavrel::expand_listed({&listed, 1}, keep_going, missing);
    if (!missing.empty()) {
      say(path + ": no such file or folder; skipped");
      ++skipped;
    }
    // Only this operand's files are sorted, by the bytes of the last path component. For the
    // operands z.fas and a folder holding b.fas and B.fas, the order is z.fas, B.fas, b.fas: upper
    // case comes before lower case in ASCII, and z.fas keeps its place in front.
    std::ranges::sort(found, {}, [](const std::filesystem::path& p) { return p.filename().native(); });
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

// Refuses an output file that is one of the inputs (links followed), before anything is read.
void refuse_input_as_output(const std::filesystem::path& output, const std::vector<std::filesystem::path>& files) {
  // Files are compared by device and inode, not by path text, so a.fas, ./a.fas and a link to it
  // all count as the same file.
  struct stat out {};
  // An output that does not exist yet cannot be one of the inputs. Any other failure of stat also
  // ends the check here, without an error.
  if (::stat(output.c_str(), &out) != 0) return;
  for (const std::filesystem::path& file : files) {
    struct stat in {};
    // An input that cannot be examined is passed over, as its own error belongs to the reading
    // later on. The exception is a usage error, which summarise lets through instead of turning it
    // into status 1.
    if (::stat(file.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      throw melvorin::UsageError("the output file " + pelvane::escaped(output.native()) + " is also an input (" +
                                 pelvane::escaped(file.native()) + ")");
  }
}

// Runs when the process is told to stop: it first removes the outputs that have not taken their
// places, then lets the signal end the process as if it had never been caught, so that a calling
// shell sees a death by signal and not an ordinary exit.
extern "C" void remove_outputs_and_die(int signal) {
  kavrel::remove_uncommitted_outputs();
  // The default action has to be back before the signal is raised again; otherwise raise would
  // lead into this handler once more instead of ending the process.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// SIGPIPE is among the signals because the table may go into a pipe whose reader has already left,
// as with head; the uncommitted outputs are then removed too.
void install_signal_handlers() {
  // A signal ignored from the start (nohup, a background job) stays ignored.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    // std::signal tells the former action only by installing a new one, so the handler is set
    // first and taken back when the answer is SIG_IGN. Under nohup, SIGHUP is ignored at the start
    // and is so again after this line.
    if (std::signal(signal, remove_outputs_and_die) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
}

// --all puts in every option of OPTION_FLAGS, and naming a flag beside it changes nothing, as the
// result is a set. --barcodes is not in that table, so --all does not bring it in; it travels in
// the analysis settings instead.
kavrel::OptionSet options_of(const melvorin::CommandLine& line) {
  kavrel::OptionSet options;
  for (const auto& [flag, option] : OPTION_FLAGS)
    if (line.has(flag) || line.has("all")) options.insert(option);
  return options;
}

// Does the whole run and returns the exit status. Usage errors that the command line alone can
// show are thrown first, before any file is touched. Then come the expansion of paths, the
// analysis, the notes, the table and last the commit, and a failure before the commit leaves
// earlier outputs as they were.
int summarise(const melvorin::CommandLine& line) {
  for (const std::string& path : line.operands) {
    // Without this, a lone dash would be looked up as a path. A file that really has this name can
    // still be given as ./- because only the exact text is refused.
    if (path == "-") throw melvorin::UsageError("standard input ('-') cannot be summarised; give file or folder paths");
  }
  const unsigned jobs = melvorin::jobs_of(line, pelvane::core_count());
  // Whether the option was given is kept apart from its value, so that an empty FILE is refused
  // while a missing option just means standard output.
  const bool to_file = line.has("output");
  const std::filesystem::path output = line.last("output");
  if (to_file && output.empty()) throw melvorin::UsageError("option -o needs a FILE");
  const bool to_dir = line.has("out-dir");
  const std::filesystem::path out_dir = line.last("out-dir");
  if (to_dir && out_dir.empty()) throw melvorin::UsageError("option --out-dir needs a DIR");
  const kavrel::OptionSet options = options_of(line);
  const kavrel::AnalysisSettings settings{line.has("detect-types"), line.has("keep-going"),
                                          melvorin::barcode_settings_of(line)};
  // This runs after options_of, so --all is refused without a folder just like a single flag.
  // --detect-types, --keep-going and --strict are not in the option set and work without one.
  if ((!options.empty() || settings.barcodes) && !to_dir)
    throw melvorin::UsageError("the options of the summary window need --out-dir");

  // Standard output carries only the table.
  pelvane::TerminalTrace trace(stderr, std::string(PROGRAM.name));
  try {
    std::size_t skipped = 0;
    // With --keep-going a folder that cannot be listed comes back as an entry of its own; without
    // it the error ends the run here, before any output is opened.
    const std::vector<std::filesystem::path> files = expand(line.operands, settings.keep_going, skipped);
    // Collects every place this run may write to. With neither -o nor --out-dir it stays empty and
    // the check below has nothing to compare.
    std::vector<std::filesystem::path> targets;
    if (to_file) targets.push_back(output);
    if (to_dir) {
      for (std::string_view name : kavrel::output_file_names(options, settings)) targets.push_back(out_dir / name);
    }
    // This has to come before the outputs are opened: a summary.txt in DIR that is also an input
    // would otherwise be replaced by the result of reading it.
    for (const std::filesystem::path& target : targets) refuse_input_as_output(target, files);

    // The handlers are in place before the first output is opened, so no unfinished file can exist
    // while a signal would still end the process without removing it.
    install_signal_handlers();
    // One set holds the option files and the -o file alike, so they are finished and committed
    // together. It lives inside the try block, and leaving that block by an exception destroys it
    // before commit is reached.
    kavrel::OutputSet outputs(kavrel::OutputSet::Policy::AllOrNothing);
    // The summary is kept in memory in full, whatever the options, because it goes to standard
    // output or FILE only after the analysis has succeeded.
    std::string table;
    // The keys are views and own no characters, so a name passed to the sink has to stay alive as
    // long as this map.
    std::map<std::string_view, kavrel::OutputSet::File*> opened;
    // The option files stream into place as they are made: sequences.tsv, written while the files are read, may be
    // far larger than memory allows.
    const auto sink = [&](std::string_view name, std::string_view bytes) {
      // The summary's bytes are kept here and, with --out-dir, also go on to the file below, so
      // both copies are the same. Without a folder the bytes of all other names are dropped.
      if (name == kavrel::SUMMARY_FILE_NAME) table.append(bytes);
      if (!to_dir) return;
      // The folder is made at the first bytes, not earlier, so a run that fails before producing
      // anything does not create it. Later calls find the map filled and skip this step.
      if (opened.empty()) outputs.make_folder(out_dir);
      // A name seen for the first time gets a null slot, which the next line fills through the
      // reference; further pieces under that name find the file open and are added to it.
      kavrel::OutputSet::File*& file = opened[name];
      if (file == nullptr) file = &outputs.open(out_dir / name, kavrel::OutputSet::Place::Entry);
      file->write(bytes);
    };
    // The reports are parallel to the files: reports[i] tells about files[i], which the loop below
    // relies on.
    const std::vector<kavrel::FileReport> reports =
        kavrel::analyse_and_write(files, options, jobs, sink, trace, {}, nullptr, settings);
    bool noted = false;
    bool failed = false;
    // Notes are printed after the analysis and in the order of the files, so they do not depend on
    // which thread finished first.
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (reports[i].note) say(files[i].native() + ": " + *reports[i].note + " (--detect-types)");
      if (reports[i].unfit_reason) say(files[i].native() + ": " + *reports[i].unfit_reason);
      if (reports[i].matrix_note) say(files[i].native() + ": " + *reports[i].matrix_note);
      for (const std::string& note : reports[i].record_notes) say(files[i].native() + ": " + note);
      // Only record and matrix notes count for --strict here. A type note or an unfit reason does
      // not set the flag; such a file counts through its empty type further down, if it has one.
      noted = noted || !reports[i].record_notes.empty() || reports[i].matrix_note.has_value();
      if (reports[i].failure) {
        say(reports[i].failure->error);
        failed = true;
      }
    }
    // The table is complete only now. It is written through the set like the others, so FILE takes
    // its place at the commit and not here.
    if (to_file) outputs.open(output, kavrel::OutputSet::Place::Followed).write(table);
    // Standard output before the files take their places, so that a failure there leaves them as they were.
    outputs.finish();
    if (!to_file) {
      // The flush comes before the test because a full disk may show only when the buffered bytes
      // are really written. The exception then leads to status 1 without a commit.
      std::cout << table << std::flush;
      if (!std::cout) throw std::runtime_error("cannot write to standard output");
    }
    // From here on the new files are in their places. The statuses below are decided afterwards,
    // so a run with --keep-going or --strict that returns 1 or 3 has still delivered its outputs.
    outputs.commit();
    // A failed file wins over --strict: with both, the status is 1 and not 3, although the failed
    // file's row also has the empty type.
    if (failed) return 1;
    const bool unfit =
        std::ranges::any_of(reports, [](const kavrel::FileReport& report) { return report.row.file_type.empty(); });
    // Without any files nothing is unfit or noted, so --strict returns 0 unless a path was
    // skipped.
    return line.has("strict") && (unfit || noted || skipped > 0) ? 3 : 0;
  } catch (const melvorin::UsageError&) {
    // Handlers are tried in order, so this one stands before the general one. It passes usage
    // errors on to the caller, which keeps them from being reported as failed reading with status
    // 1.
    throw;
  } catch (const std::exception& e) {
    // The output set is gone by now: every place is as it was and the folders it made are removed.
    // A reader's error names its file, record and line.
    say(pelvane::describe_error(e));
    return 1;
  }
}

}  // namespace

// run_program receives summarise as a function to call with the parsed command line. Help and
// version are not in OPTIONS, and summarise does not ask for them.
int main(int argc, char** argv) { return melvorin::run_program(PROGRAM, argc, argv, OPTIONS, summarise); }
