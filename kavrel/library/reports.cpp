#include "kavrel/library/reports.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "pelvane/library/input_text.h"
#include "pelvane/library/level1.h"
#include "pelvane/library/level2.h"
#include "pelvane/library/sequence_figures.h"
#include "pelvane/library/sequence_source.h"

namespace kavrel {
namespace {

using pelvane::Number;

constexpr std::array<Option, 5> STATISTICS_OPTIONS{Option::CountSequences, Option::MeanMinMax, Option::ACGTpercent,
                                                   Option::MissingPercent, Option::CountEmpty};

constexpr std::pair<Option, std::string_view> LIST_FILES[] = {{Option::Detailed, SEQUENCES_FILE_NAME},
                                                              {Option::ListMissingOnly, MISSING_ONLY_FILE_NAME},
                                                              {Option::ListUnaligned, UNALIGNED_FILE_NAME},
                                                              {Option::ListEmtpy, EMPTY_FILE_NAME}};

bool asks(const OptionSet& options, Option option) { return options.contains(option); }

std::string number_text(const Number& number) {
  return number.is_whole() ? std::to_string(number.as_whole()) : pelvane::render_real(number.as_real());
}

// A tab-separated line of fields, each quoted as summary.txt quotes its fields.
class Line {
 public:
  Line& operator<<(std::string_view field) {
    if (!first_) out_ << '\t';
    first_ = false;
    write_field(out_, field);
    return *this;
  }
  Line& operator<<(std::size_t number) { return *this << std::string_view(std::to_string(number)); }
  std::string text() const { return out_.str() + "\n"; }

 private:
  std::ostringstream out_;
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

std::string statistics_text(const std::vector<FileReport>& reports, const OptionSet& options) {
  Line header;
  header << "File"
         << "File type";
  if (asks(options, Option::CountSequences)) header << "Sequences";
  if (asks(options, Option::MeanMinMax))
    header << "Mean length"
           << "Min length"
           << "Max length";
  if (asks(options, Option::ACGTpercent))
    header << "A share"
           << "C share"
           << "G share"
           << "T share";
  if (asks(options, Option::MissingPercent))
    header << "Mean missing %"
           << "Min missing %"
           << "Max missing %";
  if (asks(options, Option::CountEmpty)) header << "Empty sequences";
  std::string text = header.text();

  for (const FileReport& report : reports) {
    Line line;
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
      for (std::size_t k = 0; k < 4; ++k) line << (figures ? pelvane::render_real(stats->acgt[k]) : "");
    }
    if (asks(options, Option::MissingPercent)) numbers(&FileStatistics::missing_percent);
    if (asks(options, Option::CountEmpty)) count(&FileStatistics::empty);
    text += line.text();
  }
  return text;
}

}  // namespace

OptionSet ticked(const std::map<Option, bool>& options) {
  OptionSet set;
  for (const auto& [option, on] : options)
    if (on) set.insert(option);
  return set;
}

bool reads_sequences(const OptionSet& options) { return !options.empty(); }

SequenceReport sequence_report(pelvane::FileType type, const std::filesystem::path& path, std::string_view name,
                               const OptionSet& options, const std::atomic<bool>* cancel) {
  SequenceReport report;
  FileStatistics& stats = report.statistics;
  Extremes length;
  Extremes missing;
  std::array<pelvane::MeanFold, 4> acgt;
  // For the unaligned list, which needs the most common length before it can name anyone.
  const bool unaligned = asks(options, Option::ListUnaligned);
  pelvane::LengthTally tally;
  std::vector<std::size_t> lengths;
  std::string seqids;
  std::vector<std::size_t> seqid_ends;

  pelvane::SequenceSource source = pelvane::named_sequences(type, path);
  for (std::size_t position = 0; const pelvane::NamedSequence* named = source.next(); ++position) {
    if (cancel != nullptr && cancel->load()) throw Cancelled();
    const pelvane::SequenceFigures f = pelvane::sequence_figures(named->sequence);
    ++stats.sequences;
    length.send(Number::whole(f.length));
    missing.send(Number::real(f.missing_percent));
    for (std::size_t k = 0; k < acgt.size(); ++k) acgt[k].send(Number::real(f.acgt[k]));
    if (f.length == 0) {
      ++stats.empty;
      if (asks(options, Option::ListEmtpy)) report.empty += (Line() << name << position << named->seqid).text();
    } else if (f.missing == f.length && asks(options, Option::ListMissingOnly)) {
      report.missing_only += (Line() << name << position << named->seqid << f.length).text();
    }
    if (asks(options, Option::Detailed)) {
      Line line;
      line << name << position << named->seqid << f.length << f.missing << pelvane::render_real(f.missing_percent);
      for (double share : f.acgt) line << pelvane::render_real(share);
      report.sequences += (line << f.odd_characters).text();
    }
    if (unaligned) {
      tally.send(f.length);
      lengths.push_back(f.length);
      seqids += named->seqid;
      seqid_ends.push_back(seqids.size());
    }
  }
  stats.length = length.finish();
  stats.missing_percent = missing.finish();
  for (std::size_t k = 0; k < acgt.size(); ++k) stats.acgt[k] = acgt[k].finish();

  if (unaligned && tally.examined() > 0) {
    const std::size_t common = tally.modal().first;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      if (lengths[i] == common) continue;
      const std::size_t begin = i == 0 ? 0 : seqid_ends[i - 1];
      const std::string_view seqid = std::string_view(seqids).substr(begin, seqid_ends[i] - begin);
      report.unaligned += (Line() << name << i << seqid << lengths[i] << common).text();
    }
  }
  return report;
}

FileReport report_file(const std::filesystem::path& path, const OptionSet& options, pelvane::Trace& trace,
                       const std::atomic<bool>* cancel) {
  FileReport report{file_summary(path, trace), type_note(path), std::nullopt};
  if (reads_sequences(options) && !report.row.file_type.empty()) {
    const pelvane::FileSnapshot snapshot(path);
    report.sequences = sequence_report(summary_type(path), path, report.row.file, options, cancel);
    snapshot.verify();
  }
  return report;
}

std::vector<FileReport> analyse_files(std::span<const std::filesystem::path> files, const OptionSet& options,
                                      unsigned jobs, pelvane::Trace& trace,
                                      const std::function<void(std::size_t)>& progress,
                                      const std::atomic<bool>* cancel) {
  pelvane::SerialTrace serial(trace);
  return in_order(
      files.size(), jobs, [&](std::size_t i) { return report_file(files[i], options, serial, cancel); }, progress,
      cancel);
}

std::vector<std::string_view> output_file_names(const OptionSet& options) {
  std::vector<std::string_view> names{SUMMARY_FILE_NAME};
  if (std::ranges::any_of(STATISTICS_OPTIONS, [&](Option option) { return asks(options, option); }))
    names.push_back(STATISTICS_FILE_NAME);
  for (const auto& [option, name] : LIST_FILES)
    if (asks(options, option)) names.push_back(name);
  return names;
}

std::vector<OutputFile> output_files(const std::vector<FileReport>& reports, const OptionSet& options) {
  std::vector<OutputFile> out;
  {
    SummaryTable table;
    for (const FileReport& report : reports) table.push_back(report.row);
    std::ostringstream text;
    write_summary(text, table);
    out.push_back({SUMMARY_FILE_NAME, text.str()});
  }
  if (std::ranges::any_of(STATISTICS_OPTIONS, [&](Option option) { return asks(options, option); }))
    out.push_back({STATISTICS_FILE_NAME, statistics_text(reports, options)});

  // The per-sequence files: a column line, then each file's lines in input order.
  const auto list = [&](Option option, std::string_view file_name, std::string SequenceReport::*lines,
                        std::initializer_list<std::string_view> columns) {
    if (!asks(options, option)) return;
    Line header;
    for (std::string_view column : columns) header << column;
    std::string text = header.text();
    for (const FileReport& report : reports)
      if (report.sequences) text += (*report.sequences).*lines;
    out.push_back({file_name, std::move(text)});
  };
  list(Option::Detailed, SEQUENCES_FILE_NAME, &SequenceReport::sequences,
       {"File", "Position", "Seqid", "Length", "Missing", "Missing %", "A share", "C share", "G share", "T share",
        "Odd characters"});
  list(Option::ListMissingOnly, MISSING_ONLY_FILE_NAME, &SequenceReport::missing_only,
       {"File", "Position", "Seqid", "Length"});
  list(Option::ListUnaligned, UNALIGNED_FILE_NAME, &SequenceReport::unaligned,
       {"File", "Position", "Seqid", "Length", "Common length"});
  list(Option::ListEmtpy, EMPTY_FILE_NAME, &SequenceReport::empty, {"File", "Position", "Seqid"});
  return out;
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
  const std::vector<FileReport> reports = analyse_files(
      files, options, jobs, pelvane::standard_output_trace(),
      [&](std::size_t done) {
        if (progress) progress(done, files.size());
      },
      cancel);

  std::vector<OutputFile> outputs = output_files(reports, options);
  summary << outputs.front().text;
  close_table_file(summary, summary_file);
  for (std::size_t i = 1; i < outputs.size(); ++i) {
    const std::filesystem::path file = directory / outputs[i].name;
    std::ofstream out = open_table_file(file);
    out << outputs[i].text;
    close_table_file(out, file);
  }
  std::vector<std::string> notes;
  for (const FileReport& report : reports)
    if (report.note) notes.push_back(report.row.file + ": " + *report.note);
  return notes;
}

}  // namespace kavrel
