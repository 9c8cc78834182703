// What the option boxes (and the matching kavrel-summary flags) ask for beside summary.txt: statistics of each
// file's sequences and lists of particular sequences, each as a tab-separated file quoted as summary.txt is. The
// figures are those of the level-2 statistics, computed by the same engine code. With no option asked, only
// summary.txt is written.
//
//   std::vector<FileReport> reports = analyse_files(files, {Option::MeanMinMax}, 2);
//   write_outputs(reports, {Option::MeanMinMax}, [&](std::string_view name, std::string_view bytes) { … });
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavrel/library/alignment_reports.h"
#include "kavrel/library/barcode_lists.h"
#include "kavrel/library/charts.h"
#include "kavrel/library/level3_lists.h"
#include "kavrel/library/options.h"
#include "kavrel/library/records.h"
#include "kavrel/library/ordered_lines.h"
#include "kavrel/library/summary.h"
#include "pelvane/library/counted_sequences.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/messages.h"

namespace kavrel {

using OptionSet = std::set<Option>;

// The ticked options of an option map.
OptionSet ticked(const std::map<Option, bool>& options);

// The files the options add, in the order they are written.
inline constexpr std::string_view STATISTICS_FILE_NAME = "statistics.tsv";      // CountSequences … CountEmpty
inline constexpr std::string_view MISSING_ONLY_FILE_NAME = "missing-only.tsv";  // ListMissingOnly
inline constexpr std::string_view UNALIGNED_FILE_NAME = "unaligned.tsv";        // ListUnaligned
inline constexpr std::string_view EMPTY_FILE_NAME = "empty.tsv";                // ListEmtpy
inline constexpr std::string_view SEQUENCES_FILE_NAME = "sequences.tsv";        // Detailed
inline constexpr std::string_view LENGTHS_CHART_FILE_NAME = "lengths.svg";      // ChartsReport
inline constexpr std::string_view MISSING_CHART_FILE_NAME = "missing.svg";      // ChartsReport
inline constexpr std::string_view REPORT_PAGE_FILE_NAME = "report.html";        // ChartsReport
inline constexpr std::string_view OCCUPANCY_CHART_FILE_NAME = "occupancy.svg";  // ChartsReport with Taxa
inline constexpr std::string_view RECORDS_CHART_FILE_NAME = "records.svg";      // ChartsReport with Records
// Records: records.tsv, records.fas and records.txt (records.h); Sites and Taxa: alignment_reports.h; ListNames and
// ListIdentical: names.tsv and identical.tsv (level3_lists.h); the barcode check: barcodes.tsv (barcode_lists.h).
inline constexpr std::array<std::string_view, 20> REPORT_FILE_NAMES{
    STATISTICS_FILE_NAME,      MISSING_ONLY_FILE_NAME, UNALIGNED_FILE_NAME,     EMPTY_FILE_NAME,
    NAMES_FILE_NAME,           IDENTICAL_FILE_NAME,    SITES_FILE_NAME,         TAXA_FILE_NAME,
    OCCUPANCY_FILE_NAME,       COMPLETENESS_FILE_NAME, LENGTHS_CHART_FILE_NAME, MISSING_CHART_FILE_NAME,
    OCCUPANCY_CHART_FILE_NAME, REPORT_PAGE_FILE_NAME,  SEQUENCES_FILE_NAME,     RECORDS_TABLE_FILE_NAME,
    RECORDS_FASTA_FILE_NAME,   RECORDS_TEXT_FILE_NAME, RECORDS_CHART_FILE_NAME, BARCODES_FILE_NAME};

// The file that the setting "keep going" adds beside summary.txt: File, Path, Error for every file that failed.
inline constexpr std::string_view ERRORS_FILE_NAME = "errors.tsv";

// The settings of an analysis that are not report options, all off by default, so that every output stays as the
// file names decide. `detect_types`: a file's type comes from its content (content_type), not its name, and a
// GenBank file gets the row type "Genbank" and figures. `keep_going`: a file that cannot be read, or whose reading
// fails, gets a row with the empty type and 0 and a line in errors.tsv, and the other files are analysed.
// `barcodes`: the barcode check of every sequence of each file that fits its type, written to barcodes.tsv.
struct AnalysisSettings {
  bool detect_types = false;
  bool keep_going = false;
  std::optional<pelvane::BarcodeSettings> barcodes = std::nullopt;
};

// A figure as the option files write it: two decimals and a full stop, whatever the locale ("43.75", "0.00").
std::string figure_text(double value);
void append_figure(std::string& out, double value);
// A whole number as the option files write it: its digits.
void append_number(std::string& out, std::size_t number);

// A tab-separated line of fields appended to a text, each quoted as summary.txt quotes its fields; an empty optional
// is an empty cell. The line ends when the TableLine goes away. Per-sequence files have millions of lines: no
// stream, no allocation per field.
class TableLine {
 public:
  explicit TableLine(std::string& out) : out_(out) {}
  TableLine(const TableLine&) = delete;
  TableLine& operator=(const TableLine&) = delete;
  ~TableLine() { out_ += '\n'; }

  TableLine& operator<<(std::string_view field) {
    separate();
    append_field(out_, field);
    return *this;
  }
  TableLine& operator<<(std::size_t number) {
    separate();
    append_number(out_, number);
    return *this;
  }
  TableLine& operator<<(std::optional<std::size_t> number) {
    separate();
    if (number) append_number(out_, *number);
    return *this;
  }
  TableLine& figure(std::optional<double> value) {
    separate();
    if (value) append_figure(out_, *value);
    return *this;
  }

 private:
  void separate() {
    if (!first_) out_ += '\t';
    first_ = false;
  }
  std::string& out_;
  bool first_ = true;
};

// One file's figures over all its sequences, exactly as level 2 computes them: mean (a real), minimum and maximum
// (whole) of the lengths; mean, minimum and maximum of the missing-data percentages; the mean share (0 to 1) of A, C,
// G and T, each sequence weighing the same. The means and extremes mean nothing when there is no sequence.
struct FileStatistics {
  std::size_t sequences = 0;
  std::size_t empty = 0;
  std::array<pelvane::Number, 3> length{pelvane::Number::whole(0), pelvane::Number::whole(0),
                                        pelvane::Number::whole(0)};
  std::array<pelvane::Number, 3> missing_percent{pelvane::Number::whole(0), pelvane::Number::whole(0),
                                                 pelvane::Number::whole(0)};
  std::array<double, 4> acgt{};
};

// What one reading of a file's sequences gives: its statistics, its lines of the list files (complete lines, each
// beginning with the file's name), its alignment figures and its taxa. Each is empty unless its option is asked for.
// Its lines of sequences.tsv, which may be far more than memory holds, go elsewhere as they are made.
struct SequenceReport {
  FileStatistics statistics;
  std::string missing_only;
  std::string unaligned;
  std::string empty;
  std::optional<pelvane::AlignmentFigures> sites;  // Sites
  std::optional<FileTaxa> taxa;                    // Taxa
  std::string names;
  std::string identical;
  SequenceHistograms histograms;  // for the charts
};

// The column line of sequences.tsv, before the lines of the files.
inline constexpr std::string_view SEQUENCES_COLUMN_LINE =
    "File\tPosition\tSequence\tLength\tMissing %\tA %\tC %\tG %\tT %\tOdd characters\n";

// A file that failed in an analysis that kept going: its path as given and the error, naming the file.
struct FileFailure {
  std::filesystem::path path;
  std::string error;
};

// One file's part of every output: its summary row, the note on its type, and what its sequences gave when the
// options needed them read and the file fits its type; with Records, the notes on its GenBank records; the failure of
// a file that an analysis kept going past. With Records and ChartsReport, the figures of its records for records.svg.
// A file whose type its content told that does not fit it, or that is no file of sequences or table, has the reason
// (unfit_reason).
struct FileReport {
  SummaryRow row;
  std::optional<std::string> note;
  std::optional<SequenceReport> sequences;
  std::vector<std::string> record_notes;
  std::optional<RecordFigures> record_figures;
  std::optional<FileFailure> failure;
  std::optional<std::string> unfit_reason;
  std::optional<FileBarcodes> barcodes;  // its part of barcodes.tsv, when checked
  std::optional<std::string> matrix_note;  // the level-1 findings of a PHYLIP, NEXUS or Clustal file (matrix_count)
};

// Reads the sequences of a file once, by the reader of `type`, for the figures and lists `options` ask for; a GenBank
// file as the records export reads it, each record named by its accession (the DEFINITION when it has none). `name`
// begins each line. The lines of sequences.tsv, when asked for, go to `sequence_lines` as they are made, some tens
// of kilobytes at a time; without it none are made. `each_piece` sees the bytes of a FASTA file as
// SideWork::each_piece does. Counts on the threads `threads` grants. Checks `cancel` between sequences and throws
// Cancelled; throws what reading throws and what `sequence_lines` throws.
SequenceReport sequence_report(pelvane::FileType type, const std::filesystem::path& path, std::string_view name,
                               const OptionSet& options,
                               const std::function<void(std::string_view)>& sequence_lines = {},
                               const std::atomic<bool>* cancel = nullptr,
                               const std::function<void(std::span<char>)>& each_piece = {},
                               pelvane::ThreadBudget& threads = pelvane::all_cores());

// The reports of all files in input order, computed on up to `jobs` threads at once (across files and within a
// file together): each file's summary row and type note, and its
// sequences read when options are asked and the file fits its type, its lines of sequences.tsv going to
// `sequence_lines` as those of its place among the files (none without it), and its GenBank records to `records`
// when given. Errors, `progress` and `cancel` as in in_order. With `settings.keep_going` a file whose reading throws
// (anything but Cancelled, a lack of memory or a failure of an output) gets the row {name, "", 0} and its error
// instead; its lines of sequences.tsv and records read before the failure stay. A folder among `files` (one that
// could not be listed) fails so, its listing error given.
std::vector<FileReport> analyse_files(std::span<const std::filesystem::path> files, const OptionSet& options,
                                      unsigned jobs, pelvane::Trace& trace = pelvane::standard_output_trace(),
                                      const std::function<void(std::size_t)>& progress = {},
                                      const std::atomic<bool>* cancel = nullptr, OrderedLines* sequence_lines = nullptr,
                                      RecordFiles* records = nullptr, const AnalysisSettings& settings = {});

// The names of the output files for `options`: summary.txt first, then write_outputs' order (the lists, barcodes.tsv
// when `settings` ask for it, then the charts and report.html), then the files written while the files are read: the
// record files and sequences.tsv; errors.tsv last when `settings` keep going.
std::vector<std::string_view> output_file_names(const OptionSet& options, const AnalysisSettings& settings = {});

// Hands every output file but sequences.tsv (which goes out while the files are read) to `sink` piece by piece, one
// file after another in output_file_names order: summary.txt, byte for byte as write_summary gives it, then each
// file the options ask for, then errors.tsv when `settings` keep going (its column line alone when no file failed).
void write_outputs(const std::vector<FileReport>& reports, const OptionSet& options,
                   const std::function<void(std::string_view name, std::string_view bytes)>& sink,
                   const AnalysisSettings& settings = {});

// The files that the listed paths stand for (files_of each), in order. A missing path adds nothing and is named in
// `skipped`. A folder that cannot be listed throws pelvane::FileError, or with `keep_going` stands for itself, so
// that analyse_files gives it a failed row.
std::vector<std::filesystem::path> expand_listed(std::span<const std::filesystem::path> listed, bool keep_going,
                                                 std::vector<std::filesystem::path>& skipped);

// A whole run: the reports of `files` as analyse_files makes them, and every output file handed to `sink` piece by
// piece, one call at a time: sequences.tsv and the record files (when asked) from their column lines on while the
// files are read, their lines in file order; then the other files as write_outputs hands them. Returns the reports.
// Throws as analyse_files and write_outputs do and what `sink` throws; the files that `sink` got are then incomplete.
std::vector<FileReport> analyse_and_write(
    std::span<const std::filesystem::path> files, const OptionSet& options, unsigned jobs,
    const std::function<void(std::string_view name, std::string_view bytes)>& sink,
    pelvane::Trace& trace = pelvane::standard_output_trace(), const std::function<void(std::size_t)>& progress = {},
    const std::atomic<bool>* cancel = nullptr, const AnalysisSettings& settings = {});

// The analysis of the summary window, in the order that keeps the preview folder truthful: summary.txt in
// `directory` is created or emptied first and the option files of an earlier analysis are removed, so that a failed
// or cancelled analysis leaves no figures behind; then the listed paths are expanded (files_of), their reports made
// by `jobs` threads (sequences.tsv and the record files written as they go), and summary.txt and the files that
// `options` ask for written (and errors.tsv when `settings` keep going; an earlier one is removed first); the option
// files written are removed when the analysis fails. `progress` gets (files done, files) from any thread, first
// with 0 once the files are known. Returns the notes: each skipped missing path as "PATH: no such file or folder;
// skipped", then, in file order, the type notes and the record notes as "NAME: NOTE" and the error of each failed
// file (which names its path). Throws what analyse_files throws, and std::system_error when a file cannot be written.
std::vector<std::string> write_analysis(const std::filesystem::path& directory,
                                        std::span<const std::filesystem::path> listed, const OptionSet& options,
                                        unsigned jobs,
                                        const std::function<void(std::size_t, std::size_t)>& progress = {},
                                        const std::atomic<bool>* cancel = nullptr,
                                        const AnalysisSettings& settings = {});

}  // namespace kavrel
