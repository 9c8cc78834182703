#include "kavrel/library/reports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kavrel/tests/svg_reading.h"
#include "pelvane/library/error_description.h"
#include "pelvane/library/file_checker.h"
#include "pelvane/library/level2.h"
#include "pelvane/library/sequence_source.h"
#include "pelvane/library/threads.h"
#include "pelvane/tests/level2_definition.h"
#include "pelvane/tests/test_files.h"

namespace kavrel {
namespace {

using pelvane::FileType;
using pelvane::TempDir;

const std::filesystem::path SOURCE = MELVORIN_SOURCE_DIR;
const OptionSet ALL(OPTIONS.begin(), OPTIONS.end());

std::size_t line_count(const std::string& text) { return std::ranges::count(text, '\n'); }

// A report with every option, its lines of sequences.tsv in `lines`.
SequenceReport report_with_lines(FileType type, const std::filesystem::path& path, std::string_view name,
                                 std::string& lines) {
  return sequence_report(type, path, name, ALL, [&](std::string_view bytes) { lines += bytes; });
}

// Every output file of a run whole, in the order each began.
std::vector<std::pair<std::string, std::string>> outputs(std::span<const std::filesystem::path> files,
                                                         const OptionSet& options, unsigned jobs,
                                                         const AnalysisSettings& settings = {}) {
  std::vector<std::pair<std::string, std::string>> out;
  analyse_and_write(
      files, options, jobs,
      [&](std::string_view name, std::string_view bytes) {
        auto file = std::ranges::find(out, name, &std::pair<std::string, std::string>::first);
        if (file == out.end()) file = out.emplace(out.end(), name, "");
        file->second += bytes;
      },
      pelvane::no_trace(), {}, nullptr, settings);
  return out;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The type a file's content gives, by its plain definition: its first non-blank line among the first 100.
FileType type_by_content(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bool first = true;
  for (int n = 0; n < 100 && std::getline(in, line); ++n) {
    if (line.starts_with("LOCUS")) return FileType::Genbank;
    if (!first || line.find_first_not_of(" \t\r\f\v") == std::string::npos) continue;
    if (line.starts_with('>')) return FileType::Fasta;
    first = false;
  }
  return FileType::Tab;
}

// How the summary reads a file of a type: GenBank records as the records export takes them, named by accession.
pelvane::SequenceReading summary_reading(FileType type) {
  return {type, pelvane::GenbankReading::Lenient, pelvane::RecordName::Accession};
}

// The error that reading a file alone ends with, as the reports describe it.
std::string reading_error(const std::filesystem::path& path, FileType type) {
  try {
    pelvane::SequenceSource source = pelvane::named_sequences(summary_reading(type), path);
    while (source.next() != nullptr) {
    }
  } catch (const std::exception& error) {
    return pelvane::describe_error(error, path);
  }
  return "";
}

TEST(ReportsTest, FigureText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.0, "0.00"},
               {100.0, "100.00"},
               {43.75, "43.75"},
               {19.999999999999996, "20.00"},
               {1.0 / 3 * 100, "33.33"},
               {2.0 / 3 * 100, "66.67"},
               {1e7, "10000000.00"}};
  for (const auto& c : cases) EXPECT_EQ(figure_text(c.value), c.text) << c.value;

  // Exactly what the general conversion writes: ties of the stored value (k / 8) go to the even hundredth, values
  // just beside a tie go their own way, and sign, zero, the smallest and the largest values keep their forms.
  const auto general = [](double value) {
    char digits[400];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2).ptr);
  };
  std::vector<double> values{-0.0,
                             -0.125,
                             0.125,
                             0.375,
                             2.5e-3,
                             1.005,
                             5e-324,
                             1e15,
                             1e300,
                             -1e20,
                             std::numeric_limits<double>::infinity(),
                             std::nan("")};
  for (int k = 0; k < 4000; ++k) {
    const double tie = k / 8.0;
    values.insert(values.end(), {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e9), k / 1000.0});
  }
  std::mt19937_64 random(17);
  for (int i = 0; i < 200000; ++i) {
    const double unit = std::ldexp(static_cast<double>(random() >> 11), -53);  // in [0, 1)
    values.push_back(unit * std::ldexp(1.0, static_cast<int>(random() % 70) - 20));
  }
  for (const double value : values) ASSERT_EQ(figure_text(value), general(value)) << value;
}

// The statistics equal what level 2 computes for the same file, whole numbers staying whole, on the example files and
// every corpus file; a file level 2 cannot read is one the report cannot read either.
TEST(ReportsTest, StatisticsAreTheLevel2Figures) {
  std::vector<std::pair<std::filesystem::path, FileType>> files;
  for (const char* name : {"barcodes.fas", "vouchers.txt", "notes.txt"})
    files.emplace_back(SOURCE / "examples" / name, summary_type(name));
  const std::filesystem::path corpus = SOURCE / "pelvane/tests/data/corpus";
  for (const auto& [folder, type] : {std::pair{"fasta", FileType::Fasta}, std::pair{"genbank", FileType::Genbank}}) {
    for (const std::filesystem::path& file : regular_files_in(corpus / folder)) files.emplace_back(file, type);
  }
  ASSERT_GE(files.size(), 22U);

  std::size_t compared = 0;
  for (const auto& [path, type] : files) {
    SCOPED_TRACE(path.string());
    std::optional<pelvane::Level2Info> level2;
    try {
      level2 = pelvane::calculate_level2([&] { return pelvane::named_sequences(summary_reading(type), path); });
    } catch (const std::exception&) {
      EXPECT_ANY_THROW(sequence_report(type, path, "x", ALL));
      continue;
    }
    std::string lines;
    const SequenceReport report = report_with_lines(type, path, "x", lines);
    const FileStatistics& stats = report.statistics;
    EXPECT_EQ(stats.sequences, level2->sequence_count);
    EXPECT_EQ(line_count(lines), level2->sequence_count);
    EXPECT_EQ(line_count(report.missing_only) + stats.empty, level2->count_fully_missing);
    if (stats.sequences == 0) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      for (const auto& [ours, theirs] :
           {std::pair{stats.length[k], level2->descriptive_stats[k].second},
            std::pair{stats.missing_percent[k], level2->descriptive_stats[3 + k].second}}) {
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(ours.is_whole(), theirs.is_whole());
      }
    }
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(stats.acgt[k], level2->nucleotide_proportions[k].second);
    ++compared;
  }
  EXPECT_GE(compared, 15U);
}

// The per-sequence lines against the plain definitions on random files: every figure of every sequence, the
// missing-only and empty sequences, and the sequences whose length is not the most common one (a tie going to the
// length that came first).
TEST(ReportsTest, PerSequenceLinesFollowTheDefinitions) {
  const std::vector<std::string> pieces{"A", "C", "G", "T", "a", "c", "g",        "t",        "N",       "n",
                                        "-", "?", "R", "U", "X", "*", "\xC3\xA9", "\xC4\xB0", "\xC3\x9F"};
  std::mt19937 random(1515);
  TempDir dir;
  for (int round = 0; round < 30; ++round) {
    std::vector<std::pair<std::string, std::string>> sequences;
    const std::size_t count = random() % 40;
    for (std::size_t i = 0; i < count; ++i) {
      std::string sequence;
      const unsigned kind = random() % 6;
      const std::size_t length = kind == 0 ? 0 : kind == 1 ? 12 : kind == 2 ? 7 : random() % 20;
      const std::size_t used = kind == 3 ? 4 : kind == 4 ? 12 : pieces.size();  // missing-only in round's kind 3
      for (std::size_t k = 0; k < length; ++k) sequence += pieces[(kind == 3 ? 8 : 0) + random() % used];
      sequences.emplace_back("s" + std::to_string(random() % 9), sequence);
    }
    std::string fasta;
    for (const auto& [seqid, sequence] : sequences) fasta += ">" + seqid + "\n" + sequence + "\n";
    const std::filesystem::path file = dir.write("r.fas", fasta);

    std::string details, missing_only, empty, unaligned;
    std::map<std::size_t, std::size_t> tally;
    std::vector<std::size_t> first_seen;
    for (std::size_t i = 0; i < sequences.size(); ++i) {
      const auto& [seqid, sequence] = sequences[i];
      const std::size_t length = pelvane::char_count(sequence);
      const std::string head = "r.fas\t" + std::to_string(i) + "\t" + seqid + "\t";
      details += head + std::to_string(length) + "\t" + figure_text(pelvane::missing_percent(sequence));
      for (const pelvane::Nucleotide n : pelvane::NUCLEOTIDES)
        details += "\t" + figure_text(pelvane::nucleotide_percent(n)(sequence) * 100);
      details += "\t" + std::to_string(pelvane::find_wrong_characters(sequence).size()) + "\n";
      if (length == 0) empty += "r.fas\t" + std::to_string(i) + "\t" + seqid + "\n";
      if (length > 0 && pelvane::is_only_missing(sequence))
        missing_only += "r.fas\t" + std::to_string(i) + "\t" + seqid + "\n";
      if (tally[length]++ == 0) first_seen.push_back(length);
    }
    std::size_t common = 0, most = 0;
    for (std::size_t length : first_seen)
      if (tally[length] > most) common = length, most = tally[length];
    for (std::size_t i = 0; i < sequences.size(); ++i) {
      const std::size_t length = pelvane::char_count(sequences[i].second);
      if (length != common)
        unaligned += "r.fas\t" + std::to_string(i) + "\t" + sequences[i].first + "\t" + std::to_string(length) + "\t" +
                     std::to_string(common) + "\n";
    }

    SCOPED_TRACE(fasta);
    std::string lines;
    const SequenceReport report = report_with_lines(FileType::Fasta, file, "r.fas", lines);
    EXPECT_EQ(lines, details);
    EXPECT_EQ(report.missing_only, missing_only);
    EXPECT_EQ(report.empty, empty);
    EXPECT_EQ(report.unaligned, unaligned);
    EXPECT_EQ(report.statistics.empty, line_count(empty));
  }
}

// Each option's file, exactly: a column line, then the files in input order; a file that does not fit its type has
// empty figures, one without sequences counts but no means. Without options there is summary.txt alone, as before.
TEST(ReportsTest, OutputFiles) {
  TempDir dir;
  const std::vector<std::filesystem::path> files{
      dir.write("a.fas", ">s1\nACGT\n>s2\nACGN\n>s4\nNN\n>s5\nAC-N\n"),
      dir.write("prose.fas", "not a FASTA file\n"),
      dir.write("t.txt", "seqid\tsequence\nt1\tACGT\nt2\t\n"),
      dir.write("none.txt", "seqid\tsequence\n"),
  };
  SummaryTable table;
  for (const std::filesystem::path& file : files) table.push_back(file_summary(file, pelvane::no_trace()));
  std::ostringstream summary;
  write_summary(summary, table);

  const auto plain = outputs(files, {}, 2);
  ASSERT_EQ(plain.size(), 1U);
  EXPECT_EQ(plain[0].first, SUMMARY_FILE_NAME);
  EXPECT_EQ(plain[0].second, summary.str());
  EXPECT_EQ(output_file_names({}), std::vector<std::string_view>{SUMMARY_FILE_NAME});

  const auto all = outputs(files, ALL, 2);
  std::map<std::string, std::string> by_name(all.begin(), all.end());
  std::vector<std::string_view> names;
  for (const auto& file : all) names.push_back(file.first);
  EXPECT_EQ(output_file_names(ALL), (std::vector<std::string_view>{SUMMARY_FILE_NAME, "statistics.tsv",
                                                                   "missing-only.tsv", "unaligned.tsv", "empty.tsv",
                                                                   "sequences.tsv"}));
  // sequences.tsv begins while the files are read, the others come after.
  EXPECT_EQ(names, (std::vector<std::string_view>{"sequences.tsv", SUMMARY_FILE_NAME, "statistics.tsv",
                                                  "missing-only.tsv", "unaligned.tsv", "empty.tsv"}));
  EXPECT_EQ(by_name["summary.txt"], summary.str());
  EXPECT_EQ(by_name["statistics.tsv"],
            "File\tFile type\tN sequences\tMean length\tMin length\tMax length\tA %\tC %\tG %\tT %\t"
            "Mean missing %\tMin missing %\tMax missing %\tEmpty sequences\n"
            "a.fas\tFasta\t4\t3.50\t2\t4\t18.75\t18.75\t12.50\t6.25\t43.75\t0.00\t100.00\t0\n"
            "prose.fas\t\t\t\t\t\t\t\t\t\t\t\t\t\n"
            "t.txt\tTab\t2\t2.00\t0\t4\t12.50\t12.50\t12.50\t12.50\t50.00\t0.00\t100.00\t1\n"
            "none.txt\tTab\t0\t\t\t\t\t\t\t\t\t\t\t0\n");
  EXPECT_EQ(by_name["missing-only.tsv"], "File\tPosition\tSequence\na.fas\t2\ts4\n");
  EXPECT_EQ(by_name["empty.tsv"], "File\tPosition\tSequence\nt.txt\t1\tt2\n");
  EXPECT_EQ(by_name["unaligned.tsv"],
            "File\tPosition\tSequence\tLength\tCommon length\na.fas\t2\ts4\t2\t4\nt.txt\t1\tt2\t0\t4\n");
  EXPECT_EQ(by_name["sequences.tsv"],
            "File\tPosition\tSequence\tLength\tMissing %\tA %\tC %\tG %\tT %\tOdd characters\n"
            "a.fas\t0\ts1\t4\t0.00\t25.00\t25.00\t25.00\t25.00\t0\n"
            "a.fas\t1\ts2\t4\t25.00\t25.00\t25.00\t25.00\t0.00\t0\n"
            "a.fas\t2\ts4\t2\t100.00\t0.00\t0.00\t0.00\t0.00\t0\n"
            "a.fas\t3\ts5\t4\t50.00\t25.00\t25.00\t0.00\t0.00\t0\n"
            "t.txt\t0\tt1\t4\t0.00\t25.00\t25.00\t25.00\t25.00\t0\n"
            "t.txt\t1\tt2\t0\t100.00\t0.00\t0.00\t0.00\t0.00\t0\n");

  // Only the ticked options' columns, in the boxes' order.
  const OptionSet some{Option::MissingPercent, Option::CountSequences};
  EXPECT_EQ(outputs({files.begin(), 1}, some, 1)[1].second,
            "File\tFile type\tN sequences\tMean missing %\tMin missing %\tMax missing %\n"
            "a.fas\tFasta\t4\t43.75\t0.00\t100.00\n");

  // summary.txt counts the lines that hold ">", also when the figures are read beside the count: past the 100 lines
  // of the fitness test, a ">" inside a sequence line counts too.
  std::string head = ">x\n";
  for (int i = 0; i < 100; ++i) head += "ACGT\n";
  const std::vector<std::filesystem::path> marked{dir.write("m.fas", head + "AC>GT\r\n>y\rA\n")};
  EXPECT_EQ(outputs(marked, ALL, 1)[1].second,
            "File\tFile type\tN sequences\nm.fas\tFasta\t3\n");
}

// Every output file is byte for byte the same whatever the budget, also when the system refuses every thread: files
// side by side, the pieces of a FASTA file of several megabytes, a table read beside its count.
TEST(ReportsTest, EveryThreadBudgetGivesTheSameFiles) {
  TempDir dir;
  std::string large;
  std::string table = "seqid\tsequence\n";
  for (int i = 0; large.size() < (std::size_t{5} << 20); ++i) {
    const std::string sequence = std::string("ACGTN-ACGTXACGTU").substr(std::size_t(i % 7), std::size_t(3 + i % 9)) +
                                 std::string(std::size_t(i % 300), i % 3 == 0 ? 'N' : 'A');
    large += ">s" + std::to_string(i) + "\n" + sequence + "\n";
    if (i % 10 == 0) table += "t" + std::to_string(i) + "\t" + sequence + "\n";
  }
  std::vector<std::filesystem::path> files{dir.write("large.fas", large), dir.write("t.txt", table)};
  for (int i = 0; i < 6; ++i) files.push_back(dir.write(std::to_string(i) + ".fas", large.substr(0, 5000 * i)));
  const auto in_turn = outputs(files, ALL, 1);
  for (const unsigned jobs : {2U, 3U, 8U}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(outputs(files, ALL, jobs), in_turn);
  }
  pelvane::detail::refuse_threads = true;
  const auto refused = outputs(files, ALL, 8);
  pelvane::detail::refuse_threads = false;
  EXPECT_EQ(refused, in_turn);
}

const std::filesystem::path CORPUS = SOURCE / "pelvane/tests/data/corpus";

// Told by content, the corpus files are what they hold: FASTA files counted by their ">" lines and GenBank files by
// their records, and statistics.tsv gives each the same count; a GenBank file that its reader cannot read whole fails
// (the run keeps going past it). Told by name, the same files stay the tables they were.
TEST(ReportsTest, TypesByContentOnTheCorpus) {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"fasta", "genbank"})
    for (const std::filesystem::path& file : regular_files_in(CORPUS / folder)) files.push_back(file);
  std::ranges::sort(files);
  ASSERT_GE(files.size(), 19U);

  const AnalysisSettings detect{.detect_types = true, .keep_going = true};
  const std::vector<FileReport> reports = analyse_files(files, {Option::CountSequences}, 2, pelvane::no_trace(), {},
                                                        nullptr, nullptr, nullptr, detect);
  std::map<std::string, std::size_t> rows_by_type;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].string());
    const FileReport& report = reports[i];
    const FileType type = type_by_content(files[i]);
    EXPECT_FALSE(report.note);
    // The fitness test decides as for any file, a GenBank file's as its records are exported: only a record cut off
    // among its first ten makes it unfit, and one that fits is then read whole by its reader.
    bool fits = false;
    std::string error;
    try {
      if (type == FileType::Genbank) {
        const auto unfit = pelvane::first_records_error(files[i], 10, pelvane::GenbankReading::Lenient);
        fits = !unfit;
        EXPECT_EQ(report.unfit_reason.has_value(), !fits);
        if (unfit && report.unfit_reason) {
          const std::string described = pelvane::describe_error(*unfit);  // "PATH: record …"
          EXPECT_EQ(*report.unfit_reason, "not read as GenBank: " + described.substr(files[i].string().size() + 2));
        }
        if (fits) error = reading_error(files[i], type);
      } else {
        pelvane::FileChecker checker(pelvane::no_trace());
        checker.check_filetype(files[i], type);
        fits = checker.messages().empty();
      }
    } catch (const std::exception& e) {
      error = pelvane::describe_error(e, files[i]);
    }
    if (!error.empty()) {
      EXPECT_EQ(report.row, (SummaryRow{files[i].filename().string(), "", 0}));
      ASSERT_TRUE(report.failure);
      EXPECT_EQ(report.failure->error, error);
      ++rows_by_type["failed"];
      continue;
    }
    EXPECT_FALSE(report.failure);
    ++rows_by_type[report.row.file_type];
    if (!fits) {
      EXPECT_EQ(report.row, (SummaryRow{files[i].filename().string(), "", 0}));
      continue;
    }
    EXPECT_EQ(report.row.file_type, pelvane::name(type));
    // FASTA: the lines that hold ">"; a table: its non-blank lines but the header; GenBank: the records.
    const std::string text = read_file(files[i]);
    std::size_t marked = 0;
    std::size_t non_blank = 0;
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      if (text.find('>', start) < end) ++marked;
      if (text.substr(start, end - start).find_first_not_of(" \t\r\f\v") != std::string::npos) ++non_blank;
      start = end + 1;
    }
    const std::size_t expected =
        type == FileType::Fasta ? marked
        : type == FileType::Tab ? non_blank - 1
                                : pelvane::calculate_level2([&] {
                                    return pelvane::named_sequences(summary_reading(type), files[i]);
                                  }).sequence_count;
    EXPECT_EQ(report.row.n_sequences, expected);
    ASSERT_TRUE(report.sequences);
    // statistics.tsv counts what the reader of the type gives: for FASTA and GenBank the same as summary.txt.
    if (type != FileType::Tab) {
      EXPECT_EQ(report.sequences->statistics.sequences, report.row.n_sequences);
    }
  }
  EXPECT_EQ(rows_by_type["Fasta"], 7U);
  // Every GenBank file whose records are whole, gbvrl1_start.seq with its release header among them; no_end_marker.gb
  // is cut off in its first record.
  EXPECT_EQ(rows_by_type["Genbank"], 11U);
  EXPECT_EQ(rows_by_type[""], 1U);
  EXPECT_EQ(rows_by_type["Tab"], 0U);

  // The files of the issue: a FASTA file named .fasta and a GenBank file named .gb.
  const std::vector<std::filesystem::path> two{CORPUS / "fasta/dups.fasta", CORPUS / "genbank/arab1.gb"};
  const auto by_name = outputs(two, {}, 1);
  const auto by_content = outputs(two, {}, 1, detect);
  EXPECT_EQ(by_name[0].second, "File\tFile type\tN sequences\ndups.fasta\tTab\t9\narab1.gb\tTab\t1822\n");
  EXPECT_EQ(by_content[0].second, "File\tFile type\tN sequences\ndups.fasta\tFasta\t5\narab1.gb\tGenbank\t1\n");
  EXPECT_EQ(by_content[1], (std::pair<std::string, std::string>{ERRORS_FILE_NAME, "File\tPath\tError\n"}));
}

// With keep_going a file that cannot be read, whose decompression fails or whose GenBank record is broken past the
// fitness test gets an empty row and a line in errors.tsv; the others are analysed and a missing path is noted.
// Without it the first error ends the analysis, as before.
TEST(ReportsTest, KeepGoingPastFilesThatFail) {
  TempDir dir;
  const auto good = dir.write("a.fas", ">s1\nACGT\n");
  const auto cut = dir.write("cut.fas", ">s1\nACGT\n" + std::string(200'000, 'A') + "\n");
  ASSERT_EQ(std::system(("gzip '" + cut.string() + "'").c_str()), 0);
  const std::filesystem::path cut_gz = cut.string() + ".gz";
  std::filesystem::resize_file(cut_gz, std::filesystem::file_size(cut_gz) / 2);
  const std::string record =
      "LOCUS       X 4 bp\nDEFINITION  d\nACCESSION   X1\nREFERENCE   1\n  AUTHORS   A.\n  TITLE     T\n"
      "  JOURNAL   J\nFEATURES             Location/Qualifiers\n     source          1..4\nORIGIN\n        1 acgt\n//\n";
  std::string records;
  for (int i = 0; i < 11; ++i) records += record;
  const auto broken =
      dir.write("broken.gb", records + "LOCUS       Y 4 bp\nDEFINITION  d\nFEATURES             Location/Qualifiers\n");
  const auto closed = dir.write("closed.fas", ">s\nAC\n");
  std::filesystem::permissions(closed, std::filesystem::perms::none);
  const bool root = ::geteuid() == 0;  // root reads a file without permissions: it is then an ordinary file
  const auto other = dir.write("b.fas", ">s2\nAC\n>s3\nACG\n");
  const std::vector<std::filesystem::path> listed{good, cut_gz, dir.path() / "gone.fas", closed, broken, other};

  const AnalysisSettings keep_going{.detect_types = true, .keep_going = true};
  for (unsigned jobs : {1U, 3U}) {
    SCOPED_TRACE(jobs);
    const std::filesystem::path out = dir.path() / ("out" + std::to_string(jobs));
    std::filesystem::create_directory(out);
    EXPECT_THROW(write_analysis(out, listed, ALL, jobs, {}, nullptr, {.detect_types = true}), pelvane::FileError);
    EXPECT_FALSE(std::filesystem::exists(out / SEQUENCES_FILE_NAME));

    const std::vector<std::string> notes = write_analysis(out, listed, ALL, jobs, {}, nullptr, keep_going);
    const std::string cut_error = reading_error(cut_gz, FileType::Fasta);
    const std::string broken_error = reading_error(broken, FileType::Genbank);
    const std::string closed_error = root ? "" : reading_error(closed, FileType::Fasta);
    EXPECT_EQ(cut_error, cut_gz.string() + ": truncated gzip data at byte " +
                             std::to_string(std::filesystem::file_size(cut_gz)));
    EXPECT_EQ(broken_error.find(broken.string() + ": record 11 (line 133): "), 0U) << broken_error;
    std::vector<std::string> expected_notes{(dir.path() / "gone.fas").string() + ": no such file or folder; skipped",
                                            cut_error};
    if (!root) expected_notes.push_back(closed_error);
    expected_notes.push_back(broken_error);
    EXPECT_EQ(notes, expected_notes);

    EXPECT_EQ(read_file(out / SUMMARY_FILE_NAME),
              std::string("File\tFile type\tN sequences\na.fas\tFasta\t1\ncut.fas.gz\t\t0\n") +
                  (root ? "closed.fas\tFasta\t1\n" : "closed.fas\t\t0\n") + "broken.gb\t\t0\nb.fas\tFasta\t2\n");
    std::string errors = "File\tPath\tError\ncut.fas.gz\t" + cut_gz.string() + "\t" + cut_error + "\n";
    if (!root) errors += "closed.fas\t" + closed.string() + "\t" + closed_error + "\n";
    errors += "broken.gb\t" + broken.string() + "\t" + broken_error + "\n";
    EXPECT_EQ(read_file(out / ERRORS_FILE_NAME), errors);
    // The failed files have empty figures; the lines of the others are all there, in file order.
    const std::string statistics = read_file(out / STATISTICS_FILE_NAME);
    EXPECT_NE(statistics.find("\ncut.fas.gz\t\t\t"), std::string::npos) << statistics;
    EXPECT_NE(statistics.find("\nb.fas\tFasta\t2\t2.50\t"), std::string::npos) << statistics;
    const std::string sequences = read_file(out / SEQUENCES_FILE_NAME);
    EXPECT_EQ(sequences.find("a.fas\t0\ts1\t4\t"), std::string(SEQUENCES_COLUMN_LINE).size()) << sequences;
    EXPECT_NE(sequences.find("\nb.fas\t0\ts2\t2\t"), std::string::npos) << sequences;
    EXPECT_NE(sequences.find("\nb.fas\t1\ts3\t3\t"), std::string::npos) << sequences;

    // A later analysis without the setting takes errors.tsv away with the other files it does not write.
    write_analysis(out, std::vector{good}, {}, jobs);
    EXPECT_FALSE(std::filesystem::exists(out / ERRORS_FILE_NAME));
  }
  std::filesystem::permissions(closed, std::filesystem::perms::owner_read);

  // Nothing failed: errors.tsv holds its column line alone.
  const auto clean = outputs(std::vector{good}, {}, 1, keep_going);
  EXPECT_EQ(clean.back(), (std::pair<std::string, std::string>{ERRORS_FILE_NAME, "File\tPath\tError\n"}));
  EXPECT_EQ(output_file_names({Option::Detailed}, keep_going),
            (std::vector<std::string_view>{SUMMARY_FILE_NAME, SEQUENCES_FILE_NAME, ERRORS_FILE_NAME}));

  // An output that cannot be written is no failure of a file: it ends the analysis all the same.
  const std::vector<std::filesystem::path> two{good, other};
  EXPECT_THROW(analyse_and_write(
                   two, ALL, 2,
                   [](std::string_view name, std::string_view bytes) {
                     if (name == SEQUENCES_FILE_NAME && bytes != SEQUENCES_COLUMN_LINE)
                       throw std::system_error(ENOSPC, std::generic_category(), "x");
                   },
                   pelvane::no_trace(), {}, nullptr, keep_going),
               std::system_error);
}

TEST(ReportsTest, ChartsAndReportComeFromTheSamePassAndLeaveTheOtherFilesAlone) {
  TempDir dir;
  const std::vector<std::filesystem::path> files{
      dir.write("a.fas", ">s1\nACGT\n>s2\nACGN\n>s4\nNN\n>s5\nAC-N\n"),
      dir.write("prose.fas", "not a FASTA file\n"),
      dir.write("t.txt", "seqid\tsequence\nt1\tACGTACGTAC\nt2\t\n"),
  };
  OptionSet with_charts = ALL;
  with_charts.insert(Option::ChartsReport);
  const auto plain = outputs(files, ALL, 2);
  const auto charted = outputs(files, with_charts, 2);
  std::map<std::string, std::string> by_name(charted.begin(), charted.end());
  for (const auto& [name, bytes] : plain) EXPECT_EQ(by_name[name], bytes) << name;
  EXPECT_EQ(output_file_names(with_charts),
            (std::vector<std::string_view>{SUMMARY_FILE_NAME, "statistics.tsv", "missing-only.tsv", "unaligned.tsv",
                                           "empty.tsv", "lengths.svg", "missing.svg", "report.html",
                                           "sequences.tsv"}));
  EXPECT_EQ(charted.size(), output_file_names(with_charts).size());

  // One panel per file that fits its type, its bars adding up to its sequences; missing data over all of them.
  const std::string& lengths = by_name["lengths.svg"];
  std::vector<std::string> totals;
  for (const std::string& panel : elements(lengths, "g", "panel")) totals.push_back(attribute(panel, "data-total"));
  EXPECT_EQ(totals, (std::vector<std::string>{"4", "2"}));
  EXPECT_NE(lengths.find(">a.fas</text>"), std::string::npos);
  EXPECT_NE(lengths.find(">t.txt</text>"), std::string::npos);
  EXPECT_NE(by_name["missing.svg"].find("data-total=\"6\""), std::string::npos);

  const std::string& page = by_name["report.html"];
  EXPECT_NE(page.find("<tr class=\"flagged\"><td>prose.fas</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>Sequences of missing data only</td><td class=\"number\">1</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>Empty sequences</td><td class=\"number\">1</td>"), std::string::npos);
  EXPECT_NE(page.find("<figure id=\"chart-lengths\">\n" + lengths), std::string::npos);
  EXPECT_NE(page.find("<figure id=\"chart-missing\">\n" + by_name["missing.svg"]), std::string::npos);

  // With Taxa, the heat map of its occupancy table: a cell for each taxon a file holds, in that file's column.
  const std::vector<std::filesystem::path> aligned{dir.write("x.fas", ">a\nACGT\n>b\nAC-N\n"),
                                                   dir.write("y.fas", ">b\nACGT\n>c\nNNNN\n")};
  const auto heat = outputs(aligned, {Option::Taxa, Option::ChartsReport}, 2);
  std::map<std::string, std::string> heat_files(heat.begin(), heat.end());
  EXPECT_EQ(output_file_names({Option::Taxa, Option::ChartsReport}),
            (std::vector<std::string_view>{SUMMARY_FILE_NAME, "taxa.tsv", "occupancy.tsv", "completeness.tsv",
                                           "lengths.svg", "missing.svg", "occupancy.svg", "report.html"}));
  EXPECT_EQ(heat.size(), 8U);
  const std::string& map = heat_files["occupancy.svg"];
  std::vector<std::string> percents;
  for (const std::string& cell : elements(map, "rect", "cell"))
    if (const std::string percent = attribute(cell, "data-percent"); !percent.empty()) percents.push_back(percent);
  EXPECT_EQ(percents, (std::vector<std::string>{"100", "50", "100", "0"}));  // a; b in x and y; c
  EXPECT_NE(map.find("<g class=\"cell absent\">"), std::string::npos);
  EXPECT_NE(heat_files["report.html"].find("<figure id=\"chart-occupancy\">"), std::string::npos);

  // The option alone reads the files for the figures all the same.
  const auto alone = outputs(files, {Option::ChartsReport}, 1);
  EXPECT_EQ(alone.size(), 4U);
  EXPECT_EQ(alone[1].second, lengths);
}

// The added options write files of their own and change none of the others: their work on the counting threads (the
// hashes of level 3 among it) never shows in sequences.tsv or elsewhere. FASTA, GenBank and a table, told by content.
TEST(ReportsTest, TheAddedOptionsLeaveTheOtherFilesAlone) {
  TempDir dir;
  const std::vector<std::filesystem::path> files{
      dir.write("a.fas", ">s1\nACGT\n>s2\nACGN\n>s1\nACGT\n"),
      SOURCE / "pelvane/tests/data/corpus/genbank/cor6_6.gb",
      dir.write("t.txt", "seqid\tsequence\nt1\tACGTACGTAC\nt2\t\n"),
  };
  OptionSet every = ALL;
  every.insert(ADDED_OPTIONS.begin(), ADDED_OPTIONS.end());
  for (const unsigned jobs : {1U, 2U}) {
    SCOPED_TRACE(jobs);
    const auto plain = outputs(files, ALL, jobs, {.detect_types = true});
    const auto added = outputs(files, every, jobs, {.detect_types = true});
    std::map<std::string, std::string> by_name(added.begin(), added.end());
    for (const auto& [name, bytes] : plain) EXPECT_EQ(by_name[name], bytes) << name;
    EXPECT_GT(added.size(), plain.size());
  }
}

// Told by content, an alignment in any format gives every output file its FASTA twin gives: only the file's name and
// the type in summary.txt differ. Some files of other kinds get the empty type and a reason instead of a count.
TEST(ReportsTest, EveryFormatGivesWhatItsFastaTwinGives) {
  TempDir dir;
  const std::filesystem::path fasta = dir.write(
      "t.fas", ">Homo_sap\nACGTACGTACGTACG-ACGTNNACG\n>Pan_trog\nACGTACGTACGTACGTACGT?NACG\n"
                  ">Gorilla_go\nACGTTCGTACGTACG-ACCTAAACG\n>Pongo\nACGTACGTACGTACG-ACGTNNACG\n");
  const struct {
    const char* name;
    const char* type;
    std::string text;
  } twins[] = {
      {"s.phy", "Phylip",
       " 4 25\nHomo_sap    ACGTACGTAC GTACG-ACGT NNACG\nPan_trog    ACGTACGTAC GTACGTACGT ?NACG\n"
       "Gorilla_go  ACGTTCGTAC GTACG-ACCT AAACG\nPongo       ACGTACGTAC GTACG-ACGT NNACG\n"},
      {"i.phy", "Phylip",
       "4 25\nHomo_sap  ACGTACGTAC\nPan_trog  ACGTACGTAC\nGorilla_goACGTTCGTAC\nPongo     ACGTACGTAC\n\n"
       "GTACG-ACGT NNACG\nGTACGTACGT ?NACG\nGTACG-ACCT AAACG\nGTACG-ACGT NNACG\n"},
      {"i.nex", "Nexus",
       "#NEXUS\n[written by hand]\nBEGIN TAXA;\n  DIMENSIONS NTAX=4;\nEND;\nBEGIN DATA;\n"
       "  DIMENSIONS NTAX=4 NCHAR=25;\n  FORMAT DATATYPE=DNA MISSING=? GAP=- MATCHCHAR=. INTERLEAVE;\n  MATRIX\n"
       "  'Homo_sap'  ACGTACGTACGTA\n  Pan_trog    .............\n  Gorilla_go  ....T........\n  Pongo       .............\n\n"
       "  Homo_sap    CG-ACGTNNACG\n  Pan_trog    ..T....?N...\n  Gorilla_go  .....C.AA...\n  Pongo       ............\n"
       "  ;\nEND;\nBEGIN TREES;\n  TREE t = (Homo_sap,Pan_trog,(Gorilla_go,Pongo));\nEND;\n"},
      {"c.aln", "Clustal",
       "CLUSTAL W (1.83) multiple sequence alignment\n\n\nHomo_sap        ACGTACGTACGTA 13\nPan_trog        "
       "ACGTACGTACGTA 13\nGorilla_go      ACGTTCGTACGTA 13\nPongo           ACGTACGTACGTA 13\n"
       "                **** *******\n\nHomo_sap        CG-ACGTNNACG\nPan_trog        CGTACGT?NACG\n"
       "Gorilla_go      CG-ACCTAAACG\nPongo           CG-ACGTNNACG\n"},
      {"r.fq", "Fastq",
       "@Homo_sap run 1\nACGTACGTACGTACG-ACGTNNACG\n+\nIIIIIIIIIIIIIIIIIIIIIIIII\n@Pan_trog\n"
       "ACGTACGTACGTACGTACGT?NACG\n+Pan_trog\nIIIIIIIIIIIIIIIIIIIIIIIII\n@Gorilla_go\nACGTTCGTACGTACG-ACCTAAACG\n+\n"
       "IIIIIIIIIIIIIIIIIIIIIIIII\n@Pongo\nACGTACGTACGTACG-ACGTNNACG\n+\nIIIIIIIIIIIIIIIIIIIIIIIII\n"},
  };
  OptionSet every = ALL;
  every.insert(ADDED_OPTIONS.begin(), ADDED_OPTIONS.end());
  every.erase(Option::Records);
  const AnalysisSettings detect{.detect_types = true};
  const std::vector<std::filesystem::path> fasta_files{fasta};
  const auto expected = outputs(fasta_files, every, 2, detect);
  ASSERT_GT(expected.size(), 5U);
  const auto renamed = [](std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
    return text;
  };
  for (const auto& twin : twins) {
    SCOPED_TRACE(twin.name);
    // Under a name that says nothing of the format.
    const std::string packed = std::string(twin.name) + ".txt";
    const std::vector<std::filesystem::path> files{dir.write(packed, twin.text)};
    const auto got = outputs(files, every, 2, detect);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(got[i].first);
      std::string want = renamed(expected[i].second, "t.fas", packed);
      // The type shows in the tables' type columns, of the text files and of the report.
      want = renamed(want, "\tFasta\t", "\t" + std::string(twin.type) + "\t");
      want = renamed(want, "<td>Fasta</td>", "<td>" + std::string(twin.type) + "</td>");
      EXPECT_EQ(got[i].first, expected[i].first);
      EXPECT_EQ(got[i].second, want);
    }
  }

  const struct {
    const char* name;
    std::string bytes;
    std::string reason;
  } others[] = {
      {"tables.xlsx", "PK\x03\x04" + std::string(26, '\x01') + "[Content_Types].xml",
       "looks like a spreadsheet (XLSX or ODS); not read as a table or sequences"},
      {"paper.pdf", "%PDF-1.4\n1 0 obj\n", "looks like a PDF document; not read as a table or sequences"},
      {"tree.txt", "((Homo_sap,Pan_trog),Gorilla_go,Pongo);\n", "looks like a tree (Newick); not read as a table or sequences"},
      {"empty.txt", "", "looks like an empty file; not read as a table or sequences"},
      {"trees.nex", "#NEXUS\nBEGIN TREES;\n  TREE t = (a,b);\nEND;\n",
       "not read as NEXUS: The NEXUS file has no DATA or CHARACTERS block"},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.name);
    const std::vector<std::filesystem::path> files{dir.write(other.name, other.bytes)};
    const std::vector<FileReport> reports =
        analyse_files(files, {Option::CountSequences}, 1, pelvane::no_trace(), {}, nullptr, nullptr, nullptr, detect);
    EXPECT_EQ(reports[0].row, (SummaryRow{other.name, "", 0}));
    EXPECT_EQ(reports[0].unfit_reason, other.reason);
  }
}

// An identifier's bytes that are no UTF-8 are written as the file holds them in every table that names sequences, so
// that the tables join back to the file; no file shows the three bytes the reader holds such a byte in.
TEST(ReportsTest, IdentifiersKeepTheirBytes) {
  TempDir dir;
  const std::vector<std::filesystem::path> files{
      dir.write("a.fas", ">s\xff\xfe" "1\nACGT\n>t\nAC--\n>s\xff\xfe" "1\nACGT\n>m\nNNNN\n>u\xff\nACGTACGT\n")};
  OptionSet every = ALL;
  every.insert(ADDED_OPTIONS.begin(), ADDED_OPTIONS.end());
  every.erase(Option::ChartsReport);  // the charts write text, not bytes
  std::size_t naming = 0;
  for (const auto& [name, bytes] : outputs(files, every, 2)) {
    SCOPED_TRACE(name);
    EXPECT_EQ(bytes.find("\xed\xb3"), std::string::npos);
    naming += bytes.find("s\xff\xfe" "1") != std::string::npos || bytes.find("u\xff") != std::string::npos;
  }
  // sequences.tsv, identical.tsv, unaligned.tsv, taxa.tsv, occupancy.tsv
  EXPECT_EQ(naming, 5U);
}

TEST(ReportsTest, CancelStopsInsideAFile) {
  TempDir dir;
  const std::filesystem::path file = dir.write("a.fas", ">s1\nACGT\n>s2\nAC\n");
  std::atomic<bool> cancel{true};
  EXPECT_THROW(sequence_report(FileType::Fasta, file, "a.fas", ALL, {}, &cancel), Cancelled);
  const std::vector<std::filesystem::path> files{file, file};
  EXPECT_THROW(analyse_files(files, ALL, 2, pelvane::standard_output_trace(), {}, &cancel), Cancelled);
  cancel = false;
  EXPECT_EQ(analyse_files(files, ALL, 2, pelvane::standard_output_trace(), {}, &cancel).size(), 2U);
}

// sequences.tsv is written while the files are read: an analysis that stops midway takes it away again.
TEST(ReportsTest, AnAnalysisThatStopsLeavesNoFigures) {
  TempDir dir;
  const std::filesystem::path out = dir.path() / "out";
  std::filesystem::create_directory(out);
  const std::vector<std::filesystem::path> files{dir.write("a.fas", ">s1\nACGT\n"), dir.write("b.fas", ">s2\nAC\n")};
  std::atomic<bool> cancel{false};
  EXPECT_THROW(write_analysis(
                   out, files, ALL, 1, [&](std::size_t done, std::size_t) { cancel = done == 1; }, &cancel),
               Cancelled);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);
  EXPECT_EQ(std::filesystem::file_size(out / SUMMARY_FILE_NAME), 0U);

  cancel = false;
  write_analysis(out, files, ALL, 1, {}, &cancel);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 6);
}

}  // namespace
}  // namespace kavrel
