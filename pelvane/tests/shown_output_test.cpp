/*
 * Checks that ShownOutput shows the beginning of what is written, up to a byte limit, and can
 * still save the whole text to a file. The tests write tagged text, compare the head and the sizes
 * with plain strings built alongside, then save and look at the file. TMPDIR is shared by the
 * whole process, so a scope guard changes it and puts it back.
 */
#include "pelvane/library/shown_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <system_error>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pelvane/tests/test_files.h"

namespace pelvane {
namespace {

std::string joined(const std::vector<TaggedText>& parts) {
  std::string out;
  for (const TaggedText& part : parts) out += part.text;
  return out;
}

// Binary mode keeps the bytes as saved. A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Sets TMPDIR for a scope, and puts back what it was.
class TemporaryFolderSetting {
 public:
  explicit TemporaryFolderSetting(const std::filesystem::path& folder) {
    // Copied before setenv runs, which may invalidate the pointer that getenv gave.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolderSetting() {
    if (old_)
      ::setenv("TMPDIR", old_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};

// The open files of this process that lie in `folder` (removed ones included).
std::size_t open_files_in(const std::filesystem::path& folder) {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A removed file's link still begins with its old path, with " (deleted)" after it. A link
    // that cannot be read gives an empty path, which does not match.
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored).string().starts_with(folder.string() + "/")) ++n;
  }
  return n;
}

// The large output waits in the folder that TMPDIR names, and an error there names the folder.
TEST(ShownOutputTest, KeepsItsTextWhereTmpdirSays) {
  TempDir dir;
  {
    const TemporaryFolderSetting tmpdir(dir.path());
    ShownOutput output(10);
    output.write("some text");
    EXPECT_EQ(open_files_in(dir.path()), 1U);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // unnamed: nothing is left behind
  }
  const std::filesystem::path missing = dir.path() / "missing";
  const TemporaryFolderSetting tmpdir(missing);
  EXPECT_THAT([] { ShownOutput output(10); },
              testing::ThrowsMessage<std::system_error>(testing::HasSubstr(
                  "cannot make a temporary file for the output in " + missing.string() + ": No such file")));
}

TEST(ShownOutputTest, ShowsTheHeadWithItsTagsAndSavesTheWhole) {
  // "é" is two bytes, and U+DCFF (the undecodable byte FF) three: a cut never splits either.
  const std::vector<std::pair<std::string, std::string>> writes{
      {"File q.fas:\n", "file"},   {"SequenceCount(count=3) detected.\n", ""}, {"\n", ""}, {"é\xed\xb3\xbf", "finding"},
      {" detected.\n", "finding"}, {"Level 1 completed.", "completed"}};
  std::string whole;
  for (const auto& [text, tag] : writes) whole += text;
  // The expected file: the three bytes that stand for the undecodable byte go back to the single
  // FF, so it is two bytes shorter than the text that size() counts.
  const std::string raw = [&] {
    std::string bytes = whole;
    return bytes.replace(bytes.find("\xed\xb3\xbf"), 3, "\xff");
  }();
  // Offset 46 here: a limit of 47 would split "é" and shows 46 bytes, 48 shows it whole, and 50
  // holds two of the next character's three bytes, so it still shows 48.
  const std::size_t e_acute = whole.find("é");
  const struct {
    std::size_t limit;
    std::string shown;
  } cases[] = {
      {1000, whole},
      {whole.size(), whole},
      {e_acute + 1, whole.substr(0, e_acute)},
      {e_acute + 2, whole.substr(0, e_acute + 2)},
      {e_acute + 4, whole.substr(0, e_acute + 2)},
      {0, ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    ShownOutput out(c.limit);
    for (const auto& [text, tag] : writes) out.write(text, tag);
    EXPECT_EQ(joined(out.head()), c.shown);
    EXPECT_EQ(out.size(), whole.size());
    EXPECT_EQ(out.head_size(), c.shown.size());
    EXPECT_EQ(out.cut(), c.shown.size() < whole.size());
    if (c.limit == 1000) {
      // Parts under one tag merge; each keeps its tag.
      std::vector<std::pair<std::string, std::string>> parts;
      for (const TaggedText& part : out.head()) parts.emplace_back(part.text, part.tag);
      EXPECT_EQ(parts, (std::vector<std::pair<std::string, std::string>>{{"File q.fas:\n", "file"},
                                                                         {"SequenceCount(count=3) detected.\n\n", ""},
                                                                         {"é\xed\xb3\xbf detected.\n", "finding"},
                                                                         {"Level 1 completed.", "completed"}}));
    }
    out.save(dir.path() / "all.txt");
    EXPECT_EQ(read_file(dir.path() / "all.txt"), raw);
  }
}

TEST(ShownOutputTest, ManyWritesStopAtTheLimitAndAllAreSaved) {
  // Not a multiple of the 1000-byte writes: 3145733 bytes take 3145 whole lines and 733 bytes of
  // the next, so the cut falls inside a write.
  const std::size_t limit = (3 << 20) + 5;
  ShownOutput out(limit);
  const std::string line(1000, 'x');
  std::size_t written = 0;
  // As 1000 leaves 1 when divided by 3, every third write, the first included, has the tag "a".
  // The loop ends after 10486 writes, just past 10 MiB.
  for (; written < (10 << 20); written += line.size()) out.write(line, written % 3 ? "" : "a");
  EXPECT_EQ(out.head_size(), limit);
  EXPECT_EQ(joined(out.head()), std::string(limit, 'x'));
  EXPECT_TRUE(out.cut());
  EXPECT_EQ(out.size(), written);

  TempDir dir;
  out.save(dir.path() / "all.txt");
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "all.txt"), written);
  EXPECT_THROW(out.save(dir.path() / "no such folder" / "all.txt"), std::system_error);
}

}  // namespace
}  // namespace pelvane
