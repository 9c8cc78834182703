/*
 * Turns the figures that pelvane::for_each_barcode hands over, one sequence at a time, into lines
 * of a single growing string, and counts the verdicts beside it. The marker's limits are looked up
 * once, before the reading starts; whether there are any decides for the whole file if the last
 * two cells are filled. Cancelling throws out of the callback, so the lines gathered until then
 * are not returned.
 */
#include "kavrel/library/barcode_lists.h"

#include <optional>

#include "kavrel/library/in_order.h"
#include "kavrel/library/reports.h"

namespace kavrel {

FileBarcodes barcode_lines(pelvane::FileType type, const std::filesystem::path& path, std::string_view name,
                          const pelvane::BarcodeSettings& settings, const std::atomic<bool>* cancel,
                          pelvane::ThreadBudget& threads) {
  const std::optional<pelvane::MarkerLimits> limits = pelvane::marker_limits(settings.marker);
  const std::size_t code = static_cast<std::size_t>(settings.code->number);
  FileBarcodes barcodes;
  barcodes.judged = limits.has_value();
  std::string stops;
  // A GenBank file is read as for the summary's other lists: leniently, each record named by its accession.
  pelvane::for_each_barcode(
      {type, pelvane::GenbankReading::Lenient, pelvane::RecordName::Accession}, path, *settings.code,
      [&](std::size_t position, std::string_view seqid, const pelvane::BarcodeFigures& f) {
        if (cancel != nullptr && cancel->load()) throw Cancelled();
        // A span of 0 blanks Start and Frame, which would otherwise show numbers without a
        // meaning.
        const bool empty = f.span == 0;
        stops.clear();
        for (const std::size_t stop : f.stops) {
          if (!stops.empty()) stops += ',';
          append_number(stops, stop);
        }
        TableLine line(barcodes.lines);
        line << name << position << seqid << (empty ? std::nullopt : std::optional(f.start)) << f.span << f.bases;
        line.figure(f.ambiguous_percent());
        line << code << (empty ? std::nullopt : std::optional<std::size_t>(f.frame)) << f.stops.size() << stops;
        if (limits) {
          const pelvane::BarcodeVerdict verdict = pelvane::verdict(f, *limits);
          line << (verdict.pass() ? "pass" : "fail") << verdict.problems();
          ++(verdict.pass() ? barcodes.passed : barcodes.failed);
        } else {
          // Two empty cells keep the line as wide as the column line.
          line << ""
               << "";
        }
      },
      threads);
  return barcodes;
}

}  // namespace kavrel
