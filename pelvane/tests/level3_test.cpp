#include "pelvane/library/level3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pelvane/library/file_checker.h"
#include "pelvane/library/messages.h"
#include "pelvane/library/sequence_source.h"
#include "pelvane/library/text.h"
#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

// The level-3 figures defined plainly, over sequences held whole, comparing every pair where a pair decides.

std::string fold_by_definition(const std::string& sequence) {
  std::string out;
  for (const char c : sequence) {
    if (c == '-') continue;
    out += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  return out;
}

char complement_by_definition(char c) {
  const std::string from = "acgtrykmbvdhswn";
  const std::string to = "tgcayrmkvbhdswn";
  const std::size_t at = from.find(c);
  return at == std::string::npos ? c : to[at];
}

std::string reverse_complement_by_definition(const std::string& folded) {
  std::string out;
  for (std::size_t i = folded.size(); i-- > 0;) out += complement_by_definition(folded[i]);
  return out;
}

bool unsafe_by_definition(const std::string& seqid) {
  for (std::size_t pos = 0; pos < seqid.size();) {
    const char32_t c = next_char(seqid, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c < 0x80 && std::string("()[],:;'\"").find(char(c)) != std::string::npos) return true;
  }
  return false;
}

std::string first_word_by_definition(const std::string& seqid) {
  std::string out;
  for (const char c : seqid) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') break;
    out += c;
  }
  return out;
}

std::string ten_characters_by_definition(const std::string& seqid) {
  std::size_t pos = 0;
  for (int n = 0; n < 10 && pos < seqid.size(); ++n) next_char(seqid, pos);
  return seqid.substr(0, pos);
}

// Groups of positions with equal keys, in order of first appearance, kept when `keep` holds for the group.
template <class Key, class Keep>
std::vector<std::vector<std::size_t>> groups_by_definition(const std::vector<NamedSequence>& sequences, Key key,
                                                           Keep keep) {
  std::vector<std::vector<std::size_t>> out;
  std::vector<bool> grouped(sequences.size());
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    if (grouped[i]) continue;
    std::vector<std::size_t> group;
    for (std::size_t j = i; j < sequences.size(); ++j) {
      if (key(sequences[j]) == key(sequences[i])) {
        group.push_back(j);
        grouped[j] = true;
      }
    }
    if (keep(group)) out.push_back(group);
  }
  return out;
}

Level3Info level3_by_definition(const std::vector<NamedSequence>& sequences) {
  Level3Info info;
  info.sequence_count = sequences.size();
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    if (unsafe_by_definition(sequences[i].seqid)) info.unsafe_seqids.emplace_back(i, sequences[i].seqid);
    if (sequences[i].seqid.empty()) info.empty_seqids.push_back(i);
  }
  const auto differing = [&](const std::vector<std::size_t>& group) {
    std::set<std::string> seqids;
    for (const std::size_t i : group) seqids.insert(sequences[i].seqid);
    return seqids.size() > 1;
  };
  info.first_word_collisions =
      groups_by_definition(sequences, [](const auto& s) { return first_word_by_definition(s.seqid); }, differing);
  info.cut_collisions =
      groups_by_definition(sequences, [](const auto& s) { return ten_characters_by_definition(s.seqid); }, differing);
  const auto folded = [](const NamedSequence& s) { return fold_by_definition(s.sequence); };
  info.identical_sequences =
      groups_by_definition(sequences, folded, [](const auto& group) { return group.size() > 1; });

  // Reverse complements between the first sequences of the groups of equal ones.
  std::vector<std::size_t> firsts;
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    bool first = true;
    for (std::size_t k = 0; k < i; ++k) first = first && folded(sequences[k]) != folded(sequences[i]);
    if (first) firsts.push_back(i);
  }
  for (const std::size_t i : firsts)
    for (const std::size_t j : firsts)
      if (i < j && folded(sequences[j]) == reverse_complement_by_definition(folded(sequences[i])))
        info.reverse_complements.emplace_back(i, j);

  if (!sequences.empty()) {
    // Lengths in characters, as level 2 counts them.
    std::vector<double> lengths;
    for (const auto& s : sequences) lengths.push_back(double(char_count(s.sequence)));
    std::ranges::sort(lengths);
    const std::size_t n = lengths.size();
    info.median_length = n % 2 == 1 ? lengths[n / 2] : (lengths[n / 2 - 1] + lengths[n / 2]) / 2;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t length = char_count(sequences[i].sequence);
      if (double(length) < info.median_length / 2 || double(length) > 2 * info.median_length)
        info.length_outliers.emplace_back(i, length);
    }
  }
  return info;
}

void expect_equal(const Level3Info& actual, const Level3Info& expected) {
  EXPECT_EQ(actual.sequence_count, expected.sequence_count);
  EXPECT_EQ(actual.unsafe_seqids, expected.unsafe_seqids);
  EXPECT_EQ(actual.empty_seqids, expected.empty_seqids);
  EXPECT_EQ(actual.first_word_collisions, expected.first_word_collisions);
  EXPECT_EQ(actual.cut_collisions, expected.cut_collisions);
  EXPECT_EQ(actual.identical_sequences, expected.identical_sequences);
  EXPECT_EQ(actual.reverse_complements, expected.reverse_complements);
  EXPECT_EQ(actual.length_outliers, expected.length_outliers);
  if (expected.sequence_count > 0) {
    EXPECT_EQ(actual.median_length, expected.median_length);
  }
}

std::vector<NamedSequence> read_all(const std::filesystem::path& path) {
  std::vector<NamedSequence> out;
  SequenceSource source = named_sequences(FileType::Fasta, path);
  while (const NamedSequence* named = source.next()) out.push_back(*named);
  return out;
}

// The engine on the file, with its own hashes and with all hashes colliding, against the definition on the
// sequences as the reader gives them.
void expect_as_defined(const std::filesystem::path& path) {
  const Level3Info expected = level3_by_definition(read_all(path));
  for (const std::uint64_t mask : {~std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{3}}) {
    SCOPED_TRACE(mask);
    expect_equal(calculate_level3(FileType::Fasta, path, mask), expected);
  }
}

TEST(Level3Test, SmallFilesAsDefined) {
  struct Case {
    std::string name;
    std::string fasta;
  } cases[] = {
      {"empty file", ""},
      {"one sequence", ">only\nACGT\n"},
      {"first word", ">alpha\nAAAA\n>alpha (again)\nCCCC\n>beta\nGGGG\n"},
      {"same identifier twice is no collision", ">alpha x\nA\n>alpha x\nC\n"},
      {"tab cuts the first word", ">a\tb\nA\n>a c\nC\n>a\nG\n"},
      {"ten characters", ">abcdefghij1\nA\n>abcdefghij2\nC\n>abcdefghij\nG\n>abcde\nT\n"},
      {"ten characters of non-ASCII text", ">\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                           "\xc3\xa9x\nA\n>\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                           "\xc3\xa9\xc3\xa9\xc3\xa9y\nC\n"},
      {"unsafe identifiers", ">a(b)\nA\n>c,d\nC\n>e:f;g\nG\n>h'i\nT\n>j\"k\nA\n>[l]\nC\n>m\x01n\nG\n>ok\nT\n"},
      {"invalid UTF-8 and C1 controls in names", ">s\xff(1)\nA\n>s\xff\nC\n>s\xc2\x85t\nG\n>s\xc2\xa0t\nT\n"},
      {"empty identifiers", ">\nACGT\n>\nACGA\n>x\nACGC\n"},
      {"identical with case and gaps", ">a\nACGT-A\n>b\nacg-ta\n>c\nACGTT\n>d\n--acgta\n"},
      {"reverse complement with gaps", ">a\nAACG-T\n>b\nAC-GTT\n>c\nGGG\n"},
      {"palindrome is not paired with itself", ">a\nACGT\n>b\nTTTT\n>c\nacgt\n>d\nAAAA\n"},
      {"IUPAC complements", ">a\nRYKMBVDHSWN\n>b\nnwsDHBVkmry\n"},
      {"copies of a sequence and of its reverse complement", ">a\nAAC\n>b\nGTT\n>c\nAAC\n>d\ngtt\n>e\nAAC\n"},
      {"length outliers, odd count", ">a\nA\n>b\nACGTA\n>c\nACGTAC\n>d\nACGTACGTACGTA\n>e\nACGTA\n"},
      {"length outliers, even count", ">a\nAC\n>b\nACGTA\n>c\nACGTACG\n>d\nACGTACGTACGTACG\n"},
      {"empty sequences", ">a\n>b\n>c\nA\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_as_defined(dir.write("f.fas", c.fasta));
  }
}

// The worked cases say what the definition says, so that a fault shared by both would still show.
TEST(Level3Test, WorkedCases) {
  TempDir dir;
  const auto run = [&](const std::string& fasta) { return calculate_level3(FileType::Fasta, dir.write("w.fas", fasta)); };
  const Level3Info names = run(">alpha\nAAAA\n>alpha (again)\nCCCC\n>\nGGGG\n");
  EXPECT_EQ(names.first_word_collisions, (std::vector<std::vector<std::size_t>>{{0, 1}}));
  EXPECT_EQ(names.unsafe_seqids, (std::vector<std::pair<std::size_t, std::string>>{{1, "alpha (again)"}}));
  EXPECT_EQ(names.empty_seqids, std::vector<std::size_t>{2});

  const Level3Info sequences = run(">a\nAAC-G\n>b\nc-gtt\n>c\nACGT\n>d\nAACG\n");
  EXPECT_EQ(sequences.identical_sequences, (std::vector<std::vector<std::size_t>>{{0, 3}}));
  EXPECT_EQ(sequences.reverse_complements, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}}));
  EXPECT_EQ(sequences.median_length, 4.5);
}

// Random files of short sequences over few letters and identifiers over few words: identical sequences, reverse
// complements, palindromes and collisions come often.
TEST(Level3Test, RandomFilesAsDefined) {
  std::mt19937 random(24);
  const std::vector<std::string> words{"a", "alpha", "abcdefghij", "k",        " ",        "\t",
                                       "(", ",",     "\xff",       "\xc3\xa9", "\xc2\x85", ""};
  const std::string letters = "acgtACGT-nNry";
  TempDir dir;
  for (int file = 0; file < 40; ++file) {
    std::string fasta;
    const int count = int(random() % 30);
    for (int i = 0; i < count; ++i) {
      fasta += '>';
      for (int w = int(random() % 4); w > 0; --w) fasta += words[random() % words.size()];
      fasta += '\n';
      for (int k = int(random() % 7); k > 0; --k) fasta += letters[random() % (file % 2 == 0 ? 4 : letters.size())];
      fasta += '\n';
    }
    SCOPED_TRACE(fasta);
    expect_as_defined(dir.write("r.fas", fasta));
  }
}

// The hashes character by character, as level3_internal defines them.
SequenceHashes hashes_by_definition(const std::string& sequence) {
  const std::string folded = fold_by_definition(sequence);
  std::uint64_t forward = 0;
  std::uint64_t reverse = 0;
  std::uint64_t power = 1;
  for (const char c : folded) {
    forward = forward * level3_internal::SEQUENCE_HASH_BASE + static_cast<unsigned char>(c) + 1;
    reverse += (static_cast<unsigned char>(complement_by_definition(c)) + 1u) * power;
    power *= level3_internal::SEQUENCE_HASH_BASE;
  }
  return {level3_internal::mixed_hash(forward, folded.size()), level3_internal::mixed_hash(reverse, folded.size())};
}

TEST(Level3Test, HasherGivesTheSameHashesWhateverTheParts) {
  std::mt19937 random(3);
  const std::string letters = "acgtACGTnNryX\xc3\xa9-";
  for (int n = 0; n < 200; ++n) {
    std::string sequence;
    // Long sequences too, in long parts, so that runs of whole blocks go through the vector kernel.
    const bool long_parts = n % 3 == 0;
    // Gaps in one sequence of four at every 16th character, none in another, one alone in a third.
    const std::size_t letter_count = n % 4 == 1 || n % 4 == 3 ? letters.size() - 1 : letters.size();
    // Some longer than a run of the kernel (1 KiB), which the hasher then takes straight from a long part.
    const int most = n % 2 == 0 ? 70 : n % 3 == 0 ? 3000 : 700;
    for (int k = int(random() % most); k > 0; --k) sequence += letters[random() % letter_count];
    if (n % 4 == 3 && !sequence.empty()) sequence[random() % sequence.size()] = '-';
    SequenceHasher whole;
    whole.add(sequence);
    SequenceHasher parts;
    for (std::size_t at = 0; at < sequence.size();) {
      const std::size_t size = 1 + random() % (long_parts ? 1500 : 5);
      parts.add(std::string_view(sequence).substr(at, size));
      at += size;
    }
    const SequenceHashes a = whole.finish();
    EXPECT_EQ(a, hashes_by_definition(sequence)) << sequence;
    EXPECT_EQ(parts.finish(), a);
    // The reverse hash of a sequence is the forward hash of its reverse complement.
    SequenceHasher reversed;
    reversed.add(reverse_complement_by_definition(fold_by_definition(sequence)));
    EXPECT_EQ(reversed.finish().forward, a.reverse) << sequence;
  }
}

// The polynomials of a run of whole blocks, character by character from their definition.
level3_internal::RunPolynomials run_polynomials_by_definition(const std::string& run) {
  const std::uint64_t base = level3_internal::SEQUENCE_HASH_BASE;
  std::uint64_t inverse = base;  // Newton's iteration: each step doubles the correct low bits
  for (int i = 0; i < 6; ++i) inverse *= 2 - base * inverse;
  level3_internal::RunPolynomials out;
  for (const char c : fold_by_definition(run)) {
    out.forward = out.forward * base + static_cast<unsigned char>(c) + 1;
    out.reverse = out.reverse * inverse + static_cast<unsigned char>(complement_by_definition(c)) + 1;
  }
  return out;
}

// Every kernel this processor runs against the definition, on random bytes (all but "-") and on the largest bytes,
// for each length of run; a byte changed in the input must change every kernel's result.
TEST(Level3Test, RunPolynomialKernelsAsDefined) {
  using level3_internal::HASH_BLOCK;
  std::mt19937 random(11);
  const std::string letters = "acgtnACGTNrykmbvdhswRYKMBVDHSWxz@[`{\x80\xff";
  std::vector<std::string> runs;
  for (std::size_t blocks = 1; blocks <= level3_internal::HASH_RUN_BLOCKS; ++blocks) {
    runs.push_back(std::string(blocks * HASH_BLOCK, '\xff'));
    for (int n = 0; n < 20; ++n) {
      std::string run(blocks * HASH_BLOCK, ' ');
      for (char& c : run) {
        do c = n % 2 == 0 ? char(random()) : letters[random() % letters.size()];
        while (c == '-');
      }
      runs.push_back(run);
    }
  }
  const auto variants = level3_internal::run_polynomials_variants();
  // A gap anywhere in a run is reported, by every kernel alike.
  for (const std::string& run : runs) {
    std::string gapped = run;
    gapped[random() % gapped.size()] = '-';
    const auto expected = variants.front()(gapped.data(), gapped.size() / HASH_BLOCK);
    EXPECT_TRUE(expected.gap);
    for (const auto kernel : variants) EXPECT_EQ(kernel(gapped.data(), gapped.size() / HASH_BLOCK), expected);
  }
  for (const std::string& run : runs) {
    SCOPED_TRACE(run);
    const std::size_t blocks = run.size() / HASH_BLOCK;
    const auto expected = run_polynomials_by_definition(run);
    EXPECT_EQ(level3_internal::run_polynomials(run.data(), blocks), expected);
    std::string faulty = run;
    const std::size_t at = random() % faulty.size();
    faulty[at] = faulty[at] == 'q' ? 'r' : 'q';
    for (const auto kernel : variants) {
      EXPECT_EQ(kernel(run.data(), blocks), expected);
      EXPECT_NE(kernel(faulty.data(), blocks), expected) << "changed at " << at;
    }
  }
}

// The sort of hashes against std::sort, in both widths, on arrays long enough to be sorted by bytes: random hashes,
// hashes that share their top bits and differ below, few values, and hashes of every size.
TEST(Level3Test, SortHashesAsStdSort) {
  std::mt19937_64 random(9);
  const std::vector<std::pair<std::string, std::function<std::uint64_t()>>> kinds{
      {"random", [&] { return random(); }},
      {"shared top bits", [&] { return (random() % 4) << 50 | (random() & 0x7FFFFFFF); }},
      {"top and low bits", [&] { return (random() % 1000) << 31 | (random() % 3); }},
      {"few values", [&] { return random() % 3; }},
      {"every size", [&] { return random() >> (random() % 64); }},
  };
  const auto expect_sorted = [](auto hashes) {
    auto expected = hashes;
    std::ranges::sort(expected);
    level3_internal::sort_hashes(std::span(hashes));
    EXPECT_EQ(hashes, expected);
  };
  for (const auto& [name, hash] : kinds) {
    for (const std::size_t size : {std::size_t{100}, std::size_t{70000}, std::size_t{300000}}) {
      SCOPED_TRACE(name + ", " + std::to_string(size));
      std::vector<std::uint64_t> wide(size);
      std::vector<std::uint32_t> narrow(size);
      for (std::size_t i = 0; i < size; ++i) {
        wide[i] = hash();
        // The top half, or the bottom one where the top is empty, so that both widths see each kind.
        narrow[i] = static_cast<std::uint32_t>(wide[i] >> 32 != 0 ? wide[i] >> 32 : wide[i]);
      }
      expect_sorted(wide);
      expect_sorted(narrow);
    }
  }
}

// Enough sequences that the hashes are sorted by radix, held against a definition by maps of the folded sequences:
// planted copies, reverse complements and identifiers sharing a first word among random sequences.
TEST(Level3Test, LargeFilesAsDefinedByMaps) {
  std::mt19937 random(5);
  constexpr std::size_t COUNT = 70000;
  std::vector<std::string> sequences;
  std::vector<std::size_t> shared_word;
  std::string fasta;
  for (std::size_t i = 0; i < COUNT; ++i) {
    std::string sequence;
    if (i % 1000 == 999) {
      sequence = sequences[i - 7] + "-";  // a copy, its gap ignored
    } else if (i % 1000 == 500) {
      sequence = reverse_complement_by_definition(fold_by_definition(sequences[i - 3]));
    } else {
      for (int k = 0; k < 20; ++k) sequence += "acgtACGT"[random() % 8];
    }
    sequences.push_back(sequence);
    if (i % 5000 == 17) shared_word.push_back(i);
    fasta += (i % 5000 == 17 ? ">dup x" : ">s") + std::to_string(i) + "\n" + sequence + "\n";
  }
  std::map<std::string, std::vector<std::size_t>> classes;
  for (std::size_t i = 0; i < COUNT; ++i) classes[fold_by_definition(sequences[i])].push_back(i);
  std::vector<std::vector<std::size_t>> identical;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const auto& [folded, positions] : classes) {
    if (positions.size() > 1) identical.push_back(positions);
    const auto other = classes.find(reverse_complement_by_definition(folded));
    if (other != classes.end() && other->second.front() > positions.front())
      pairs.emplace_back(positions.front(), other->second.front());
  }
  std::ranges::sort(identical);
  std::ranges::sort(pairs);
  ASSERT_GE(identical.size(), COUNT / 1000 - 1);
  ASSERT_GE(pairs.size(), COUNT / 1000 - 1);

  TempDir dir;
  const Level3Info info = calculate_level3(FileType::Fasta, dir.write("large.fas", fasta));
  EXPECT_EQ(info.identical_sequences, identical);
  EXPECT_EQ(info.reverse_complements, pairs);
  EXPECT_EQ(info.first_word_collisions, std::vector<std::vector<std::size_t>>{shared_word});
  EXPECT_TRUE(info.cut_collisions.empty());
}

// Many copies of one sequence and of one palindrome: one group each and no pair, found without comparing
// every pair. Output stays one group per class of equal sequences.
TEST(Level3Test, ManyIdenticalSequences) {
  std::string fasta;
  constexpr std::size_t COPIES = 200000;
  for (std::size_t i = 0; i < COPIES; ++i) fasta += i % 2 == 0 ? ">s\nACGT\n" : ">s\nAACC\n";
  TempDir dir;
  const Level3Info info = calculate_level3(FileType::Fasta, dir.write("m.fas", fasta));
  ASSERT_EQ(info.identical_sequences.size(), 2u);
  EXPECT_EQ(info.identical_sequences[0].size(), COPIES / 2);
  EXPECT_EQ(info.identical_sequences[1].size(), COPIES / 2);
  EXPECT_TRUE(info.reverse_complements.empty());
  EXPECT_TRUE(info.first_word_collisions.empty());
}

TEST(Level3Test, RandomBytesGiveBoundedMessages) {
  std::mt19937 random(7);
  std::string bytes(1 << 20, '\0');
  for (char& b : bytes) b = char(random());
  bytes[0] = '>';
  TempDir dir;
  const auto path = dir.write("random.fas", bytes);
  FileChecker checker(no_trace());
  checker.check_level3(path, FileType::Fasta);
  std::size_t rendered = 0;
  for (const Message& message : checker.messages()) {
    EXPECT_TRUE(is_finding(message));
    render_in_pieces(message, "", [&](std::string_view piece) {
      EXPECT_LT(piece.size(), (std::size_t{1} << 16) + 4096);
      rendered += piece.size();
    });
  }
  // Each identifier appears at most once, escaped at most 10 characters a byte.
  EXPECT_LT(rendered, 10 * bytes.size());
  expect_as_defined(path);
}

TEST(Level3Test, MessagesOnlyForKindsWithFindings) {
  Level3Info info;
  EXPECT_TRUE(level3_messages(info).empty());
  info.unsafe_seqids = {{1, "a,b"}};
  info.empty_seqids = {2};
  info.first_word_collisions = {{0, 1}};
  info.cut_collisions = {{3, 4}, {5, 6}};
  info.identical_sequences = {{0, 7}};
  info.reverse_complements = {{0, 2}};
  info.length_outliers = {{4, 1}};
  info.median_length = 10;
  const std::vector<Message> expected{UnsafeSeqids{{{1, "a,b"}}},
                                      EmptySeqids{{2}},
                                      SeqidCollisions{"first word", {0, 1}},
                                      SeqidCollisions{"10 characters", {3, 4}},
                                      SeqidCollisions{"10 characters", {5, 6}},
                                      IdenticalSequences{{0, 7}},
                                      ReverseComplementSequences{{{0, 2}}},
                                      LengthOutliers{{{4, 1}}, 10}};
  EXPECT_EQ(level3_messages(info), expected);
}

TEST(CheckLevel3Test, FailuresAppendNothing) {
  TempDir dir;
  FileChecker checker(no_trace());
  EXPECT_ANY_THROW(checker.check_level3(dir.path() / "missing.fas", FileType::Fasta));
  EXPECT_TRUE(checker.messages().empty());
  checker.check_level3(dir.write("clean.fas", ">a\nACGT\n>b\nACGA\n"), FileType::Fasta);
  EXPECT_TRUE(checker.messages().empty());
}

// A GenBank record goes by its accession at level 3: the DEFINITION of a real record, a title with commas and
// blanks, would be unsafe in every record and collide in its first word across records.
TEST(CheckLevel3Test, GenbankRecordsGoByAccession) {
  const auto record = [](std::string_view accession, std::string_view bases) {
    return "LOCUS       X 4 bp\nDEFINITION  Aus bus gene, partial cds.\nACCESSION   " + std::string(accession) +
           "\nREFERENCE   1\n  AUTHORS   A.\n  TITLE     T\n  JOURNAL   J\nFEATURES             "
           "Location/Qualifiers\n     source          1..4\nORIGIN\n        1 " +
           std::string(bases) + "\n//\n";
  };
  TempDir dir;
  FileChecker checker(no_trace());
  checker.check_level3(dir.write("a.gb", record("MK000001", "acgt") + record("MK000002 MK000003-MK000009", "ACGT") +
                                             record("MK000004", "ttga")),
                       FileType::Genbank);
  EXPECT_EQ(checker.messages(), (std::vector<Message>{IdenticalSequences{{0, 1}}}));
}

}  // namespace
}  // namespace pelvane
