// report.html: the results of an analysis as one self-contained page, for a browser or a printer: inline CSS and
// SVG, no script, nothing fetched.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kavrel {

// A table of the page; its fields are bytes as the analysis has them. A row whose field in `flagged_column` is
// empty is shaded amber (a file that does not fit its type, in the summary).
struct PageTable {
  std::vector<std::string> headings;
  std::vector<std::vector<std::string>> rows;
  std::optional<std::size_t> flagged_column;
};

// A chart of the page: its name (the file it is written to, e.g. "lengths.svg"), a caption and the SVG text.
struct PageChart {
  std::string name;
  std::string caption;
  std::string svg;
};

struct ReportContent {
  PageTable summary;
  PageTable statistics;
  PageTable findings;  // each list of particular sequences with its count
  std::vector<PageChart> charts;
};

// The page: a heading, the summary table, the per-file statistics, the lists' counts and every chart, each chart in
// a <figure id="chart-NAME"> (NAME without ".svg"). Numbers are aligned right. A table of more than 1,000 rows is
// written as lines of text in columns (<pre>), which a browser opens in a fraction of the time 10,000 rows of cells
// take; its rows are the same.
std::string report_page(const ReportContent& content);

}  // namespace kavrel
