/*
 * Turns the parsed barcode options into library settings, and reports bad names and combinations
 * as UsageError, which run_program answers with status 2.
 */
#include "common/cli/barcode_options.h"

#include <string>

namespace melvorin {

std::optional<pelvane::BarcodeSettings> barcode_settings_of(const CommandLine& line) {
  if (!line.has("barcodes")) {
    // Returning nothing here would drop these two in silence, so they are refused instead.
    if (line.has("genetic-code") || line.has("marker")) throw UsageError("--genetic-code and --marker need --barcodes");
    return std::nullopt;
  }
  pelvane::BarcodeSettings settings{pelvane::genetic_code(pelvane::DEFAULT_GENETIC_CODE)};
  if (line.has("genetic-code")) {
    const std::string text = line.last("genetic-code");
    settings.code = pelvane::genetic_code_named(text);
    if (settings.code == nullptr)
      throw UsageError("unknown genetic code '" + text + "': NCBI's tables are 1-6, 9-16 and 21-33");
  }
  // Without --marker, the field keeps what the initialisation above gave it.
  if (line.has("marker")) {
    const std::string text = line.last("marker");
    const auto marker = pelvane::marker_named(text);
    if (!marker) throw UsageError("unknown marker '" + text + "': COI-5P, rbcL, matK or none");
    settings.marker = *marker;
  }
  return settings;
}

}  // namespace melvorin
