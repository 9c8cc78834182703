/*
 * Holds the barcode figures, verdicts and messages against several references: a slow, plain
 * definition in defined_figures(), expected values in files under DATA, and results worked out by
 * hand. worked_cases() and random_cases() make the sequences, which go both to the library and to
 * the definition, and the two sets of figures must be equal in every compared field. The
 * definition takes its stops from the same GeneticCode tables as the library, so a wrong table
 * would not show in that comparison; the GeneticCodes tests check the tables themselves against a
 * file. All generators have fixed seeds, so a failure repeats from run to run.
 */
#include "pelvane/library/barcodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pelvane/library/messages.h"
#include "pelvane/library/threads.h"
#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

const std::string DATA = std::string(PELVANE_TEST_DATA) + "/barcodes/";

// Splits at tabs only, with no quoting and no header: each line becomes a row. A file that cannot
// be opened gives no rows, which the tests notice by comparing the number of rows.
std::vector<std::vector<std::string>> read_tsv(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) row.push_back(field);
    // getline gives no field after a final tab: "a" and a tab would become one field. The empty
    // one added here keeps an empty last column in the row, so that a test can index it.
    if (line.ends_with('\t')) row.emplace_back();
    rows.push_back(row);
  }
  return rows;
}

// The index, from 0 to 63, is read as three base-4 digits with T, C, A, G as 0 to 3. For 35: 35 /
// 16 = 2 is A, 35 / 4 % 4 = 0 is T and 35 % 4 = 3 is G, so ATG.
std::string codon_of(int index) {
  const std::string bases = "TCAG";
  return {bases[index / 16], bases[index / 4 % 4], bases[index % 4]};
}

// The figures defined plainly: the span cut out, each frame's codons listed and translated one by one. A fault
// changes one rule, to show that the comparison with the scanner sees it.
enum class Fault { None, LastCodonKept, TiesToHigherOffset, UReadAsT };

struct Defined {
  BarcodeFigures figures;
  std::array<std::size_t, 3> stops_per_frame{};
};

// The cast to unsigned char is needed because toupper() is undefined for negative values, and the
// random bytes of worked_cases() go above 127. Gaps, N and the other ambiguity codes are no bases,
// and neither is U unless the fault makes it one.
bool is_base(char c, Fault fault) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == 'A' || upper == 'C' || upper == 'G' || upper == 'T' || (fault == Fault::UReadAsT && upper == 'U');
}

bool translates_to_stop(std::string codon, const GeneticCode& code, Fault fault) {
  for (char& c : codon) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Without this the fault would count U as a base but find no stop in UAA, because codon_of()
    // spells every codon with T.
    if (fault == Fault::UReadAsT && c == 'U') c = 'T';
  }
  // A codon is a stop by a '*' in the table or by its place in other_stops. The search adds a
  // space to the codon, so each codon listed there must be followed by one, the last included. A
  // codon that matches no index, such as TNA, is no stop.
  for (int index = 0; index < 64; ++index)
    if (codon_of(index) == codon)
      return code.amino_acids[index] == '*' || code.other_stops.find(codon + ' ') != std::string_view::npos;
  return false;
}

// For "--TAATAA-" the span is the six bases from position 2. Frame 0 has TAA twice and drops the
// last, which leaves a stop at 2; frames 1 and 2 have one whole codon each and drop it. They tie
// at no stops, so the result is frame 1 with an empty list.
BarcodeFigures defined_figures(const std::string& sequence, const GeneticCode& code, Fault fault = Fault::None) {
  BarcodeFigures out;
  std::size_t first = 0;
  while (first < sequence.size() && !is_base(sequence[first], fault)) ++first;
  // Without any base the figures keep their initial values. The return also protects the next
  // loop, which would otherwise run past the front of the sequence.
  if (first == sequence.size()) return out;
  // The loop that follows needs no lower bound: there is a base at `first`, where it stops at the
  // latest.
  std::size_t end = sequence.size();
  while (!is_base(sequence[end - 1], fault)) --end;
  const std::string span = sequence.substr(first, end - first);
  out.start = first;
  out.span = span.size();
  out.bases = static_cast<std::size_t>(std::ranges::count_if(span, [&](char c) { return is_base(c, fault); }));
  std::array<std::vector<std::size_t>, 3> stops;
  for (std::size_t frame = 0; frame < 3; ++frame) {
    std::vector<std::string> codons;
    // Only whole codons are listed. Written as a sum because span.size() - 3 would wrap around to
    // a huge number for a span of one or two bases.
    for (std::size_t k = frame; k + 3 <= span.size(); k += 3) codons.push_back(span.substr(k, 3));
    // The last whole codon of each frame is left out, even when one or two bases follow it, so a
    // stop there does not count. A short span may have no codon in a frame, and pop_back() on an
    // empty vector is undefined.
    if (!codons.empty() && fault != Fault::LastCodonKept) codons.pop_back();
    for (std::size_t k = 0; k < codons.size(); ++k) {
      // A codon with a gap or an unknown is never a stop, but it keeps its number k, so the
      // positions of the stops after it stay right.
      if (!std::ranges::all_of(codons[k], [&](char c) { return is_base(c, fault); })) continue;
      // Positions count from 0 in the whole sequence, not in the span: a stop after one extra base
      // and 100 codons, with no gap in front, is at 0 + 1 + 3 * 100 = 301.
      if (translates_to_stop(codons[k], code, fault)) stops[frame].push_back(first + frame + 3 * k);
    }
  }
  unsigned best = 0;
  for (unsigned frame = 1; frame < 3; ++frame) {
    const bool fewer = stops[frame].size() < stops[best].size();
    const bool tie = stops[frame].size() == stops[best].size();
    // Only a strictly smaller count replaces the best frame, so a tie stays with the lower offset;
    // the fault turns this round.
    if (fewer || (fault == Fault::TiesToHigherOffset && tie)) best = frame;
  }
  out.frame = best;
  out.stops = stops[best];
  return out;
}

// An open reading frame of `count` random codons that are no stop under `code`.
std::string reading_frame(std::size_t count, const GeneticCode& code, std::mt19937& random) {
  const std::uint64_t stops = stop_codon_bits(code);
  std::string out;
  while (out.size() < 3 * count) {
    const int index = static_cast<int>(random() % 64);
    // Bit i of `stops` belongs to codon_of(i). A stop is drawn again, so the length ends at
    // exactly 3 * count. Only the frame of the first base is kept open; the other two can have
    // stops by chance.
    if (!(stops >> index & 1)) out += codon_of(index);
  }
  return out;
}

TEST(GeneticCodes, AsNcbiDefinesThem) {
  // genetic_codes.tsv comes from Biopython's tables, which are NCBI's (make_expected.py).
  const auto rows = read_tsv(DATA + "genetic_codes.tsv");
  // Guards against a table that is in one list but not in the other, which the loop over the rows
  // alone could miss.
  ASSERT_EQ(rows.size(), genetic_codes().size());
  for (const auto& row : rows) {
    SCOPED_TRACE(row[0]);
    const GeneticCode* code = genetic_code(std::stoi(row[0]));
    ASSERT_NE(code, nullptr);
    std::vector<std::string> sorted_stops;
    std::istringstream listed(row[1]);
    for (std::string codon; std::getline(listed, codon, ',');) sorted_stops.push_back(codon);
    std::vector<std::string> ours;
    for (int index = 0; index < 64; ++index)
      if (stop_codon_bits(*code) >> index & 1) ours.push_back(codon_of(index));
    // Indices follow T, C, A, G, not the alphabet: TTA (2) comes before TAA (10). The file's list
    // is compared as it stands, so it has to be in alphabetical order.
    std::ranges::sort(ours);
    EXPECT_EQ(ours, sorted_stops);
    EXPECT_EQ(code->amino_acids, row[2]);
  }
  // One number in a gap of NCBI's numbering, one below it and one above the highest table known
  // here.
  EXPECT_EQ(genetic_code(7), nullptr);
  EXPECT_EQ(genetic_code(0), nullptr);
  EXPECT_EQ(genetic_code(34), nullptr);
}

// The index is 16 * first + 4 * second + third, so TGA is 0 + 12 + 2 = 14. Lower case gives -1
// here, although the figures read lower-case bases like upper-case ones.
TEST(GeneticCodes, CodonIndexInNcbiOrder) {
  const struct {
    std::string codon;
    int index;
  } cases[] = {{"TTT", 0},  {"TTC", 1},  {"TAA", 10}, {"TGA", 14},  {"ATG", 35}, {"AGA", 46},
               {"GGG", 63}, {"tga", -1}, {"TG", -1},  {"TGAA", -1}, {"UGA", -1}, {"TNA", -1}};
  for (const auto& c : cases) EXPECT_EQ(codon_index(c.codon), c.index) << c.codon;
}

struct Case {
  std::string name;
  std::string sequence;
  int code;
  int frame;               // the frame worked out by hand, or -1 to rely on the definition alone
  std::size_t stop_count;  // by hand too, when frame is given
};

std::vector<Case> worked_cases() {
  // The hand-worked results depend on this seed. In "stop in frame 2" the right frame has one
  // stop, so frames 0 and 1 must each have at least two by chance: with one, the tie would go to
  // the lower frame.
  std::mt19937 random(36);
  const GeneticCode& code5 = *genetic_code(5);
  const std::string orf = reading_frame(200, code5, random);
  // 300 bases are 100 whole codons, so three characters put in after them keep the frame, and one
  // put in or taken out there shifts all that follows.
  const std::string half = orf.substr(0, 300);
  std::string lower = orf;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string rna = orf;
  std::ranges::replace(rna, 'T', 'U');
  std::string random_bytes;
  for (int i = 0; i < 2000; ++i) random_bytes += static_cast<char>(random() % 256);
  // In TAATAATAATAA frame 0 counts three stops, its fourth codon being the last; frames 1 and 2
  // read only AAT and ATA, and the tie goes to frame 1. In the cases that end in TAA, the stop
  // counts only once another whole codon follows it.
  std::vector<Case> cases = {
      {"open frame", orf, 5, 0, 0},
      {"stop in frame 0", half + "TAA" + orf.substr(300), 5, 0, 1},
      {"stop in frame 1", "C" + half + "TAG" + orf.substr(300), 5, 1, 1},
      {"stop in frame 2", "CC" + half + "TAG" + orf.substr(300), 5, 2, 1},
      {"deletion in the middle", half + orf.substr(301), 5, -1, 0},
      {"insertion in the middle", half + "A" + orf.substr(300), 5, -1, 0},
      {"a gap codon inside the span", half + "---" + orf.substr(300), 5, 0, 0},
      {"one gap inside the span shifts the frame", half + "-" + orf.substr(300), 5, -1, 0},
      {"N and ? inside the span", half + "N?." + orf.substr(300), 5, 0, 0},
      {"N runs and gaps at the ends", "NNNN--" + orf + "NN---nn", 5, 0, 0},
      {"all three frames open: the lowest", "GCCGCCGCCGCC", 5, 0, 0},
      {"frames 1 and 2 open: frame 1", "TAATAATAATAA", 5, 1, 0},
      {"last codon a stop is left out", orf + "TAA", 5, 0, 0},
      {"last codon a stop, then a partial codon", orf + "TAAGC", 5, 0, 0},
      {"the codon before the last counts", orf + "TAAGCC", 5, 0, 1},
      {"shorter than a codon", "AC", 5, 0, 0},
      {"one codon", "TAA", 5, 0, 0},
      {"two codons: frame 0 reads a stop, frames 1 and 2 nothing", "TAATAA", 5, 1, 0},
      {"empty", "", 5, 0, 0},
      {"all gaps", "-----....???", 5, 0, 0},
      {"protein", "MKVLAAGHWQEFPRST*", 5, -1, 0},
      {"RNA: U is not T", rna, 5, -1, 0},
      {"IUPAC codes", "ACGRYKMSWBDHVNACGTTAAACGT", 5, -1, 0},
      {"lower case", lower, 5, 0, 0},
      {"random bytes", random_bytes, 5, -1, 0},
      // AGA is a stop in vertebrate mitochondria only, TGA a stop in the standard code only; TTA only in 23.
      {"AGA under code 2", half + "AGA" + orf.substr(300), 2, -1, 0},
      {"TGA under code 1", half + "TGA" + orf.substr(300), 1, -1, 0},
      {"TTA under code 23", half + "TTA" + orf.substr(300), 23, -1, 0},
      {"TGA under code 27, a stop in places", half + "TGA" + orf.substr(300), 27, -1, 0},
  };
  // Each table on its own random open frame with one of its stops in the middle.
  for (const GeneticCode& code : genetic_codes()) {
    const std::string frame = reading_frame(80, code, random);
    // Finds the lowest index of a stop. The loop has no other end, so every table must have at
    // least one stop.
    int stop = 0;
    while (!(stop_codon_bits(code) >> stop & 1)) ++stop;
    // The stop goes in after 120 bases, which are 40 codons, and so stays in frame. Other frames
    // may still have fewer stops, hence -1: the definition alone decides.
    cases.push_back({"code " + std::to_string(code.number), frame.substr(0, 120) + codon_of(stop) + frame.substr(120),
                     code.number, -1, 0});
  }
  return cases;
}

TEST(BarcodeFigures, WorkedCasesAsDefined) {
  for (const Case& c : worked_cases()) {
    SCOPED_TRACE(c.name);
    const GeneticCode& code = *genetic_code(c.code);
    const BarcodeFigures figures = barcode_figures(c.sequence, code);
    // Compares all the figures with the definition; the frame and count worked out by hand then
    // guard against a mistake that both share.
    EXPECT_EQ(figures, defined_figures(c.sequence, code));
    if (c.frame >= 0) {
      EXPECT_EQ(figures.frame, static_cast<unsigned>(c.frame));
      EXPECT_EQ(figures.stops.size(), c.stop_count);
    }
  }
}

TEST(BarcodeFigures, FrameshiftsGiveStops) {
  // A vertebrate COI that reads without stops under code 2, and copies of it with one base deleted, inserted or
  // made a gap in the middle: a gap stands for one base and keeps the frame, the others shift it.
  std::ifstream in(DATA + "coi_sample.fasta");
  // Only the first record is used, and its sequence must be on one line. The size check below
  // stops the test if the file is folded or changed, since the cuts rely on these 657 bases.
  std::string seqid, coi;
  std::getline(in, seqid);
  std::getline(in, coi);
  const GeneticCode& code = *genetic_code(2);
  ASSERT_EQ(coi.size(), 657u);
  ASSERT_TRUE(barcode_figures(coi, code).stops.empty());
  // Position 328 is the middle base of the codon that starts at 327. Replacing it harms that codon
  // alone, while a character added or removed there leaves no frame open over both halves; an
  // inserted gap takes up a place and so shifts the frame like a base.
  const struct {
    std::string name;
    std::string sequence;
    bool stops;
  } cases[] = {
      {"deletion", coi.substr(0, 328) + coi.substr(329), true},
      {"insertion", coi.substr(0, 328) + "C" + coi.substr(328), true},
      {"a base made a gap", coi.substr(0, 328) + "-" + coi.substr(329), false},
      {"a base made N", coi.substr(0, 328) + "N" + coi.substr(329), false},
      {"a gap inserted", coi.substr(0, 328) + "-" + coi.substr(328), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BarcodeFigures figures = barcode_figures(c.sequence, code);
    EXPECT_EQ(figures, defined_figures(c.sequence, code));
    EXPECT_EQ(!figures.stops.empty(), c.stops);
  }
}

TEST(BarcodeFigures, SpanAndBases) {
  // In nnACTTAAGCT-A the bases run from position 2 to 12, a span of 11 with one gap inside: 10
  // bases and 100 / 11 percent ambiguous. The n at the front lie outside the span and do not
  // count. Without a span there is no percentage, rather than 0.
  const struct {
    std::string sequence;
    std::size_t start, span, bases;
    std::optional<double> ambiguous;
  } cases[] = {
      {"nnACTTAAGCT-A", 2, 11, 10, 100.0 / 11},
      {"--acgt--", 2, 4, 4, 0.0},
      {"ACNNGT", 0, 6, 4, 200.0 / 6},
      {"AUG", 0, 3, 2, 100.0 / 3},  // U is no base: one unknown inside the span
      {"NNN", 0, 0, 0, std::nullopt},
      {"", 0, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence);
    const BarcodeFigures f = barcode_figures(c.sequence, *genetic_code(5));
    EXPECT_EQ(f.start, c.start);
    EXPECT_EQ(f.span, c.span);
    EXPECT_EQ(f.bases, c.bases);
    // An exact comparison of doubles: a percentage computed in another order, as 2.0 / 6 * 100
    // instead of 200.0 / 6, could differ in the last bit and fail.
    EXPECT_EQ(f.ambiguous_percent(), c.ambiguous);
  }
}

// Random sequences over letters that make stops, gaps and ambiguity common, each under a random table.
std::vector<std::pair<std::string, const GeneticCode*>> random_cases(std::mt19937& random) {
  // 16 of the 20 letters are bases, so about half of the codons (0.8 cubed) are made of bases
  // alone and can be stops.
  const std::string letters = "ACGTACGTACGTacgtN-U?";
  std::vector<std::pair<std::string, const GeneticCode*>> cases;
  for (int n = 0; n < 3000; ++n) {
    std::string sequence;
    // Lengths go from 0 to 199, so empty sequences and ones shorter than a codon occur too.
    for (int k = static_cast<int>(random() % 200); k > 0; --k) sequence += letters[random() % letters.size()];
    // The pointer leads into the list of genetic_codes(), which must outlast the cases.
    cases.emplace_back(sequence, &genetic_codes()[random() % genetic_codes().size()]);
  }
  return cases;
}

TEST(BarcodeFigures, RandomSequencesAsDefined) {
  std::mt19937 random(5);
  for (const auto& [sequence, code] : random_cases(random)) {
    SCOPED_TRACE(sequence + " under code " + std::to_string(code->number));
    ASSERT_EQ(barcode_figures(sequence, *code), defined_figures(sequence, *code));
  }
}

TEST(BarcodeFigures, ComparisonCatchesDeliberateFaults) {
  for (const Fault fault : {Fault::LastCodonKept, Fault::TiesToHigherOffset, Fault::UReadAsT}) {
    // Seeded anew for each fault, with the seed of RandomSequencesAsDefined: the sequences on
    // which both sides agree there are used here, so a difference can come only from the fault.
    std::mt19937 random(5);
    std::size_t differ = 0;
    for (const auto& [sequence, code] : random_cases(random))
      differ += barcode_figures(sequence, *code) != defined_figures(sequence, *code, fault);
    EXPECT_GT(differ, 0u) << "fault " << static_cast<int>(fault);
  }
}

TEST(BarcodeScanner, SameFiguresWhateverTheParts) {
  std::mt19937 random(8);
  // finish() has to leave the scanner as new: anything kept from one sequence would falsify the
  // start or span of the next. The table is fixed for the scanner, so the one drawn with each
  // sequence is not used.
  BarcodeScanner scanner(*genetic_code(2));
  std::size_t n = 0;
  for (const auto& [sequence, unused_code] : random_cases(random)) {
    ++n;
    std::size_t at = 0;
    // A part may end inside a codon, and it may be empty: the sizes are 0 to 4 for every second
    // sequence and 0 to 59 for the others. An empty part must change nothing; the loop then draws
    // again.
    while (at < sequence.size()) {
      // Parts shorter and longer than the vector loop's blocks of 16 codons.
      const std::size_t size = std::min(sequence.size() - at, std::size_t{random() % (n % 2 == 0 ? 5 : 60)});
      scanner.add(std::string_view(sequence).substr(at, size));
      at += size;
    }
    // One scanner serves every sequence in turn, as on a counting thread.
    ASSERT_EQ(scanner.finish(), defined_figures(sequence, *genetic_code(2))) << sequence;
  }
}

TEST(BarcodeFigures, VertebrateCoiAsBiopythonTranslatesIt) {
  // Records of a COI download of amphibians and reptiles and their figures under code 2 from Biopython
  // (make_expected.py): read as a file, on two threads.
  const auto expected = read_tsv(DATA + "coi_sample_code2.tsv");
  ThreadBudget threads(2);
  std::size_t seen = 0;
  for_each_barcode(
      FileType::Fasta, DATA + "coi_sample.fasta", *genetic_code(2),
      [&](std::size_t position, std::string_view, const BarcodeFigures& f) {
        // Leaves only the callback, not the test. The record is then missing from `seen`, which is
        // a plain counter and needs the callback to be called by one thread at a time.
        ASSERT_LT(position, expected.size());
        const auto& row = expected[position];
        SCOPED_TRACE(position);
        EXPECT_EQ(f.start, std::stoul(row[1]));
        EXPECT_EQ(f.span, std::stoul(row[2]));
        EXPECT_EQ(f.bases, std::stoul(row[3]));
        EXPECT_EQ(f.frame, std::stoul(row[4]));
        // Joined with commas to match the file's column; a record without stops gives an empty
        // string, which read_tsv() keeps as a field.
        std::string stops;
        for (const std::size_t stop : f.stops) stops += (stops.empty() ? "" : ",") + std::to_string(stop);
        EXPECT_EQ(stops, row[5]);
        ++seen;
      },
      threads);
  // Without this, a reading that handed out no records, or too few, would pass.
  EXPECT_EQ(seen, expected.size());
}

TEST(BarcodeVerdict, LimitsOnBothSides) {
  const auto figures = [](std::size_t span, std::size_t bases, std::size_t stops) {
    BarcodeFigures f;
    f.span = span;
    f.bases = bases;
    // The positions are all 0 because these cases depend only on how many stops there are.
    f.stops.assign(stops, 0);
    return f;
  };
  const struct {
    std::string name;
    BarcodeFigures figures;
    Marker marker;
    std::string problems;
  } cases[] = {
      {"COI-5P at 500 bases", figures(500, 500, 0), Marker::Coi5p, ""},
      {"COI-5P at 499 bases", figures(499, 499, 0), Marker::Coi5p, "short"},
      {"1 % ambiguous", figures(600, 594, 0), Marker::Coi5p, ""},
      {"just above 1 %", figures(600, 593, 0), Marker::Coi5p, "ambiguous"},
      {"one stop", figures(658, 658, 1), Marker::Coi5p, "stop codons"},
      {"everything", figures(400, 300, 2), Marker::Coi5p, "stop codons, short, ambiguous"},
      {"rbcL at 500", figures(500, 500, 0), Marker::Rbcl, ""},
      {"rbcL at 499", figures(499, 499, 0), Marker::Rbcl, "short"},
      {"matK at 700", figures(700, 700, 0), Marker::Matk, ""},
      {"matK at 699", figures(699, 699, 0), Marker::Matk, "short"},
      {"an empty span is short, not ambiguous", figures(0, 0, 0), Marker::Coi5p, "short"},
  };
  // Both limits include their own value: 500 bases are enough, and 594 of 600 leave 6 unknown,
  // exactly 1 %, while 593 leave 7, about 1.17 %. Several problems are listed in a fixed order:
  // stop codons, short, ambiguous.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs a marker with limits: Marker::None has none, as the last check shows, and
    // could not be dereferenced here.
    const BarcodeVerdict v = verdict(c.figures, *marker_limits(c.marker));
    EXPECT_EQ(v.problems(), c.problems);
    EXPECT_EQ(v.pass(), c.problems.empty());
  }
  EXPECT_FALSE(marker_limits(Marker::None));
}

TEST(BarcodeVerdict, MarkerNames) {
  EXPECT_EQ(marker_named("coi-5p"), Marker::Coi5p);
  EXPECT_EQ(marker_named("RBCL"), Marker::Rbcl);
  EXPECT_EQ(marker_named("matK"), Marker::Matk);
  EXPECT_EQ(marker_named("None"), Marker::None);
  // Case does not matter, but the name must be complete.
  EXPECT_EQ(marker_named("COI"), std::nullopt);
  for (const Marker m : {Marker::Coi5p, Marker::Rbcl, Marker::Matk, Marker::None})
    EXPECT_EQ(marker_named(marker_name(m)), m);
}

TEST(BarcodeMessages, OnlyKindsWithSomethingToReport) {
  TempDir dir;
  std::mt19937 random(2);
  const std::string orf = reading_frame(200, *genetic_code(5), random);
  // Records count from 0. In record 1 the C moves the open frame to offset 1, where TAA is its one
  // stop. Record 2 has 300 bases, below the limit of 500. Record 3 has 9 N in a span of 609, about
  // 1.48 %; they fill three codons, so the frame holds and no stop appears.
  const auto fasta = dir.write("b.fas", ">clean\n" + orf + "\n>stop\nC" + orf.substr(0, 300) + "TAA" + orf.substr(300) +
                                            "\n>short\n" + orf.substr(0, 300) + "\n>ambiguous\n" + orf.substr(0, 300) +
                                            "NNNNNNNNN" + orf.substr(300) + "\n");
  const auto clean = dir.write("c.fas", ">clean\n" + orf + "\n");
  ThreadBudget threads(1);
  const BarcodeSettings coi{genetic_code(5), Marker::Coi5p};
  EXPECT_EQ(barcode_messages(FileType::Fasta, fasta, coi, threads),
            (std::vector<Message>{StopCodons{5, {{1, 1, 1}}}, ShortBarcodes{{{2, 300}}, 500},
                                  AmbiguousBarcodes{{{3, 900.0 / 609}}, 1}}));
  // Without a marker there are no limits, so the short and the ambiguous record go unreported and
  // only the stop remains.
  EXPECT_EQ(barcode_messages(FileType::Fasta, fasta, {genetic_code(5), Marker::None}, threads),
            (std::vector<Message>{StopCodons{5, {{1, 1, 1}}}}));
  EXPECT_TRUE(barcode_messages(FileType::Fasta, clean, coi, threads).empty());
}

}  // namespace
}  // namespace pelvane
