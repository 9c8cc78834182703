/*
 * Checks a list entry that is made from a path: the text it shows, and the files that paths()
 * gives for it. A file gives itself, a folder gives the regular files directly inside it, and a
 * missing path gives nothing. The file system is read anew when paths() is called, so one entry
 * can change its answer as the path changes.
 */
#include "kavrel/library/path_list_item.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QListWidget>
#include <QTemporaryDir>

#include "kavrel/tests/gui_test_support.h"

namespace kavrel {
namespace {

namespace fs = std::filesystem;
using testing::UnorderedElementsAre;
using testing_support::write_file;

TEST(PathListItem, ShowsTheFinalComponent) {
  const struct {
    const char* path;
    const char* text;
  } cases[] = {
      {"/data/run 1/a.fas", "a.fas"},
      {"/data/run 1", "run 1"},
      {"relative/b.txt", "b.txt"},
      {"/", ""},
  };
  QListWidget list;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The list passed as parent takes the item in and deletes it with itself, so nothing is freed
    // here.
    auto* item = new PathListItem(c.path, &list);
    EXPECT_EQ(item->text(), c.text);
    EXPECT_EQ(item->path(), c.path);
    EXPECT_EQ(item->type(), 1001);
    EXPECT_EQ(list.item(list.count() - 1), item);  // appended at the end
  }
}

class PathListItemPaths : public testing::Test {
 protected:
  // temp_ must stay declared before root_: members are built in this order, and root_ reads its
  // path.
  QTemporaryDir temp_;
  const fs::path root_ = to_path(temp_.path());
};

TEST_F(PathListItemPaths, FileGivesItself) {
  write_file(root_ / "a.fas", ">s\nACGT\n");
  EXPECT_THAT(PathListItem(to_qstring(root_ / "a.fas")).paths(), testing::ElementsAre(root_ / "a.fas"));
}

TEST_F(PathListItemPaths, FolderGivesTheRegularFilesDirectlyInside) {
  const fs::path folder = root_ / "run";
  fs::create_directories(folder / "sub");
  write_file(folder / "a.fas", "");
  write_file(folder / ".hidden.txt", "");
  write_file(folder / "sub" / "deep.fas", "");
  // Links are followed: link.fas leads to a regular file and counts, link_to_sub leads to a
  // directory and does not.
  fs::create_symlink(folder / "a.fas", folder / "link.fas");
  fs::create_symlink(folder / "sub", folder / "link_to_sub");
  EXPECT_THAT(PathListItem(to_qstring(folder)).paths(),
              UnorderedElementsAre(folder / "a.fas", folder / ".hidden.txt", folder / "link.fas"));
}

TEST_F(PathListItemPaths, LooksAtTheFileSystemOnlyWhenAsked) {
  const fs::path path = root_ / "x";
  const PathListItem item(to_qstring(path));
  EXPECT_TRUE(item.paths().empty());  // not there (yet, or any more)

  write_file(path, "");
  EXPECT_THAT(item.paths(), testing::ElementsAre(path));

  fs::remove(path);
  fs::create_directory(path);
  write_file(path / "inside.txt", "");
  EXPECT_THAT(item.paths(), testing::ElementsAre(path / "inside.txt"));  // a file turned into a folder
}

// A listed FIFO or device is no file that can be summarised: it reaches the summary, which refuses it when it
// reads it, instead of vanishing from the table. Inside a folder only regular files count.
TEST_F(PathListItemPaths, OtherKindsOfFileGiveThemselves) {
  const fs::path fifo = root_ / "fifo.fas";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THAT(PathListItem(to_qstring(fifo)).paths(), testing::ElementsAre(fifo));
  EXPECT_THAT(PathListItem("/dev/zero").paths(), testing::ElementsAre(fs::path("/dev/zero")));
  // The FIFO is the one entry in root_, so the folder gives an empty list.
  EXPECT_TRUE(PathListItem(to_qstring(root_)).paths().empty());
}

TEST(PathConversion, KeepsFileNameBytes) {
  const fs::path path = "/data/r\xc3\xa9sum\xc3\xa9 \"1\".fas";
  EXPECT_EQ(to_path(to_qstring(path)), path);
  // The round trip above would also pass if two wrong conversions cancelled out; this pins the
  // text in between.
  EXPECT_EQ(to_qstring(path), QString::fromUtf8("/data/r\xc3\xa9sum\xc3\xa9 \"1\".fas"));
}

}  // namespace
}  // namespace kavrel
