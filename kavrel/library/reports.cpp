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

#include "pelvane/library/counted_sequences.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/large_buffer.h"
#include "pelvane/library/level1.h"
#include "pelvane/library/level2.h"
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

void append_number(std::string& out, std::size_t number) {
  char digits[NUMBER_ROOM];
  out.append(digits, put_number(digits, number));
}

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

void append_figure(std::string& out, double value) {
  char text[FIGURE_ROOM];
  out.append(text, put_figure(text, value));
}

// A tab-separated line of fields appended to a text, each quoted as summary.txt quotes its fields; the line ends
// when the Line goes away. Per-sequence files have millions of lines: no stream, no allocation per field.
class Line {
 public:
  explicit Line(std::string& out) : out_(out) {}
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line() { out_ += '\n'; }

  Line& operator<<(std::string_view field) {
    separate();
    append_field(out_, field);
    return *this;
  }
  Line& operator<<(std::size_t number) {
    separate();
    append_number(out_, number);
    return *this;
  }
  Line& figure(double value) {
    separate();
    append_figure(out_, value);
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

std::string statistics_text(const std::vector<FileReport>& reports, const OptionSet& options) {
  std::string text;
  {
    Line header(text);
    header << "File"
           << "File type";
    if (asks(options, Option::CountSequences)) header << "N sequences";
    if (asks(options, Option::MeanMinMax))
      header << "Mean length"
             << "Min length"
             << "Max length";
    if (asks(options, Option::ACGTpercent))
      header << "A %"
             << "C %"
             << "G %"
             << "T %";
    if (asks(options, Option::MissingPercent))
      header << "Mean missing %"
             << "Min missing %"
             << "Max missing %";
    if (asks(options, Option::CountEmpty)) header << "Empty sequences";
  }
  for (const FileReport& report : reports) {
    Line line(text);
    line << report.row.file << report.row.file_type;
    const FileStatistics* stats = report.sequences ? &report.sequences->statistics : nullptr;
    // A file that does not fit its type has no figures at all; one without sequences has counts but no means.
    const bool figures = stats != nullptr && stats->sequences > 0;
    const auto count = [&](std::size_t FileStatistics::*field) {
      line << (stats ? std::to_string(stats->*field) : "");
    };
    const auto numbers = [&](std::array<Number, 3> FileStatistics::*field) {
      for (std::size_t k = 0; k < 3; ++k) line << (figures ? number_text((stats->*field)[k]) : "");
    };
    if (asks(options, Option::CountSequences)) count(&FileStatistics::sequences);
    if (asks(options, Option::MeanMinMax)) numbers(&FileStatistics::length);
    if (asks(options, Option::ACGTpercent)) {
      for (std::size_t k = 0; k < 4; ++k) line << (figures ? figure_text(stats->acgt[k] * 100) : "");
    }
    if (asks(options, Option::MissingPercent)) numbers(&FileStatistics::missing_percent);
    if (asks(options, Option::CountEmpty)) count(&FileStatistics::empty);
  }
  return text;
}

std::string column_line(std::initializer_list<std::string_view> columns) {
  std::string text;
  Line line(text);
  for (std::string_view column : columns) line << column;
  return text;
}

}  // namespace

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
  std::string detail;
  std::size_t position = 0;
  pelvane::for_each_counted(type, path, [&](pelvane::CountedSequence& named) {
    if (cancel != nullptr && cancel->load()) throw Cancelled();
    const pelvane::SequenceFigures f = pelvane::sequence_figures(named.counts);
    ++stats.sequences;
    length.send(Number::whole(f.length));
    missing.send(Number::real(f.missing_percent));
    for (std::size_t k = 0; k < acgt.size(); ++k) acgt[k].send(Number::real(f.acgt[k]));
    if (f.length == 0) {
      ++stats.empty;
      if (list_empty) Line(report.empty) << name << position << named.seqid;
    } else if (f.missing == f.length && list_missing_only) {
      Line(report.missing_only) << name << position << named.seqid;
    }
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
    level3.send(named);
    ++position;
  }, side, threads);
  if (!detail.empty()) sequence_lines(detail);
  if (sites) report.sites = sites->finish();
  if (report.taxa) report.taxa->finish();
  level3.finish(type, path, name, report.names, report.identical, cancel);
  stats.length = length.finish();
  stats.missing_percent = missing.finish();
  for (std::size_t k = 0; k < acgt.size(); ++k) stats.acgt[k] = acgt[k].finish();

  if (unaligned && position > 0) {
    const std::size_t common = candidates.common_length();
    const auto list = [&](std::size_t i, std::size_t length, std::string_view seqid) {
      if (length != common) Line(report.unaligned) << name << i << seqid << length << common;
    };
    if (candidates.complete()) {
      candidates.for_each(list);
    } else {
      std::size_t i = 0;
      pelvane::for_each_counted(
          type, path,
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

// The report of one file: its summary row and type note always, its sequences read when options are asked and the
// file fits its type, its lines of sequences.tsv going to `sequence_lines`.
FileReport report_file(const std::filesystem::path& path, const OptionSet& options, pelvane::Trace& trace,
                       const std::atomic<bool>* cancel, const std::function<void(std::string_view)>& sequence_lines,
                       pelvane::ThreadBudget& threads) {
  if (!reads_sequences(options)) return {file_summary(path, trace), type_note(path), std::nullopt, {}};
  const pelvane::FileType type = summary_type(path);
  std::optional<SequenceReport> sequences;
  SummaryRow row = file_summary(path, trace, [&](bool fits) -> std::size_t {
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
    // The other readers give no pieces to count in: the count reads the file beside them, on a thread of the budget
    // when one is free.
    std::size_t count = 0;
    in_order(2, threads, [&](std::size_t i) {
      if (i == 0)
        sequences = sequence_report(type, path, name, options, sequence_lines, cancel, {}, threads);
      else
        count = sequence_count(path, type);
      return 0;
    });
    return count;
  });
  return {std::move(row), type_note(path), std::move(sequences), {}};
}

}  // namespace

std::vector<FileReport> analyse_files(std::span<const std::filesystem::path> files, const OptionSet& options,
                                      unsigned jobs, pelvane::Trace& trace,
                                      const std::function<void(std::size_t)>& progress,
                                      const std::atomic<bool>* cancel, OrderedLines* sequence_lines,
                                      RecordFiles* records) {
  pelvane::SerialTrace serial(trace);
  pelvane::ThreadBudget threads(jobs);
  const auto report = [&](std::size_t i) {
    FileReport file_report;
    if (sequence_lines == nullptr) {
      file_report = report_file(files[i], options, serial, cancel, {}, threads);
    } else {
      file_report = report_file(
          files[i], options, serial, cancel, [&](std::string_view bytes) { sequence_lines->write(i, bytes); },
          threads);
      sequence_lines->end(i);
    }
    if (records != nullptr) file_report.record_notes = records->add(i, files[i], file_report.row.file, cancel);
    return file_report;
  };
  return in_order(files.size(), threads, report, progress, cancel);
}

std::vector<std::string_view> output_file_names(const OptionSet& options) {
  std::vector<std::string_view> names{SUMMARY_FILE_NAME};
  if (std::ranges::any_of(STATISTICS_OPTIONS, [&](Option option) { return asks(options, option); }))
    names.push_back(STATISTICS_FILE_NAME);
  for (const auto& [option, name] : LIST_FILES)
    if (asks(options, option)) names.push_back(name);
  if (asks(options, Option::Sites)) names.push_back(SITES_FILE_NAME);
  if (asks(options, Option::Taxa))
    names.insert(names.end(), {TAXA_FILE_NAME, OCCUPANCY_FILE_NAME, COMPLETENESS_FILE_NAME});
  if (asks(options, Option::Records)) names.insert(names.end(), RECORDS_FILE_NAMES.begin(), RECORDS_FILE_NAMES.end());
  if (asks(options, Option::Detailed)) names.push_back(SEQUENCES_FILE_NAME);
  return names;
}

void write_outputs(const std::vector<FileReport>& reports, const OptionSet& options,
                   const std::function<void(std::string_view name, std::string_view bytes)>& sink) {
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

  if (asks(options, Option::Sites)) {
    std::vector<SitesRow> rows;
    for (const FileReport& report : reports)
      rows.push_back({report.row.file, report.row.file_type,
                      report.sequences && report.sequences->sites ? &*report.sequences->sites : nullptr});
    sink(SITES_FILE_NAME, sites_text(rows));
  }
  if (asks(options, Option::Taxa)) {
    std::vector<std::string> names;
    std::vector<const FileTaxa*> taxa;
    for (const FileReport& report : reports) {
      names.push_back(report.row.file);
      taxa.push_back(report.sequences && report.sequences->taxa ? &*report.sequences->taxa : nullptr);
    }
    const TaxonOccupancy table = taxon_occupancy(names, taxa);
    write_taxa(table, [&](std::string_view bytes) { sink(TAXA_FILE_NAME, bytes); });
    write_occupancy(table, [&](std::string_view bytes) { sink(OCCUPANCY_FILE_NAME, bytes); });
    write_completeness(table, [&](std::string_view bytes) { sink(COMPLETENESS_FILE_NAME, bytes); });
  }
}

std::vector<FileReport> analyse_and_write(std::span<const std::filesystem::path> files, const OptionSet& options,
                                          unsigned jobs,
                                          const std::function<void(std::string_view, std::string_view)>& sink,
                                          pelvane::Trace& trace, const std::function<void(std::size_t)>& progress,
                                          const std::atomic<bool>* cancel) {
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
                                                  lines ? &*lines : nullptr, records ? &*records : nullptr);
  write_outputs(reports, options, sink);
  return reports;
}

std::vector<std::string> write_analysis(const std::filesystem::path& directory,
                                        std::span<const std::filesystem::path> listed, const OptionSet& options,
                                        unsigned jobs, const std::function<void(std::size_t, std::size_t)>& progress,
                                        const std::atomic<bool>* cancel) {
  const std::filesystem::path summary_file = directory / SUMMARY_FILE_NAME;
  std::ofstream summary = open_table_file(summary_file);
  for (std::string_view name : REPORT_FILE_NAMES) std::filesystem::remove(directory / name);

  std::vector<std::filesystem::path> files;
  for (const std::filesystem::path& path : listed) {
    if (cancel != nullptr && cancel->load()) throw Cancelled();
    for (std::filesystem::path& file : files_of(path)) files.push_back(std::move(file));
  }
  if (progress) progress(0, files.size());

  std::map<std::string_view, std::ofstream> outputs;
  const auto output = [&](std::string_view name) -> std::ofstream& {
    if (name == SUMMARY_FILE_NAME) return summary;
    auto file = outputs.find(name);
    if (file == outputs.end()) file = outputs.emplace(name, open_table_file(directory / name)).first;
    return file->second;
  };
  std::vector<FileReport> reports;
  try {
    reports = analyse_and_write(
        files, options, jobs,
        [&](std::string_view name, std::string_view bytes) {
          output(name).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        },
        pelvane::standard_output_trace(),
        [&](std::size_t done) {
          if (progress) progress(done, files.size());
        },
        cancel);
  } catch (...) {
    // sequences.tsv and the record files are written while the files are read: a failed analysis leaves none.
    outputs.clear();
    std::error_code ignored;
    std::filesystem::remove(directory / SEQUENCES_FILE_NAME, ignored);
    for (std::string_view name : RECORDS_FILE_NAMES) std::filesystem::remove(directory / name, ignored);
    throw;
  }
  close_table_file(summary, summary_file);
  for (auto& [name, out] : outputs) close_table_file(out, directory / name);

  std::vector<std::string> notes;
  for (const FileReport& report : reports) {
    if (report.note) notes.push_back(report.row.file + ": " + *report.note);
    for (const std::string& note : report.record_notes) notes.push_back(report.row.file + ": " + note);
  }
  return notes;
}

}  // namespace kavrel
