/*
 * Drives OutputSet against real temporary folders and checks what stands in them before a commit,
 * after it, and after a set is dropped without one. Under AllOrNothing, open gives a writer whose
 * bytes stay in a temporary file beside the destination until commit puts all files in place;
 * under InPlace they go to the destination at once. In both cases the destructor clears away what
 * was not committed, which is why many tests keep the set in an inner block and look at the folder
 * after it. Folder listings matter as much as contents, since they reveal leftover temporary files
 * and backups.
 */
#include "kavrel/library/output_set.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>

#include "pelvane/tests/test_files.h"

namespace kavrel {
namespace {

using pelvane::TempDir;
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file has to be detected with
// entries() instead.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Lists one level only, hidden names included, so temporary files starting with a dot show up. The
// set makes the order of the directory listing irrelevant.
std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(OutputSet, CommitPutsEveryFileInPlaceWithTheOldPermissions) {
  TempDir dir;
  const fs::path old = dir.write("a.tsv", "old a");
  // Mode 0640 is chosen to differ from what a new file commonly gets, so the check after the
  // commit can tell that the mode was carried over.
  fs::permissions(old, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  OutputSet set(OutputSet::Policy::AllOrNothing);
  set.open(dir.path() / "a.tsv", OutputSet::Place::Entry).write("new a");
  set.open(dir.path() / "b.tsv", OutputSet::Place::Entry).write("new b");
  EXPECT_EQ(contents(old), "old a");
  set.commit();
  EXPECT_EQ(contents(dir.path() / "a.tsv"), "new a");
  EXPECT_EQ(contents(dir.path() / "b.tsv"), "new b");
  EXPECT_EQ(fs::status(old).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"a.tsv", "b.tsv"}));
}

// A run killed with SIGKILL leaves its temporary files and backups: the next set written into the folder removes
// them, and puts back a backup whose entry the killed run had moved away. Files of a running process (another run
// into the same folder) and files merely named alike stay.
TEST(OutputSet, TheNextSetRemovesWhatAKilledRunLeft) {
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit leaves without running the test program's exit handlers or flushing its copied output
  // buffers. Once waitpid has collected the child, its id belongs to no running process.
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child);
  const std::string running = std::to_string(::getpid());
  dir.write("a.tsv", "old a");
  // Leftovers are recognised by a leading dot, the entry's name, ".kavrel-", a process id and six
  // characters, with ".old" added for a backup. The three names marked "not ours" each miss one
  // part: no ".kavrel-" and id, seven characters in place of six, no leading dot.
  dir.write(".a.tsv.kavrel-" + gone + ".Ab12Cd", "half of a new a");
  dir.write(".a.tsv.kavrel-" + gone + ".Ab12Cd.old", "old a");               // a second link to a.tsv
  dir.write(".moved.tsv.kavrel-" + gone + ".Xy34Zw.old", "old moved");      // moved.tsv moved away
  dir.write(".b.tsv.kavrel-" + running + ".Qq11Rr", "another run's");
  dir.write(".a.tsv.Ab12Cd", "not ours");
  dir.write(".a.tsv.kavrel-" + gone + ".toolong", "not ours");
  dir.write("x.kavrel-" + gone + ".Ab12Cd", "not ours");
  OutputSet set(OutputSet::Policy::AllOrNothing);
  set.open(dir.path() / "c.tsv", OutputSet::Place::Entry).write("new c");
  set.commit();
  // a.tsv still exists, so its backup is simply removed, while moved.tsv is missing and gets its
  // backup renamed into place.
  EXPECT_EQ(entries(dir.path()),
            (std::set<std::string>{"a.tsv", "c.tsv", "moved.tsv", ".b.tsv.kavrel-" + running + ".Qq11Rr",
                                   ".a.tsv.Ab12Cd", ".a.tsv.kavrel-" + gone + ".toolong",
                                   "x.kavrel-" + gone + ".Ab12Cd"}));
  EXPECT_EQ(contents(dir.path() / "a.tsv"), "old a");
  EXPECT_EQ(contents(dir.path() / "moved.tsv"), "old moved");
}

// The second place cannot take a file (a folder stands there): the first, already placed, goes back.
TEST(OutputSet, AFailedCommitPutsBackWhatItPlaced) {
  TempDir dir;
  dir.write("a.tsv", "old a");
  fs::create_directory(dir.path() / "b.tsv");
  dir.write("b.tsv/inside", "");
  {
    OutputSet set(OutputSet::Policy::AllOrNothing);
    // c.tsv had no earlier file, so undoing it means removal, whereas a.tsv must get its old
    // contents back.
    set.open(dir.path() / "c.tsv", OutputSet::Place::Entry).write("new c");
    set.open(dir.path() / "a.tsv", OutputSet::Place::Entry).write("new a");
    set.open(dir.path() / "b.tsv", OutputSet::Place::Entry).write("new b");
    EXPECT_THROW(set.commit(), std::system_error);
  }
  EXPECT_EQ(contents(dir.path() / "a.tsv"), "old a");
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"a.tsv", "b.tsv"}));
}

TEST(OutputSet, AnUncommittedSetLeavesEveryPlaceAndRemovesTheFoldersItMade) {
  TempDir dir;
  dir.write("a.tsv", "old a");
  {
    OutputSet set(OutputSet::Policy::AllOrNothing);
    set.open(dir.path() / "a.tsv", OutputSet::Place::Entry).write("new a");
    set.make_folder(dir.path() / "x/y/");
    set.open(dir.path() / "x/y/b.tsv", OutputSet::Place::Entry).write("new b");
    // finish() does not stand in for commit(): the set is still undone when the block ends,
    // including both x and x/y.
    set.finish();
  }
  EXPECT_EQ(contents(dir.path() / "a.tsv"), "old a");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"a.tsv"});
}

TEST(OutputSet, RemoveUncommittedOutputsUndoesWhatASignalInterrupts) {
  TempDir dir;
  dir.write("a.tsv", "old a");
  OutputSet set(OutputSet::Policy::AllOrNothing);
  set.open(dir.path() / "a.tsv", OutputSet::Place::Entry).write("new a");
  set.open(dir.path() / "b.tsv", OutputSet::Place::Entry).write("new b");
  EXPECT_EQ(entries(dir.path()).size(), 3U);  // a.tsv and two temporary files
  // Takes no argument, so it has to find the open set by itself. The set is still alive here,
  // which shows that the cleanup does not come from its destructor; that runs later, with its
  // temporary files already gone.
  remove_uncommitted_outputs();
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"a.tsv"});
  EXPECT_EQ(contents(dir.path() / "a.tsv"), "old a");
}

TEST(OutputSet, AnEntryLinkIsReplacedAFollowedOneLeadsToItsTarget) {
  TempDir dir;
  const fs::path target = dir.write("target.tsv", "old target");
  fs::create_symlink(target, dir.path() / "entry.tsv");
  fs::create_symlink(target, dir.path() / "followed.tsv");
  {
    OutputSet set(OutputSet::Policy::AllOrNothing);
    // Place::Entry concerns the name itself: the link gives way to a regular file and its target
    // keeps the old bytes.
    set.open(dir.path() / "entry.tsv", OutputSet::Place::Entry).write("entry");
    set.commit();
  }
  EXPECT_EQ(contents(target), "old target");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "entry.tsv"));
  EXPECT_EQ(contents(dir.path() / "entry.tsv"), "entry");
  {
    OutputSet set(OutputSet::Policy::AllOrNothing);
    // Place::Followed resolves the link first, so the link survives and the new bytes land in
    // target.tsv.
    set.open(dir.path() / "followed.tsv", OutputSet::Place::Followed).write("followed");
    set.commit();
  }
  EXPECT_TRUE(fs::is_symlink(dir.path() / "followed.tsv"));
  EXPECT_EQ(contents(target), "followed");
}

TEST(OutputSet, InPlaceWritesAtOnceAndRemovesItsFilesWhenNotCommitted) {
  TempDir dir;
  {
    OutputSet set(OutputSet::Policy::InPlace);
    set.open(dir.path() / "kept.tsv", OutputSet::Place::Entry).write("kept");
    // Readable under its final name before commit, and while the set is still open; here commit
    // only decides that the file stays.
    EXPECT_EQ(contents(dir.path() / "kept.tsv"), "kept");
    set.commit();
  }
  {
    OutputSet set(OutputSet::Policy::InPlace);
    set.open(dir.path() / "gone.tsv", OutputSet::Place::Entry).write("gone");
  }
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"kept.tsv"});
}

}  // namespace
}  // namespace kavrel
