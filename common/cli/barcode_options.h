// The barcode check's options, which both terminal programs take: --barcodes [--genetic-code N] [--marker NAME].
#pragma once

#include <optional>

#include "common/cli/command_line.h"
#include "pelvane/library/barcodes.h"

namespace melvorin {

// The settings the options give, or none without --barcodes. Throws UsageError for a number that is no NCBI table,
// an unknown marker, or --genetic-code or --marker without --barcodes.
std::optional<pelvane::BarcodeSettings> barcode_settings_of(const CommandLine& line);

}  // namespace melvorin
