/*
 * Checks the binning behind the charts, the SVG drawn from the bins, and the HTML page that holds
 * charts and tables. Bins are compared with a plain recount of the same random lengths. Charts are
 * read back from their SVG text: the data attributes say what a bar stands for, and its drawn size
 * divided by the panel's scale must give the same count, so a bar with the right label but the
 * wrong height fails. The page tests look for exact pieces of markup and for the layout of long
 * tables.
 */
#include "kavrel/library/charts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kavrel/library/report_page.h"
#include "kavrel/tests/svg_reading.h"

namespace kavrel {
namespace {

// A panel read back from the SVG: what it says it stands for, and what its bars add up to by their drawn size.
struct PanelReadBack {
  std::uint64_t total = 0;
  double pixels_per_count = 0;
  std::vector<std::uint64_t> counts;  // data-count of each bar
  double drawn = 0;                   // the bars' heights (or widths) in counts
};

// Goes through the SVG by plain text search. A panel ends at the first closing g tag after its
// start, so this works only while a panel has no group nested inside it. `size` names the
// attribute that carries the count: height for upright bars, width for bars drawn across.
std::vector<PanelReadBack> panels(const std::string& svg, const char* size = "height") {
  std::vector<PanelReadBack> read;
  std::size_t at = 0;
  while ((at = svg.find("<g class=\"panel\"", at)) != std::string::npos) {
    const std::size_t end = svg.find("</g>", at);
    const std::string panel = svg.substr(at, end - at);
    PanelReadBack back;
    const std::string head = panel.substr(0, panel.find('>'));
    back.total = std::stoull(attribute(head, "data-total"));
    const std::string scale = attribute(head, "data-pixels-per-count");
    // A panel without a scale gets 0 here. That does no harm as long as it has no bars, since the
    // scale is used only to divide bar sizes.
    back.pixels_per_count = scale.empty() ? 0 : std::stod(scale);
    for (const std::string& bar : elements(panel, "rect", "bar")) {
      back.counts.push_back(std::stoull(attribute(bar, "data-count")));
      // With a scale of 2 pixels per count, a bar 30 pixels high adds 15.
      back.drawn += std::stod(attribute(bar, size)) / back.pixels_per_count;
    }
    read.push_back(back);
    at = end;
  }
  return read;
}

std::uint64_t sum(const std::vector<std::uint64_t>& counts) {
  std::uint64_t total = 0;
  for (const std::uint64_t n : counts) total += n;
  return total;
}

// Every fill of the chart's bars is a colour of the Okabe-Ito palette.
void expect_palette_colours(const std::string& svg) {
  for (const std::string& bar : elements(svg, "rect", "bar"))
    EXPECT_NE(std::ranges::find(OKABE_ITO, attribute(bar, "fill")), OKABE_ITO.end()) << bar;
}

TEST(LengthBinsTest, KeepsEveryCountInAtMostItsKeysOnRandomLengths) {
  std::mt19937_64 random(7);
  // The three ranges go from a few dozen possible lengths, which can each keep a key, to millions,
  // which can stay within MAX_KEYS only by dropping low bits.
  for (const std::size_t range : {std::size_t{50}, std::size_t{5000}, std::size_t{3'000'000}}) {
    SCOPED_TRACE(range);
    std::uniform_int_distribution<std::size_t> length(0, range);
    std::vector<std::size_t> lengths(20000);
    for (std::size_t& l : lengths) l = length(random);
    LengthBins bins;
    for (const std::size_t l : lengths) bins.add(l);
    EXPECT_LE(bins.counts.size(), LengthBins::MAX_KEYS);
    // The plain definition: key k counts the lengths whose bits above `shift` are k.
    std::map<std::size_t, std::uint64_t> expected;
    // With a shift of 2, for example, the lengths 8 to 11 all fall under key 2. The shift is taken
    // from the bins, because how far they had to be coarsened depends on the lengths added.
    for (const std::size_t l : lengths) expected[l >> bins.shift] += 1;
    EXPECT_EQ(bins.counts, expected);
    // With so few possible lengths nothing has to be coarsened, so each length must keep its own
    // key.
    if (range <= LengthBins::MAX_KEYS) {
      EXPECT_EQ(bins.shift, 0U);
    }

    // Merging halves equals adding all to one.
    LengthBins first;
    LengthBins second;
    // The split is uneven, 1,000 against 19,000, so the two sides can arrive with different shifts
    // and the merge has to bring them to a common one. The result is judged by its own shift, not
    // by that of `bins`.
    for (std::size_t i = 0; i < lengths.size(); ++i) (i < 1000 ? first : second).add(lengths[i]);
    first.merge(second);
    std::map<std::size_t, std::uint64_t> merged;
    for (const std::size_t l : lengths) merged[l >> first.shift] += 1;
    EXPECT_EQ(first.counts, merged);
    EXPECT_EQ(first.total(), lengths.size());
  }
}

TEST(LengthBinsTest, BarsCoverTheLengthsWithoutGapsOrOverlap) {
  std::mt19937_64 random(11);
  // Range 0 makes all lengths 600, the case in which the lowest and the highest length are the
  // same.
  for (const std::size_t range : {std::size_t{0}, std::size_t{7}, std::size_t{700}, std::size_t{200'000}}) {
    SCOPED_TRACE(range);
    std::uniform_int_distribution<std::size_t> length(600, 600 + range);
    std::vector<std::size_t> lengths(5000);
    LengthBins bins;
    // The assignment inside the call stores the length for the recount below and adds the same
    // value to the bins.
    for (std::size_t& l : lengths) bins.add(l = length(random));
    const std::vector<Bar> bars = length_bars(bins, 40);
    ASSERT_FALSE(bars.empty());
    EXPECT_LE(bars.size(), 40U);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      if (i > 0) {
        // Both ends of a bar are inclusive, so the next one starts exactly one above. A gap would
        // lose lengths and an overlap would count them twice.
        EXPECT_EQ(bars[i].low, bars[i - 1].high + 1);
      }
      const auto inside = std::ranges::count_if(
          lengths, [&](std::size_t l) { return double(l) >= bars[i].low && double(l) <= bars[i].high; });
      EXPECT_EQ(bars[i].count, std::uint64_t(inside)) << i;
      total += bars[i].count;
    }
    EXPECT_EQ(total, lengths.size());
    EXPECT_LE(bars.front().low, double(*std::ranges::min_element(lengths)));
    EXPECT_GE(bars.back().high, double(*std::ranges::max_element(lengths)));
  }
  EXPECT_TRUE(length_bars(LengthBins{}).empty());
}

TEST(MissingBinsTest, FivePercentBinsTheLastHoldingAHundred) {
  // A value on a border belongs to the upper bin: 5 goes to bin 1. Dividing 100 by 5 would give
  // 20, one past the last bin, so 100 has to be put into bin 19.
  const struct {
    double percent;
    std::size_t bin;
  } cases[] = {{0, 0}, {4.99, 0}, {5, 1}, {50, 10}, {99.9, 19}, {100, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    MissingBins bins;
    bins.add(c.percent);
    EXPECT_EQ(bins.counts[c.bin], 1U);
    EXPECT_EQ(bins.total(), 1U);
  }
}

TEST(ChartsTest, LengthsChartDrawsEachFileAndItsBarsAddUpToItsSequences) {
  std::vector<std::pair<std::string, LengthBins>> files(3);
  files[0].first = "a.fas";
  // 300 sequences with lengths from 600 to 616.
  for (std::size_t l = 0; l < 300; ++l) files[0].second.add(600 + l % 17);
  files[1].first = "empty.fas";  // no sequences: no panel
  files[2].first = "b & <c>.fas";
  // Squares from 0 to 1521 lie further and further apart, so this panel has a very different
  // spread from the first one.
  for (std::size_t l = 0; l < 40; ++l) files[2].second.add(l * l);
  const std::string svg = lengths_chart(files);
  const std::vector<PanelReadBack> read = panels(svg);
  ASSERT_EQ(read.size(), 2U);
  // The empty file has no panel, so the second panel read back belongs to the third file.
  const LengthBins* drawn[] = {&files[0].second, &files[2].second};
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i].total, drawn[i]->total());
    EXPECT_EQ(sum(read[i].counts), drawn[i]->total());
    // The sizes come back from decimal text, hence a tolerance instead of equality.
    EXPECT_NEAR(read[i].drawn, double(drawn[i]->total()), 1e-3);
    std::vector<std::uint64_t> expected;
    for (const Bar& bar : length_bars(*drawn[i])) expected.push_back(bar.count);
    EXPECT_EQ(read[i].counts, expected);
  }
  EXPECT_NE(svg.find("b &amp; &lt;c&gt;.fas"), std::string::npos);
  EXPECT_NE(svg.find(">Sequence length (bases)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Sequences (count)</text>"), std::string::npos);
  expect_palette_colours(svg);

  // Beyond the limit, one histogram of every sequence.
  std::vector<std::pair<std::string, LengthBins>> many(SMALL_MULTIPLES_LIMIT + 1);
  std::uint64_t all = 0;
  for (std::size_t i = 0; i < many.size(); ++i) {
    many[i].first = "f" + std::to_string(i);
    for (std::size_t k = 0; k <= i; ++k, ++all) many[i].second.add(100 * i + k);
  }
  const std::vector<PanelReadBack> one = panels(lengths_chart(many));
  ASSERT_EQ(one.size(), 1U);
  EXPECT_EQ(one[0].total, all);
  EXPECT_NEAR(one[0].drawn, double(all), 1e-3);
}

TEST(ChartsTest, MissingChartBarsAreTheBins) {
  MissingBins bins;
  for (int i = 0; i <= 100; ++i) bins.add(i);
  bins.add(0);
  const std::string svg = missing_chart(bins);
  const std::vector<PanelReadBack> read = panels(svg);
  ASSERT_EQ(read.size(), 1U);
  // The loop gives 101 values and the extra 0 makes 102. The first bin holds 0 to 4 and the extra
  // 0, six in all; the last holds 95 to 100, also six; the eighteen between hold five each.
  EXPECT_EQ(read[0].counts, std::vector<std::uint64_t>(bins.counts.begin(), bins.counts.end()));
  EXPECT_NEAR(read[0].drawn, 102.0, 1e-3);
  EXPECT_NE(svg.find(">Missing data (% of the sequence)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Sequences (count)</text>"), std::string::npos);
  expect_palette_colours(svg);
}

// The relative luminance of "#rrggbb".
double luminance(const std::string& colour) {
  double rgb[3];
  for (int k = 0; k < 3; ++k) {
    // Skips the leading # and reads two hexadecimal digits per channel: for "#440154" these are
    // 44, 01 and 54.
    const double c = std::stoi(colour.substr(1 + 2 * k, 2), nullptr, 16) / 255.0;
    // Undoes the sRGB transfer curve, because the weights below apply to linear light and not to
    // the stored channel values.
    rgb[k] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

TEST(ChartsTest, ViridisRunsFromDarkToLightSoThatLightnessAloneReadsTheScale) {
  EXPECT_EQ(viridis(0), "#440154");
  EXPECT_EQ(viridis(1), "#fde725");
  // Values outside 0 to 1 take the colour of the nearer end. The loop below then asks for a
  // strictly rising luminance over a hundred steps, so two neighbouring steps of equal lightness
  // would fail.
  EXPECT_EQ(viridis(-3), viridis(0));
  EXPECT_EQ(viridis(7), viridis(1));
  for (int k = 1; k <= 100; ++k) EXPECT_GT(luminance(viridis(k / 100.0)), luminance(viridis((k - 1) / 100.0))) << k;
}

TEST(ChartsTest, OccupancyChartHasACellPerTaxonAndFile) {
  OccupancyMatrix matrix{{"Apis mellifera", "Bombus"}, {"a.fas", "b.fas", "c.fas"}, {}};
  // Six places, two of them without a value. The 0.0 of the second taxon is a measured value and
  // must be drawn as a coloured cell, while nullopt becomes an absent cell. Cells come taxon by
  // taxon, which gives the order 100, 12.5, 0, 50.
  matrix.percent = {{100.0, std::nullopt, 12.5}, {0.0, 50.0, std::nullopt}};
  const std::string svg = occupancy_chart(matrix);
  const std::vector<std::string> cells = elements(svg, "rect", "cell");
  ASSERT_EQ(cells.size(), 4U);
  const double expected[] = {100, 12.5, 0, 50};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(std::stod(attribute(cells[i], "data-percent")), expected[i]);
    EXPECT_EQ(attribute(cells[i], "fill"), viridis(expected[i] / 100));
  }
  EXPECT_EQ(elements(svg, "g", "cell absent").size(), 2U);
  EXPECT_NE(svg.find(">Occupancy (%)</text>"), std::string::npos);
  EXPECT_EQ(svg.find("The first"), std::string::npos);

  OccupancyMatrix large;
  // Five taxa beyond the limit: the rows stop at the limit and the chart says so. The note's text
  // shows that the limit is 150 here.
  for (std::size_t i = 0; i < HEAT_MAP_LIMIT + 5; ++i) large.taxa.push_back("t" + std::to_string(i));
  large.files = {"only.fas"};
  large.percent.assign(large.taxa.size(), {75.0});
  const std::string cut = occupancy_chart(large);
  EXPECT_EQ(elements(cut, "rect", "cell").size(), HEAT_MAP_LIMIT);
  EXPECT_NE(cut.find("The first 150 of 155 taxa and 1 of 1 files"), std::string::npos);
}

TEST(ChartsTest, RecordsChartCountsYearsCountriesAndPlaces) {
  RecordFigures records;
  records.years = {{1999, 1}, {2001, 2}, {2024, 1}};
  std::uint64_t country_records = 0;
  for (int i = 0; i < 25; ++i) {
    // The countries have 1 to 25 records, 325 together. The twenty largest run from 25 down to 6,
    // and the other five share the last bar: 5 + 4 + 3 + 2 + 1 = 15.
    records.countries["Country " + std::to_string(i)] = std::uint64_t(i) + 1;
    country_records += std::uint64_t(i) + 1;
  }
  // A place is longitude first, then latitude. The corner at -180, -90 still counts as on the
  // globe; 200 is too far east and NaN is no position, so three circles remain.
  records.places = {{0, 0}, {-180, -90}, {179.5, 89.5}, {200, 0}, {std::nan(""), 3}};
  const std::string svg = records_chart(records);
  const std::vector<PanelReadBack> read = panels(svg, "height");
  ASSERT_EQ(read.size(), 3U);
  EXPECT_EQ(read[0].total, 4U);
  EXPECT_EQ(read[0].counts.size(), 26U);  // one bar a year from 1999 to 2024
  EXPECT_NEAR(read[0].drawn, 4.0, 1e-3);
  // Countries: the 20 with most records, then the rest together; bars drawn across.
  const std::vector<PanelReadBack> across = panels(svg, "width");
  EXPECT_EQ(across[1].counts.size(), COUNTRY_BARS + 1);
  EXPECT_EQ(across[1].counts.front(), 25U);
  EXPECT_EQ(across[1].counts.back(), 1U + 2 + 3 + 4 + 5);
  EXPECT_EQ(across[1].total, country_records);
  EXPECT_EQ(sum(across[1].counts), country_records);
  EXPECT_NEAR(across[1].drawn, double(country_records), 1e-3);
  EXPECT_EQ(elements(svg, "circle", "place").size(), 3U);  // the places outside the globe are left out
  for (const char* label : {">Collection year</text>", ">Records (count)</text>",
                            ">Longitude (degrees, east positive)</text>", ">Latitude (degrees, north positive)</text>"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;

  // A long span of years goes in wider bins.
  const std::vector<PanelReadBack> wide = panels(records_chart({{{1700, 1}, {1850, 1}, {2020, 1}}, {}, {}}));
  // 1700 to 2020 covers 321 years; 33 bins of ten reach from 1700 to 2029, including the bins with
  // no records.
  EXPECT_EQ(wide[0].counts.size(), 33U);  // 1700 to 2020 in bins of ten years
  EXPECT_EQ(sum(wide[0].counts), 3U);
}

TEST(ChartsTest, RecordFiguresKeepTheFirstPlacesOnlyAndMergeCounts) {
  RecordFigures a;
  a.years = {{2001, 2}};
  a.countries = {{"Peru", 1}};
  // Leaves room for exactly one more place. Of the two places in b, the merge keeps 3, 4 and only
  // counts 5, 6, so `all_places` ends one above the limit and the chart can say how many were left
  // out.
  for (std::size_t i = 0; i < PLACE_LIMIT - 1; ++i) a.add_place(1, 2);
  RecordFigures b;
  b.years = {{2001, 1}, {2003, 4}};
  b.countries = {{"Peru", 2}, {"Chile", 1}};
  b.add_place(3, 4);
  b.add_place(5, 6);
  a.merge(b);
  EXPECT_EQ(a.years, (std::map<int, std::uint64_t>{{2001, 3}, {2003, 4}}));
  EXPECT_EQ(a.countries, (std::map<std::string, std::uint64_t>{{"Chile", 1}, {"Peru", 3}}));
  ASSERT_EQ(a.places.size(), PLACE_LIMIT);
  EXPECT_EQ(a.places.back(), (std::pair<double, double>{3, 4}));
  EXPECT_EQ(a.all_places, PLACE_LIMIT + 1);
  const std::string svg = records_chart(a);
  EXPECT_EQ(elements(svg, "circle", "place").size(), PLACE_LIMIT);
  EXPECT_NE(svg.find(">The first 10,000 of 10,001 places</text>"), std::string::npos);
  EXPECT_EQ(records_chart(b).find("The first"), std::string::npos);
}

TEST(ChartsTest, MarkupTextEscapesAndReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(markup_text("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(markup_text("caf\xC3\xA9"), "caf\xC3\xA9");
  // A byte that is not valid UTF-8 turns into the three bytes of U+FFFD, while a control character
  // turns into a space.
  EXPECT_EQ(markup_text("x\xFFy"), "x\xEF\xBF\xBDy");
  EXPECT_EQ(markup_text("a\x01z"), "a z");
  // Characters that XML 1.0 refuses, beside those it takes.
  EXPECT_EQ(markup_text("a\uFFFEb\uFFFFc\uFFFDd\uFFFC"), "a\uFFFDb\uFFFDc\uFFFDd\uFFFC");
}

TEST(ReportPageTest, IsOnePageWithTablesAndChartsAndFetchesNothing) {
  ReportContent content;
  // The last value is the flagged column. A row whose cell there is empty is marked, as the second
  // row is through its missing file type; the statistics use nullopt and so have no such column.
  content.summary = {{"File", "File type", "N sequences"}, {{"a.fas", "Fasta", "3"}, {"bad<.fas", "", "0"}}, 1};
  content.statistics = {{"File", "Mean length"}, {{"a.fas", "12.50"}}, std::nullopt};
  content.findings = {{"List", "Sequences"}, {{"Empty sequences", "2"}}, std::nullopt};
  content.charts = {{"lengths.svg", "Sequence lengths", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>\n"},
                    {"missing.svg", "Missing data", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>\n"}};
  const std::string page = report_page(content);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  // The figure's id comes from the chart's file name without its extension.
  EXPECT_NE(page.find("<figure id=\"chart-lengths\">\n<svg"), std::string::npos);
  EXPECT_NE(page.find("<figure id=\"chart-missing\">\n<svg"), std::string::npos);
  EXPECT_NE(page.find("<tr class=\"flagged\"><td>bad&lt;.fas</td><td></td><td class=\"number\">0</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td>a.fas</td><td>Fasta</td><td class=\"number\">3</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"number\">12.50</td>"), std::string::npos);
  EXPECT_NE(page.find("@media print"), std::string::npos);
  // Nothing to run and nothing to fetch.
  for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "<link"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

TEST(ReportPageTest, ALongTableIsWrittenAsLinesInColumnsWithEveryRow) {
  ReportContent content;
  content.summary.headings = {"File", "File type", "N sequences"};
  content.summary.flagged_column = 1;
  // The numbers are multiples of 11, so they grow from one digit to five (1199 * 11 = 13189) and
  // show whether they are aligned on the right. Row 7 has no type and must be flagged.
  for (int i = 0; i < 1200; ++i)
    content.summary.rows.push_back({"f" + std::to_string(i) + ".fas", i == 7 ? "" : "Fasta", std::to_string(i * 11)});
  content.summary.rows[3][0] = "a<b\tc\xFF.fas";  // escaped, on one line, one replacement character wide
  const std::string page = report_page(content);
  EXPECT_EQ(page.find("<td"), std::string::npos);
  // Every row, in order, each on a line of its own; numbers end at the same column, names start at the same one.
  const std::string rule = "\n---------------------------------";
  ASSERT_NE(page.find(rule), std::string::npos);
  std::vector<std::string> lines;
  // The search string starts with a line break. Starting one past it finds the break at the end of
  // the rule, and the first row begins after that.
  std::size_t pos = page.find('\n', page.find(rule) + 1) + 1;
  while (lines.size() < content.summary.rows.size()) {
    const std::size_t end = page.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = page.substr(pos, end - pos);
    pos = end + 1;
    if (line.starts_with("</pre>") || line.starts_with("<pre")) {
      // The rows may be spread over several pre blocks. A line that starts with such a tag loses
      // it; what is left is either a row, which is kept, or nothing, which is skipped.
      line = line.substr(line.find('>') + 1);
      if (line.starts_with("</pre>") || line.empty()) continue;
    }
    lines.push_back(line);
  }
  // The first column is 10 wide, set by row 3, whose escaped < and replacement character count as
  // one each. Two spaces separate columns, and the numbers end at 10 + 2 + 9 + 2 + 11 = 34.
  EXPECT_EQ(lines[0], "f0.fas      Fasta                0");
  EXPECT_EQ(lines[1199], "f1199.fas   Fasta            13189");
  EXPECT_EQ(lines[3], "a&lt;b c\xEF\xBF\xBD.fas  Fasta               33");
  EXPECT_EQ(lines[7], "<span class=\"flagged\">f7.fas                          77</span>");
  EXPECT_NE(page.find("<b>File        File type  N sequences</b>"), std::string::npos);
}

}  // namespace
}  // namespace kavrel
