/*
 * Checks the figures of an alignment (taxa, length, character counts, and constant, variable and
 * informative columns) against a slow reference that holds the whole matrix. Sequences, written by
 * hand or drawn from seeded generators, go through fasta() into a temporary file, which tallied()
 * reads back through the counting library, while definition() works on the same strings directly.
 * Below that level, partial SiteStates are merged and compared with one that saw everything, and
 * the variants of the byte loop are compared with the portable one, which has a worked test of its
 * own.
 */
#include "pelvane/library/site_figures.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pelvane/library/counted_sequences.h"
#include "pelvane/library/site_figures_detail.h"
#include "pelvane/library/text.h"
#include "pelvane/tests/test_files.h"

namespace pelvane {

// GoogleTest finds this by argument-dependent lookup, so it stands outside the unnamed namespace.
// A length of "none" means no sequences or unequal ones.
void PrintTo(const AlignmentFigures& f, std::ostream* out) {
  *out << "{taxa " << f.taxa << ", length " << (f.length ? std::to_string(*f.length) : "none") << ", undetermined "
       << f.undetermined << ", acgt " << f.acgt[0] << "/" << f.acgt[1] << "/" << f.acgt[2] << "/" << f.acgt[3]
       << ", constant " << f.sites.constant << ", variable " << f.sites.variable << ", informative "
       << f.sites.informative << "}";
}

namespace {

// The figures by their plain definition: the whole matrix of characters, each column's states counted.
AlignmentFigures definition(const std::vector<std::string>& sequences) {
  std::vector<std::vector<char32_t>> matrix;
  for (const std::string& sequence : sequences) {
    std::vector<char32_t>& row = matrix.emplace_back();
    // next_char moves pos past one character, so a row's size counts characters and "é" fills one
    // column.
    for (std::size_t pos = 0; pos < sequence.size();) row.push_back(next_char(sequence, pos));
  }
  AlignmentFigures f;
  f.taxa = matrix.size();
  for (const auto& row : matrix) {
    for (const char32_t c : row) {
      f.undetermined += c == 'N' || c == 'n' || c == '-' || c == '?';
      const std::string acgt = "acgt";
      for (std::size_t k = 0; k < 4; ++k) f.acgt[k] += c < 0x80 && std::tolower(int(c)) == acgt[k];
    }
  }
  if (matrix.empty()) return f;
  // Without a common length there are no columns to judge: the length stays unset and the site
  // counts zero, but taxa and character counts are already filled in.
  for (const auto& row : matrix)
    if (row.size() != matrix[0].size()) return f;
  f.length = matrix[0].size();
  for (std::size_t column = 0; column < *f.length; ++column) {
    std::map<char, std::size_t> occurrences;
    for (const auto& row : matrix) {
      const char32_t c = row[column];
      if (c < 0x80 && std::string_view("ACGT").find(char(std::toupper(int(c)))) != std::string_view::npos)
        ++occurrences[char(std::toupper(int(c)))];
    }
    std::size_t repeated = 0;
    // Counts the states seen at least twice. A, A, C, G gives one, so the column is variable but
    // not informative; A, A, C, C gives two and is both. A column with none of the four states
    // adds to no count.
    for (const auto& [state, n] : occurrences) repeated += n >= 2;
    f.sites.constant += occurrences.size() == 1;
    f.sites.variable += occurrences.size() >= 2;
    f.sites.informative += repeated >= 2;
  }
  return f;
}

// The sequences as a FASTA file, each wrapped at `width` characters (whole when 0).
std::string fasta(const std::vector<std::string>& sequences, std::size_t width = 0) {
  std::string text;
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    text += ">s" + std::to_string(i) + "\n";
    const std::string& s = sequences[i];
    std::size_t on_line = 0;
    for (std::size_t pos = 0; pos < s.size();) {
      // Copies the character's bytes together, so wrapping never splits a multi-byte one.
      const std::size_t begin = pos;
      next_char(s, pos);
      text.append(s, begin, pos - begin);
      if (++on_line == width) {
        text += '\n';
        on_line = 0;
      }
    }
    // Ends a line still open; a full last line has its break already. An empty sequence gets an
    // empty line when unwrapped, but only its header when wrapped.
    if (on_line > 0 || width == 0) text += '\n';
  }
  return text;
}

// The figures as the one reading of a file gathers them.
AlignmentFigures tallied(FileType type, const std::filesystem::path& path) {
  SiteTally tally;
  SideWork side;
  // Both lambdas refer to tally, which therefore has to outlive the reading. finish() comes last,
  // once the sequences' counts have been sent.
  side.sequence_work = [&]() -> SequenceWork& { return tally.thread_work(); };
  for_each_counted(type, path, [&](CountedSequence& s) { tally.send(s.counts); }, side);
  return tally.finish();
}

TEST(SiteTally, SmallAlignmentsAsDefined) {
  struct Case {
    const char* name;
    std::vector<std::string> sequences;
    std::optional<std::size_t> length;
    SiteCounts sites;
  };
  // Sites read constant, variable, informative. In "ambiguity beside states" the first column is
  // A, C, A, C, both variable and informative, and the second holds R and Y alone, which count
  // nowhere: 0, 1, 1.
  const Case cases[] = {
      {"one state", {"AAA", "AAA", "AAA"}, 3, {3, 0, 0}},
      {"2 + 2", {"A", "A", "C", "C"}, 1, {0, 1, 1}},
      {"2 + 1", {"A", "A", "C"}, 1, {0, 1, 0}},
      {"2 + 1 + 1", {"A", "A", "C", "G"}, 1, {0, 1, 0}},
      {"2 + 2 + 1", {"A", "A", "C", "C", "T"}, 1, {0, 1, 1}},
      {"gaps only", {"-N?", "-n?", "---"}, 3, {0, 0, 0}},
      {"ambiguity only", {"RYK", "SWM", "BDH"}, 3, {0, 0, 0}},
      {"ambiguity beside states", {"AR", "CR", "AY", "CY"}, 2, {0, 1, 1}},
      {"lower case is the same state", {"ac", "Ac", "aC", "AC"}, 2, {2, 0, 0}},
      {"U is no state", {"U", "U", "T"}, 1, {1, 0, 0}},
      {"all-missing column", {"A-C", "A-G", "AN-"}, 3, {1, 1, 0}},
      {"one sequence", {"ACGTN"}, 5, {4, 0, 0}},
      {"empty sequences", {"", ""}, 0, {0, 0, 0}},
      {"unaligned", {"ACGT", "ACG"}, std::nullopt, {0, 0, 0}},
      {"no sequence", {}, std::nullopt, {0, 0, 0}},
      {"a character outside ASCII is one column", {"A\u00e9C", "AGC", "AéT"}, 3, {2, 1, 0}},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference is itself held to the hand-written values, so an error in it cannot pass as
    // agreement.
    const AlignmentFigures expected = definition(c.sequences);
    EXPECT_EQ(expected.length, c.length);
    EXPECT_EQ(expected.sites, c.sites);
    EXPECT_EQ(tallied(FileType::Fasta, dir.write("a.fas", fasta(c.sequences))), expected);
    EXPECT_EQ(tallied(FileType::Fasta, dir.write("b.fas", fasta(c.sequences, 2))), expected);
  }
}

TEST(SiteTally, RepeatedIdentifiersAreTaxaEach) {
  const TempDir dir;
  // The columns are A, A, G, G and C, C, C, T. Joining records by name would leave two taxa.
  const auto path = dir.write("a.fas", ">x\nAC\n>x\nAC\n>y\nGC\n>y\nGT\n");
  EXPECT_EQ(tallied(FileType::Fasta, path), definition({"AC", "AC", "GC", "GT"}));
  EXPECT_EQ(tallied(FileType::Fasta, path).taxa, 4u);
}

std::string random_sequence(std::mt19937& random, std::size_t length, std::string_view alphabet) {
  std::string s;
  for (std::size_t i = 0; i < length; ++i) {
    if (random() % 200 == 0)
      s += "\u00e9";
    else
      s += alphabet[random() % alphabet.size()];
  }
  return s;
}

TEST(SiteTally, RandomAlignmentsAsDefined) {
  std::mt19937 random(23);
  const TempDir dir;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    // Few states in most rounds, so that every kind of column comes up.
    const std::string_view alphabet = round % 3 == 0 ? "ACGTacgtNn-?RYU" : round % 3 == 1 ? "AC-" : "Aa";
    const std::size_t taxa = random() % 8;
    const std::size_t length = random() % 80;
    std::vector<std::string> sequences;
    for (std::size_t t = 0; t < taxa; ++t)
      sequences.push_back(random_sequence(random, round % 10 == 9 ? random() % 80 : length, alphabet));
    EXPECT_EQ(tallied(FileType::Fasta, dir.write("a.fas", fasta(sequences, random() % 40))), definition(sequences));
  }
}

// A file of several megabytes is counted in pieces on all cores: the threads' masks are merged. States are rare, a
// few in each column, so that whether one occurs twice often depends on sequences counted on other threads.
TEST(SiteTally, LargeAlignmentOnSeveralThreadsAsDefined) {
  std::mt19937 random(5);
  // Four of the 60 characters are states, so a column of 60 sequences has about four of them.
  const std::string alphabet = std::string(56, 'N') + "ACGT";
  std::vector<std::string> sequences;
  for (int t = 0; t < 60; ++t) sequences.push_back(random_sequence(random, 60'000, alphabet));
  const TempDir dir;
  const AlignmentFigures expected = definition(sequences);
  EXPECT_EQ(tallied(FileType::Fasta, dir.write("a.fas", fasta(sequences, 61))), expected);
  EXPECT_EQ(tallied(FileType::Fasta, dir.write("b.fas", fasta(sequences, 20'000))), expected);
  EXPECT_EQ(tallied(FileType::Fasta, dir.write("c.fas", fasta(sequences))), expected);
}

TEST(SiteStates, MergedAsIfOneHadSeenAll) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    const std::size_t length = random() % 100;
    SiteStates all;
    std::vector<SiteStates> parts(1 + random() % 4);
    for (int t = 0; t < 9; ++t) {
      const std::string s = random_sequence(random, length, "ACgtN");
      all.add(s, 0);
      // A state seen once in each of two parts must count as seen twice after merging. With
      // several parts, some may get no sequence at all.
      parts[random() % parts.size()].add(s, 0);
    }
    for (std::size_t p = 1; p < parts.size(); ++p) parts[0].merge(parts[p]);
    EXPECT_EQ(parts[0].counts(length), all.counts(length));
  }
}

TEST(AddStates, EveryFormAsThePortableOne) {
  std::mt19937 random(11);
  const auto& variants = detail::add_states_variants();
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::size_t size = random() % 100;
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
      bytes += round % 4 == 0 ? char(random() % 256) : "ACGTacgtNRU-x"[random() % 13];
    std::vector<std::uint8_t> initial(size);
    // Random masks include ones that counting from zero cannot produce, such as the upper bit of a
    // state without its lower one.
    for (auto& mask : initial) mask = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> expected = initial;
    const std::size_t taken = detail::add_states_portable(expected.data(), bytes.data(), size);
    for (std::size_t v = 1; v < variants.size(); ++v) {
      SCOPED_TRACE(v);
      std::vector<std::uint8_t> masks = initial;
      EXPECT_EQ(variants[v](masks.data(), bytes.data(), size), taken);
      EXPECT_EQ(masks, expected);
    }
  }
}

TEST(AddStates, PortableFormByDefinition) {
  // Each state sets its bit when first seen and its bit four places up when seen again; other bytes change nothing.
  std::uint8_t masks[6] = {0, 0x01, 0x11, 0x02, 0, 0};
  // The bytes meet the masks in order: a turns 0 into 0x01, A turns 0x01 into 0x11 and leaves 0x11
  // as it is, c turns 0x02 into 0x22, and N changes nothing. The result 5 leaves out the byte
  // 0x80.
  EXPECT_EQ(detail::add_states_portable(masks, "aAAcN\x80", 6), 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(masks, masks + 6), (std::vector<std::uint8_t>{0x01, 0x11, 0x11, 0x22, 0, 0}));
}

}  // namespace
}  // namespace pelvane
