// The barcode check of every sequence of a file, as the lines of barcodes.tsv (pelvane/library/barcodes.h defines
// the figures):
//
//   File  Position  Sequence  Start  Span  Bases  Ambiguous %  Genetic code  Frame  Stop codons  Stop positions
//   Verdict  Problems
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "pelvane/library/barcodes.h"
#include "pelvane/library/filetypes.h"
#include "pelvane/library/threads.h"

namespace kavrel {

inline constexpr std::string_view BARCODES_FILE_NAME = "barcodes.tsv";

// The column line, ending with "\n".
inline constexpr std::string_view BARCODES_COLUMN_LINE =
    "File\tPosition\tSequence\tStart\tSpan\tBases\tAmbiguous %\tGenetic code\tFrame\tStop codons\tStop positions\t"
    "Verdict\tProblems\n";

// A file's part of barcodes.tsv, and its verdicts counted for statistics.tsv.
struct FileBarcodes {
  std::string lines;
  bool judged = false;  // a marker's limits gave verdicts (not Marker::None)
  std::size_t passed = 0;
  std::size_t failed = 0;
};

// The lines of barcodes.tsv for the file at `path` read as `type` and called `name`, one per sequence in file order.
// A sequence without A, C, G or T has empty Start, Ambiguous % and Frame cells; Stop positions are comma-separated;
// Verdict is "pass" or "fail" and Problems lists "stop codons", "short" and "ambiguous", both empty for
// Marker::None. Checks `cancel` between sequences (throws Cancelled); counts on the threads `threads` grants.
FileBarcodes barcode_lines(pelvane::FileType type, const std::filesystem::path& path, std::string_view name,
                          const pelvane::BarcodeSettings& settings, const std::atomic<bool>* cancel,
                          pelvane::ThreadBudget& threads);

}  // namespace kavrel
