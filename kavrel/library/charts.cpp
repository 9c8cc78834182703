/*
 * Gathers figures in bins and draws them as SVG documents built up as strings. Lengths go into
 * bins that grow coarser as the lengths spread, length_bars turns these into bars of equal width,
 * and histogram_panel scales bars to a box. A chart function opens an Svg with its full size, adds
 * its parts from back to front, since SVG paints in document order, and ends with close(). Names
 * pass through markup_text on their way into the markup.
 */
#include "kavrel/library/charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "pelvane/library/text.h"

namespace kavrel {

// A key stands for 2^shift neighbouring lengths: at shift 2, length 13 goes to key 3, which covers
// 12 to 15. Beyond MAX_KEYS keys, neighbours are joined in pairs and shift grows by one; counts
// are kept, resolution is lost.
void LengthBins::add(std::size_t length, std::uint64_t count) {
  counts[length >> shift] += count;
  // One halving may join nothing, hence the loop: keys 0, 2 and 4 become 0, 1 and 2, still three.
  while (counts.size() > MAX_KEYS) {
    std::map<std::size_t, std::uint64_t> coarser;
    for (const auto& [key, n] : counts) coarser[key >> 1] += n;
    counts = std::move(coarser);
    ++shift;
  }
}

// This side is first made at least as coarse as the other, since counts already joined cannot be
// split again.
void LengthBins::merge(const LengthBins& other) {
  while (shift < other.shift) {
    std::map<std::size_t, std::uint64_t> coarser;
    for (const auto& [key, n] : counts) coarser[key >> 1] += n;
    counts = std::move(coarser);
    ++shift;
  }
  // Each key is turned back into the lowest length it covers, and add applies this side's shift,
  // even if that grows midway. With other.shift 1 and shift 3, key 9 becomes length 18 and lands
  // in key 2.
  for (const auto& [key, n] : other.counts) add(key << other.shift, n);
}

std::uint64_t LengthBins::total() const {
  std::uint64_t sum = 0;
  for (const auto& entry : counts) sum += entry.second;
  return sum;
}

// Bins are 5 percent wide and include their lower bound: 37.5 goes to bin 7, 5 to bin 1. Values
// past the end count in the last bin; with 20 bins, 100 would give bin 20 and goes to bin 19.
void MissingBins::add(double missing_percent) {
  const double bin = std::floor(missing_percent / 5);
  counts[static_cast<std::size_t>(std::clamp(bin, 0.0, double(counts.size() - 1)))] += 1;
}

// accumulate sums in the type of its start value, so a plain 0 would add in int.
std::uint64_t MissingBins::total() const { return std::accumulate(counts.begin(), counts.end(), std::uint64_t{0}); }

void SequenceHistograms::add(std::size_t length, std::size_t missing_characters, double missing_percent) {
  lengths.add(length);
  missing.add(missing_percent);
  // An empty sequence has zero missing characters out of zero, so the length test is what keeps it
  // out of missing_only. It still counts in both histograms.
  if (length > 0 && missing_characters == length) ++missing_only;
}

// Spreads the range from the first to the last used key over at most max_bars bars, each of the
// same number of keys; gaps become bars of count 0. Keys 3 to 45 with max_bars 20 span 43 keys,
// giving 3 keys per bar and 15 bars. max_bars must not be 0, as it divides.
std::vector<Bar> length_bars(const LengthBins& bins, std::size_t max_bars) {
  std::vector<Bar> bars;
  if (bins.counts.empty()) return bars;
  const std::size_t first = bins.counts.begin()->first;
  const std::size_t span = bins.counts.rbegin()->first - first + 1;
  const std::size_t keys_per_bar = (span + max_bars - 1) / max_bars;
  bars.resize((span + keys_per_bar - 1) / keys_per_bar);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const std::size_t low_key = first + i * keys_per_bar;
    bars[i].low = double(low_key << bins.shift);
    // The last length inside the bar: at shift 2, a bar of 3 keys starting at key 3 covers 12 to
    // 23. The last bar may reach past the longest length.
    bars[i].high = double(((low_key + keys_per_bar) << bins.shift) - 1);
  }
  for (const auto& [key, n] : bins.counts) bars[(key - first) / keys_per_bar].count += n;
  return bars;
}

// The result can stand in element content and in quoted attributes alike, as both kinds of quotes
// are escaped. Decoding comes first so that the switch sees whole characters, not single bytes of
// them.
std::string markup_text(std::string_view bytes) {
  std::string decoded;
  pelvane::append_decoded(decoded, bytes);
  std::string out;
  out.reserve(decoded.size());
  for (std::size_t pos = 0; pos < decoded.size();) {
    const std::size_t start = pos;
    const char32_t c = pelvane::next_char(decoded, pos);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // XML 1.0 has no place for U+FFFE and U+FFFF either: a document holding one does not parse.
        if (pelvane::is_undecodable(c) || c == 0xFFFE || c == 0xFFFF)
          out += "\xEF\xBF\xBD";
        else if (c < 0x20 && c != '\t' && c != '\n')
          out += ' ';  // XML 1.0 has no place for other control characters
        else
          out.append(decoded.data() + start, pos - start);
    }
  }
  return out;
}

std::string viridis(double share) {
  // Viridis at nine even steps, interpolated in between.
  static constexpr std::array<std::array<int, 3>, 9> STOPS{{{68, 1, 84},
                                                            {71, 45, 123},
                                                            {59, 82, 139},
                                                            {44, 114, 142},
                                                            {33, 145, 140},
                                                            {40, 174, 128},
                                                            {94, 201, 98},
                                                            {173, 220, 48},
                                                            {253, 231, 37}}};
  // Shares outside 0 to 1 are clamped, and NaN or infinity counts as 0. Share 0.05 gives 0.4,
  // between the first two stops, and so 69, 19, 100, written #451364.
  const double at = std::clamp(std::isfinite(share) ? share : 0.0, 0.0, 1.0) * (STOPS.size() - 1);
  // Capped at the last stop but one so that i + 1 stays in the table: share 1 gives i = 7 and t =
  // 1, which is the last stop itself.
  const auto i = std::min(static_cast<std::size_t>(at), STOPS.size() - 2);
  const double t = at - double(i);
  char text[8];
  int rgb[3];
  for (int k = 0; k < 3; ++k) rgb[k] = static_cast<int>(std::lround(STOPS[i][k] + t * (STOPS[i + 1][k] - STOPS[i][k])));
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

namespace {

// A number as an attribute or a label: at most `decimals` decimals, no trailing zeros.
std::string num(double value, int decimals = 2) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  // Zeros are cut only behind a decimal point: 12.50 becomes 12.5 and 3.00 becomes 3, but 100
  // written without decimals keeps its zeros.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A value such as -0.001 prints as -0.00 and is cut to -0, which loses its sign here.
  return s == "-0" ? "0" : s;
}

// A count with thousands separated by commas, as the axes label it.
std::string count_text(std::uint64_t n) {
  std::string digits = std::to_string(n);
  // Going from the right, an inserted comma does not move the places still to come: 1234567
  // becomes 1234,567 and then 1,234,567.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}

// The smallest of 1, 2 and 5 times a power of ten at least `value`, for an axis that ends on a round number.
double round_up(double value) {
  // A highest count of 0 still gives an axis up to 1, so callers can divide by the result.
  if (value <= 1) return 1;
  // For 37 the power is 10; 10 and 20 are too small, so the axis ends at 50. For 734 even 500 is
  // too small and the step 10 gives 1000.
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {1.0, 2.0, 5.0, 10.0})
    if (step * power >= value) return step * power;
  return 10 * power;
}

// The marks of a count axis from 0 to `top` (a round_up value): whole numbers in steps of 1, 2 or 5 times a power of
// ten, four or five of them.
std::vector<double> ticks(double top) {
  // The leading digit is rounded before the comparison because the division may come out slightly
  // off. A top of 20 is cut into four steps of 5, one of 50 into five of 10. Steps are at least 1,
  // so a top of 2 has the marks 0, 1 and 2.
  const double leading = top / std::pow(10.0, std::floor(std::log10(top)));
  const double step = std::max(1.0, top / (std::lround(leading) == 2 ? 4 : 5));
  std::vector<double> marks;
  // Half a step of slack keeps the mark at top if repeated addition overshoots it slightly.
  for (double value = 0; value <= top + step / 2; value += step) marks.push_back(value);
  return marks;
}

// An area in pixels from its upper left corner; y grows downwards, as in SVG.
struct Box {
  double x, y, width, height;
};

constexpr double FONT = 11;
constexpr std::string_view AXIS_COLOUR = "#333333";
constexpr std::string_view GRID_COLOUR = "#dddddd";

// An SVG document of the given size with a title and a white background; close() ends it.
class Svg {
 public:
  Svg(double width, double height, std::string_view title) {
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
            "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
            "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"" + num(FONT) +
            "\" role=\"img\" aria-label=\"" + markup_text(title) + "\">\n<title>" + markup_text(title) +
            "</title>\n<rect class=\"background\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  }
  // For markup written directly. Nothing is escaped on this path, so names must go through
  // markup_text first.
  std::string& out() { return out_; }
  // Escapes content but writes attributes as given, so these must be ready markup.
  void text(double x, double y, std::string_view content, std::string_view attributes = {}) {
    out_ += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"";
    if (!attributes.empty()) out_ += " " + std::string(attributes);
    out_ += ">" + markup_text(content) + "</text>\n";
  }
  void line(double x1, double y1, double x2, double y2, std::string_view colour) {
    out_ += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) +
            "\" stroke=\"" + std::string(colour) + "\"/>\n";
  }
  // Moves the text out, so this must be the last call on the object.
  std::string close() { return std::move(out_) + "</svg>\n"; }

 private:
  std::string out_;
};

// Labels of an x axis: whole numbers grouped in thousands (lengths, percents), or years as they are written.
enum class XLabels { Whole, Year };
// Years skip the grouping, so 1998 does not become 1,998. Whole labels pass through an unsigned
// type and need values of 0 or more.
std::string bar_label(double value, XLabels labels) {
  return labels == XLabels::Year ? std::to_string(static_cast<long long>(value)) : count_text(std::uint64_t(value));
}

// A histogram in `box`: a title, vertical bars side by side, a count axis from 0 to a round number with grid lines,
// the first bar's low and the last bar's high value under the x axis, and both axes labelled.
void histogram_panel(Svg& svg, Box box, const std::vector<Bar>& bars, std::string_view title, std::string_view x_label,
                     std::string_view y_label, std::string_view colour, XLabels labels) {
  // The margins hold the count labels and turned axis label at the left (58), the title above
  // (24), and the bar bounds and x label below (42); 14 remain at the right.
  const Box plot{box.x + 58, box.y + 24, box.width - 72, box.height - 66};
  std::uint64_t total = 0;
  std::uint64_t highest = 0;
  for (const Bar& bar : bars) {
    total += bar.count;
    highest = std::max(highest, bar.count);
  }
  const double top = round_up(double(highest));
  // In a box 230 high the plot has 164 pixels; a highest count of 37 gives a top of 50 and thus
  // 3.28 pixels per count.
  const double scale = plot.height / top;  // pixels per count
  std::string& out = svg.out();
  // The scale is written with nine decimals because two would round it to 0 for large counts: 164
  // pixels for 50,000 is 0.00328.
  out += "<g class=\"panel\" data-total=\"" + std::to_string(total) + "\" data-pixels-per-count=\"" +
         num(scale, 9) + "\">\n";
  svg.text(box.x + box.width / 2, box.y + 14, title, "class=\"panel-title\" text-anchor=\"middle\" font-weight=\"bold\"");
  for (const double value : ticks(top)) {
    const double y = plot.y + plot.height - value * scale;
    svg.line(plot.x, y, plot.x + plot.width, y, GRID_COLOUR);
    svg.text(plot.x - 4, y + 4, count_text(std::uint64_t(value)), "text-anchor=\"end\"");
  }
  const double width = bars.empty() ? 0 : plot.width / double(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const Bar& bar = bars[i];
    const double height = double(bar.count) * scale;
    // One pixel of each slot is left as a gap, but a bar keeps at least half a pixel so that it
    // does not vanish when there are many.
    out += "<rect class=\"bar\" x=\"" + num(plot.x + double(i) * width) + "\" y=\"" +
           num(plot.y + plot.height - height, 6) + "\" width=\"" + num(std::max(width - 1, 0.5)) + "\" height=\"" +
           num(height, 6) + "\" fill=\"" + std::string(colour) + "\" data-count=\"" + std::to_string(bar.count) +
           "\" data-low=\"" + num(bar.low) + "\" data-high=\"" + num(bar.high) + "\"><title>" +
           markup_text(bar_label(bar.low, labels) + " to " + bar_label(bar.high, labels) + ": " + count_text(bar.count)) +
           "</title></rect>\n";
  }
  svg.line(plot.x, plot.y + plot.height, plot.x + plot.width, plot.y + plot.height, AXIS_COLOUR);
  svg.line(plot.x, plot.y, plot.x, plot.y + plot.height, AXIS_COLOUR);
  if (!bars.empty()) {
    svg.text(plot.x, plot.y + plot.height + 13, bar_label(bars.front().low, labels), "text-anchor=\"start\"");
    svg.text(plot.x + plot.width, plot.y + plot.height + 13, bar_label(bars.back().high, labels),
             "text-anchor=\"end\"");
  }
  svg.text(plot.x + plot.width / 2, plot.y + plot.height + 30, x_label,
           "class=\"axis-label\" text-anchor=\"middle\"");
  const double y_mid = plot.y + plot.height / 2;
  // Turned about its own anchor point, so the label stays where x and y put it.
  svg.text(box.x + 12, y_mid, y_label,
           "class=\"axis-label\" text-anchor=\"middle\" transform=\"rotate(-90 " + num(box.x + 12) + " " +
               num(y_mid) + ")\"");
  out += "</g>\n";
}

// A file name cut for a label.
std::string short_name(std::string_view name, std::size_t max = 28) {
  // Length is measured in decoded characters, so a cut cannot fall inside one. A name that fits is
  // returned in the form it came in.
  std::string decoded;
  pelvane::append_decoded(decoded, name);
  if (pelvane::char_count(decoded) <= max) return std::string(name);
  std::string cut;
  std::size_t pos = 0;
  // Takes max - 1 characters and leaves the last place to the ellipsis: 27 for a max of 28. The
  // test is n + 1 < max because max - 1 would wrap around for a max of 0.
  for (std::size_t n = 0; n + 1 < max; ++n) pelvane::append_char(cut, pelvane::next_char(decoded, pos));
  // Encoded again because callers pass the result to Svg::text, whose markup_text decodes it.
  return pelvane::encode_raw(cut) + "\u2026";
}

}  // namespace

// The number of files with counted lengths chooses the layout: above SMALL_MULTIPLES_LIMIT one
// merged histogram, for none a notice, otherwise a panel per file.
std::string lengths_chart(const std::vector<std::pair<std::string, LengthBins>>& files) {
  std::vector<const std::pair<std::string, LengthBins>*> drawn;
  for (const auto& file : files)
    if (!file.second.counts.empty()) drawn.push_back(&file);
  constexpr std::string_view X_LABEL = "Sequence length (bases)";
  constexpr std::string_view Y_LABEL = "Sequences (count)";
  if (drawn.size() > SMALL_MULTIPLES_LIMIT) {
    LengthBins all;
    for (const auto* file : drawn) all.merge(file->second);
    Svg svg(720, 420, "Sequence lengths of all " + count_text(drawn.size()) + " files");
    histogram_panel(svg, {0, 0, 720, 420}, length_bars(all),
                    "Sequence lengths of all " + count_text(drawn.size()) + " files", X_LABEL, Y_LABEL, OKABE_ITO[4],
                    XLabels::Whole);
    return svg.close();
  }
  // Without this return, columns would be 0 and the row count would divide by it.
  if (drawn.empty()) {
    Svg svg(420, 80, "Sequence lengths");
    svg.text(210, 44, "No file has sequences to draw.", "text-anchor=\"middle\"");
    return svg.close();
  }
  constexpr double PANEL_WIDTH = 320;
  constexpr double PANEL_HEIGHT = 230;
  // At most three panels side by side, with rows rounded up: 7 files give 3 columns and 3 rows.
  const std::size_t columns = std::min<std::size_t>(drawn.size(), 3);
  const std::size_t rows = (drawn.size() + columns - 1) / columns;
  Svg svg(PANEL_WIDTH * double(columns), PANEL_HEIGHT * double(rows), "Sequence lengths per file");
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const Box box{PANEL_WIDTH * double(i % columns), PANEL_HEIGHT * double(i / columns), PANEL_WIDTH, PANEL_HEIGHT};
    histogram_panel(svg, box, length_bars(drawn[i]->second), short_name(drawn[i]->first), X_LABEL, Y_LABEL,
                    OKABE_ITO[4], XLabels::Whole);
  }
  return svg.close();
}

std::string missing_chart(const MissingBins& bins) {
  std::vector<Bar> bars;
  // Empty bins get a bar too, so the axis keeps its full range. Bin 7 is drawn as 35 to 40, though
  // 40 itself counts in the next bar.
  for (std::size_t k = 0; k < bins.counts.size(); ++k) bars.push_back({5.0 * double(k), 5.0 * double(k + 1), bins.counts[k]});
  Svg svg(720, 400, "Missing data per sequence");
  histogram_panel(svg, {0, 0, 720, 400}, bars, "Missing data per sequence, all files", "Missing data (% of the sequence)",
                  "Sequences (count)", OKABE_ITO[5], XLabels::Whole);
  return svg.close();
}

std::string occupancy_chart(const OccupancyMatrix& matrix) {
  const std::size_t taxa = std::min(matrix.taxa.size(), HEAT_MAP_LIMIT);
  const std::size_t files = std::min(matrix.files.size(), HEAT_MAP_LIMIT);
  constexpr double CELL = 14;
  constexpr double LEFT = 190;
  constexpr double TOP = 150;
  const double width = std::max(LEFT + CELL * double(files) + 110, 460.0);
  const double height = TOP + CELL * double(taxa) + 60;
  Svg svg(width, height, "Taxon occupancy");
  svg.text(8, 18, "Taxon occupancy per file (%)", "class=\"panel-title\" font-weight=\"bold\"");
  // The larger number wins, so a total left below the number of names in the matrix does not
  // understate it in the note.
  const std::size_t all_taxa = std::max(matrix.all_taxa, matrix.taxa.size());
  const std::size_t all_files = std::max(matrix.all_files, matrix.files.size());
  if (all_taxa > taxa || all_files > files) {
    svg.text(8, 34,
             "The first " + count_text(taxa) + " of " + count_text(all_taxa) + " taxa and " + count_text(files) +
                 " of " + count_text(all_files) + " files",
             "class=\"note\"");
  }
  std::string& out = svg.out();
  out += "<g class=\"panel\" data-taxa=\"" + std::to_string(taxa) + "\" data-files=\"" + std::to_string(files) + "\">\n";
  for (std::size_t f = 0; f < files; ++f) {
    // The anchor sits just right of the column's middle, and the label is turned about it to rise
    // above its own column.
    const double x = LEFT + CELL * double(f) + CELL / 2 + 4;
    svg.text(x, TOP - 6, short_name(matrix.files[f], 24),
             "text-anchor=\"start\" transform=\"rotate(-60 " + num(x) + " " + num(TOP - 6) + ")\"");
  }
  for (std::size_t t = 0; t < taxa; ++t) {
    const double y = TOP + CELL * double(t);
    svg.text(LEFT - 6, y + CELL - 3, short_name(matrix.taxa[t]), "text-anchor=\"end\"");
    for (std::size_t f = 0; f < files; ++f) {
      const double x = LEFT + CELL * double(f);
      // Sizes are tested before the cell is read, so percent may have fewer rows or shorter rows
      // than the names suggest; what lies beyond counts as absent.
      const bool present = t < matrix.percent.size() && f < matrix.percent[t].size() && matrix.percent[t][f];
      const std::string place = markup_text(matrix.taxa[t] + " in " + matrix.files[f]);
      if (present) {
        const double percent = *matrix.percent[t][f];
        out += "<rect class=\"cell\" x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(CELL - 1) +
               "\" height=\"" + num(CELL - 1) + "\" fill=\"" + viridis(percent / 100) + "\" data-percent=\"" +
               num(percent) + "\"><title>" + place + ": " + num(percent) + " %</title></rect>\n";
      } else {
        // Absence gets a pale cell with a cross rather than the dark end of the scale, which
        // stands for a taxon present at 0 percent.
        out += "<g class=\"cell absent\"><rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(CELL - 1) +
               "\" height=\"" + num(CELL - 1) + "\" fill=\"#f2f2f2\"><title>" + place + ": absent</title></rect>";
        out += "<path d=\"M" + num(x + 3) + " " + num(y + 3) + "l7 7m0 -7l-7 7\" stroke=\"#b0b0b0\"/></g>\n";
      }
    }
  }
  out += "</g>\n";
  // The legend: the scale in ten steps, and the absent cell.
  const double legend_x = LEFT + CELL * double(files) + 20;
  svg.text(legend_x, TOP - 8, "Occupancy (%)", "class=\"axis-label\"");
  // Step 0 lies at the bottom, and each step shows the colour of its middle, from 5 percent up to
  // 95.
  for (int k = 0; k < 10; ++k) {
    const double y = TOP + 12.0 * (9 - k);
    out += "<rect class=\"legend\" x=\"" + num(legend_x) + "\" y=\"" + num(y) + "\" width=\"16\" height=\"12\" fill=\"" +
           viridis((k + 0.5) / 10) + "\"/>\n";
  }
  svg.text(legend_x + 20, TOP + 10, "100");
  svg.text(legend_x + 20, TOP + 120, "0");
  out += "<rect x=\"" + num(legend_x) + "\" y=\"" + num(TOP + 132) + "\" width=\"16\" height=\"12\" fill=\"#f2f2f2\"/>";
  svg.text(legend_x + 20, TOP + 142, "absent");
  return svg.close();
}

void RecordFigures::add_place(double longitude, double latitude) {
  // Counted even when the place is not kept, so all_places is never below places.size() through
  // this path; merge subtracts the two and relies on that.
  ++all_places;
  if (places.size() < PLACE_LIMIT) places.emplace_back(longitude, latitude);
}

void RecordFigures::merge(const RecordFigures& other) {
  for (const auto& [year, n] : other.years) years[year] += n;
  for (const auto& [country, n] : other.countries) countries[country] += n;
  for (const auto& [longitude, latitude] : other.places) add_place(longitude, latitude);
  all_places += other.all_places - other.places.size();
}

std::string records_chart(const RecordFigures& records) {
  constexpr double WIDTH = 760;
  // By collection year.
  std::vector<Bar> years;
  if (!records.years.empty()) {
    const int low = records.years.begin()->first;
    const int high = records.years.rbegin()->first;
    const int span = high - low + 1;
    // The years 1893 to 2021 span 129, so a bar covers 5 years. The first starts at 1890, and 27
    // bars are needed, the last for 2020 to 2024.
    const int step = span <= 60 ? 1 : span <= 300 ? 5 : 10;
    // floor rounds towards minus infinity, where integer division would round a negative year
    // towards 0, put first after low and make the index below negative.
    const int first = static_cast<int>(std::floor(double(low) / step)) * step;
    years.resize(static_cast<std::size_t>((high - first) / step + 1));
    for (std::size_t i = 0; i < years.size(); ++i) {
      years[i].low = first + static_cast<int>(i) * step;
      years[i].high = years[i].low + step - 1;
    }
    for (const auto& [year, n] : records.years) years[static_cast<std::size_t>((year - first) / step)].count += n;
  }

  // By country, most first, the rest together.
  std::vector<std::pair<std::string, std::uint64_t>> countries(records.countries.begin(), records.countries.end());
  std::uint64_t country_total = 0;
  for (const auto& entry : countries) country_total += entry.second;
  std::ranges::stable_sort(countries, [](const auto& a, const auto& b) { return a.second > b.second; });
  // Cut only after sorting, so the joined tail holds the smallest counts. Ties keep the order they
  // had in records.countries.
  if (countries.size() > COUNTRY_BARS) {
    std::uint64_t rest = 0;
    for (std::size_t i = COUNTRY_BARS; i < countries.size(); ++i) rest += countries[i].second;
    countries.resize(COUNTRY_BARS);
    countries.emplace_back("other countries", rest);
  }
  // Each country takes 18 pixels, and one row is reserved even without countries. The map is
  // placed from this box's lower edge, so it moves down as rows are added.
  const Box box{0, 330, WIDTH, 60 + 18.0 * double(std::max<std::size_t>(countries.size(), 1))};
  const double map_top = box.y + box.height + 20;
  // 600 by 300 pixels for 360 by 180 degrees gives both axes the same scale.
  const Box map{70, map_top + 26, 600, 300};
  Svg svg(WIDTH, map.y + map.height + 50, "GenBank records");
  histogram_panel(svg, {0, 0, WIDTH, 320}, years, "Records by collection year", "Collection year",
                  "Records (count)", OKABE_ITO[4], XLabels::Year);
  const Box plot{box.x + 180, box.y + 26, box.width - 240, box.height - 60};
  // Searched after the tail was joined, since the bar for the other countries can be the longest.
  std::uint64_t highest = 0;
  for (const auto& entry : countries) highest = std::max(highest, entry.second);
  const double top = round_up(double(highest));
  const double scale = plot.width / top;
  std::string& out = svg.out();
  out += "<g class=\"panel\" data-total=\"" + std::to_string(country_total) +
         "\" data-pixels-per-count=\"" + num(scale, 9) + "\">\n";
  svg.text(box.x + box.width / 2, box.y + 14, "Records by country", "class=\"panel-title\" text-anchor=\"middle\" font-weight=\"bold\"");
  for (const double value : ticks(top)) {
    const double x = plot.x + value * scale;
    svg.line(x, plot.y, x, plot.y + plot.height, GRID_COLOUR);
    svg.text(x, plot.y + plot.height + 13, count_text(std::uint64_t(value)), "text-anchor=\"middle\"");
  }
  for (std::size_t i = 0; i < countries.size(); ++i) {
    const double y = plot.y + 18.0 * double(i);
    const double width = double(countries[i].second) * scale;
    svg.text(plot.x - 6, y + 12, short_name(countries[i].first), "text-anchor=\"end\"");
    out += "<rect class=\"bar\" x=\"" + num(plot.x) + "\" y=\"" + num(y + 2) + "\" width=\"" + num(width, 6) +
           "\" height=\"14\" fill=\"" + std::string(OKABE_ITO[2]) + "\" data-count=\"" +
           std::to_string(countries[i].second) + "\"><title>" + markup_text(countries[i].first) + ": " +
           count_text(countries[i].second) + "</title></rect>\n";
  }
  svg.line(plot.x, plot.y, plot.x, plot.y + plot.height, AXIS_COLOUR);
  svg.text(plot.x + plot.width / 2, plot.y + plot.height + 30, "Records (count)",
           "class=\"axis-label\" text-anchor=\"middle\"");
  out += "</g>\n";

  // Longitude against latitude, on plain axes.
  out += "<g class=\"panel\" data-total=\"" + std::to_string(records.places.size()) + "\">\n";
  svg.text(WIDTH / 2, map_top + 14, "Where the records were collected", "class=\"panel-title\" text-anchor=\"middle\" font-weight=\"bold\"");
  if (records.all_places > records.places.size())
    svg.text(WIDTH / 2, map.y - 4,
             "The first " + count_text(records.places.size()) + " of " + count_text(records.all_places) + " places",
             "class=\"note\" text-anchor=\"middle\"");
  for (int lon = -180; lon <= 180; lon += 60) {
    const double x = map.x + (lon + 180) / 360.0 * map.width;
    svg.line(x, map.y, x, map.y + map.height, GRID_COLOUR);
    svg.text(x, map.y + map.height + 13, std::to_string(lon), "text-anchor=\"middle\"");
  }
  for (int lat = -90; lat <= 90; lat += 30) {
    // Latitude is measured down from 90, which puts north at the top.
    const double y = map.y + (90 - lat) / 180.0 * map.height;
    svg.line(map.x, y, map.x + map.width, y, GRID_COLOUR);
    svg.text(map.x - 4, y + 4, std::to_string(lat), "text-anchor=\"end\"");
  }
  out += "<rect x=\"" + num(map.x) + "\" y=\"" + num(map.y) + "\" width=\"" + num(map.width) + "\" height=\"" +
         num(map.height) + "\" fill=\"none\" stroke=\"" + std::string(AXIS_COLOUR) + "\"/>\n";
  for (const auto& [lon, lat] : records.places) {
    // NaN must be tested for on its own, as it compares false with both limits.
    if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lon) > 180 || std::fabs(lat) > 90) continue;
    // Longitude 30 and latitude 60 land at x = 70 + 210 / 360 * 600 = 420, 50 pixels below the top
    // of the map. Part transparency lets overlapping places show as darker spots.
    out += "<circle class=\"place\" cx=\"" + num(map.x + (lon + 180) / 360 * map.width) + "\" cy=\"" +
           num(map.y + (90 - lat) / 180 * map.height) + "\" r=\"3\" fill=\"" + std::string(OKABE_ITO[5]) +
           "\" fill-opacity=\"0.7\" data-longitude=\"" + num(lon, 4) + "\" data-latitude=\"" + num(lat, 4) + "\"/>\n";
  }
  svg.text(map.x + map.width / 2, map.y + map.height + 30, "Longitude (degrees, east positive)",
           "class=\"axis-label\" text-anchor=\"middle\"");
  const double y_mid = map.y + map.height / 2;
  svg.text(20, y_mid, "Latitude (degrees, north positive)",
           "class=\"axis-label\" text-anchor=\"middle\" transform=\"rotate(-90 20 " + num(y_mid) + ")\"");
  out += "</g>\n";
  return svg.close();
}

}  // namespace kavrel
