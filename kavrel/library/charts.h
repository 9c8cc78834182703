// Charts of an analysis as SVG text, drawn from plain figures: histograms of sequence lengths and of missing data,
// a heat map of taxon occupancy, and GenBank records by year, by country and by place. Colours come from palettes
// that people with the common kinds of colour blindness tell apart (Okabe and Ito's eight colours; viridis for a
// scale). Each bar carries the count it stands for (data-count), each panel its total and its scale, so that a
// reader of the SVG can check the drawing against the figures.
//
//   LengthBins bins;
//   for (std::size_t length : lengths) bins.add(length);
//   std::string svg = lengths_chart({{"a.fas", bins}});
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrel {

// Sequence lengths counted exactly while there are few different ones, then in ever wider bins: at most
// MAX_KEYS entries however many sequences a file has. Key k of `counts` stands for the lengths from k << shift up
// to ((k + 1) << shift) - 1.
struct LengthBins {
  static constexpr std::size_t MAX_KEYS = 1024;
  unsigned shift = 0;
  std::map<std::size_t, std::uint64_t> counts;

  void add(std::size_t length, std::uint64_t count = 1);
  // Adds the counts of `other`, the coarser resolution of the two kept.
  void merge(const LengthBins& other);
  std::uint64_t total() const;
};

// Per-sequence missing data in 20 bins of 5 %: bin k holds 5k % up to below 5(k + 1) %, the last also 100 %.
struct MissingBins {
  std::array<std::uint64_t, 20> counts{};
  void add(double missing_percent);
  std::uint64_t total() const;
};

// What the charts need of one file's sequences, gathered in the same pass as its other figures.
struct SequenceHistograms {
  LengthBins lengths;
  MissingBins missing;
  std::uint64_t missing_only = 0;  // non-empty sequences of missing data only
  void add(std::size_t length, std::size_t missing, double missing_percent);
};

// One histogram bar: the values from `low` to `high` (for lengths, both included) and how many there are.
struct Bar {
  double low = 0;
  double high = 0;
  std::uint64_t count = 0;
};

// A file's lengths in at most `max_bars` bars of equal width covering its shortest to longest length, each a whole
// number of LengthBins keys wide. Empty when there are none.
std::vector<Bar> length_bars(const LengthBins& bins, std::size_t max_bars = 40);

// Files beyond this many are drawn as one histogram of all their sequences.
inline constexpr std::size_t SMALL_MULTIPLES_LIMIT = 24;

// lengths.svg: one histogram of sequence lengths per file (the files without sequences left out), in rows of small
// panels, each with its own axes; above SMALL_MULTIPLES_LIMIT files one histogram of them all.
std::string lengths_chart(const std::vector<std::pair<std::string, LengthBins>>& files);

// missing.svg: the histogram of per-sequence missing data over all sequences.
std::string missing_chart(const MissingBins& bins);

// Taxa down, files across: each cell the taxon's occupancy of the file in percent, or nothing when the file lacks
// it. `percent[t][f]` is taxon t's cell of file f.
struct OccupancyMatrix {
  std::vector<std::string> taxa;
  std::vector<std::string> files;
  std::vector<std::vector<std::optional<double>>> percent;
  // The numbers of taxa and files of the whole table when only its first ones are here; 0 when all are.
  std::size_t all_taxa = 0;
  std::size_t all_files = 0;
};

// The heat map shows at most this many taxa and files, the first ones, and says so when there are more.
inline constexpr std::size_t HEAT_MAP_LIMIT = 150;

// occupancy.svg: the heat map of a matrix, a viridis colour per percent, an absent cell light grey with a cross,
// and a legend of the scale.
std::string occupancy_chart(const OccupancyMatrix& matrix);

// The figures of GenBank records that records.svg draws: the records per collection year and per country, and the
// longitude and latitude of the first PLACE_LIMIT records that give them, so that neither memory nor the picture
// grows with the records beyond that.
inline constexpr std::size_t PLACE_LIMIT = 10000;
struct RecordFigures {
  std::map<int, std::uint64_t> years;
  std::map<std::string, std::uint64_t> countries;
  std::vector<std::pair<double, double>> places;  // (longitude, latitude) in degrees
  std::uint64_t all_places = 0;                   // those kept and those past the limit

  // Counts a place and keeps it while fewer than PLACE_LIMIT are kept.
  void add_place(double longitude, double latitude);
  // Adds the figures of `other`, its places after these.
  void merge(const RecordFigures& other);
};

// The countries with most records drawn one bar each; the rest share a bar "other countries".
inline constexpr std::size_t COUNTRY_BARS = 20;

// records.svg: records by collection year (in bins of 1, 5 or 10 years to keep at most 60 bars), by country (most
// first), and a scatter of longitude against latitude on plain axes, with a note when places were left out.
std::string records_chart(const RecordFigures& records);

// The viridis colour of a share from 0 to 1, as "#rrggbb".
std::string viridis(double share);

// The Okabe-Ito colours, the first (black) left out.
inline constexpr std::array<std::string_view, 7> OKABE_ITO{"#E69F00", "#56B4E9", "#009E73", "#F0E442",
                                                           "#0072B2", "#D55E00", "#CC79A7"};

// Bytes as text for XML and HTML: a byte that is not part of valid UTF-8, U+FFFE and U+FFFF become U+FFFD, a control
// character other than tab and LF a space, and &, <, >, " and ' are written as references.
std::string markup_text(std::string_view bytes);

}  // namespace kavrel
