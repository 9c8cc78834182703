#include "pelvane/library/barcodes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <deque>

#include "pelvane/library/text.h"

namespace pelvane {
namespace {

// clang-format off
constexpr std::array<GeneticCode, 27> CODES{{
    {1, "Standard", "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {2, "Vertebrate Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG", ""},
    {3, "Yeast Mitochondrial", "FFLLSSSSYY**CCWWTTTTPPPPHHQQRRRRIIMMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {4, "Mold, Protozoan, and Coelenterate Mitochondrial; Mycoplasma; Spiroplasma",
     "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {5, "Invertebrate Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSSSVVVVAAAADDEEGGGG", ""},
    {6, "Ciliate, Dasycladacean and Hexamita Nuclear",
     "FFLLSSSSYYQQCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {9, "Echinoderm and Flatworm Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG", ""},
    {10, "Euplotid Nuclear", "FFLLSSSSYY**CCCWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {11, "Bacterial, Archaeal and Plant Plastid", "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {12, "Alternative Yeast Nuclear", "FFLLSSSSYY**CC*WLLLSPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {13, "Ascidian Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSGGVVVVAAAADDEEGGGG", ""},
    {14, "Alternative Flatworm Mitochondrial", "FFLLSSSSYYY*CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG", ""},
    {15, "Blepharisma Macronuclear", "FFLLSSSSYY*QCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {16, "Chlorophycean Mitochondrial", "FFLLSSSSYY*LCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {21, "Trematode Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNNKSSSSVVVVAAAADDEEGGGG", ""},
    {22, "Scenedesmus obliquus Mitochondrial", "FFLLSS*SYY*LCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {23, "Thraustochytrium Mitochondrial", "FF*LSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {24, "Rhabdopleuridae Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSSKVVVVAAAADDEEGGGG", ""},
    {25, "Candidate Division SR1 and Gracilibacteria", "FFLLSSSSYY**CCGWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     ""},
    {26, "Pachysolen tannophilus Nuclear", "FFLLSSSSYY**CC*WLLLAPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {27, "Karyorelict Nuclear", "FFLLSSSSYYQQCCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "TGA "},
    {28, "Condylostoma Nuclear", "FFLLSSSSYYQQCCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "TAA TAG TGA "},
    {29, "Mesodinium Nuclear", "FFLLSSSSYYYYCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {30, "Peritrich Nuclear", "FFLLSSSSYYEECC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {31, "Blastocrithidia Nuclear", "FFLLSSSSYYEECCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "TAA TAG "},
    {32, "Balanophoraceae Plastid", "FFLLSSSSYY*WCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", ""},
    {33, "Cephalodiscidae Mitochondrial", "FFLLSSSSYYY*CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSSKVVVVAAAADDEEGGGG", ""},
}};
// clang-format on

// A character's base in NCBI's codon order, any case (T 0, C 1, A 2, G 3), or 4 for every other byte.
constexpr std::array<unsigned char, 256> BASE_CODES = [] {
  std::array<unsigned char, 256> codes{};
  codes.fill(4);
  constexpr std::string_view ORDER = "TCAG";
  for (unsigned i = 0; i < ORDER.size(); ++i) {
    codes[static_cast<unsigned char>(ORDER[i])] = static_cast<unsigned char>(i);
    codes[static_cast<unsigned char>(ORDER[i] + 32)] = static_cast<unsigned char>(i);
  }
  return codes;
}();

// Reads the figures that BarcodeWork appended to a sequence's prepared text, in the order written.
class PreparedReader {
 public:
  explicit PreparedReader(std::string_view text) : text_(text) {}
  std::size_t next() {
    std::size_t value;
    std::memcpy(&value, text_.data() + offset_, sizeof value);
    offset_ += sizeof value;
    return value;
  }

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
};

void append_word(std::string& text, std::size_t value) {
  text.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The scanner of one counting thread: its figures travel to the calling thread at the end of the prepared text.
class BarcodeWork : public SequenceWork {
 public:
  explicit BarcodeWork(const GeneticCode& code) : scanner_(code) {}
  void characters(std::string_view part) override { scanner_.add(part); }
  void sequence_end(std::string_view, const SequenceCounts&, std::string& text) override {
    const BarcodeFigures figures = scanner_.finish();
    for (const std::size_t value :
         {figures.start, figures.span, figures.bases, std::size_t{figures.frame}, figures.stops.size()})
      append_word(text, value);
    for (const std::size_t stop : figures.stops) append_word(text, stop);
  }

 private:
  BarcodeScanner scanner_;
};

}  // namespace

std::span<const GeneticCode> genetic_codes() { return CODES; }

const GeneticCode* genetic_code(int number) {
  const auto found = std::ranges::find(CODES, number, &GeneticCode::number);
  return found == CODES.end() ? nullptr : &*found;
}

const GeneticCode* genetic_code_named(std::string_view number) {
  int value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return nullptr;
  return genetic_code(value);
}

int codon_index(std::string_view codon) {
  if (codon.size() != 3) return -1;
  int index = 0;
  for (const char c : codon) {
    const std::size_t base = std::string_view("TCAG").find(c);
    if (base == std::string_view::npos) return -1;
    index = index * 4 + static_cast<int>(base);
  }
  return index;
}

std::uint64_t stop_codon_bits(const GeneticCode& code) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < code.amino_acids.size(); ++i)
    if (code.amino_acids[i] == '*') bits |= std::uint64_t{1} << i;
  for (std::size_t i = 0; i + 4 <= code.other_stops.size(); i += 4)
    bits |= std::uint64_t{1} << codon_index(code.other_stops.substr(i, 3));
  return bits;
}

std::optional<double> BarcodeFigures::ambiguous_percent() const {
  if (span == 0) return std::nullopt;
  return static_cast<double>(span - bases) * 100.0 / static_cast<double>(span);
}

void BarcodeScanner::add(std::string_view part) {
  for (const char c : part) {
    const unsigned base = BASE_CODES[static_cast<unsigned char>(c)];
    if (base < 4) {
      if (bases_ == 0) first_ = position_;
      last_ = position_;
      ++bases_;
      codon_ = (codon_ << 2 | base) & 63;
      run_ = std::min(run_ + 1, 3u);
      if (run_ == 3 && (stop_bits_ >> codon_ & 1)) candidates_.push_back(position_ - 2);
    } else {
      run_ = 0;
    }
    ++position_;
  }
}

BarcodeFigures BarcodeScanner::finish() {
  BarcodeFigures figures;
  if (bases_ > 0) {
    figures.start = first_;
    figures.span = last_ + 1 - first_;
    figures.bases = bases_;
    // A codon counts when the next codon of its frame is complete too: the last complete codon is left out.
    const std::size_t end = last_ + 1;
    std::array<std::size_t, 3> counts{};
    for (const std::size_t p : candidates_)
      if (p + 6 <= end) ++counts[(p - first_) % 3];
    figures.frame = static_cast<unsigned>(std::ranges::min_element(counts) - counts.begin());
    figures.stops.reserve(counts[figures.frame]);
    for (const std::size_t p : candidates_)
      if (p + 6 <= end && (p - first_) % 3 == figures.frame) figures.stops.push_back(p);
  }
  position_ = bases_ = 0;
  run_ = 0;
  candidates_.clear();
  return figures;
}

BarcodeFigures barcode_figures(std::string_view sequence, const GeneticCode& code) {
  BarcodeScanner scanner(code);
  scanner.add(sequence);
  return scanner.finish();
}

namespace {
constexpr std::array<std::string_view, 4> MARKER_NAMES{"COI-5P", "rbcL", "matK", "none"};
}

std::optional<Marker> marker_named(std::string_view name) {
  const auto same = [](char a, char b) { return ascii_lower(a) == ascii_lower(b); };
  for (std::size_t i = 0; i < MARKER_NAMES.size(); ++i)
    if (std::ranges::equal(name, MARKER_NAMES[i], same)) return static_cast<Marker>(i);
  return std::nullopt;
}

std::string_view marker_name(Marker marker) { return MARKER_NAMES[static_cast<std::size_t>(marker)]; }

std::optional<MarkerLimits> marker_limits(Marker marker) {
  switch (marker) {
    case Marker::Coi5p:
    case Marker::Rbcl: return MarkerLimits{500, 1};
    case Marker::Matk: return MarkerLimits{700, 1};
    case Marker::None: break;
  }
  return std::nullopt;
}

std::string BarcodeVerdict::problems() const {
  std::string out;
  for (const auto& [set, name] :
       {std::pair{stop_codons, "stop codons"}, std::pair{short_barcode, "short"}, std::pair{ambiguous, "ambiguous"}}) {
    if (!set) continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

BarcodeVerdict verdict(const BarcodeFigures& figures, const MarkerLimits& limits) {
  BarcodeVerdict v;
  v.stop_codons = !figures.stops.empty();
  v.short_barcode = figures.bases < limits.min_bases;
  // In whole numbers, so that exactly 1 % is no more than 1 %.
  v.ambiguous = (figures.span - figures.bases) * 100 > figures.span * limits.max_ambiguous_percent;
  return v;
}

void for_each_barcode(FileType type, const std::filesystem::path& path, const GeneticCode& code,
                      const std::function<void(std::size_t, std::string_view, const BarcodeFigures&)>& use,
                      ThreadBudget& threads) {
  std::deque<BarcodeWork> works;  // one per counting thread; a deque keeps each in place
  SideWork side;
  side.lengths_only = true;
  side.sequence_work = [&]() -> SequenceWork& { return works.emplace_back(code); };
  std::size_t position = 0;
  BarcodeFigures figures;
  for_each_counted(
      type, path,
      [&](CountedSequence& counted) {
        PreparedReader in(counted.prepared);
        figures.start = in.next();
        figures.span = in.next();
        figures.bases = in.next();
        figures.frame = static_cast<unsigned>(in.next());
        figures.stops.resize(in.next());
        for (std::size_t& stop : figures.stops) stop = in.next();
        use(position++, counted.seqid, figures);
      },
      side, threads);
}

std::vector<Message> barcode_messages(FileType type, const std::filesystem::path& path, const BarcodeSettings& settings,
                                      ThreadBudget& threads) {
  const std::optional<MarkerLimits> limits = marker_limits(settings.marker);
  StopCodons stops{static_cast<std::size_t>(settings.code->number), {}};
  ShortBarcodes short_barcodes{{}, limits ? limits->min_bases : 0};
  AmbiguousBarcodes ambiguous{{}, limits ? limits->max_ambiguous_percent : 0};
  for_each_barcode(
      type, path, *settings.code,
      [&](std::size_t position, std::string_view, const BarcodeFigures& figures) {
        if (!figures.stops.empty()) stops.sequences.emplace_back(position, figures.frame, figures.stops.size());
        if (!limits) return;
        const BarcodeVerdict v = verdict(figures, *limits);
        if (v.short_barcode) short_barcodes.sequences.emplace_back(position, figures.bases);
        if (v.ambiguous) ambiguous.sequences.emplace_back(position, *figures.ambiguous_percent());
      },
      threads);
  std::vector<Message> messages;
  if (!stops.sequences.empty()) messages.emplace_back(std::move(stops));
  if (!short_barcodes.sequences.empty()) messages.emplace_back(std::move(short_barcodes));
  if (!ambiguous.sequences.empty()) messages.emplace_back(std::move(ambiguous));
  return messages;
}

}  // namespace pelvane
