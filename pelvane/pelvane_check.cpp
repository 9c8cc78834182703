// pelvane-check: the diagnostic window's runs from the terminal. Standard output receives exactly what the window's
// output area would hold, and a line feed; or, with --format json, one JSON document; with --format tsv, a table.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cli/barcode_options.h"
#include "common/cli/command_line.h"
#include "pelvane/library/diagnostic_json.h"
#include "pelvane/library/diagnostic_run.h"
#include "pelvane/library/error_description.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/text.h"
#include "pelvane/library/threads.h"

namespace {

using melvorin::UsageError;
using pelvane::FileSelection;

constexpr melvorin::Program PROGRAM{
    "pelvane-check",
    "usage: pelvane-check [--level 1|2|3] [--aligned] [--strict] [--format text|json|tsv] [-j N]\n"
    "                     [--barcodes [--genetic-code N] [--marker NAME]] [--query TYPE:PATH]\n"
    "                     [--reference TYPE:PATH]...\n",
    "\n"
    "Runs the level-1, level-2 or level-3 diagnostic on a query file and any number of reference files and prints\n"
    "what the diagnostic window shows.\n"
    "\n"
    "  --level 1|2|3           level 1: existence, file type, table header, sequence count (default);\n"
    "                          level 2: sequence statistics; level 3: identifiers and sequences that\n"
    "                          comparison programs refuse or confuse\n"
    "  --aligned               the query file is already aligned: level 1 also checks the lengths of its first\n"
    "                          3,000 sequences\n"
    "  --barcodes              after the level's checks, check each sequence as a barcode: StopCodons in its\n"
    "                          reading frame, ShortBarcodes and AmbiguousBarcodes by the marker's limits\n"
    "  --genetic-code N        the NCBI translation table that says which codons are stops: 1-6, 9-16, 21-33\n"
    "                          (default 5, invertebrate mitochondrial; 2 for vertebrates)\n"
    "  --marker NAME           COI-5P (default), rbcL, matK: at least 500, 500 or 700 bases and at most 1 %\n"
    "                          ambiguous; none: stop codons only\n"
    "  --query TYPE:PATH       the query file (at most one)\n"
    "  --reference TYPE:PATH   a reference file (any number, checked in order)\n"
    "  --strict                exit with status 3 when the run completed and wrote a finding\n"
    "  --format text|json|tsv  text as the window shows it (default), one JSON document, or a tidy table: the\n"
    "                          columns role, path, kind, finding, field, value, one line per field of each message\n"
    "                          (a message without fields has one line with field and value empty), quoted as\n"
    "                          kavrel-summary quotes its table; a value is its text or compact JSON\n"
    "  -j, --jobs N            compute on up to N threads at once (default: the number of cores); the output is\n"
    "                          the same for every N\n"
    "  -h, --help              this text\n"
    "  --version               the version\n"
    "\n"
    "At least one --query or --reference is needed. TYPE is tab, fasta, genbank, newick, phylip, nexus, clustal or\n"
    "fastq, in any case; PATH is all that follows the first colon, and an empty PATH is skipped. A compressed file (gzip, bzip2, xz, zstd) is read\n"
    "as its content. The fitness tests look at the first 100 lines of a file (10 records of a GenBank file).\n"
    "Findings are FileNotFound, InvalidFileType, MissingColumns, InvalidColumns, NonAlignedSequences, NoAlignment,\n"
    "MissingDataOnlySequences, WrongCharacters, DuplicateSeqids, the level-3 kinds (UnsafeSeqids, EmptySeqids,\n"
    "SeqidCollisions, IdenticalSequences, ReverseComplementSequences, LengthOutliers), the barcode kinds\n"
    "(StopCodons, ShortBarcodes, AmbiguousBarcodes) and the PHYLIP and NEXUS kinds (DeclaredDimensionsDiffer,\n"
    "FormatProblems); every other message is information. A file rewritten in place "
    "while it is checked, keeping its size, within one tick of the file\n"
    "system's clock cannot be told from an unchanged one.\n"
    "\n"
    "Exit status: 0 done, 1 an error ended the run (the output so far stays on standard output, the error goes to\n"
    "standard error), 2 wrong usage, 3 done with a finding under --strict.\n"};

// Each row is the long name, the short letter (0 for none) and whether a value follows. A row
// alone has no effect: parse() has branches for most of the options, while jobs, barcodes,
// genetic-code and marker have none there and are left to jobs_of() and barcode_settings_of(),
// which get the whole line.
constexpr melvorin::OptionSpec OPTIONS[] = {
    {"level", 0, true},  {"aligned", 0, false}, {"query", 0, true},     {"reference", 0, true},    {"strict", 0, false},
    {"format", 0, true}, {"jobs", 'j', true},   {"barcodes", 0, false}, {"genetic-code", 0, true}, {"marker", 0, true}};

struct Options {
  pelvane::Level level = pelvane::Level::One;
  bool aligned = false;
  bool strict = false;
  enum class Format { Text, Json, Tsv } format = Format::Text;
  // An absent path stands for no query file, which is also what an empty PATH gives.
  FileSelection query{std::nullopt, pelvane::FileType::Tab};
  std::vector<FileSelection> references;
  unsigned jobs = 1;
  std::optional<pelvane::BarcodeSettings> barcodes;
};

// Only the first colon separates, so fasta:a:b.fas is the type fasta and the path a:b.fas. The
// type is looked up before the path is tested, so an unknown type is refused even when the path is
// empty.
FileSelection parse_selection(std::string_view option, std::string_view value) {
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) throw UsageError("--" + std::string(option) + " needs TYPE:PATH");
  const std::string_view type_name = value.substr(0, colon);
  const auto type = pelvane::file_type_named(type_name);
  if (!type) throw UsageError("unknown file type '" + std::string(type_name) + "'");
  const std::string_view path = value.substr(colon + 1);
  if (path.empty()) return {std::nullopt, *type};
  return {std::filesystem::path(path), *type};
}

Options parse(const melvorin::CommandLine& line) {
  if (!line.operands.empty()) throw UsageError("unexpected argument '" + line.operands.front() + "'");
  Options options;
  options.jobs = melvorin::jobs_of(line, pelvane::core_count());
  // Kept apart from options.query because "--query fasta:" leaves no path there and still counts
  // as given: a second --query is refused after it, and the check for at least one file lets it
  // through.
  bool query_given = false;
  // A repeated --level or --format replaces the earlier value, --reference adds to the list, whose
  // order is the order of checking, and a second --query is refused.
  for (const auto& [name, value] : line.options) {
    if (name == "aligned") {
      options.aligned = true;
    } else if (name == "strict") {
      options.strict = true;
    } else if (name == "level") {
      // Only a single digit from 1 to 3 passes, so value[0] is the whole number: for "2" the
      // difference '2' - '0' is 2. The cast needs the enumerators of Level to have the values of
      // their digits.
      if (value != "1" && value != "2" && value != "3") throw UsageError("--level must be 1, 2 or 3");
      options.level = static_cast<pelvane::Level>(value[0] - '0');
    } else if (name == "format") {
      if (value != "text" && value != "json" && value != "tsv") throw UsageError("--format must be text, json or tsv");
      options.format = value == "json"  ? Options::Format::Json
                       : value == "tsv" ? Options::Format::Tsv
                                        : Options::Format::Text;
    } else if (name == "query") {
      if (query_given) throw UsageError("--query given twice");
      query_given = true;
      options.query = parse_selection(name, value);
    } else if (name == "reference") {
      options.references.push_back(parse_selection(name, value));
    }
  }
  options.barcodes = melvorin::barcode_settings_of(line);
  if (!query_given && options.references.empty()) throw UsageError("give a --query or a --reference file");
  return options;
}

// Writes the bytes the text was read from, so that a path with undecodable bytes comes out as it went in.
class StandardOutput : public pelvane::DiagnosticOutput {
 public:
  void write(std::string_view text) override {
    // Most text is ASCII, which is its own bytes; a long rendering of wrong characters is hundreds of MB of it.
    if (pelvane::is_ascii(text)) {
      // The result is not looked at here: a failed write sets the stream's error flag, which stays
      // set until check() reads it after the run.
      std::fwrite(text.data(), 1, text.size(), stdout);
      return;
    }
    const std::string bytes = pelvane::encode_raw(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  }
};

// Passes the run on to the text or the JSON form, and keeps what the exit status and an error need.
class Run : public pelvane::DiagnosticListener {
 public:
  explicit Run(pelvane::DiagnosticListener& form) : form_(&form) {}
  void file_started(pelvane::FileRole role, pelvane::FileType filetype, const std::filesystem::path& path) override {
    // Set before the call goes on, so that an error thrown while the form handles it is already
    // described with this file's path.
    current_ = path;
    form_->file_started(role, filetype, path);
  }
  void message(const pelvane::Message& message) override {
    // Once true it stays true: one finding in any file decides the status of the whole run.
    finding_ = finding_ || pelvane::is_finding(message);
    form_->message(message);
  }
  void completed(pelvane::Level level) override { form_->completed(level); }

  // Empty until the first file_started(), so an error before that is described with an empty path.
  const std::filesystem::path& current() const { return current_; }
  bool finding() const { return finding_; }

 private:
  // Not owned: the form must outlive the Run. In check() the forms are declared before it and so
  // are destroyed after it.
  pelvane::DiagnosticListener* form_;
  std::filesystem::path current_;
  bool finding_ = false;
};

int check(const melvorin::CommandLine& line) {
  // Outside the try below, so that a UsageError leaves check() for its caller instead of becoming
  // an error of the run with status 1.
  const Options options = parse(line);
  pelvane::TerminalTrace trace(stderr, std::string(PROGRAM.name));
  StandardOutput output;
  const bool json_form = options.format == Options::Format::Json;
  pelvane::DiagnosticText text(output, true);
  pelvane::DiagnosticJson json(options.level, output);
  std::optional<pelvane::DiagnosticTsv> tsv;
  if (options.format == Options::Format::Tsv) tsv.emplace(output);
  // The casts give the branches one common type, the listener base, and keep them references: Run
  // gets the form object itself, not a copy. The text and JSON forms exist in every run, but only
  // the form chosen here receives the run's events.
  Run run(json_form ? static_cast<pelvane::DiagnosticListener&>(json)
          : tsv     ? static_cast<pelvane::DiagnosticListener&>(*tsv)
                    : text);
  // The budget holds N to the cores: with -j 64 on 8 cores it has 8 threads, this one and 7 more
  // that can be started.
  pelvane::ThreadBudget threads(options.jobs);
  std::string error;
  try {
    pelvane::run_diagnostic(options.level, options.query, options.aligned, options.references, run, trace, threads,
                            options.barcodes);
  } catch (const std::exception& e) {
    // From here on a non-empty error is the sign of failure, so the text made here also decides
    // the status and whether the text form gets its last line feed.
    error = pelvane::describe_error(e, run.current());
  }
  // The JSON form is finished after a failure too, with the error passed in. The text form gets
  // its line feed only after a complete run, and the table gets nothing added.
  if (json_form) {
    json.finish(error);
  } else if (error.empty() && !tsv) {
    std::fputc('\n', stdout);
  }
  // Output is buffered, so a full disk may show only at the flush, which therefore comes first.
  // The flag is needed as well: it remembers a write that failed during the run even if this flush
  // succeeds.
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  // An error of the run goes before a failed write: when both happened, only the first is printed,
  // and the status is 1 either way.
  if (!error.empty()) {
    // %s reads up to a null character, which name.data() has because the name is a string literal.
    std::fprintf(stderr, "%s: %s\n", PROGRAM.name.data(), pelvane::escaped(error).c_str());
    return 1;
  }
  if (!written) {
    std::fprintf(stderr, "%s: cannot write standard output\n", PROGRAM.name.data());
    return 1;
  }
  // Reached only by a run that completed and was written, so status 1 wins over 3. A missing
  // reference file, reported as FileNotFound, gives 0 without --strict and 3 with it.
  return options.strict && run.finding() ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) { return melvorin::run_program(PROGRAM, argc, argv, OPTIONS, check); }
