/*
 * Turns per-file alignment figures and taxon counts into four tab-separated tables. FileTaxa
 * gathers one file's sequences through send, merging equal identifiers, until finish gives up its
 * lookup index. taxon_occupancy joins these collections into one table of taxa against files,
 * which write_taxa, write_occupancy and write_completeness only read. Their rows follow the order
 * in which taxa first appear, and the cells of a taxon follow the order of the files. sites_text
 * stands apart and works from finished figures.
 */
#include "kavrel/library/alignment_reports.h"

#include <numeric>
#include <utility>

#include "kavrel/library/reports.h"
#include "kavrel/library/summary.h"

namespace kavrel {
namespace {

// The texts go out when they reach this size.
constexpr std::size_t OUT_BUFFER = std::size_t{1} << 16;

// part ÷ whole × 100; nothing when the whole is nothing.
std::optional<double> percent(std::size_t part, std::size_t whole) {
  if (whole == 0) return std::nullopt;
  return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// Level 2's missing-data percent: 100 for no characters at all.
double missing_percent(std::size_t undetermined, std::size_t characters) {
  // Unlike percent, an empty whole gives a figure here and not an empty cell. With 30 undetermined
  // of 120 characters it is 25.
  return characters == 0 ? 100.0 : 100.0 * static_cast<double>(undetermined) / static_cast<double>(characters);
}

// Hands `text` to `out` once it is large, or at the end.
void flush(std::string& text, const std::function<void(std::string_view)>& out, bool end = false) {
  // The view handed out points into the text, which is cleared right after, so the receiver has to
  // use or copy it during the call.
  if (text.size() >= OUT_BUFFER || (end && !text.empty())) {
    out(text);
    text.clear();
  }
}

}  // namespace

std::string sites_text(std::span<const SitesRow> rows) {
  std::string text;
  {
    TableLine header(text);
    for (std::string_view column :
         {"File", "File type", "Taxa", "Alignment length", "Matrix cells", "Undetermined", "Missing %",
          "Constant sites", "Variable sites", "Parsimony-informative sites", "Singleton sites", "Variable %",
          "Parsimony-informative %", "GC %"})
      header << column;
  }
  for (const SitesRow& row : rows) {
    TableLine line(text);
    line << row.file << row.file_type;
    const pelvane::AlignmentFigures* f = row.figures;
    // The number of taxa is shown even when the file has no common length; only the eleven columns
    // after it are then left empty.
    line << (f ? std::optional(f->taxa) : std::nullopt);
    if (f == nullptr || !f->length) {
      for (int i = 0; i < 11; ++i) line << "";
      continue;
    }
    const std::size_t length = *f->length;
    const std::size_t cells = f->taxa * length;
    const pelvane::SiteCounts& s = f->sites;
    const std::size_t acgt = std::accumulate(f->acgt.begin(), f->acgt.end(), std::size_t{0});
    line << length << cells << f->undetermined;
    line.figure(missing_percent(f->undetermined, cells));
    // Singleton sites are the variable ones that are not informative: 10 variable and 4
    // informative give 6. The subtraction is unsigned and needs informative to be no larger than
    // variable.
    line << s.constant << s.variable << s.informative << s.variable - s.informative;
    line.figure(percent(s.variable, length)).figure(percent(s.informative, length));
    // The base is the counted A, C, G and T alone, so missing data do not lower the figure. Counts
    // of 30, 20, 20 and 30 give 40; without any bases the cell is empty.
    line.figure(percent(f->acgt[1] + f->acgt[2], acgt));
  }
  return text;
}

// Names lie end to end in one string and each entry keeps where its name ends: ab and cde give
// abcde with the ends 2 and 5. A repeated identifier only adds to its entry's counts.
void FileTaxa::send(std::string_view seqid, std::size_t length, std::size_t determined) {
  const auto [at, added] = index_.try_emplace(std::string(seqid), taxa_.size());
  if (added) {
    names_ += seqid;
    taxa_.push_back({names_.size(), length, determined});
  } else {
    taxa_[at->second].length += length;
    taxa_[at->second].determined += determined;
  }
}

// No send may follow, because with the index gone a known name would be added as a new taxon.
void FileTaxa::finish() {
  // Thousands of files' taxa wait for the end of the run: no room beyond their size.
  index_ = {};
  names_.shrink_to_fit();
  taxa_.shrink_to_fit();
}

// A name begins where the one before it ends. The view returned points into the shared string, and
// i has to be below the number of taxa.
FileTaxa::Taxon FileTaxa::operator[](std::size_t i) const {
  const std::size_t begin = i == 0 ? 0 : taxa_[i - 1].name_end;
  const Entry& e = taxa_[i];
  return {std::string_view(names_).substr(begin, e.name_end - begin), e.length, e.determined};
}

std::size_t TaxonRow::length() const {
  std::size_t sum = 0;
  for (const OccupancyCell& cell : cells) sum += cell.length;
  return sum;
}

std::size_t TaxonRow::determined() const {
  std::size_t sum = 0;
  for (const OccupancyCell& cell : cells) sum += cell.determined;
  return sum;
}

TaxonOccupancy taxon_occupancy(std::span<const std::string> names, std::span<const FileTaxa* const> files) {
  TaxonOccupancy table;
  table.files.assign(names.begin(), names.end());
  std::unordered_map<std::string, std::size_t> rows;
  for (std::size_t f = 0; f < files.size(); ++f) {
    // Pushed before the null test, so a file without taxa still has its entry, 0, and counts as a
    // file in the completeness table.
    table.taxa_per_file.push_back(files[f] ? files[f]->size() : 0);
    if (files[f] == nullptr) continue;
    for (std::size_t i = 0; i < files[f]->size(); ++i) {
      const FileTaxa::Taxon taxon = (*files[f])[i];
      const auto [at, added] = rows.try_emplace(std::string(taxon.name), table.taxa.size());
      if (added) table.taxa.push_back({std::string(taxon.name), {}});
      // Files are visited in rising order and each has a name once, so a taxon's cells are sorted
      // by file without repeats. write_occupancy depends on that.
      table.taxa[at->second].cells.push_back({f, taxon.length, taxon.determined});
    }
  }
  return table;
}

double occupancy_percent(const OccupancyCell& cell) {
  return cell.length == 0 ? 0.0 : 100.0 * static_cast<double>(cell.determined) / static_cast<double>(cell.length);
}

void write_taxa(const TaxonOccupancy& table, const std::function<void(std::string_view)>& out) {
  std::string text;
  TableLine(text) << "Taxon" << "Files" << "Characters" << "Missing %";
  for (const TaxonRow& taxon : table.taxa) {
    const std::size_t length = taxon.length();
    // The Characters column shows these determined characters, not the full length. Files that
    // lack the taxon add nothing to either sum.
    const std::size_t determined = taxon.determined();
    (TableLine(text) << taxon.name << taxon.cells.size() << determined)
        .figure(missing_percent(length - determined, length));
    flush(text, out);
  }
  flush(text, out, true);
}

void write_occupancy(const TaxonOccupancy& table, const std::function<void(std::string_view)>& out) {
  std::string text;
  {
    TableLine header(text);
    header << "Taxon";
    for (const std::string& file : table.files) header << file;
  }
  for (const TaxonRow& taxon : table.taxa) {
    TableLine line(text);
    line << taxon.name;
    std::size_t file = 0;
    for (const OccupancyCell& cell : taxon.cells) {
      // Fills the files skipped since the last cell. With four files and cells for 1 and 3, the
      // row is empty, figure, empty, figure.
      for (; file < cell.file; ++file) line << "";
      line.figure(occupancy_percent(cell));
      ++file;
    }
    for (; file < table.files.size(); ++file) line << "";
    flush(text, out);
  }
  flush(text, out, true);
}

void write_completeness(const TaxonOccupancy& table, const std::function<void(std::string_view)>& out) {
  std::string text;
  TableLine(text) << "Taxa present %" << "Files";
  const std::size_t all = table.taxa.size();
  // Ends at 5, so the unsigned share stops at 0 and does not wrap. Files count cumulatively and
  // without rounding: 3 of 4 taxa count at 75, as 300 >= 300, but not at 80.
  for (std::size_t share = 100; share >= 5; share -= 5) {
    std::size_t files = 0;
    // With no taxa at all no file holds a share of them.
    for (const std::size_t taxa : table.taxa_per_file) files += all > 0 && taxa * 100 >= share * all;
    TableLine(text) << share << files;
  }
  out(text);
}

}  // namespace kavrel
