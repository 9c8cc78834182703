#include "kavrel/library/reports.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "kavrel/library/output_set.h"
#include "kavrel/library/report_page.h"
#include "pelvane/library/counted_sequences.h"
#include "pelvane/library/error_description.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/large_buffer.h"
#include "pelvane/library/level1.h"
#include "pelvane/library/level2.h"
#include "pelvane/library/record.h"
#include "pelvane/library/sequence_figures.h"
#include "pelvane/library/sequence_source.h"

namespace kavrel {
namespace {

using pelvane::Number;

constexpr std::array<Option, 5> STATISTICS_OPTIONS{Option::CountSequences, Option::MeanMinMax, Option::ACGTpercent,
                                                   Option::MissingPercent, Option::CountEmpty};

constexpr std::pair<Option, std::string_view> LIST_FILES[] = {{Option::ListMissingOnly, MISSING_ONLY_FILE_NAME},
                                                              {Option::ListUnaligned, UNALIGNED_FILE_NAME},
                                                              {Option::ListEmtpy, EMPTY_FILE_NAME},
                                                              {Option::ListNames, NAMES_FILE_NAME},
                                                              {Option::ListIdentical, IDENTICAL_FILE_NAME}};

constexpr std::array<std::string_view, 2> CHART_FILES{LENGTHS_CHART_FILE_NAME, MISSING_CHART_FILE_NAME};

bool asks(const OptionSet& options, Option option) { return options.contains(option); }

// Whether the options need the sequences read by the reader of the file's type: all but Records do.
bool reads_sequences(const OptionSet& options) {
  return std::ranges::any_of(options, [](Option option) { return option != Option::Records; });
}

// Lines of sequences.tsv gather up to this size before they are written.
constexpr std::size_t DETAIL_BUFFER = std::size_t{1} << 16;

// Whole numbers as digits, reals with two decimals.
std::string number_text(const Number& number) {
  return number.is_whole() ? std::to_string(number.as_whole()) : figure_text(number.as_real());
}

// Room for any number that put_number writes.
constexpr std::size_t NUMBER_ROOM = 20;

char* put_number(char* out, std::size_t number) { return std::to_chars(out, out + NUMBER_ROOM, number).ptr; }


// Room for any figure that put_figure writes: the largest double has 309 digits.
constexpr std::size_t FIGURE_ROOM = 320;

// Writes a figure with two decimals exactly as std::to_chars writes it (the value as stored, rounded to hundredths,
// a tie to even), by whole-number arithmetic for the values figures take: sequences.tsv holds millions of figures,
// and the general conversion took most of its time.
char* put_figure(char* out, double value) {
  if (std::isfinite(value) && std::fabs(value) < 1e15) {
    // |value| = mantissa / 2^shift, read from its bits; |value| * 100 = mantissa * 100 / 2^shift exactly, the product
    // below 2^60 and the shift at least 3.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased_exponent = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t mantissa = biased_exponent == 0 ? fraction : fraction | std::uint64_t{1} << 52;
    const int shift = biased_exponent == 0 ? 1074 : 1075 - biased_exponent;
    const std::uint64_t scaled = mantissa * 100;
    std::uint64_t hundredths = 0;
    if (shift < 64) {
      hundredths = scaled >> shift;
      const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      if (rest > half || (rest == half && (hundredths & 1) != 0)) ++hundredths;
    }
    if (std::signbit(value)) *out++ = '-';
    out = put_number(out, hundredths / 100);
    const auto cents = static_cast<char>(hundredths % 100);
    *out++ = '.';
    *out++ = static_cast<char>('0' + cents / 10);
    *out++ = static_cast<char>('0' + cents % 10);
    return out;
  }
  const auto [end, error] = std::to_chars(out, out + FIGURE_ROOM, value, std::chars_format::fixed, 2);
  if (error != std::errc()) throw std::invalid_argument("a figure too large to write");
  return end;
}


// The means and extremes of level 2, fed in its order with its kinds of number.
struct Extremes {
  pelvane::MeanFold mean;
  pelvane::MinFold min;
  pelvane::MaxFold max;
  void send(const Number& value) {
    mean.send(value);
    min.send(value);
    max.send(value);
  }
  std::array<Number, 3> finish() const { return {Number::real(mean.finish()), min.finish(), max.finish()}; }
};

// The part of a sequences.tsv line after its file and position: its sequence's identifier and figures.
void append_sequence_line_end(std::string& text, std::string_view seqid, const pelvane::SequenceFigures& f) {
  text += '\t';
  append_field(text, seqid);
  char figures[2 * NUMBER_ROOM + 5 * FIGURE_ROOM + 8];
  char* out = figures;
  *out++ = '\t';
  out = put_number(out, f.length);
  *out++ = '\t';
  out = put_figure(out, f.missing_percent);
  for (const double share : f.acgt) {
    *out++ = '\t';
    out = put_figure(out, share * 100);
  }
  *out++ = '\t';
  out = put_number(out, f.odd_characters);
  *out++ = '\n';
  text.append(figures, out);
}

// The sequences that may be unaligned, that is, of another length than the file's most common one, which is known
// only at the end. A sequence of the most common length so far is passed over: in a file that is mostly aligned that
// is nearly every one, and millions of names need not be kept. Should a length that sequences were passed over for
// not be the most common one at the end, the candidates are not complete and the names are read again.
class UnalignedCandidates {
 public:
  void send(std::size_t position, std::size_t length, std::string_view seqid) {
    tally_.send(length);
    if (length == tally_.modal().first) {
      if (!passed_over_)
        passed_over_ = length;
      else if (*passed_over_ != length)
        passed_over_several_ = true;
      return;
    }
    positions_.push_back(position);
    lengths_.push_back(length);
    seqids_.append(seqid.data(), seqid.size());
    seqid_ends_.push_back(seqids_.size());
  }

  // Needs one sequence sent.
  std::size_t common_length() const { return tally_.modal().first; }

  bool complete() const { return !passed_over_several_ && (!passed_over_ || *passed_over_ == common_length()); }

  // Calls use(position, length, identifier) for every candidate kept, in file order.
  void for_each(const std::function<void(std::size_t, std::size_t, std::string_view)>& use) const {
    for (std::size_t i = 0, begin = 0; i < positions_.size(); begin = seqid_ends_[i++])
      use(positions_[i], lengths_[i], std::string_view(seqids_.data() + begin, seqid_ends_[i] - begin));
  }

 private:
  pelvane::LengthTally tally_;
  std::optional<std::size_t> passed_over_;  // the length sequences were passed over for
  bool passed_over_several_ = false;        // for more than one length
  // Millions of entries, perhaps, in a file without a clear common length: arrays that grow without copying.
  pelvane::LargeArray<std::size_t> positions_;
  pelvane::LargeArray<std::size_t> lengths_;
  pelvane::LargeArray<char> seqids_;
  pelvane::LargeArray<std::size_t> seqid_ends_;
};

// The columns and rows of statistics.tsv, its fields unquoted.
PageTable statistics_table(const std::vector<FileReport>& reports, const OptionSet& options) {
  PageTable table;
  std::vector<std::string>& header = table.headings;
  header = {"File", "File type"};
  if (asks(options, Option::CountSequences)) header.emplace_back("N sequences");
  if (asks(options, Option::MeanMinMax)) header.insert(header.end(), {"Mean length", "Min length", "Max length"});
  if (asks(options, Option::ACGTpercent)) header.insert(header.end(), {"A %", "C %", "G %", "T %"});
  if (asks(options, Option::MissingPercent))
    header.insert(header.end(), {"Mean missing %", "Min missing %", "Max missing %"});
  if (asks(options, Option::CountEmpty)) header.emplace_back("Empty sequences");
  for (const FileReport& report : reports) {
    std::vector<std::string>& line = table.rows.emplace_back();
    line = {report.row.file, report.row.file_type};
    const FileStatistics* stats = report.sequences ? &report.sequences->statistics : nullptr;
    // A file that does not fit its type has no figures at all; one without sequences has counts but no means.
    const bool figures = stats != nullptr && stats->sequences > 0;
    const auto count = [&](std::size_t FileStatistics::*field) {
      line.push_back(stats ? std::to_string(stats->*field) : "");
    };
    const auto numbers = [&](std::array<Number, 3> FileStatistics::*field) {
      for (std::size_t k = 0; k < 3; ++k) line.push_back(figures ? number_text((stats->*field)[k]) : "");
    };
    if (asks(options, Option::CountSequences)) count(&FileStatistics::sequences);
    if (asks(options, Option::MeanMinMax)) numbers(&FileStatistics::length);
    if (asks(options, Option::ACGTpercent)) {
      for (std::size_t k = 0; k < 4; ++k) line.push_back(figures ? figure_text(stats->acgt[k] * 100) : "");
    }
    if (asks(options, Option::MissingPercent)) numbers(&FileStatistics::missing_percent);
    if (asks(options, Option::CountEmpty)) count(&FileStatistics::empty);
  }
  return table;
}

std::string statistics_text(const std::vector<FileReport>& reports, const OptionSet& options) {
  const PageTable table = statistics_table(reports, options);
  std::string text;
  {
    TableLine header(text);
    for (const std::string& heading : table.headings) header << heading;
  }
  for (const std::vector<std::string>& row : table.rows) {
    TableLine line(text);
    for (const std::string& field : row) line << field;
  }
  return text;
}

std::string column_line(std::initializer_list<std::string_view> columns) {
  std::string text;
  TableLine line(text);
  for (std::string_view column : columns) line << column;
  return text;
}

std::size_t line_count(std::string_view text) { return static_cast<std::size_t>(std::ranges::count(text, '\n')); }

// The lists of particular sequences with their counts over all files: those that the figures give always, the
// unaligned ones when their list was asked for.
PageTable findings_table(const std::vector<FileReport>& reports, const OptionSet& options) {
  std::size_t empty = 0;
  std::size_t missing_only = 0;
  std::size_t unaligned = 0;
  std::size_t files_read = 0;
  for (const FileReport& report : reports) {
    if (!report.sequences) continue;
    ++files_read;
    empty += report.sequences->statistics.empty;
    missing_only += report.sequences->histograms.missing_only;
    unaligned += line_count(report.sequences->unaligned);
  }
  const auto written = [&](Option option, std::string_view name) {
    return std::string(asks(options, option) ? name : std::string_view("not asked"));
  };
  PageTable table{{"List", "Sequences", "File"}, {}, std::nullopt};
  table.rows.push_back({"Empty sequences", std::to_string(empty), written(Option::ListEmtpy, EMPTY_FILE_NAME)});
  table.rows.push_back({"Sequences of missing data only", std::to_string(missing_only),
                        written(Option::ListMissingOnly, MISSING_ONLY_FILE_NAME)});
  if (asks(options, Option::ListUnaligned))
    table.rows.push_back({"Sequences not of their file's most common length", std::to_string(unaligned),
                          std::string(UNALIGNED_FILE_NAME)});
  table.rows.push_back({"Files read for figures", std::to_string(files_read), ""});
  return table;
}

// The heat map's part of an occupancy table: the first HEAT_MAP_LIMIT taxa and files, and how many there are.
OccupancyMatrix occupancy_matrix(const TaxonOccupancy& table) {
  OccupancyMatrix matrix;
  const std::size_t files = std::min(table.files.size(), HEAT_MAP_LIMIT);
  matrix.files.assign(table.files.begin(), table.files.begin() + static_cast<std::ptrdiff_t>(files));
  matrix.all_files = table.files.size();
  matrix.all_taxa = table.taxa.size();
  for (std::size_t t = 0; t < std::min(table.taxa.size(), HEAT_MAP_LIMIT); ++t) {
    matrix.taxa.push_back(table.taxa[t].name);
    std::vector<std::optional<double>>& row = matrix.percent.emplace_back(files);
    for (const OccupancyCell& cell : table.taxa[t].cells)
      if (cell.file < files) row[cell.file] = occupancy_percent(cell);
  }
  return matrix;
}

// lengths.svg, missing.svg, occupancy.svg (from `occupancy` when Taxa made it), records.svg (with Records) and
// report.html, from the figures the files' single reading gathered.
void write_charts_and_report(const std::vector<FileReport>& reports, const OptionSet& options,
                             const TaxonOccupancy* occupancy,
                             const std::function<void(std::string_view, std::string_view)>& sink) {
  std::vector<std::pair<std::string, LengthBins>> lengths;
  MissingBins missing;
  for (const FileReport& report : reports) {
    if (!report.sequences) continue;
    lengths.emplace_back(report.row.file, report.sequences->histograms.lengths);
    const MissingBins& file_missing = report.sequences->histograms.missing;
    for (std::size_t k = 0; k < missing.counts.size(); ++k) missing.counts[k] += file_missing.counts[k];
  }
  ReportContent page;
  page.charts.push_back({std::string(LENGTHS_CHART_FILE_NAME),
                         lengths.size() > SMALL_MULTIPLES_LIMIT ? "Sequence lengths of all files"
                                                                : "Sequence lengths per file",
                         lengths_chart(lengths)});
  page.charts.push_back({std::string(MISSING_CHART_FILE_NAME), "Missing data per sequence", missing_chart(missing)});
  if (occupancy) {
    page.charts.push_back({std::string(OCCUPANCY_CHART_FILE_NAME), "Taxon occupancy per file",
                           occupancy_chart(occupancy_matrix(*occupancy))});
  }
  if (asks(options, Option::Records)) {
    RecordFigures records;
    for (const FileReport& report : reports)
      if (report.record_figures) records.merge(*report.record_figures);
    page.charts.push_back({std::string(RECORDS_CHART_FILE_NAME), "GenBank records by year, country and place",
                           records_chart(records)});
  }
  for (const PageChart& chart : page.charts) sink(chart.name, chart.svg);

  page.summary.headings = {"File", "File type", "N sequences"};
  page.summary.flagged_column = 1;
  for (const FileReport& report : reports)
    page.summary.rows.push_back({report.row.file, report.row.file_type, std::to_string(report.row.n_sequences)});
  OptionSet every_figure(STATISTICS_OPTIONS.begin(), STATISTICS_OPTIONS.end());
  page.statistics = statistics_table(reports, every_figure);
  page.statistics.flagged_column = 1;
  page.findings = findings_table(reports, options);
  sink(REPORT_PAGE_FILE_NAME, report_page(page));
}

}  // namespace

void append_number(std::string& out, std::size_t number) {
  char digits[NUMBER_ROOM];
  out.append(digits, put_number(digits, number));
}

void append_figure(std::string& out, double value) {
  char text[FIGURE_ROOM];
  out.append(text, put_figure(text, value));
}

std::string figure_text(double value) {
  std::string text;
  append_figure(text, value);
  return text;
}

OptionSet ticked(const std::map<Option, bool>& options) {
  OptionSet set;
  for (const auto& [option, on] : options)
    if (on) set.insert(option);
  return set;
}

SequenceReport sequence_report(pelvane::FileType type, const std::filesystem::path& path, std::string_view name,
                               const OptionSet& options, const std::function<void(std::string_view)>& sequence_lines,
                               const std::atomic<bool>* cancel,
                               const std::function<void(std::span<char>)>& each_piece,
                               pelvane::ThreadBudget& threads) {
  // A GenBank file is read as its records are exported: untidy records taken as they are, each named by its
  // accession, so that the lists join with records.tsv.
  const pelvane::SequenceReading file{type, pelvane::GenbankReading::Lenient, pelvane::RecordName::Accession};
  SequenceReport report;
  FileStatistics& stats = report.statistics;
  Extremes length;
  Extremes missing;
  std::array<pelvane::MeanFold, 4> acgt;
  pelvane::SideWork side;
  side.each_piece = each_piece;
  std::string quoted_name;  // the start of every line of sequences.tsv, whose ends the counting threads write
  const bool detailed = asks(options, Option::Detailed) && sequence_lines;
  if (detailed) {
    append_field(quoted_name, name);
    side.each_sequence = [](std::string_view seqid, const pelvane::SequenceCounts& counts, std::string& text) {
      append_sequence_line_end(text, seqid, pelvane::sequence_figures(counts));
    };
  }
  const bool unaligned = asks(options, Option::ListUnaligned);
  UnalignedCandidates candidates;

  std::optional<pelvane::SiteTally> sites;
  if (asks(options, Option::Sites)) {
    sites.emplace();
    side.sequence_work = [&]() -> pelvane::SequenceWork& { return sites->thread_work(); };
  }
  if (asks(options, Option::Taxa)) report.taxa.emplace();
  Level3Lists level3(asks(options, Option::ListNames), asks(options, Option::ListIdentical));
  level3.prepare(side);

  const bool list_empty = asks(options, Option::ListEmtpy);
  const bool list_missing_only = asks(options, Option::ListMissingOnly);
  const bool charts = asks(options, Option::ChartsReport);
  std::string detail;
  std::size_t position = 0;
  pelvane::for_each_counted(file, path, [&](pelvane::CountedSequence& named) {
    if (cancel != nullptr && cancel->load()) throw Cancelled();
    const pelvane::SequenceFigures f = pelvane::sequence_figures(named.counts);
    ++stats.sequences;
    length.send(Number::whole(f.length));
    missing.send(Number::real(f.missing_percent));
    for (std::size_t k = 0; k < acgt.size(); ++k) acgt[k].send(Number::real(f.acgt[k]));
    if (f.length == 0) {
      ++stats.empty;
      if (list_empty) TableLine(report.empty) << name << position << named.seqid;
    } else if (f.missing == f.length && list_missing_only) {
      TableLine(report.missing_only) << name << position << named.seqid;
    }
    level3.send(named);  // first: its bytes end the prepared text
    if (detailed) {
      detail += quoted_name;
      detail += '\t';
      append_number(detail, position);
      detail += named.prepared;
      if (detail.size() >= DETAIL_BUFFER) {
        sequence_lines(detail);
        detail.clear();
      }
    }
    if (unaligned) candidates.send(position, f.length, named.seqid);
    if (sites) sites->send(named.counts);
    if (report.taxa) report.taxa->send(named.seqid, named.counts.length, named.counts.nonmissing);
    if (charts) report.histograms.add(f.length, f.missing, f.missing_percent);
    ++position;
  }, side, threads);
  if (!detail.empty()) sequence_lines(detail);
  if (sites) report.sites = sites->finish();
  if (report.taxa) report.taxa->finish();
  level3.finish(file, path, name, report.names, report.identical, cancel, threads);
  stats.length = length.finish();
  stats.missing_percent = missing.finish();
  for (std::size_t k = 0; k < acgt.size(); ++k) stats.acgt[k] = acgt[k].finish();

  if (unaligned && position > 0) {
    const std::size_t common = candidates.common_length();
    const auto list = [&](std::size_t i, std::size_t length, std::string_view seqid) {
      if (length != common) TableLine(report.unaligned) << name << i << seqid << length << common;
    };
    if (candidates.complete()) {
      candidates.for_each(list);
    } else {
      std::size_t i = 0;
      pelvane::for_each_counted(
          file, path,
          [&](pelvane::CountedSequence& named) {
            if (cancel != nullptr && cancel->load()) throw Cancelled();
            list(i++, named.counts.length, named.seqid);
          },
          {}, threads);
    }
  }
  return report;
}

namespace {

// Whether an error is one of reading a file (it cannot be opened or read, it changed meanwhile, a record is
// malformed): the errors an analysis that keeps going gives a file's row instead.
bool is_file_failure(const std::exception& error) {
  return dynamic_cast<const pelvane::FileError*>(&error) != nullptr ||
         dynamic_cast<const pelvane::ReaderError*>(&error) != nullptr ||
         dynamic_cast<const pelvane::FileChanged*>(&error) != nullptr;
}

// The GenBank records of one file for RecordFiles, exported at most once.
struct FileRecords {
  RecordFiles* files;  // nullptr when the records are not asked for
  std::size_t index;
  bool done = false;  // its place in the record files is ended
};

// The report of one file: its summary row and type note always, its sequences read when options are asked and the
// file fits its type, its lines of sequences.tsv going to `sequence_lines`, its records to `records`.
FileReport report_file(const std::filesystem::path& path, const OptionSet& options, pelvane::Trace& trace,
                       const std::atomic<bool>* cancel, const std::function<void(std::string_view)>& sequence_lines,
                       const AnalysisSettings& settings, pelvane::ThreadBudget& threads, FileRecords& records) {
  // The head is read once: for the type told from content, the note on a table that looks like something else and
  // the records export's test for GenBank.
  const pelvane::FileType named = summary_type(path);
  std::optional<pelvane::FileHead> head;
  if (settings.detect_types || named == pelvane::FileType::Tab || records.files != nullptr)
    head = pelvane::read_file_head(path);
  const pelvane::FileType type = settings.detect_types ? content_type(*head) : named;
  const bool genbank = head && head->type == pelvane::FileType::Genbank;
  FileReport report;
  // Once the row is known: told by its content, a file has no other type to suggest, but one that does not fit says
  // why.
  const auto note_type = [&] {
    if (!settings.detect_types) {
      if (type == pelvane::FileType::Tab) report.note = type_note(*head);
    } else if (report.row.file_type.empty()) {
      report.unfit_reason = unfit_reason(path, *head);
    }
  };
  const auto export_file_records = [&](const std::function<void(std::span<const char>)>& each_block) {
    if (asks(options, Option::ChartsReport)) report.record_figures.emplace();
    report.record_notes = records.files->add(records.index, path, path.filename().string(), genbank, cancel,
                                             report.record_figures ? &*report.record_figures : nullptr, threads,
                                             each_block);
    records.done = true;
  };
  // The records of a file told to be GenBank go out first: a record cut off late in the file, which fails its row,
  // leaves those before it written, as it does for a GenBank file read as a table.
  if (records.files != nullptr && type == pelvane::FileType::Genbank) export_file_records({});
  if (settings.detect_types && !head->looks_like.empty()) {
    // Not a file of sequences nor a table: counting its lines would give a number that means nothing.
    report.row = {path.filename().string(), "", 0};
    report.unfit_reason = unfit_reason(path, *head);
    if (records.files != nullptr) export_file_records({});
    return report;
  }
  // A PHYLIP, NEXUS or Clustal file that fits is counted in the reading that gives its level-1 findings.
  const auto count_fitting = [&]() -> std::size_t {
    if (!pelvane::has_matrix_notes(type)) return sequence_count(path, type);
    MatrixCount counted = matrix_count(path, type);
    report.matrix_note = std::move(counted.note);
    return counted.count;
  };
  const auto check_barcodes = [&] {
    if (settings.barcodes && !report.row.file_type.empty())
      report.barcodes = barcode_lines(type, path, path.filename().string(), *settings.barcodes, cancel, threads);
  };
  if (!reads_sequences(options)) {
    if (records.files != nullptr && type == pelvane::FileType::Tab) {
      // The lines of a GenBank file read as a table are counted in the reading that exports its records: the file
      // is read once.
      report.row = file_summary(path, type, trace, [&](bool) -> std::size_t {
        if (!genbank) return sequence_count(path, type);
        pelvane::TabSequenceCount count;
        export_file_records([&](std::span<const char> block) { count.add(block); });
        return count.count();
      });
    } else if (pelvane::has_matrix_notes(type)) {
      // An unfit one is not counted (file_summary).
      report.row = file_summary(path, type, trace, [&](bool) { return count_fitting(); });
    } else {
      report.row = file_summary(path, type, trace);
    }
    note_type();
    if (records.files != nullptr && !records.done) export_file_records({});
    check_barcodes();
    return report;
  }
  std::optional<SequenceReport> sequences;
  SummaryRow row = file_summary(path, type, trace, [&](bool fits) -> std::size_t {
    if (!fits) return sequence_count(path, type);  // a file that does not fit its type is not read for figures
    const std::string name = path.filename().string();
    if (type == pelvane::FileType::Fasta) {
      // The count of summary.txt goes with the reading of the figures: the file is read once.
      std::atomic<std::size_t> count = 0;
      sequences = sequence_report(
          type, path, name, options, sequence_lines, cancel,
          [&](std::span<char> piece) {
            count += pelvane::count_fasta_sequences(pelvane::ByteSource::from_piece(piece));
          },
          threads);
      return count;
    }
    if (type == pelvane::FileType::Genbank) {
      // A GenBank row counts the records its reader gives: those the figures are made of.
      sequences = sequence_report(type, path, name, options, sequence_lines, cancel, {}, threads);
      return sequences->statistics.sequences;
    }
    // The other readers give no pieces to count in: the count reads the file beside them, on a thread of the budget
    // when one is free.
    std::size_t count = 0;
    in_order(2, threads, [&](std::size_t i) {
      if (i == 0)
        sequences = sequence_report(type, path, name, options, sequence_lines, cancel, {}, threads);
      else
        count = count_fitting();
      return 0;
    });
    return count;
  });
  report.row = std::move(row);
  note_type();
  report.sequences = std::move(sequences);
  if (records.files != nullptr && !records.done) export_file_records({});
  check_barcodes();
  return report;
}

}  // namespace

std::vector<FileReport> analyse_files(std::span<const std::filesystem::path> files, const OptionSet& options,
                                      unsigned jobs, pelvane::Trace& trace,
                                      const std::function<void(std::size_t)>& progress,
                                      const std::atomic<bool>* cancel, OrderedLines* sequence_lines,
                                      RecordFiles* records, const AnalysisSettings& settings) {
  pelvane::SerialTrace serial(trace);
  pelvane::ThreadBudget threads(jobs);
  const auto report = [&](std::size_t i) {
    const std::filesystem::path& path = files[i];
    FileReport file_report;
    FileRecords file_records{records, i};
    try {
      // Only a folder that could not be listed is given as a file: list it again for its error.
      std::error_code ignored;
      if (settings.keep_going && std::filesystem::is_directory(path, ignored)) regular_files_in(path);
      if (sequence_lines == nullptr) {
        file_report = report_file(path, options, serial, cancel, {}, settings, threads, file_records);
      } else {
        file_report = report_file(
            path, options, serial, cancel, [&](std::string_view bytes) { sequence_lines->write(i, bytes); },
            settings, threads, file_records);
      }
    } catch (const std::exception& error) {
      // What an output throws (std::system_error), a lack of memory and a cancel end the analysis all the same.
      if (!settings.keep_going || !is_file_failure(error)) throw;
      file_report = FileReport{{path.filename().string(), "", 0}, std::nullopt, std::nullopt, {}, std::nullopt,
                               FileFailure{path, pelvane::describe_error(error, path)}, std::nullopt, {}, std::nullopt};
      if (records != nullptr && !file_records.done) records->end(i);
    }
    if (sequence_lines != nullptr) sequence_lines->end(i);
    return file_report;
  };
  return in_order(files.size(), threads, report, progress, cancel);
}

std::vector<std::filesystem::path> expand_listed(std::span<const std::filesystem::path> listed, bool keep_going,
                                                 std::vector<std::filesystem::path>& skipped) {
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::path& path : listed) {
    try {
      std::vector<std::filesystem::path> found = files_of(path);
      std::error_code ignored;
      if (found.empty() && !std::filesystem::is_directory(path, ignored)) skipped.push_back(path);
      for (std::filesystem::path& file : found) files.push_back(std::move(file));
    } catch (const pelvane::FileError&) {
      if (!keep_going) throw;
      files.push_back(path);
    }
  }
  return files;
}

std::vector<std::string_view> output_file_names(const OptionSet& options, const AnalysisSettings& settings) {
  std::vector<std::string_view> names{SUMMARY_FILE_NAME};
  if (std::ranges::any_of(STATISTICS_OPTIONS, [&](Option option) { return asks(options, option); }))
    names.push_back(STATISTICS_FILE_NAME);
  for (const auto& [option, name] : LIST_FILES)
    if (asks(options, option)) names.push_back(name);
  if (settings.barcodes) names.push_back(BARCODES_FILE_NAME);
  if (asks(options, Option::Sites)) names.push_back(SITES_FILE_NAME);
  if (asks(options, Option::Taxa))
    names.insert(names.end(), {TAXA_FILE_NAME, OCCUPANCY_FILE_NAME, COMPLETENESS_FILE_NAME});
  if (asks(options, Option::ChartsReport)) {
    names.insert(names.end(), CHART_FILES.begin(), CHART_FILES.end());
    if (asks(options, Option::Taxa)) names.push_back(OCCUPANCY_CHART_FILE_NAME);
    if (asks(options, Option::Records)) names.push_back(RECORDS_CHART_FILE_NAME);
    names.push_back(REPORT_PAGE_FILE_NAME);
  }
  if (asks(options, Option::Records)) names.insert(names.end(), RECORDS_FILE_NAMES.begin(), RECORDS_FILE_NAMES.end());
  if (asks(options, Option::Detailed)) names.push_back(SEQUENCES_FILE_NAME);
  if (settings.keep_going) names.push_back(ERRORS_FILE_NAME);
  return names;
}

void write_outputs(const std::vector<FileReport>& reports, const OptionSet& options,
                   const std::function<void(std::string_view name, std::string_view bytes)>& sink,
                   const AnalysisSettings& settings) {
  {
    SummaryTable table;
    for (const FileReport& report : reports) table.push_back(report.row);
    std::ostringstream text;
    write_summary(text, table);
    sink(SUMMARY_FILE_NAME, text.str());
  }
  if (std::ranges::any_of(STATISTICS_OPTIONS, [&](Option option) { return asks(options, option); }))
    sink(STATISTICS_FILE_NAME, statistics_text(reports, options));

  // The list files: a column line, then each file's lines in input order.
  const auto list = [&](Option option, std::string_view file_name, std::string SequenceReport::*lines,
                        const std::string& columns) {
    if (!asks(options, option)) return;
    sink(file_name, columns);
    for (const FileReport& report : reports)
      if (report.sequences) sink(file_name, (*report.sequences).*lines);
  };
  list(Option::ListMissingOnly, MISSING_ONLY_FILE_NAME, &SequenceReport::missing_only,
       column_line({"File", "Position", "Sequence"}));
  list(Option::ListUnaligned, UNALIGNED_FILE_NAME, &SequenceReport::unaligned,
       column_line({"File", "Position", "Sequence", "Length", "Common length"}));
  list(Option::ListEmtpy, EMPTY_FILE_NAME, &SequenceReport::empty, column_line({"File", "Position", "Sequence"}));
  list(Option::ListNames, NAMES_FILE_NAME, &SequenceReport::names, std::string(NAMES_COLUMN_LINE));
  list(Option::ListIdentical, IDENTICAL_FILE_NAME, &SequenceReport::identical, std::string(IDENTICAL_COLUMN_LINE));
  if (settings.barcodes) {
    sink(BARCODES_FILE_NAME, BARCODES_COLUMN_LINE);
    for (const FileReport& report : reports) sink(BARCODES_FILE_NAME, report.barcodes);
  }

  if (asks(options, Option::Sites)) {
    std::vector<SitesRow> rows;
    for (const FileReport& report : reports)
      rows.push_back({report.row.file, report.row.file_type,
                      report.sequences && report.sequences->sites ? &*report.sequences->sites : nullptr});
    sink(SITES_FILE_NAME, sites_text(rows));
  }
  std::optional<TaxonOccupancy> occupancy;  // the figures of the Taxa files, which the heat map draws too
  if (asks(options, Option::Taxa)) {
    std::vector<std::string> names;
    std::vector<const FileTaxa*> taxa;
    for (const FileReport& report : reports) {
      names.push_back(report.row.file);
      taxa.push_back(report.sequences && report.sequences->taxa ? &*report.sequences->taxa : nullptr);
    }
    occupancy = taxon_occupancy(names, taxa);
    write_taxa(*occupancy, [&](std::string_view bytes) { sink(TAXA_FILE_NAME, bytes); });
    write_occupancy(*occupancy, [&](std::string_view bytes) { sink(OCCUPANCY_FILE_NAME, bytes); });
    write_completeness(*occupancy, [&](std::string_view bytes) { sink(COMPLETENESS_FILE_NAME, bytes); });
  }
  if (asks(options, Option::ChartsReport))
    write_charts_and_report(reports, options, occupancy ? &*occupancy : nullptr, sink);
  if (settings.keep_going) {
    std::string errors = column_line({"File", "Path", "Error"});
    for (const FileReport& report : reports)
      if (report.failure) TableLine(errors) << report.row.file << report.failure->path.native() << report.failure->error;
    sink(ERRORS_FILE_NAME, errors);
  }
}

std::vector<FileReport> analyse_and_write(std::span<const std::filesystem::path> files, const OptionSet& options,
                                          unsigned jobs,
                                          const std::function<void(std::string_view, std::string_view)>& sink,
                                          pelvane::Trace& trace, const std::function<void(std::size_t)>& progress,
                                          const std::atomic<bool>* cancel, const AnalysisSettings& settings) {
  // The files written while the files are read get their bytes from several threads: one call at a time.
  std::mutex sink_lock;
  const std::function<void(std::string_view, std::string_view)> streamed = [&](std::string_view name,
                                                                              std::string_view bytes) {
    const std::scoped_lock lock(sink_lock);
    sink(name, bytes);
  };
  std::optional<OrderedLines> lines;
  if (asks(options, Option::Detailed)) {
    sink(SEQUENCES_FILE_NAME, SEQUENCES_COLUMN_LINE);
    lines.emplace([&](std::string_view bytes) { streamed(SEQUENCES_FILE_NAME, bytes); });
  }
  std::optional<RecordFiles> records;
  if (asks(options, Option::Records)) records.emplace(streamed);
  std::vector<FileReport> reports = analyse_files(files, options, jobs, trace, progress, cancel,
                                                  lines ? &*lines : nullptr, records ? &*records : nullptr, settings);
  write_outputs(reports, options, sink, settings);
  return reports;
}

std::vector<std::string> write_analysis(const std::filesystem::path& directory,
                                        std::span<const std::filesystem::path> listed, const OptionSet& options,
                                        unsigned jobs, const std::function<void(std::size_t, std::size_t)>& progress,
                                        const std::atomic<bool>* cancel, const AnalysisSettings& settings) {
  const std::filesystem::path summary_file = directory / SUMMARY_FILE_NAME;
  std::ofstream summary = open_table_file(summary_file);
  for (std::string_view name : REPORT_FILE_NAMES) std::filesystem::remove(directory / name);
  std::filesystem::remove(directory / ERRORS_FILE_NAME);

  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> skipped;
  for (const std::filesystem::path& path : listed) {
    if (cancel != nullptr && cancel->load()) throw Cancelled();
    for (std::filesystem::path& file : expand_listed({&path, 1}, settings.keep_going, skipped))
      files.push_back(std::move(file));
  }
  if (progress) progress(0, files.size());

  // The option files are written where the window follows them, and removed when the analysis fails.
  OutputSet outputs(OutputSet::Policy::InPlace);
  std::map<std::string_view, OutputSet::File*> opened;
  const std::vector<FileReport> reports = analyse_and_write(
      files, options, jobs,
      [&](std::string_view name, std::string_view bytes) {
        if (name == SUMMARY_FILE_NAME) {
          summary.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
          return;
        }
        OutputSet::File*& file = opened[name];
        if (file == nullptr) file = &outputs.open(directory / name, OutputSet::Place::Entry);
        file->write(bytes);
      },
      pelvane::standard_output_trace(),
      [&](std::size_t done) {
        if (progress) progress(done, files.size());
      },
      cancel, settings);
  close_table_file(summary, summary_file);
  outputs.commit();

  std::vector<std::string> notes;
  for (const std::filesystem::path& path : skipped)
    notes.push_back(path.string() + ": no such file or folder; skipped");
  for (const FileReport& report : reports) {
    if (report.note) notes.push_back(report.row.file + ": " + *report.note);
    if (report.unfit_reason) notes.push_back(report.row.file + ": " + *report.unfit_reason);
    if (report.matrix_note) notes.push_back(report.row.file + ": " + *report.matrix_note);
    for (const std::string& note : report.record_notes) notes.push_back(report.row.file + ": " + note);
    if (report.failure) notes.push_back(report.failure->error);
  }
  return notes;
}

}  // namespace kavrel
