#include "pelvane/library/file_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pelvane/library/text.h"
#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

std::string repeat(const std::string& line, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += line;
  return out;
}

// Captures what the FASTA fitness test traces, in the windows' form or, with a program name, in a terminal
// program's.
class TraceCapture {
 public:
  explicit TraceCapture(std::string program = {})
      : file_(std::tmpfile()), stream_(file_), terminal_(file_, program), terminal_form_(!program.empty()) {}
  ~TraceCapture() { std::fclose(file_); }
  Trace& trace() { return terminal_form_ ? static_cast<Trace&>(terminal_) : stream_; }
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    for (int c; (c = std::fgetc(file_)) != EOF;) out += char(c);
    return out;
  }

 private:
  std::FILE* file_;
  StreamTrace stream_;
  TerminalTrace terminal_;
  bool terminal_form_;
};

std::vector<Message> fitness(const TempDir& dir, const std::string& bytes, FileType type, Trace& trace = no_trace()) {
  FileChecker checker(trace);
  checker.check_filetype(dir.write("f", bytes), type);
  return checker.messages();
}

TEST(FileCheckerTest, TabFitness) {
  const std::string row = "x\ty\n";
  struct Case {
    std::string name;
    std::string bytes;
    bool fit;
  } cases[] = {
      {"empty file", "", false},
      {"blank lines only", "\n \n\t\n", true},
      {"header only", "a\tb", true},
      {"agreeing rows", "a\tb\n" + row + row, true},
      {"trailing tab adds a column", "a\tb\nx\ty\t\n", false},
      {"fewer columns", "a\tb\tc\n" + row, false},
      {"blank rows are skipped", "a\tb\n\n   \n" + row, true},
      {"CR line ends", "a\tb\rx\ty\rz\tw", true},
      {"row 101 differs", "a\tb\n" + repeat(row, 99) + "x\n", false},
      {"row 102 differs", "a\tb\n" + repeat(row, 100) + "x\n", true},
      {"100 blank lines fill the window", "a\tb\n" + repeat("\n", 100) + "x\n", true},
      {"blank header has one column, tabless rows", " \nx\ny\n", true},
      {"blank header has one column, row with tab", " \nx\ty\n", false},
      {"undecodable bytes are ordinary characters", "a\xff\tb\n\xfe\t\xfd\n", true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto messages = fitness(dir, c.bytes, FileType::Tab);
    if (c.fit) {
      EXPECT_TRUE(messages.empty());
    } else {
      EXPECT_EQ(messages, std::vector<Message>{InvalidFileType{FileType::Tab}});
    }
  }
}

TEST(FileCheckerTest, FastaFitnessAndTrace) {
  const std::string seq = "ACGT\n";
  struct Case {
    std::string name;
    std::string bytes;
    std::string trace;  // empty: the file fits
  } cases[] = {
      {"empty file", "", ""},
      {"blank lines only", "\n\n  \n", ""},
      {"records", ">a\nACGT\nacgt\n>b b b\n\nNNNN\n", ""},
      {"ends with an identifier line", ">a\nAC\n>b", ""},
      {"sequence lines without identifier", "ACGT\nAC\n", ""},
      {"two identifier lines", ">a\n>b\nACGT\n", ">b\n\n"},
      {"blank line does not separate identifiers", ">a\n\n>b\n", ">b\n\n"},
      {"space inside a sequence line", ">a\nAC GT\n", "AC GT\n\n"},
      {"trimmed sequence line", ">a\n  acgtn-?RYKMSWBDHV  \n", ""},
      {"u is no sequence character", ">a\nACGU\n", "ACGU\n\n"},
      {"x is no sequence character", ">a\nACGTX", "ACGTX\n"},
      {"byte-order mark at the start", "\xef\xbb\xbf>a\nACGT\n", ""},
      {"byte-order mark on a later line",
       ">a\n\xef\xbb\xbf"
       "ACGT\n",
       "\xef\xbb\xbf"
       "ACGT\n\n"},
      {"undecodable byte goes out raw", ">a\nAC\xff\r\n", "AC\xff\n\n"},
      {"control characters go out escaped", ">a\n\x1b]0;X\x07\x1b[2J\tA\n", "\\x1b]0;X\\x07\\x1b[2J\tA\n\n"},
      {"line 101 is not examined", repeat(seq, 100) + "junk\n", ""},
      {"line 100 is examined", repeat(seq, 99) + "junk\n", "junk\n\n"},
      {"blank lines count toward the 100", repeat("\n", 100) + "junk\n", ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TraceCapture capture;
    const auto messages = fitness(dir, c.bytes, FileType::Fasta, capture.trace());
    if (c.trace.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      EXPECT_EQ(messages, std::vector<Message>{InvalidFileType{FileType::Fasta}});
    }
    EXPECT_EQ(capture.text(), c.trace);
  }
}

// A terminal program's trace: one line naming the program, the file and the line, its text cut after 200 characters.
TEST(FileCheckerTest, FastaTraceOfATerminalProgram) {
  TempDir dir;
  const struct {
    std::string name, bytes, trace;
  } cases[] = {
      {"e.fas", ">a\n\x1b]0;X\x07\n", "prog: DIR/e.fas: line 2: \\x1b]0;X\\x07\n"},
      {"\x1b[31m.fas", "prose", "prog: DIR/\\x1b[31m.fas: line 1: prose\n"},
      {"exact.fas", ">a\n" + std::string(200, 'x') + "\n",
       "prog: DIR/exact.fas: line 2: " + std::string(200, 'x') + "\n"},
      {"long.fas", std::string(5'000'000, '\xe9'),
       "prog: DIR/long.fas: line 1: " + std::string(200, '\xe9') + " [cut after 200 characters]\n"},
      {"utf8.fas", std::string(">a\n") + repeat("\xc3\xa9", 201),
       "prog: DIR/utf8.fas: line 2: " + repeat("\xc3\xa9", 200) + " [cut after 200 characters]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TraceCapture capture("prog");
    FileChecker checker(capture.trace());
    checker.check_filetype(dir.write(c.name, c.bytes), FileType::Fasta);
    EXPECT_EQ(checker.messages(), std::vector<Message>{InvalidFileType{FileType::Fasta}});
    std::string want = c.trace;
    want.replace(want.find("DIR"), 3, dir.path().string());
    EXPECT_EQ(capture.text(), want);
  }
}

// A trace that takes a piece of the line, then throws what is no FileError, while `failing` is set.
class FailingTrace : public Trace {
 public:
  bool failing = true;
  std::string text;
  void line(const std::filesystem::path&, std::size_t number, TracedLine& line) override {
    const auto first = line.next_piece();
    if (failing) throw std::runtime_error("sink failed");
    text = std::to_string(number) + ": " + std::string(first.value_or(""));
    while (const auto bytes = line.next_piece()) text += *bytes;
  }
};

// An exception from the trace leaves the check, and the trace that keeps lines of several threads apart lets go of
// its lock on the way: the next line, from another thread, is traced.
TEST(FileCheckerTest, SerialTraceAfterAFailingTrace) {
  TempDir dir;
  FailingTrace sink;
  SerialTrace serial(sink);
  EXPECT_THROW(fitness(dir, ">a\n>b\n", FileType::Fasta, serial), std::runtime_error);
  sink.failing = false;
  auto next = std::async(std::launch::async, [&] { return fitness(dir, ">a\nAC GT\n", FileType::Fasta, serial); });
  if (next.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the serial trace stayed locked after an exception";
    std::fflush(stdout);
    std::_Exit(1);  // the waiting thread never ends, so the test cannot finish normally
  }
  EXPECT_EQ(next.get(), std::vector<Message>{InvalidFileType{FileType::Fasta}});
  EXPECT_EQ(sink.text, "2: AC GT");
}

// What makes an identifier line and a sequence line: each line after an identifier line.
TEST(FileCheckerTest, FastaLineKinds) {
  const struct {
    std::string line;
    bool sequence;
  } cases[] = {
      {">", false},  // an identifier line, so two in a row
      {" >a", false}, {" ", true},     {"acgt-?nrykmswbdhvACGT-?NRYKMSWBDHV", true}, {"ACGT*", false}, {"AC.GT", false},
      {"AC1", false}, {"\xc1", false},  // an undecodable byte
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(fitness(dir, ">a\n" + c.line + "\n", FileType::Fasta).empty(), c.sequence);
  }
}

TEST(FileCheckerTest, Counts) {
  struct Case {
    std::string name;
    std::string bytes;
    FileType type;
    std::size_t count;
  } cases[] = {
      {"empty tab", "", FileType::Tab, 0},
      {"tab header only", "seqid\tsequence\n", FileType::Tab, 0},
      {"tab rows between blank lines", "h\n\nr1\n \t\nr2\n\u3000\nr3", FileType::Tab, 3},
      {"tab blank lines only", "\n\n\n", FileType::Tab, 0},
      {"tab CR LF and lone CR", "h\r\nr1\r\n\r\nr2\rr3\r", FileType::Tab, 3},
      {"tab undecodable byte is not blank", "h\n\xa0\n", FileType::Tab, 1},
      {"empty fasta", "", FileType::Fasta, 0},
      {"fasta identifier lines", ">a\nAC\n>b\nGT\n", FileType::Fasta, 2},
      {"fasta marker anywhere, once per line", ">a>b\nACGT>\nAC\n", FileType::Fasta, 2},
      {"fasta lone CR ends lines", ">a\r>b\r>c", FileType::Fasta, 3},
      {"fasta without identifiers", "ACGT\n", FileType::Fasta, 0},
      {"genbank ORIGIN lines", "LOCUS x\nORIGIN\n//\nLOCUS y\nORIGIN      \n//\n", FileType::Genbank, 2},
      {"genbank case-sensitive", "origin\nOrigin\n  text about ORIGINS\n", FileType::Genbank, 1},
      {"genbank twice on a line", "ORIGIN ORIGIN\rORIGIN", FileType::Genbank, 2},
      {"phylip taxa", "2 3\na ACG\nb ACG\n", FileType::Phylip, 2},
      {"nexus taxa", "#NEXUS\nbegin data; dimensions nchar=1; matrix a A b C c G; end;", FileType::Nexus, 3},
      {"clustal taxa", "CLUSTAL\na A\n", FileType::Clustal, 1},
      {"fastq records", "@a\nAC\n+\nII\n\n@b\nG\n+\nI\n", FileType::Fastq, 2},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileChecker checker;
    checker.count_sequences(dir.write("f", c.bytes), c.type);
    EXPECT_EQ(checker.messages(), std::vector<Message>{SequenceCount{c.count}});
  }
}

// Counts read in blocks of 256 KiB; a line or a marker may be cut by a block boundary.
TEST(FileCheckerTest, CountsAcrossBlockBoundaries) {
  constexpr std::size_t BLOCK = 256 * 1024;
  TempDir dir;
  const auto count = [&](const std::string& bytes, FileType type) {
    FileChecker checker;
    checker.count_sequences(dir.write("f", bytes), type);
    return std::get<SequenceCount>(checker.messages().at(0)).count;
  };
  for (std::size_t cut = 1; cut < 6; ++cut) {
    SCOPED_TRACE(cut);
    const std::string before(BLOCK - cut, 'A');
    EXPECT_EQ(count(before + "ORIGIN\nx\nORIGIN", FileType::Genbank), 2u);
    EXPECT_EQ(count(before + "ORIG\nIN\n", FileType::Genbank), 0u);
    EXPECT_EQ(count(">" + before + ">\n>b\n" + std::string(BLOCK, 'C') + ">", FileType::Fasta), 3u);
    EXPECT_EQ(count("h\n" + before + "\r\n\u3000\u3000\n" + before, FileType::Tab), 2u);
  }
  // A line of several blocks with its marker far from its start counts once.
  EXPECT_EQ(count(std::string(3 * BLOCK, 'A') + "ORIGIN" + std::string(BLOCK, 'A') + "ORIGIN\n", FileType::Genbank),
            1u);
  EXPECT_EQ(count("h\n" + std::string(3 * BLOCK, ' ') + "\n" + std::string(3 * BLOCK, ' ') + "x", FileType::Tab), 1u);
}

// The count of a tab file taken block by block, against its definition: the lines (ended by LF, CR or CR LF) that
// hold a character that is no white space, but the first. Random texts of ASCII and Unicode white space, line ends
// and a few other bytes (one not UTF-8), cut into random blocks as a ByteSource cuts them: never inside a UTF-8
// sequence, and between the CR and LF of a line end too.
TEST(TabSequenceCount, AsTheDefinitionCountsLines) {
  const auto by_definition = [](std::string_view text) {
    std::size_t lines = 0;
    while (!text.empty()) {
      const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
      const std::string_view line = text.substr(0, end);
      lines += !line.empty() && !is_blank(line);
      text.remove_prefix(std::min(text.size(), text.substr(end).starts_with("\r\n") ? end + 2 : end + 1));
    }
    return lines > 0 ? lines - 1 : 0;
  };
  const std::vector<std::string> pieces{" ",    "\t",     "\v",     "\x1c", "\n",     "\n",   "\r",
                                        "\r\n", "\u00a0", "\u3000", "x",    "\u00e9", "\xa0", "\n\n"};
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const std::size_t rare = 1 + random() % 30;  // one piece in `rare` is no white space, on average
    for (std::size_t n = random() % 400; n > 0; --n)
      text += random() % rare == 0 ? pieces[10 + random() % 4] : pieces[random() % 10];
    SCOPED_TRACE(testing::PrintToString(text));
    TabSequenceCount count;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = std::min(text.size(), at + 1 + random() % 100);
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      count.add({text.data() + at, end - at});
      at = end;
    }
    EXPECT_EQ(count.count(), by_definition(text));
  }
}

// The fitness tests read lines in pieces of at most a block (256 KiB), never holding a whole line.
TEST(FileCheckerTest, FitnessOnLinesLongerThanABlock) {
  const std::string long_bases(700 * 1024, 'A');
  const std::string long_blank(600 * 1024, ' ');
  std::string tabs;
  for (int i = 0; i < 200 * 1024; ++i) tabs += "a\t";
  struct Case {
    std::string name;
    std::string bytes;
    FileType type;
    bool fit;
  } cases[] = {
      {"long sequence line", ">a\n" + long_bases + "\n>b\nAC", FileType::Fasta, true},
      {"trailing white space after a long line", ">a\n" + long_bases + long_blank + "\n>b\n", FileType::Fasta, true},
      {"leading white space before a long line", ">a\n" + long_blank + long_bases + "\n", FileType::Fasta, true},
      {"bad character at the end of a long line", ">a\n" + long_bases + "X\n", FileType::Fasta, false},
      {"space inside a long line", ">a\n" + long_bases + " " + long_bases + "\n", FileType::Fasta, false},
      {"long blank line between identifiers", ">a\n" + long_blank + "\n>b\n", FileType::Fasta, false},
      {"long header and matching row", tabs + "\n" + tabs + "\n", FileType::Tab, true},
      {"long header and a row with a tab less", tabs + "\n" + tabs.substr(2) + "x\n", FileType::Tab, false},
      {"long blank row is skipped", "a\tb\n" + long_blank + "\nx\ty\n", FileType::Tab, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto messages = fitness(dir, c.bytes, c.type);
    EXPECT_EQ(messages.empty(), c.fit);
  }
  // The trace of a long line is the whole line.
  TraceCapture capture;
  fitness(dir, ">a\n" + long_bases + "X\r\n>b\n", FileType::Fasta, capture.trace());
  EXPECT_EQ(capture.text(), long_bases + "X\n\n");
}

TEST(FileCheckerTest, ChainOfFitnessAndCount) {
  TempDir dir;
  const auto unfit = dir.write("unfit.fas", "prose, not sequences\n");
  FileChecker a(no_trace());
  a.check_filetype(unfit, FileType::Fasta).count_sequences(unfit, FileType::Fasta);
  EXPECT_EQ(a.messages(), (std::vector<Message>{InvalidFileType{FileType::Fasta}, SequenceCount{0}}));

  const auto fit = dir.write("fit.fas", ">a\nAC\n>b\nGT\n>c\n");
  FileChecker b;
  b.check_filetype(fit, FileType::Fasta).count_sequences(fit, FileType::Fasta);
  EXPECT_EQ(b.messages(), std::vector<Message>{SequenceCount{3}});
}

// The alignment formats fit when their reader hands out a first sequence, or finds none, without a format error.
TEST(FileCheckerTest, AlignmentFormatFitness) {
  const struct {
    const char* what;
    std::string bytes;
    FileType type;
    bool fits;
  } cases[] = {
      {"phylip", "1 2\na AC\n", FileType::Phylip, true},
      {"phylip whose last taxon is cut short: the count finds it", "4 2\na AC\nb AC\nc AC\nd A\n", FileType::Phylip,
       true},
      {"phylip without its numbers", ">a\nAC\n", FileType::Phylip, false},
      {"nexus", "#NEXUS\nbegin data; dimensions nchar=2; matrix a AC; end;", FileType::Nexus, true},
      {"nexus without a matrix", "#NEXUS\nbegin trees; tree t = (a,b); end;", FileType::Nexus, false},
      {"clustal", "CLUSTAL W\n\na AC\n", FileType::Clustal, true},
      {"clustal without its header", "a AC\n", FileType::Clustal, false},
      {"fastq", "@a\nAC\n+\nII\n", FileType::Fastq, true},
      {"empty fastq", "", FileType::Fastq, true},
      {"fastq without '@'", ">a\nAC\n", FileType::Fastq, false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fitness(dir, c.bytes, c.type),
              c.fits ? std::vector<Message>{} : std::vector<Message>{InvalidFileType{c.type}});
  }
}

TEST(FileCheckerTest, NewickAndErrors) {
  TempDir dir;
  const auto missing = dir.path() / "missing.nwk";
  FileChecker checker;
  checker.check_filetype(missing, FileType::Newick);
  EXPECT_TRUE(checker.messages().empty());
  EXPECT_THROW(checker.count_sequences(dir.write("t.nwk", "(a,b);"), FileType::Newick), std::invalid_argument);

  checker.check_filetype(dir.write("u.fas", "prose"), FileType::Fasta);
  for (FileType type : {FileType::Tab, FileType::Fasta}) {
    EXPECT_THROW(checker.check_filetype(missing, type), FileError);
    EXPECT_THROW(checker.check_filetype(dir.path(), type), FileError);
    EXPECT_THROW(checker.count_sequences(missing, type), FileError);
    EXPECT_THROW(checker.count_sequences(dir.path(), type), FileError);
  }
  // A failing operation appends nothing and keeps what was there.
  EXPECT_EQ(checker.messages(), std::vector<Message>{InvalidFileType{FileType::Fasta}});
}

}  // namespace
}  // namespace pelvane
