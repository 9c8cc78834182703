// A file written whole or not at all. The text goes to a temporary file in the same folder, which takes the file's
// place only when the text is complete; until then, and whatever fails, the file stays exactly as it was.
//
//   AtomicFile out("table.tsv");
//   out.write(text);
//   out.commit();   // without it, the temporary file goes away with `out`
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace kavrel {

class AtomicFile {
 public:
  // Creates the temporary file beside the file that `path` names, a symbolic link followed to where it leads (so the
  // link stays and its target is replaced). Throws std::system_error.
  explicit AtomicFile(const std::filesystem::path& path);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~AtomicFile();

  // Throws std::system_error, for instance when the file system is full.
  void write(std::string_view bytes);

  // Flushes the text to the disk and puts it in the file's place, with the permissions of the file it replaces (a
  // new file gets those that the process's umask leaves). Throws std::system_error.
  void commit();

  // The file that commit replaces, and the temporary file, both as absolute paths.
  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  static constexpr std::size_t SEND_TO_DISK = std::size_t{8} << 20;

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool committed_ = false;
  std::size_t written_ = 0;
  std::size_t sent_to_disk_ = 0;  // bytes whose writing to the disk has begun
};

// Where a chain of symbolic links that begins at `path` leads, whether that exists or not; `path` itself when it is no
// link. Throws std::system_error for a chain of more than 40 links.
std::filesystem::path link_target(const std::filesystem::path& path);

}  // namespace kavrel
