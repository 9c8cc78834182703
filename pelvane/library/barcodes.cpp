/*
 * Scans DNA sequences for the reading frame with the fewest stop codons and for how many of their
 * characters are plain bases, then judges the figures against a marker's limits. A BarcodeScanner
 * takes a sequence in parts through add(), collects candidate stop codons in all three frames, and
 * settles the frame only in finish(), which also readies it for the next sequence. For files, each
 * counting thread has its own scanner, whose figures are packed as raw words into the prepared
 * text and unpacked in for_each_barcode. barcode_messages turns them into messages, while
 * barcode_figures scans one sequence directly.
 */
#include "pelvane/library/barcodes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <deque>

#include "pelvane/library/counted_sequences.h"
#include "pelvane/library/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // Filled before the bases are set, since a zero left in place would read as T.
  codes.fill(4);
  constexpr std::string_view ORDER = "TCAG";
  for (unsigned i = 0; i < ORDER.size(); ++i) {
    codes[static_cast<unsigned char>(ORDER[i])] = static_cast<unsigned char>(i);
    // In ASCII a lower-case letter is its capital plus 32.
    codes[static_cast<unsigned char>(ORDER[i] + 32)] = static_cast<unsigned char>(i);
  }
  return codes;
}();

// The set bits of each byte: std::popcount is a library call on processors without the instruction.
constexpr std::array<unsigned char, 256> BIT_COUNTS = [] {
  std::array<unsigned char, 256> counts{};
  for (unsigned b = 0; b < 256; ++b) counts[b] = static_cast<unsigned char>(std::popcount(b));
  return counts;
}();

// Reads the figures that BarcodeWork appended to a sequence's prepared text, in the order written.
class PreparedReader {
 public:
  // Keeps a view only, so the text must outlive the reader. There is no end check: next() may be
  // called only as often as words were appended.
  explicit PreparedReader(std::string_view text) : text_(text) {}
  std::size_t next() {
    std::size_t value;
    // Copied rather than read through a cast pointer, as the text need not be aligned for a
    // std::size_t.
    std::memcpy(&value, text_.data() + offset_, sizeof value);
    offset_ += sizeof value;
    return value;
  }

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
};

// Appends the value's bytes in the machine's own order and width, which PreparedReader::next()
// expects; the words never leave the process.
void append_word(std::string& text, std::size_t value) {
  text.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The scanner of one counting thread: its figures travel to the calling thread at the end of the prepared text.
class BarcodeWork : public SequenceWork {
 public:
  explicit BarcodeWork(const GeneticCode& code) : scanner_(code) {}
  void characters(std::string_view part) override { scanner_.add(part); }
  // Writes start, span, bases, frame and the number of stops, then the stops themselves.
  // for_each_barcode reads in exactly this order, so the two must change together; the number goes
  // first so that the reader can size its vector. With two stops this makes seven words.
  void sequence_end(std::string_view, const SequenceCounts&, std::string& text) override {
    // finish() also resets the scanner, so the same object can take the next sequence.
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

// Searches by number because the numbers have gaps: 7 and 8, for example, give null. The pointer
// leads into the constant table, so the caller does not own it.
const GeneticCode* genetic_code(int number) {
  const auto found = std::ranges::find(CODES, number, &GeneticCode::number);
  return found == CODES.end() ? nullptr : &*found;
}

// The whole text must be a number: an empty text, "1x", " 1" and a value too large for an int all
// give null, as does a number without a code.
const GeneticCode* genetic_code_named(std::string_view number) {
  int value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return nullptr;
  return genetic_code(value);
}

// Reads the codon as a three-digit number in base 4 with T 0, C 1, A 2 and G 3, so "TGA" gives 0 *
// 16 + 3 * 4 + 2 = 14. Only capitals are taken; another letter or length gives -1.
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

// Sets bit i when the codon of index i is a stop. In code 1 the stars stand at 10, 11 and 14,
// which are TAA, TAG and TGA.
std::uint64_t stop_codon_bits(const GeneticCode& code) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < code.amino_acids.size(); ++i)
    if (code.amino_acids[i] == '*') bits |= std::uint64_t{1} << i;
  // The other stops are three letters and a space each, so the step is 4 and the last one needs
  // its space too. They are added although the amino acid string gives these codons a letter: "TGA
  // " sets bit 14 in code 27. Each must be a valid codon, since -1 from codon_index is no shift
  // count.
  for (std::size_t i = 0; i + 4 <= code.other_stops.size(); i += 4)
    bits |= std::uint64_t{1} << codon_index(code.other_stops.substr(i, 3));
  return bits;
}

// The span runs from the first base to the last, so other characters outside it do not count.
// "NNACNGTN" has span 5 and 4 bases, which gives 20 %. A sequence without bases has no percentage.
std::optional<double> BarcodeFigures::ambiguous_percent() const {
  if (span == 0) return std::nullopt;
  return static_cast<double>(span - bases) * 100.0 / static_cast<double>(span);
}

// Keeps the stop codons in two forms that must agree: bits for add_one_by_one and letters for
// add_many. The letters undo codon_index, so 14 becomes t, g, a; they are lower case because
// add_many lowers the text before comparing.
BarcodeScanner::BarcodeScanner(const GeneticCode& code) : stop_bits_(stop_codon_bits(code)) {
  for (int index = 0; index < 64; ++index) {
    if (!(stop_bits_ >> index & 1)) continue;
    constexpr std::string_view LOWER = "tcag";
    stop_letters_.push_back({LOWER[index / 16], LOWER[index / 4 % 4], LOWER[index % 4]});
  }
}

// Parts must come in order, and they may be cut anywhere, even inside a codon: the result is the
// same as for the whole sequence at once.
void BarcodeScanner::add(std::string_view part) {
  // Until a base has been counted, each part is searched for the first one. This must happen
  // before the counting below changes bases_.
  if (bases_ == 0) {
    const auto first = std::ranges::find_if(part, [](char c) { return BASE_CODES[static_cast<unsigned char>(c)] < 4; });
    if (first != part.end()) first_ = position_ + static_cast<std::size_t>(first - part.begin());
  }
  // The codons that end in the first two characters begin in the parts before.
  const std::size_t head = std::min<std::size_t>(part.size(), 2);
  add_one_by_one(part.substr(0, head));
  if (head == part.size()) return;
  // Gives the number of characters of the part that are dealt with, the two of the head included.
  // When it is still 2, the state left by the head holds and needs no repair.
  const std::size_t done = add_many(part);
  if (done > head) {
    // Take up the codon and the run of bases where the vector loop left them: at the two characters before.
    const unsigned before = BASE_CODES[static_cast<unsigned char>(part[done - 2])];
    const unsigned last = BASE_CODES[static_cast<unsigned char>(part[done - 1])];
    // The mask turns the code 4 into 0 so that it cannot spill into a neighbour's bits; run_start_
    // keeps such a codon from being taken for a real one.
    codon_ = (before & 3) << 2 | (last & 3);
    // Sets where the unbroken run of bases begins, as far as the next codon needs to know. If
    // position_ is 18 and the last two characters are "NA", the run starts at 17 and the first
    // whole codon ends at 19. With two bases the run may be longer, but two are enough.
    run_start_ = last >= 4 ? position_ : before >= 4 ? position_ - 1 : position_ - 2;
  }
  add_one_by_one(part.substr(done));
}

void BarcodeScanner::add_one_by_one(std::string_view part) {
  // Locals, which the loop keeps in registers: a store to a member might change the characters, as far as the
  // compiler knows, and so would be repeated at every character.
  const std::uint64_t stop_bits = stop_bits_;
  std::size_t position = position_;
  std::size_t last = last_;
  std::size_t bases = bases_;
  std::size_t run_start = run_start_;
  unsigned codon = codon_;
  for (const char c : part) {
    const unsigned base = BASE_CODES[static_cast<unsigned char>(c)];
    if (base < 4) {
      // Two bits a base, and 63 keeps the latest three, which gives the same index as codon_index.
      codon = (codon << 2 | base) & 63;
      last = position;
      ++bases;
      // The codon's bits skip over characters that are not bases, so the run must be checked as
      // well. In "TANA" the last three bases spell TAA, but the run starts at 3 and position 3 is
      // less than 5, so nothing is recorded. What is stored is the codon's first position.
      if ((stop_bits >> codon & 1) && position >= run_start + 2) candidates_.push_back(position - 2);
    } else {
      run_start = position + 1;
    }
    ++position;
  }
  position_ = position;
  last_ = last;
  bases_ = bases;
  run_start_ = run_start;
  codon_ = codon;
}

// Expects the part's first two characters to have been added, and leaves codon_ and run_start_ for
// add() to restore.
std::size_t BarcodeScanner::add_many(std::string_view part) {
#if defined(__SSE2__)
  // Sixteen codons at a time, those beginning at k to k + 15 (the characters k to k + 17): a comparison with each
  // stop codon's letters in three loads that stand one character apart, and a count of the bases among the third
  // load's characters, k + 2 to k + 17, which the part's first two characters, added already, are not among.
  const char* const bytes = part.data();
  const std::size_t base_position = position_ - 2;  // of part[0]
  std::size_t k = 0;
  const auto lower = [&](std::size_t at) {
    // Setting this bit lowers capitals. Other bytes may change too, but only the two cases of a
    // letter can become a, c, g or t.
    return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)), _mm_set1_epi8(0x20));
  };
  const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  // The third load reads up to byte k + 17, so 18 characters must remain. A part of exactly 18
  // takes one round and leaves no rest.
  for (; k + 18 <= part.size(); k += 16) {
    const __m128i first = lower(k), second = lower(k + 1), third = lower(k + 2);
    __m128i stops = _mm_setzero_si128();
    for (const auto& letters : stop_letters_)
      stops = _mm_or_si128(
          stops, _mm_and_si128(_mm_and_si128(eq(first, letters[0]), eq(second, letters[1])), eq(third, letters[2])));
    // Each step clears the lowest set bit, so the candidates stay in ascending order.
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops)); mask != 0; mask &= mask - 1)
      candidates_.push_back(base_position + k + static_cast<std::size_t>(std::countr_zero(mask)));
    const __m128i is_base =
        _mm_or_si128(_mm_or_si128(eq(third, 'a'), eq(third, 'c')), _mm_or_si128(eq(third, 'g'), eq(third, 't')));
    const unsigned base_mask = static_cast<unsigned>(_mm_movemask_epi8(is_base));
    // The mask has 16 bits, so two table lookups cover it.
    bases_ += BIT_COUNTS[base_mask & 0xFF] + BIT_COUNTS[base_mask >> 8];
    // The highest set bit is the last base of this load: a mask of binary 101 gives bit 2, the
    // character k + 4. An empty mask has no such bit and leaves last_ alone.
    if (base_mask != 0) last_ = base_position + k + 2 + static_cast<std::size_t>(31 - std::countl_zero(base_mask));
  }
  // The position of part[k + 2], the next character to read; without a round it is unchanged.
  position_ = base_position + k + 2;
  return k + 2;
#else
  // Only the head is done, so add() passes the rest to add_one_by_one.
  return 2;
#endif
}

// Chooses the frame and returns its stops in ascending order. Without bases the figures stay as
// BarcodeFigures makes them.
BarcodeFigures BarcodeScanner::finish() {
  BarcodeFigures figures;
  if (bases_ > 0) {
    figures.start = first_;
    figures.span = last_ + 1 - first_;
    figures.bases = bases_;
    // A codon counts when the next codon of its frame is complete too: the last complete codon is left out.
    const std::vector<std::size_t>& candidates = candidates_;
    // One past the last base. With bases from 0 to 8 it is 9, so a stop at 3 counts (3 + 6 = 9)
    // and one at 6 does not.
    const std::size_t end = last_ + 1;
    std::array<std::size_t, 3> counts{};
    for (const std::size_t p : candidates)
      if (p + 6 <= end) ++counts[(p - first_) % 3];
    // Frames are counted from the first base, not from the start of the text. On a tie the lowest
    // wins: counts of 2, 1 and 1 give frame 1.
    figures.frame = static_cast<unsigned>(std::ranges::min_element(counts) - counts.begin());
    figures.stops.reserve(counts[figures.frame]);
    for (const std::size_t p : candidates)
      if (p + 6 <= end && (p - first_) % 3 == figures.frame) figures.stops.push_back(p);
  }
  // first_, last_ and codon_ may keep old values: the first two are set again with the next base,
  // and run_start_ at 0 asks for three new characters before a codon counts.
  position_ = bases_ = run_start_ = 0;
  candidates_.clear();
  return figures;
}

BarcodeFigures barcode_figures(std::string_view sequence, const GeneticCode& code) {
  BarcodeScanner scanner(code);
  scanner.add(sequence);
  return scanner.finish();
}

namespace {
// The order must be that of Marker's values, because marker_named and marker_name convert between
// index and value by a cast.
constexpr std::array<std::string_view, 4> MARKER_NAMES{"COI-5P", "rbcL", "matK", "none"};
}

// Ignores case but needs the whole name. "none" is a marker of its own, while an unknown name
// gives nullopt.
std::optional<Marker> marker_named(std::string_view name) {
  const auto same = [](char a, char b) { return ascii_lower(a) == ascii_lower(b); };
  for (std::size_t i = 0; i < MARKER_NAMES.size(); ++i)
    if (std::ranges::equal(name, MARKER_NAMES[i], same)) return static_cast<Marker>(i);
  return std::nullopt;
}

std::string_view marker_name(Marker marker) { return MARKER_NAMES[static_cast<std::size_t>(marker)]; }

// The limits are the fewest bases and the highest percentage of other characters. Marker::None has
// none, which leaves only the stop codon check in barcode_messages.
std::optional<MarkerLimits> marker_limits(Marker marker) {
  switch (marker) {
    case Marker::Coi5p:
    case Marker::Rbcl: return MarkerLimits{500, 1};
    case Marker::Matk: return MarkerLimits{700, 1};
    case Marker::None: break;
  }
  return std::nullopt;
}

// Lists the set flags in a fixed order, as in "stop codons, short", and is empty when none is set.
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

// Limits themselves pass: 500 bases are not short for a minimum of 500. Of a span of 600, 6 other
// characters are within 1 % (600 > 600 fails) and 7 are not. A sequence without bases is short but
// not ambiguous.
BarcodeVerdict verdict(const BarcodeFigures& figures, const MarkerLimits& limits) {
  BarcodeVerdict v;
  v.stop_codons = !figures.stops.empty();
  v.short_barcode = figures.bases < limits.min_bases;
  // In whole numbers, so that exactly 1 % is no more than 1 %.
  v.ambiguous = (figures.span - figures.bases) * 100 > figures.span * limits.max_ambiguous_percent;
  return v;
}

void for_each_barcode(SequenceReading file, const std::filesystem::path& path, const GeneticCode& code,
                      const std::function<void(std::size_t, std::string_view, const BarcodeFigures&)>& use,
                      ThreadBudget& threads) {
  std::deque<BarcodeWork> works;  // one per counting thread; a deque keeps each in place
  SideWork side;
  side.lengths_only = true;
  // The reference handed out must stay valid while further works are added, and works must outlive
  // the for_each_counted call.
  side.sequence_work = [&]() -> SequenceWork& { return works.emplace_back(code); };
  std::size_t position = 0;
  // Reused for every sequence to keep the memory of stops, so the callback must copy what it wants
  // to keep.
  BarcodeFigures figures;
  for_each_counted(
      file, path,
      [&](CountedSequence& counted) {
        PreparedReader in(counted.prepared);
        figures.start = in.next();
        figures.span = in.next();
        figures.bases = in.next();
        figures.frame = static_cast<unsigned>(in.next());
        figures.stops.resize(in.next());
        for (std::size_t& stop : figures.stops) stop = in.next();
        // Positions count the sequences from 0 in the order they are delivered.
        use(position++, counted.seqid, figures);
      },
      side, threads);
}

// Gathers the affected sequences of the whole file, then returns one message for each kind of
// problem found, in the order stops, short, ambiguous. settings.code must not be null.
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
        // The percentage is present here: an ambiguous verdict needs a span above 0.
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
