// The alignment files of the summary: sites.tsv (the Alignment sites option), and taxa.tsv, occupancy.tsv and
// completeness.tsv (the Taxon occupancy option), tab-separated and quoted as summary.txt is, figures written as in
// statistics.tsv. A taxon is a sequence identifier as the file's reader gives it.
//
//   FileTaxa taxa;                      // while a file is read:
//   taxa.send(seqid, counts.length, counts.nonmissing);
//   taxa.finish();
//   TaxonOccupancy table = taxon_occupancy(names, files);   // once every file is read
//   write_occupancy(table, [&](std::string_view bytes) { … });
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pelvane/library/site_figures.h"

namespace kavrel {

inline constexpr std::string_view SITES_FILE_NAME = "sites.tsv";                // Sites
inline constexpr std::string_view TAXA_FILE_NAME = "taxa.tsv";                  // Taxa
inline constexpr std::string_view OCCUPANCY_FILE_NAME = "occupancy.tsv";        // Taxa
inline constexpr std::string_view COMPLETENESS_FILE_NAME = "completeness.tsv";  // Taxa

// One file's row of sites.tsv: its File and File type cells as summary.txt has them, and its figures, nothing for
// a file that does not fit its type.
struct SitesRow {
  std::string_view file;
  std::string_view file_type;
  const pelvane::AlignmentFigures* figures;
};

// sites.tsv whole: the column line and a line for each row. A file that was not read has empty cells after its
// type; one that is no alignment (lengths differ, or no sequence) has its Taxa only.
std::string sites_text(std::span<const SitesRow> rows);

// The taxa of one file, each identifier once in order of first appearance, with the characters of its sequences
// (repeated identifiers summed) and those of them that are not undetermined.
class FileTaxa {
 public:
  struct Taxon {
    std::string_view name;
    std::size_t length;
    std::size_t determined;
  };
  // Takes the next sequence of the file.
  void send(std::string_view seqid, std::size_t length, std::size_t determined);
  // Lets go of what only the sending needs; call it after the last sequence.
  void finish();
  std::size_t size() const { return taxa_.size(); }
  Taxon operator[](std::size_t i) const;

 private:
  struct Entry {
    std::size_t name_end;
    std::size_t length;
    std::size_t determined;
  };
  std::string names_;  // one after another
  std::vector<Entry> taxa_;
  std::unordered_map<std::string, std::size_t> index_;
};

// A file that holds a taxon: its place among the input files and the taxon's characters there.
struct OccupancyCell {
  std::size_t file;
  std::size_t length;
  std::size_t determined;
};

// A taxon over all files: the files that hold it, in input order.
struct TaxonRow {
  std::string name;
  std::vector<OccupancyCell> cells;
  std::size_t length() const;
  std::size_t determined() const;
};

// The taxa of all files, in order of first appearance; the figures of taxa.tsv, occupancy.tsv and completeness.tsv.
struct TaxonOccupancy {
  std::vector<std::string> files;           // the File names, in input order
  std::vector<std::size_t> taxa_per_file;  // the taxa each file holds; 0 for a file that was not read
  std::vector<TaxonRow> taxa;
};

// The table of `files`, whose names are `names`: a null entry for a file that was not read.
TaxonOccupancy taxon_occupancy(std::span<const std::string> names, std::span<const FileTaxa* const> files);

// The percent of a taxon's characters in a file that are not undetermined; 0 for a taxon with empty sequences only.
double occupancy_percent(const OccupancyCell& cell);

// The texts of the three files, handed to `out` some tens of kilobytes at a time: a table of millions of taxa is not
// made whole in memory.
void write_taxa(const TaxonOccupancy& table, const std::function<void(std::string_view)>& out);
void write_occupancy(const TaxonOccupancy& table, const std::function<void(std::string_view)>& out);
void write_completeness(const TaxonOccupancy& table, const std::function<void(std::string_view)>& out);

}  // namespace kavrel
