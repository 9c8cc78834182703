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
#include "kavrel/library/level3_lists.h"
#include "kavrel/library/options.h"
#include "kavrel/library/records.h"
#include "kavrel/library/spill_file.h"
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
// Records: records.tsv, records.fas and records.txt (records.h); Sites and Taxa: alignment_reports.h; ListNames and
// ListIdentical: names.tsv and identical.tsv (level3_lists.h).
inline constexpr std::array<std::string_view, 14> REPORT_FILE_NAMES{
    STATISTICS_FILE_NAME,   MISSING_ONLY_FILE_NAME,  UNALIGNED_FILE_NAME,     EMPTY_FILE_NAME,
    NAMES_FILE_NAME,        IDENTICAL_FILE_NAME,     SITES_FILE_NAME,         TAXA_FILE_NAME,
    OCCUPANCY_FILE_NAME,    COMPLETENESS_FILE_NAME,  SEQUENCES_FILE_NAME,     RECORDS_TABLE_FILE_NAME,
    RECORDS_FASTA_FILE_NAME, RECORDS_TEXT_FILE_NAME};

// A figure as the option files write it: two decimals and a full stop, whatever the locale ("43.75", "0.00").
std::string figure_text(double value);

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
};

// The column line of sequences.tsv, before the lines of the files.
inline constexpr std::string_view SEQUENCES_COLUMN_LINE =
    "File\tPosition\tSequence\tLength\tMissing %\tA %\tC %\tG %\tT %\tOdd characters\n";

// One file's part of every output: its summary row, the note on its type, and what its sequences gave when the
// options needed them read and the file fits its type; with Records, the notes on its GenBank records.
struct FileReport {
  SummaryRow row;
  std::optional<std::string> note;
  std::optional<SequenceReport> sequences;
  std::vector<std::string> record_notes;
};

// Reads the sequences of a file once, by the reader of `type`, for the figures and lists `options` ask for. `name`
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
// when given. Errors, `progress` and `cancel` as in in_order.
std::vector<FileReport> analyse_files(std::span<const std::filesystem::path> files, const OptionSet& options,
                                      unsigned jobs, pelvane::Trace& trace = pelvane::standard_output_trace(),
                                      const std::function<void(std::size_t)>& progress = {},
                                      const std::atomic<bool>* cancel = nullptr,
                                      OrderedLines* sequence_lines = nullptr, RecordFiles* records = nullptr);

// The names of the output files for `options`: summary.txt first, then write_outputs' order, then the files written
// while the files are read: the record files and sequences.tsv.
std::vector<std::string_view> output_file_names(const OptionSet& options);

// Hands every output file but sequences.tsv (which goes out while the files are read) to `sink` piece by piece, one
// file after another in output_file_names order: summary.txt, byte for byte as write_summary gives it, then each
// file the options ask for.
void write_outputs(const std::vector<FileReport>& reports, const OptionSet& options,
                   const std::function<void(std::string_view name, std::string_view bytes)>& sink);

// A whole run: the reports of `files` as analyse_files makes them, and every output file handed to `sink` piece by
// piece, one call at a time: sequences.tsv and the record files (when asked) from their column lines on while the
// files are read, their lines in file order; then the other files as write_outputs hands them. Returns the reports. Throws as analyse_files and
// write_outputs do and what `sink` throws; the files that `sink` got are then incomplete.
std::vector<FileReport> analyse_and_write(
    std::span<const std::filesystem::path> files, const OptionSet& options, unsigned jobs,
    const std::function<void(std::string_view name, std::string_view bytes)>& sink,
    pelvane::Trace& trace = pelvane::standard_output_trace(), const std::function<void(std::size_t)>& progress = {},
    const std::atomic<bool>* cancel = nullptr);

// The analysis of the summary window, in the order that keeps the preview folder truthful: summary.txt in
// `directory` is created or emptied first and the option files of an earlier analysis are removed, so that a failed
// or cancelled analysis leaves no figures behind; then the listed paths are expanded (files_of), their reports made
// by `jobs` threads (sequences.tsv and the record files written as they go, and removed when the analysis fails),
// and summary.txt and the files that `options` ask for written. `progress` gets (files done, files) from any thread,
// first with 0 once the files are known. Returns the type notes and the record notes, each as "NAME: NOTE".
// Throws what analyse_files throws, and std::system_error when a file cannot be written.
std::vector<std::string> write_analysis(const std::filesystem::path& directory,
                                        std::span<const std::filesystem::path> listed, const OptionSet& options,
                                        unsigned jobs,
                                        const std::function<void(std::size_t, std::size_t)>& progress = {},
                                        const std::atomic<bool>* cancel = nullptr);

}  // namespace kavrel
