/*
 * Runs the analysis over small sequence files written to a temporary folder and compares the text
 * of the site and taxon tables it produces. Fixed examples pin down exact rows, including blank
 * cells and percentages. A second, deliberately slow calculation of the taxon tables then serves
 * as the reference for forty rounds of random files. The last test builds a large table directly
 * and watches how its writer hands the bytes over. The tests share no state; what connects them is
 * the helper that collects a run's output by file name.
 */
#include "kavrel/library/alignment_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kavrel/library/reports.h"
#include "pelvane/tests/test_files.h"

namespace kavrel {
namespace {

using pelvane::TempDir;

// The option files of a run, each whole.
std::map<std::string, std::string> outputs(std::span<const std::filesystem::path> files, const OptionSet& options) {
  std::map<std::string, std::string> out;
  // The callback can be called several times for one name, so the bytes are appended. Plain
  // assignment would keep just the last piece of a table; operator[] starts a new name with an
  // empty string.
  analyse_and_write(files, options, 2,
                    [&](std::string_view name, std::string_view bytes) { out[std::string(name)] += bytes; });
  return out;
}

// These are fourteen columns, so a row needs thirteen tabs even when its figures are blank. The
// expected rows below are written against this order.
constexpr std::string_view SITES_COLUMNS =
    "File\tFile type\tTaxa\tAlignment length\tMatrix cells\tUndetermined\tMissing %\tConstant sites\t"
    "Variable sites\tParsimony-informative sites\tSingleton sites\tVariable %\tParsimony-informative %\tGC %\n";

// The example of the README, worked by hand there.
constexpr std::string_view EXAMPLE =
    ">t1\nACGTA-\n>t2\nACGTN-\n>t3\nACCT-N\n>t4\nAGCTA?\n>t5\nACG-AN\n";

TEST(AlignmentReports, TheWorkedExample) {
  const TempDir dir;
  const std::vector<std::filesystem::path> files{dir.write("example.fas", std::string(EXAMPLE)),
                                                 dir.write("second.fas", ">t2\nAC--\n>t6\nNNNN\n>t2\nACGT\n")};
  auto out = outputs(files, {Option::Sites, Option::Taxa});
  // In example.fas 8 of 30 cells are undetermined, 26.67 %. Columns 1, 4 and 5 are constant,
  // column 2 has a lone G (singleton), column 3 has three G and two C (informative), and column 6,
  // with no base at all, is in neither group. GC is 10 of the 22 determined bases, 45.45 %. The
  // Taxa column counts sequences: second.fas gets 3 although t2 occurs twice.
  EXPECT_EQ(out["sites.tsv"], std::string(SITES_COLUMNS) +
                                  "example.fas\tFasta\t5\t6\t30\t8\t26.67\t3\t2\t1\t1\t33.33\t16.67\t45.45\n"
                                  "second.fas\tFasta\t3\t4\t12\t6\t50.00\t4\t0\t0\t0\t0.00\t0.00\t50.00\n");
  EXPECT_EQ(out["taxa.tsv"],
            "Taxon\tFiles\tCharacters\tMissing %\n"
            "t1\t1\t5\t16.67\n"
            "t2\t2\t10\t28.57\n"  // 4 of 6 there, 6 of 8 here
            "t3\t1\t4\t33.33\n"
            "t4\t1\t5\t16.67\n"
            "t5\t1\t4\t33.33\n"
            "t6\t1\t0\t100.00\n");
  // An empty cell means that the file lacks the taxon, while 0.00 means that it is there with
  // nothing determined, as t6 is. The two t2 sequences of second.fas are pooled: 6 of 8 characters
  // give 75.00.
  EXPECT_EQ(out["occupancy.tsv"],
            "Taxon\texample.fas\tsecond.fas\n"
            "t1\t83.33\t\n"
            "t2\t66.67\t75.00\n"
            "t3\t66.67\t\n"
            "t4\t83.33\t\n"
            "t5\t66.67\t\n"
            "t6\t\t0.00\n");
  // example.fas holds 5 of the 6 taxa (83 %), second.fas 2 (33 %).
  std::string completeness = "Taxa present %\tFiles\n";
  // The shares run 100, 95, down to 5. No file reaches 100 to 85, one reaches 80 to 35, and both
  // reach 30 to 5. Cutting 83.33 and 33.33 to whole numbers is harmless because the shares are
  // multiples of five.
  for (int share = 100; share >= 5; share -= 5)
    completeness += std::to_string(share) + "\t" + std::to_string((share <= 83) + (share <= 33)) + "\n";
  EXPECT_EQ(out["completeness.tsv"], completeness);
}

TEST(AlignmentReports, SitesOfFilesThatAreNoAlignment) {
  // Unequal lengths keep type and count but blank the figures; a file that does not fit its type
  // loses those two as well. R is neither undetermined nor part of GC, so AcgR gives 2 of 3,
  // 66.67. In the table U makes no variable site beside t, yet stays out of GC: 4 of 7, 57.14.
  // With no A, C, G or T the GC cell is blank.
  const struct {
    const char* name;
    const char* text;
    const char* row;  // after the file's name
  } cases[] = {
      {"unaligned.fas", ">a\nACGT\n>b\nACG\n", "Fasta\t2\t\t\t\t\t\t\t\t\t\t\t"},
      {"no-fit.fas", "no sequences here\n", "\t\t\t\t\t\t\t\t\t\t\t\t"},
      {"with-u.fas", ">a\nACGU\n", "\t\t\t\t\t\t\t\t\t\t\t\t"},  // U is no nucleotide symbol of FASTA
      {"empty.fas", "", "Fasta\t0\t\t\t\t\t\t\t\t\t\t\t"},
      {"one.fas", ">a\nAcgR\n", "Fasta\t1\t4\t4\t0\t0.00\t3\t0\t0\t0\t0.00\t0.00\t66.67"},
      {"missing.fas", ">a\nN-?\n>b\nnRY\n", "Fasta\t2\t3\t6\t4\t66.67\t0\t0\t0\t0\t0.00\t0.00\t"},
      {"with-u.txt", "seqid\tsequence\na\tACGU\nb\tacgt\n",
       "Tab\t2\t4\t8\t0\t0.00\t4\t0\t0\t0\t0.00\t0.00\t57.14"},
      {"empties.txt", "seqid\tsequence\na\t\nb\t\n", "Tab\t2\t0\t0\t0\t100.00\t0\t0\t0\t0\t\t\t"},
  };
  const TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::filesystem::path> files{dir.write(c.name, c.text)};
    EXPECT_EQ(outputs(files, {Option::Sites})["sites.tsv"],
              std::string(SITES_COLUMNS) + c.name + "\t" + c.row + "\n");
  }
}

// One file as the taxon files see it: its sequences, or nothing when it does not fit its type.
using Sequences = std::vector<std::pair<std::string, std::string>>;

std::size_t undetermined(std::string_view s) {
  return std::ranges::count_if(s, [](char c) { return c == 'N' || c == 'n' || c == '-' || c == '?'; });
}

// The three taxon files by their plain definitions.
std::map<std::string, std::string> taxon_files(const std::vector<std::string>& names,
                                               const std::vector<std::optional<Sequences>>& files) {
  // Taxa are kept in the order of their first appearance across the files, which fixes the row
  // order of both tables. A linear search is enough for the nine possible names.
  std::vector<std::string> taxa;
  for (const auto& file : files)
    if (file)
      for (const auto& [id, s] : *file)
        if (std::ranges::find(taxa, id) == taxa.end()) taxa.push_back(id);
  std::map<std::string, std::string> out;
  out["taxa.tsv"] = "Taxon\tFiles\tCharacters\tMissing %\n";
  out["occupancy.tsv"] = "Taxon";
  for (const std::string& name : names) out["occupancy.tsv"] += "\t" + name;
  out["occupancy.tsv"] += "\n";
  for (const std::string& taxon : taxa) {
    std::size_t holding = 0, length = 0, missing = 0;
    std::string cells;
    for (const auto& file : files) {
      // Sequences of one file that share an identifier are added together before the percentage is
      // taken, and the file still counts once in `holding`.
      std::size_t here = 0, here_missing = 0;
      bool held = false;
      if (file)
        for (const auto& [id, s] : *file)
          if (id == taxon) {
            held = true;
            here += s.size();
            here_missing += undetermined(s);
          }
      cells += "\t";
      // A taxon held with only empty sequences has occupancy 0.00, and its missing share below is
      // set to 100.00 when its total length is zero. Both cases would otherwise divide by zero.
      if (held) cells += figure_text(here == 0 ? 0.0 : 100.0 * double(here - here_missing) / double(here));
      holding += held;
      length += here;
      missing += here_missing;
    }
    out["taxa.tsv"] += taxon + "\t" + std::to_string(holding) + "\t" + std::to_string(length - missing) + "\t" +
                       figure_text(length == 0 ? 100.0 : 100.0 * double(missing) / double(length)) + "\n";
    out["occupancy.tsv"] += taxon + cells + "\n";
  }
  out["completeness.tsv"] = "Taxa present %\tFiles\n";
  for (int share = 100; share >= 5; share -= 5) {
    std::size_t meeting = 0;
    for (const auto& file : files) {
      std::vector<std::string> held;
      if (file)
        for (const auto& [id, s] : *file)
          if (std::ranges::find(held, id) == held.end()) held.push_back(id);
      // The small tolerance lets a share that is met exactly count even when the division rounds a
      // little low, such as 3 of 5 taxa at 60. Without any taxa no file meets a share, so the rows
      // read 0.
      meeting += !taxa.empty() && double(held.size()) / double(taxa.size()) * 100 >= share - 1e-9;
    }
    out["completeness.tsv"] += std::to_string(share) + "\t" + std::to_string(meeting) + "\n";
  }
  return out;
}

TEST(AlignmentReports, RandomTaxonFilesAsDefined) {
  std::mt19937 random(23);
  const TempDir dir;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // Each entry starts as nullopt and stays so for a file whose text does not fit. Such a file
    // still gets its column in the occupancy table.
    std::vector<std::optional<Sequences>> files(1 + random() % 6);
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> names;
    for (std::size_t f = 0; f < files.size(); ++f) {
      // FASTA files, whose sequences are not empty when they fit, and tables, which may hold empty ones.
      const bool table = random() % 2 == 0;
      std::string text = table ? "seqid\tsequence\n" : "";
      if (random() % 8 == 0) {
        text = "not a sequence file\n";
      } else {
        // A file that fits but drew zero sequences must be present and empty, which differs from
        // nullopt.
        files[f].emplace();
        const std::size_t sequences = random() % 7;
        for (std::size_t i = 0; i < sequences; ++i) {
          std::string id = "t" + std::to_string(random() % 9);
          std::string s;
          // `!table` adds one for FASTA, so its sequences have 1 to 12 symbols and those of tables
          // 0 to 11.
          for (std::size_t k = random() % 12 + !table; k > 0; --k) s += "ACGTNn-?R"[random() % 9];
          text += table ? id + "\t" + s + "\n" : ">" + id + "\n" + s + "\n";
          // The strings are moved from here, so the text must be built from them first.
          files[f]->emplace_back(std::move(id), std::move(s));
        }
      }
      names.push_back("f" + std::to_string(f) + (table ? ".txt" : ".fas"));
      paths.push_back(dir.write(names.back(), text));
    }
    auto out = outputs(paths, {Option::Taxa});
    auto expected = taxon_files(names, files);
    for (const char* name : {"taxa.tsv", "occupancy.tsv", "completeness.tsv"}) EXPECT_EQ(out[name], expected[name]);
  }
}

// Millions of taxa: the table goes out in pieces as it is written, not as one text.
TEST(AlignmentReports, LargeTablesGoOutInPieces) {
  FileTaxa file;
  for (int t = 0; t < 50'000; ++t) file.send("taxon" + std::to_string(t), 10, 7);
  file.finish();
  const std::string name = "f.fas";
  const FileTaxa* files[] = {&file};
  const TaxonOccupancy table = taxon_occupancy(std::span(&name, 1), files);
  ASSERT_EQ(table.taxa.size(), 50'000u);
  EXPECT_EQ(table.taxa[49'999].name, "taxon49999");
  for (const auto& write : {write_taxa, write_occupancy}) {
    std::size_t pieces = 0;
    std::string whole;
    write(table, [&](std::string_view bytes) {
      ++pieces;
      EXPECT_LT(bytes.size(), std::size_t{1} << 17);
      whole += bytes;
    });
    EXPECT_GT(pieces, 5u);
    // One heading line and 50,000 taxon lines. The piece limit above is 131,072 bytes.
    EXPECT_EQ(std::ranges::count(whole, '\n'), 50'001);
  }
}

}  // namespace
}  // namespace kavrel
