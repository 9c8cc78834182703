#include "kavrel/library/report_page.h"

#include <string_view>

#include "kavrel/library/charts.h"

namespace kavrel {
namespace {

// A browser lays out a table only when it comes near the screen (content-visibility), which halves the time the page
// of 10,000 files takes to open; printing lays out everything.
constexpr std::string_view STYLE = R"(
body { font-family: "DejaVu Sans", Helvetica, Arial, sans-serif; color: #1b1f24; margin: 24px; max-width: 1100px; }
h1 { font-size: 22px; color: #1f3a5f; margin-bottom: 4px; }
h2 { font-size: 17px; color: #1f3a5f; border-bottom: 1px solid #dce1e8; padding-bottom: 3px; margin-top: 28px; }
p.lead { color: #5b6775; margin-top: 0; }
table { border-collapse: collapse; font-size: 13px; margin: 8px 0; }
th, td { border: 1px solid #d3d9e2; padding: 3px 8px; text-align: left; vertical-align: top; }
th { background: #eef3fc; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
tr.flagged td { background: #ffe8b0; }
figure { margin: 12px 0 24px 0; break-inside: avoid; page-break-inside: avoid; }
figcaption { font-size: 13px; color: #5b6775; margin-top: 4px; }
figure svg { max-width: 100%; height: auto; }
.wide { overflow-x: auto; content-visibility: auto; contain-intrinsic-size: auto 600px; }
@media print {
  body { margin: 0; max-width: none; }
  .wide { overflow: visible; }
  tr { break-inside: avoid; page-break-inside: avoid; }
  thead { display: table-header-group; }
  h2 { break-after: avoid; page-break-after: avoid; }
}
)";

bool is_number(std::string_view text) {
  if (text.empty()) return false;
  std::size_t digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9')
      ++digits;
    else if (!(c == '.' || (c == '-' && i == 0)))
      return false;
  }
  return digits > 0;
}

void table(std::string& out, const PageTable& table) {
  out += "<div class=\"wide\"><table>\n<thead><tr>";
  for (const std::string& heading : table.headings) out += "<th>" + markup_text(heading) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const std::vector<std::string>& row : table.rows) {
    const bool flagged = table.flagged_column && *table.flagged_column < row.size() && row[*table.flagged_column].empty();
    out += flagged ? "<tr class=\"flagged\">" : "<tr>";
    for (const std::string& field : row) {
      out += is_number(field) ? "<td class=\"number\">" : "<td>";
      out += markup_text(field) + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody></table></div>\n";
}

}  // namespace

std::string report_page(const ReportContent& content) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Sequence file summary</title>\n<style>";
  out += STYLE;
  out += "</style>\n</head>\n<body>\n<h1>Sequence file summary</h1>\n";
  out += "<p class=\"lead\">" + std::to_string(content.summary.rows.size()) +
         " files. Rows shaded amber are files that do not fit their type.</p>\n";
  out += "<h2 id=\"summary\">Summary</h2>\n";
  table(out, content.summary);
  out += "<h2 id=\"statistics\">Statistics per file</h2>\n";
  table(out, content.statistics);
  out += "<h2 id=\"findings\">Lists of particular sequences</h2>\n";
  table(out, content.findings);
  out += "<h2 id=\"charts\">Charts</h2>\n";
  for (const PageChart& chart : content.charts) {
    std::string id = chart.name;
    if (id.ends_with(".svg")) id.resize(id.size() - 4);
    out += "<figure id=\"chart-" + markup_text(id) + "\">\n" + chart.svg + "<figcaption>" + markup_text(chart.caption) +
           " (" + markup_text(chart.name) + ")</figcaption>\n</figure>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace kavrel
