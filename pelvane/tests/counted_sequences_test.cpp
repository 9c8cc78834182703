#include "pelvane/library/counted_sequences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pelvane/library/file_checker.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/level2.h"
#include "pelvane/library/sequence_source.h"
#include "pelvane/library/text.h"
#include "pelvane/tests/level2_definition.h"
#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

// Each sequence's identifier, characters and counts.
using Counted = std::vector<std::tuple<std::string, std::string, SequenceCounts>>;

// What for_each_counted must give: the sequences as the file's reader hands them out, each counted whole.
Counted reference(FileType type, const std::filesystem::path& path) {
  Counted out;
  SequenceSource source = named_sequences(type, path);
  while (const NamedSequence* named = source.next())
    out.emplace_back(named->seqid, named->sequence, count_sequence(named->sequence));
  return out;
}

// The side work's text for a sequence, to be found again beside it.
std::string side_text(std::string_view seqid, const SequenceCounts& counts) {
  return std::string(seqid) + "/" + std::to_string(counts.length);
}

// Joins the characters it is shown, and writes them after the side text at each sequence's end.
class JoinedCharacters : public SequenceWork {
 public:
  void characters(std::string_view part) override { joined_ += part; }
  void sequence_end(std::string_view, const SequenceCounts&, std::string& text) override {
    text += joined_;
    joined_.clear();
  }

 private:
  std::string joined_;
};

// The reference with each sequence's counts cut to its length, as SideWork::lengths_only asks.
Counted lengths_only(Counted counted) {
  for (auto& [seqid, sequence, counts] : counted) {
    const std::size_t length = counts.length;
    counts = {};
    counts.length = length;
  }
  return counted;
}

// The sequences by for_each_counted, each checked to come with the text that the side work prepared for it, their
// characters as the SequenceWork of the thread that counted them saw them.
Counted counted(FileType type, const std::filesystem::path& path, ThreadBudget& threads = all_cores(),
                bool lengths_only = false) {
  Counted out;
  SideWork side;
  side.lengths_only = lengths_only;
  side.each_sequence = [](std::string_view seqid, const SequenceCounts& counts, std::string& text) {
    text += side_text(seqid, counts);
  };
  std::deque<JoinedCharacters> works;
  side.sequence_work = [&]() -> SequenceWork& { return works.emplace_back(); };
  for_each_counted(
      type, path,
      [&](CountedSequence& s) {
        const std::string side = side_text(s.seqid, s.counts);
        EXPECT_EQ(s.prepared.substr(0, side.size()), side);
        EXPECT_EQ(s.seqid_hash, lengths_only ? 0 : text_hash(s.seqid));
        out.emplace_back(std::string(s.seqid), std::string(s.prepared.substr(side.size())), std::move(s.counts));
      },
      side, threads);
  return out;
}

// The FASTA sequence count summed over the pieces that the side work sees.
std::size_t count_in_pieces(const std::filesystem::path& path) {
  std::atomic<std::size_t> count = 0;
  SideWork side;
  side.each_piece = [&](std::span<char> piece) { count += count_fasta_sequences(ByteSource::from_piece(piece)); };
  for_each_counted(FileType::Fasta, path, [](CountedSequence&) {}, side);
  return count;
}

// A FASTA file of several megabytes, so that it is cut into many pieces, with all that can make a cut go wrong:
// every kind of line end, blank lines, trailing white space, ">" inside lines, text above ASCII and bytes that are
// not UTF-8, a record longer than a piece, and identifiers that repeat.
std::string awkward_fasta(std::mt19937& random) {
  const std::vector<std::string>& pieces = SEQUENCE_PIECES;
  const std::vector<std::string> line_ends{"\n", "\n", "\n", "\r\n", "\r"};
  const auto line_end = [&] { return line_ends[random() % line_ends.size()]; };
  std::string text = "text before the first record > is passed over" + line_end();
  for (int record = 0; text.size() < (std::size_t{4} << 20); ++record) {
    text += ">id" + std::to_string(random() % 5000) + (random() % 4 == 0 ? " \xC3\xA9 >x\t" : "") + line_end();
    const bool huge = record == 300;
    const std::size_t lines = huge ? 2 : random() % 6;
    for (std::size_t l = 0; l < lines; ++l) {
      std::string line;
      const std::size_t length = huge ? (std::size_t{3} << 18) : random() % 200;
      const std::size_t used = random() % 3 == 0 ? pieces.size() : 14;
      while (line.size() < length) line += pieces[random() % used];
      if (random() % 10 == 0) line += ">";
      text += encode_raw(line) + (random() % 5 == 0 ? "  " : "") + line_end();
      if (random() % 20 == 0) text += " \t" + line_end();
    }
  }
  return text;
}

TEST(ForEachCountedTest, AFastaFileInPiecesGivesWhatItsReaderGives) {
  std::mt19937 random(7);
  const TempDir dir;
  const std::string text = awkward_fasta(random);
  const std::vector<std::pair<std::string, std::string>> files{
      {"awkward.fas", text},
      {"marked.fas", "\xEF\xBB\xBF" + text},
      {"marked-twice.fas", "\xEF\xBB\xBF\xEF\xBB\xBF>a\nAC\n" + text},
      {"no-end.fas", text + ">last\nACGT"},
      {"small.fas", ">a\nAC\r\n\n>b\r>c\nNN"},
      {"empty.fas", ""},
      {"no-record.fas", "ACGT\nACGT\n"},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const auto path = dir.write(name, bytes);
    const Counted expected = reference(FileType::Fasta, path);
    EXPECT_EQ(counted(FileType::Fasta, path), expected);
    for (const unsigned jobs : {1U, 3U}) {
      ThreadBudget threads(jobs);
      EXPECT_EQ(counted(FileType::Fasta, path, threads), expected) << jobs << " threads";
      EXPECT_EQ(counted(FileType::Fasta, path, threads, true), lengths_only(expected)) << jobs << " threads";
    }
    EXPECT_EQ(count_in_pieces(path), count_fasta_sequences(ByteSource::open(path)));
    if (name == "awkward.fas") {
      EXPECT_GT(expected.size(), 5000u);
    }
  }
}

TEST(ForEachCountedTest, OtherTypesAndLevel2OfAFile) {
  const TempDir dir;
  const auto tab = dir.write("a.tab", "seqid\tsequence\ns1\tACGTX\ns2\tNN-\ns1\t\n");
  EXPECT_EQ(counted(FileType::Tab, tab), reference(FileType::Tab, tab));
  EXPECT_EQ(counted(FileType::Tab, tab, all_cores(), true), lengths_only(reference(FileType::Tab, tab)));

  std::mt19937 random(11);
  const auto fasta = dir.write("a.fas", awkward_fasta(random));
  const auto from_reader = calculate_level2([&] { return named_sequences(FileType::Fasta, fasta); });
  const auto rendered = [](Level2Info info) {
    std::vector<std::string> out;
    for (const Message& m : level2_messages(std::move(info))) out.push_back(render(m));
    return out;
  };
  EXPECT_EQ(rendered(calculate_level2(FileType::Fasta, fasta)), rendered(from_reader));
}

TEST(ForEachCountedTest, ErrorsReachTheCaller) {
  const TempDir dir;
  EXPECT_THROW(counted(FileType::Fasta, dir.path() / "missing.fas"), FileError);
  EXPECT_THROW(counted(FileType::Newick, dir.write("t.nwk", "(a,b);")), NotSequenceFileType);

  // An error of `use` in the middle of a file of many pieces stops the reading and passes on.
  std::mt19937 random(3);
  const auto path = dir.write("a.fas", awkward_fasta(random));
  std::size_t used = 0;
  EXPECT_THROW(for_each_counted(FileType::Fasta, path,
                                [&](CountedSequence&) {
                                  if (++used == 5000) throw std::runtime_error("use fails");
                                }),
               std::runtime_error);
  EXPECT_EQ(used, 5000u);
}

}  // namespace
}  // namespace pelvane
