#include "kavrel/library/report_page.h"

#include <algorithm>
#include <string_view>

#include "kavrel/library/charts.h"
#include "pelvane/library/text.h"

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
pre.lines { font-size: 12px; line-height: 16px; margin: 0; }
pre.rows { content-visibility: auto; contain-intrinsic-size: auto 8000px; }
span.flagged { background: #ffe8b0; }
@media print {
  body { margin: 0; max-width: none; }
  .wide { overflow: visible; }
  tr { break-inside: avoid; page-break-inside: avoid; }
  thead { display: table-header-group; }
  h2 { break-after: avoid; page-break-after: avoid; }
}
)";

// Above this many rows a table is written as lines of text in columns: a browser spends seconds on the cells of a
// table of 10,000 rows (building them alone, before any layout), while the same lines of text open at once.
constexpr std::size_t CELL_TABLE_ROW_LIMIT = 1000;
// Lines per block of such a table; a block is laid out only when it comes near the screen, and 500 lines of 16 px
// are the 8000 px the style reserves for it until then.
constexpr std::size_t TEXT_BLOCK_LINES = 500;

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

bool is_flagged(const PageTable& table, const std::vector<std::string>& row) {
  return table.flagged_column && *table.flagged_column < row.size() && row[*table.flagged_column].empty();
}

// A field on one line: a tab or line break becomes a space.
std::string one_line(std::string_view field) {
  std::string text(field);
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return text;
}

// The characters the page shows for a field (a byte that is not UTF-8 shows as one replacement character).
std::size_t characters(std::string_view field) {
  std::string decoded;
  pelvane::append_decoded(decoded, field);
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < decoded.size(); ++count) pelvane::next_char(decoded, pos);
  return count;
}

void text_table(std::string& out, const PageTable& table) {
  std::vector<std::size_t> widths(table.headings.size());
  const auto widen = [&widths](const std::vector<std::string>& fields) {
    if (widths.size() < fields.size()) widths.resize(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c) widths[c] = std::max(widths[c], characters(fields[c]));
  };
  widen(table.headings);
  for (const std::vector<std::string>& row : table.rows) widen(row);
  // Numbers are aligned right, other fields left, two spaces between columns.
  const auto line = [&widths](const std::vector<std::string>& fields, bool heading) {
    std::string text;
    for (std::size_t c = 0; c < fields.size(); ++c) {
      const std::string field = markup_text(one_line(fields[c]));
      const std::string padding(widths[c] - characters(fields[c]), ' ');
      if (c > 0) text += "  ";
      text += !heading && is_number(fields[c]) ? padding + field : field + padding;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  out += "<div class=\"wide\"><pre class=\"lines\"><b>" + line(table.headings, true) + "</b>\n";
  std::size_t rule = 0;
  for (const std::size_t width : widths) rule += width + 2;
  out += std::string(rule > 2 ? rule - 2 : 0, '-') + "</pre>\n";
  for (std::size_t first = 0; first < table.rows.size(); first += TEXT_BLOCK_LINES) {
    out += "<pre class=\"lines rows\">";
    const std::size_t end = std::min(table.rows.size(), first + TEXT_BLOCK_LINES);
    for (std::size_t r = first; r < end; ++r) {
      const bool flagged = is_flagged(table, table.rows[r]);
      out += flagged ? "<span class=\"flagged\">" + line(table.rows[r], false) + "</span>\n"
                     : line(table.rows[r], false) + "\n";
    }
    out += "</pre>\n";
  }
  out += "</div>\n";
}

void table(std::string& out, const PageTable& table) {
  if (table.rows.size() > CELL_TABLE_ROW_LIMIT) return text_table(out, table);
  out += "<div class=\"wide\"><table>\n<thead><tr>";
  for (const std::string& heading : table.headings) out += "<th>" + markup_text(heading) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const std::vector<std::string>& row : table.rows) {
    out += is_flagged(table, row) ? "<tr class=\"flagged\">" : "<tr>";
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
