#include "pelvane/library/input_text.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

// The lines of `in` one at a time, or with `many` as next_lines hands them out, cut at their line ends.
std::vector<std::string> lines_of(InputText in, bool many = false) {
  std::vector<std::string> lines;
  while (auto text = many ? in.next_lines() : in.next_line()) {
    EXPECT_FALSE(text->empty());
    for (std::size_t start = 0; start < text->size();) {
      const std::size_t end = std::min(text->find('\n', start), text->size() - 1) + 1;
      lines.emplace_back(text->substr(start, end - start));
      start = end;
    }
  }
  return lines;
}

TEST(InputTextTest, LineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a\n"}},
      {"a\nb", {"a\n", "b"}},
      {"a\r\nb\r\n", {"a\n", "b\n"}},
      {"a\rb\r", {"a\n", "b\n"}},
      {"a\r\r\nb", {"a\n", "\n", "b"}},
      {"\n\n", {"\n", "\n"}},
      {"\r", {"\n"}},
      {"a\n\rb", {"a\n", "\n", "b"}},
      {"\xef\xbb\xbf>x\n", {">x\n"}},  // a byte-order mark at the start is no part of the text
      {"\xef\xbb\xbf", {}},
      {"\xef\xbb\xbf\xef\xbb\xbfx", {"\xef\xbb\xbfx"}},  // only the first one
      {"x\n\xef\xbb\xbfy", {"x\n", "\xef\xbb\xbfy"}},
      {"caf\xe9\r\n", {"caf\xed\xb3\xa9\n"}},  // Latin-1 é is no UTF-8: it becomes U+DCE9
      {"a\x0b"
       "b\x0c"
       "c\xc2\x85"
       "d\xe2\x80\xa8"
       "e\n",
       {"a\x0b"
        "b\x0c"
        "c\xc2\x85"
        "d\xe2\x80\xa8"
        "e\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(lines_of(InputText::from_bytes(c.bytes)), c.lines);
    EXPECT_EQ(lines_of(InputText::from_bytes(c.bytes), true), c.lines);
  }
}

// Files are read in blocks of 256 KiB: a CR LF or a UTF-8 sequence may be cut by a block boundary.
TEST(InputTextTest, BlockBoundaries) {
  constexpr std::size_t BLOCK = 256 * 1024;
  TempDir dir;
  for (std::size_t shift = 0; shift < 4; ++shift) {
    SCOPED_TRACE(shift);
    std::string bytes(BLOCK - 1 - shift, 'a');
    bytes += "\r\n\xe2\x82\xac\xf0\x9f\x98\x80\r";
    bytes += "z\xe2\x82";  // truncated at the end of the file
    const auto path = dir.write("f" + std::to_string(shift), bytes);
    for (const bool many : {false, true}) {
      const std::vector<std::string> lines = lines_of(InputText::open(path), many);
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines[0], std::string(BLOCK - 1 - shift, 'a') + "\n");
      EXPECT_EQ(lines[1], "\xe2\x82\xac\xf0\x9f\x98\x80\n");
      EXPECT_EQ(lines[2], "z\xed\xb3\xa2\xed\xb2\x82");
    }
  }
}

// Lines many at a time are plain text up to a CR or a character outside ASCII, then one line at a time.
TEST(InputTextTest, ManyLinesAtOnceAroundLinesThatNeedDecoding) {
  TempDir dir;
  std::string bytes;
  std::vector<std::string> lines;
  for (int i = 0; i < 40000; ++i) {
    const std::string line = i % 97 == 0 ? "caf\xc3\xa9 " + std::to_string(i) : "line " + std::to_string(i);
    bytes += line + (i % 89 == 0 ? "\r\n" : "\n");
    lines.push_back(line + "\n");
  }
  const auto path = dir.write("lines", bytes);
  EXPECT_EQ(lines_of(InputText::open(path), true), lines);
  InputText in = InputText::open(path);
  EXPECT_EQ(in.next_lines(), lines[0]) << "a line that needs decoding comes alone";
  std::string plain;
  for (int i = 1; i < 89; ++i) plain += lines[std::size_t(i)];
  EXPECT_EQ(in.next_lines(), plain) << "then the plain lines before the line with a CR";
  EXPECT_EQ(in.next_lines(), lines[89]);
}

// A source joined from the blocks it handed out and itself reads as the source alone, lines that run over the cut
// included, and its watcher sees each byte once.
TEST(InputTextTest, JoinedSourceReadsAsTheWhole) {
  constexpr std::size_t BLOCK = 256 * 1024;
  TempDir dir;
  std::string bytes = "\xef\xbb\xbf";
  while (bytes.size() < 3 * BLOCK) bytes += "caf\xc3\xa9 line " + std::to_string(bytes.size()) + "\r\n";
  const auto path = dir.write("f", bytes);
  const std::vector<std::string> lines = lines_of(InputText::open(path));
  for (const int taken : {0, 1, 2}) {
    SCOPED_TRACE(taken);
    std::size_t watched = 0;
    ByteSource source = ByteSource::open(path);
    source.watch([&](std::span<const char> block) { watched += block.size(); });
    std::string front;
    for (int i = 0; i < taken; ++i) {
      const std::span<char> block = source.next_block();
      front.append(block.data(), block.size());
    }
    EXPECT_EQ(lines_of(InputText(ByteSource::joined(std::move(front), std::move(source)))), lines);
    EXPECT_EQ(watched, bytes.size() - 3);
  }
}

// Reading on into storage of one's own in pieces of any size, the watcher sees the file's bytes once, in order, in
// whole characters; what it has not seen yet comes again from next_block, which may take over.
TEST(InputTextTest, ReadOnShowsWholeCharactersAndHandsOverToNextBlock) {
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 5000; ++i) text += i % 3 == 0 ? "\xe2\x80\x83 a\xf0\x9f\x98\x80\n" : "\xc3\xa9\xff b\n";
  const auto path = dir.write("f", "\xef\xbb\xbf" + text);
  for (const std::size_t piece : {3, 4, 5, 7, 64}) {
    for (const std::size_t switch_at : {std::size_t{0}, std::size_t{41}, text.size()}) {
      SCOPED_TRACE(std::to_string(piece) + " " + std::to_string(switch_at));
      std::string watched;
      bool whole = true;
      ByteSource source = ByteSource::open(path);
      source.watch([&](std::span<const char> block) {
        const std::size_t from = watched.size();
        watched.append(block.data(), block.size());
        // A block never ends inside a character that the file completes.
        const std::string_view rest = std::string_view(text).substr(watched.size());
        whole = whole && from < watched.size() && (rest.empty() || (rest[0] & 0xC0) != 0x80);
      });
      std::string storage(text.size() + piece, '\0');
      std::size_t size = 0;
      while (size < switch_at) {
        const std::size_t got = source.read_on({storage.data() + size, piece});
        if (got == 0) break;
        size += got;
      }
      std::string read = storage.substr(0, size - source.held());
      for (std::span<char> block; !(block = source.next_block()).empty();) read.append(block.data(), block.size());
      EXPECT_EQ(read, text);
      EXPECT_EQ(watched, text);
      EXPECT_TRUE(whole);
    }
  }
}

TEST(InputTextTest, LongLineSpanningManyBlocks) {
  TempDir dir;
  const std::string line(3 * 256 * 1024 + 17, 'c');
  const auto path = dir.write("long", ">x\r" + line + "\r\n>y");
  EXPECT_EQ(lines_of(InputText::open(path)), (std::vector<std::string>{">x\n", line + "\n", ">y"}));
}

TEST(InputTextTest, AppendingAPartOfTheLastLine) {
  TempDir dir;
  const std::string long_line(3 * 256 * 1024 + 17, 'c');
  const auto path = dir.write("long", "short\n  " + long_line + "  \n\xC3\xA9 x \n");
  InputText in = InputText::open(path);

  std::string text = "kept ";
  std::string_view line = *in.next_line();
  in.append_part(text, line.substr(0, 4));
  EXPECT_EQ(text, "kept shor") << "a line in a block is copied";

  line = *in.next_line();
  text = "kept ";
  in.append_part(text, line.substr(2, long_line.size()));
  EXPECT_EQ(text, "kept " + long_line);
  EXPECT_EQ(in.next_line(), "\xC3\xA9 x \n") << "the input text reads on into storage of its own";

  std::string first(long_line.size() + 1, 'k');
  in = InputText::open(path);
  in.next_line();
  line = *in.next_line();
  in.append_part(first, line.substr(2, long_line.size()));
  EXPECT_EQ(first, std::string(long_line.size() + 1, 'k') + long_line) << "a part shorter than the text is copied";

  in = InputText::open(path);
  in.next_line();
  line = *in.next_line();
  text.clear();
  in.append_part(text, line.substr(2, long_line.size()));
  EXPECT_EQ(text, long_line);
  EXPECT_EQ(static_cast<const void*>(text.data()), static_cast<const void*>(line.data()))
      << "a line put together from blocks passes its storage rather than being held twice";
}

TEST(InputTextTest, PassingOverLinesUpToOneThatStartsWithACharacter) {
  TempDir dir;
  const std::string long_line(600 * 1024, 'x');
  const auto path = dir.write("f", "note\r\n >not this\n\n" + long_line + "\r>a b\r\nAC\n>c");
  InputText in = InputText::open(path);
  EXPECT_EQ(in.next_line_starting_with('>'), ">a b\n");
  EXPECT_EQ(in.next_line(), "AC\n");
  EXPECT_EQ(in.next_line_starting_with('>'), ">c");
  EXPECT_EQ(in.next_line_starting_with('>'), std::nullopt);

  InputText none = InputText::from_bytes("a\nb >\n" + long_line);
  EXPECT_EQ(none.next_line_starting_with('>'), std::nullopt);
}

TEST(InputTextTest, OpenErrorsNameThePath) {
  TempDir dir;
  const auto missing = dir.path() / "missing.fas";
  try {
    InputText::open(missing);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), missing.string() + ": No such file or directory");
  }
  EXPECT_THROW(InputText::open(dir.path()), FileError);
}

TEST(InputTextTest, OnlyRegularFilesAreRead) {
  TempDir dir;
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO with no writer must neither block nor be read.
  EXPECT_THROW(InputText::open(fifo), FileError);
  EXPECT_THROW(InputText::open("/dev/zero"), FileError);

  const auto socket_path = dir.path() / "sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_THROW(InputText::open(socket_path), FileError);
  ::close(fd);
}

TEST(InputTextTest, UnreadableFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  const auto path = dir.write("secret", ">a\n");
  std::filesystem::permissions(path, std::filesystem::perms::none);
  EXPECT_THROW(InputText::open(path), FileError);
}

}  // namespace
}  // namespace pelvane

namespace pelvane {
namespace {

TEST(FileSnapshotTest, TellsAnotherStateOfTheFile) {
  TempDir dir;
  const auto path = dir.write("f.fas", ">a\nACGT\n");
  const FileSnapshot same(path);
  EXPECT_NO_THROW(same.verify());

  const FileSnapshot before_rewrite(path);
  dir.write("f.fas", ">a\nACG\n");  // shorter
  EXPECT_THROW(before_rewrite.verify(), FileChanged);

  const FileSnapshot before_replace(path);
  dir.write("other", ">a\nACG\n");
  std::filesystem::rename(dir.path() / "other", path);  // same size, another file
  EXPECT_THROW(before_replace.verify(), FileChanged);

  const FileSnapshot before_touch(path);
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  EXPECT_THROW(before_touch.verify(), FileChanged);

  // A file that has gone is left to the next reading to report; a path that never was has no state to compare.
  const FileSnapshot before_removal(path);
  std::filesystem::remove(path);
  EXPECT_NO_THROW(before_removal.verify());
  EXPECT_NO_THROW(FileSnapshot(dir.path() / "never").verify());
}

}  // namespace
}  // namespace pelvane
