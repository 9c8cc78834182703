// Output files written as one set: kavrel-summary's -o FILE and the files of -d DIR, the window's preview folder.
//
//   OutputSet out(OutputSet::Policy::AllOrNothing);
//   out.open("results/summary.txt", OutputSet::Place::Entry).write(text);
//   out.commit();   // without it, every place stays as it was
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace kavrel {

class OutputSet {
 public:
  enum class Policy {
    // Each file is written beside its place and every one takes its place at commit, together: when one cannot, those
    // already placed go back. Until then, after an error, and after a signal once remove_uncommitted_outputs has run,
    // every place is exactly as it was. Folders that make_folder made are removed when the set is not committed.
    AllOrNothing,
    // Each file is written straight into its place as it comes, for a window that follows the files; a set that is not
    // committed removes its files.
    InPlace,
  };

  // What a path given to open names.
  enum class Place {
    // The entry in its folder: whatever stands there (a link too) is replaced, never written through.
    Entry,
    // Where a chain of links leads; a FIFO, a device or another file there that is not a regular one is written
    // straight into, since it cannot be replaced. Only under AllOrNothing.
    Followed,
  };

  class File {
   public:
    // Throws std::system_error, for instance when the file system is full.
    void write(std::string_view bytes);

   private:
    friend class OutputSet;
    File() = default;
    std::filesystem::path target_;     // absolute
    std::filesystem::path temporary_;  // empty when written in place
    std::filesystem::path backup_;     // the entry that the file replaces, kept until the set is committed
    int fd_ = -1;
    int slot_ = -1;  // in the table that remove_uncommitted_outputs reads, when it has one
    bool had_target_ = false;
    bool moved_target_ = false;  // the backup is the old entry itself (no hard link could be made)
    bool placed_ = false;
    std::size_t written_ = 0;
    std::size_t sent_to_disk_ = 0;  // bytes whose writing to the disk has begun
  };

  explicit OutputSet(Policy policy) : policy_(policy) {}
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  // Leaves every place as the policy says of a set that is not committed.
  ~OutputSet();

  // Makes `folder` and the folders above it that are missing. Throws std::system_error.
  void make_folder(const std::filesystem::path& folder);

  // A new file of the set, to take the place that `path` names. The file stays valid while the set lives. Under
  // AllOrNothing it is written to ".NAME.kavrel-PID.XXXXXX" beside its place; the first file opened in a folder
  // first removes such files there of processes that are gone (a run killed with SIGKILL can undo nothing), putting
  // a backup back where its entry is missing. Throws std::system_error.
  File& open(const std::filesystem::path& path, Place place);

  // Flushes every file to the disk (its temporary, under AllOrNothing), so that little can fail after it; commit
  // calls it when it has not run. Throws std::system_error.
  void finish();

  // Puts every file in its place, with the permissions of the regular file it replaces (a new file gets those that
  // the umask leaves). Throws std::system_error, after putting back what it had placed.
  void commit();

 private:
  void abandon() noexcept;

  Policy policy_;
  std::vector<std::unique_ptr<File>> files_;
  std::vector<std::filesystem::path> made_folders_;  // in the order made
  std::vector<std::filesystem::path> cleaned_folders_;  // rid of what killed runs left in them
  bool finished_ = false;
  bool committed_ = false;
};

// Puts back every place of the AllOrNothing sets that are not committed: removes their temporary files and puts back
// what a commit under way had replaced. Only async-signal-safe calls, for a signal handler that then ends the process.
void remove_uncommitted_outputs() noexcept;

// Where a chain of symbolic links that begins at `path` leads, whether that exists or not; `path` itself when it is no
// link. Throws std::system_error for a chain of more than 40 links.
std::filesystem::path link_target(const std::filesystem::path& path);

}  // namespace kavrel
