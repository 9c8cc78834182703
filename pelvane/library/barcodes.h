// The barcode check of a sequence: whether it reads as a protein-coding marker in one frame without stop codons, is
// long enough and carries little ambiguity.
//
//   const GeneticCode& code = *genetic_code(5);
//   BarcodeFigures f = barcode_figures("nnACTTAAGCT-A", code);  // start 2, span 11, bases 10, frame 1, no stops
//   verdict(f, *marker_limits(Marker::Coi5p)).problems()       // "short, ambiguous"
//
// The trimmed span runs from the sequence's first A, C, G or T (any case) to its last one; every other character
// inside it (a gap, N, an IUPAC code, U) stands for one unknown base. The frames count from the span's start; in
// each, the codons up to but not including the last complete one are read, a codon with a character other than
// A, C, G or T skipped. The frame with the fewest stops, the lower offset on a tie, is the sequence's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/messages.h"
#include "pelvane/library/sequence_source.h"
#include "pelvane/library/threads.h"

namespace pelvane {

// An NCBI translation table. `amino_acids` holds the amino acid of each of the 64 codons in NCBI's order (first,
// second, third base each T, C, A, G: TTT, TTC, TTA, TTG, TCT, ... GGG), "*" for a stop. `other_stops` lists the
// codons that NCBI also counts as stops although the line above gives them an amino acid: in tables 27, 28 and 31
// they end a gene in some places and code in others, and a barcode check counts them as stops, as NCBI's list does.
struct GeneticCode {
  int number;
  std::string_view name;
  std::string_view amino_acids;
  std::string_view other_stops;  // codons, each followed by a space
};

// The genetic code of invertebrate mitochondria, where most barcodes come from.
inline constexpr int DEFAULT_GENETIC_CODE = 5;

// Every NCBI translation table, by increasing number: 1 to 6, 9 to 16, 21 to 33.
std::span<const GeneticCode> genetic_codes();
// The table of that number, or nullptr when NCBI defines none.
const GeneticCode* genetic_code(int number);
// The table whose number the text is in decimal digits, or nullptr.
const GeneticCode* genetic_code_named(std::string_view number);
// The index of a codon in NCBI's order (T 0, C 1, A 2, G 3; the first base weighs 16), or -1 when a character is
// not one of A, C, G, T in upper case.
int codon_index(std::string_view codon);
// The code's stop codons as a set of bits, bit codon_index(codon).
std::uint64_t stop_codon_bits(const GeneticCode& code);

// The figures of one sequence.
struct BarcodeFigures {
  std::size_t start = 0;           // index of the span's first character in the sequence (0 when the span is empty)
  std::size_t span = 0;            // the span's length
  std::size_t bases = 0;           // the A, C, G and T of the span
  unsigned frame = 0;              // where the first codon starts, counted from `start`
  std::vector<std::size_t> stops;  // positions in the sequence of the frame's stop codons, increasing
  bool operator==(const BarcodeFigures&) const = default;

  // The span's characters other than A, C, G and T, as a percentage of it; none for an empty span.
  std::optional<double> ambiguous_percent() const;
};

// Computes the figures of a sequence given part by part, as the counting threads see it, without holding it.
class BarcodeScanner {
 public:
  explicit BarcodeScanner(const GeneticCode& code);
  void add(std::string_view part);
  // The figures of the parts added since the last finish; starts afresh.
  BarcodeFigures finish();

 private:
  // Reads the characters one by one, each ending a codon.
  void add_one_by_one(std::string_view part);
  // Reads the codons that begin at part[0] and on, many at a time as far as whole blocks go, when the part's first
  // two characters are added already; returns how many of the part's characters are added then.
  std::size_t add_many(std::string_view part);

  std::uint64_t stop_bits_;
  std::vector<std::array<char, 3>> stop_letters_;  // each stop codon in lower case
  std::size_t position_ = 0;                       // characters added
  std::size_t first_ = 0;                          // of the first A, C, G or T, when bases_ > 0
  std::size_t last_ = 0;
  std::size_t bases_ = 0;
  std::size_t run_start_ = 0;  // where the bases in a row at the end begin
  unsigned codon_ = 0;         // the codon index of the last three characters, when they are all bases
  // The start of every stop codon in any frame: the frame and the last codon are known only at the end.
  std::vector<std::size_t> candidates_;
};

BarcodeFigures barcode_figures(std::string_view sequence, const GeneticCode& code);

// The barcode markers whose limits the verdict applies; None gives the figures only.
enum class Marker { Coi5p, Rbcl, Matk, None };
// "COI-5P", "rbcL", "matK", "none", in any case.
std::optional<Marker> marker_named(std::string_view name);
std::string_view marker_name(Marker marker);

struct MarkerLimits {
  std::size_t min_bases;
  std::size_t max_ambiguous_percent;  // at most this share of the span may be ambiguous
};
// The limits of a marker: none for Marker::None.
std::optional<MarkerLimits> marker_limits(Marker marker);

// What fails a barcode: each set problem is one.
struct BarcodeVerdict {
  bool stop_codons = false;
  bool short_barcode = false;
  bool ambiguous = false;
  bool pass() const { return !stop_codons && !short_barcode && !ambiguous; }
  // "stop codons, short, ambiguous", the problems that are set, or "".
  std::string problems() const;
  bool operator==(const BarcodeVerdict&) const = default;
};
// An empty span is short, never ambiguous.
BarcodeVerdict verdict(const BarcodeFigures& figures, const MarkerLimits& limits);

// The settings of a barcode check.
struct BarcodeSettings {
  const GeneticCode* code;
  Marker marker = Marker::Coi5p;
};

// The figures of each sequence of the file at `path` read as `file` says, computed on the threads that count
// (for_each_counted) and given to `use` in file order with the sequence's position and identifier.
void for_each_barcode(
    SequenceReading file, const std::filesystem::path& path, const GeneticCode& code,
    const std::function<void(std::size_t position, std::string_view seqid, const BarcodeFigures& figures)>& use,
    ThreadBudget& threads);

// The barcode messages of a file, each kind only when it has something to report: StopCodons, then, when the
// marker has limits, ShortBarcodes and AmbiguousBarcodes.
std::vector<Message> barcode_messages(FileType type, const std::filesystem::path& path, const BarcodeSettings& settings,
                                      ThreadBudget& threads);

}  // namespace pelvane
