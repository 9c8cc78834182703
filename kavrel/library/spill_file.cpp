/*
 * Passes on the lines of several files in file order, although they may arrive in any order. Lines
 * of the front file go straight to out_; those of later files are appended to a temporary file,
 * and waiting_ keeps only their places. When the front file ends, the next one's pieces are read
 * back in the order they were written.
 */
#include "kavrel/library/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "pelvane/library/input_text.h"

namespace kavrel {
namespace {

// An unnamed file in `folder`, read and written by position only.
int temporary_file(const std::filesystem::path& folder) {
  std::string pattern = (folder / "kavrel-sequences-XXXXXX").string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0)
    throw std::system_error(errno, std::generic_category(), "cannot make a temporary file in " + folder.string());
  ::unlink(pattern.c_str());
  // The name is already gone from the folder, so the system frees the space once the descriptor
  // closes, even after a crash.
  return fd;
}

}  // namespace

SpillFile::SpillFile() : folder_(pelvane::temporary_folder()), fd_(temporary_file(folder_)) {}

SpillFile::~SpillFile() { ::close(fd_); }

SpillFile::Piece SpillFile::append(std::string_view bytes) {
  const Piece piece{end_, bytes.size()};
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, end_ + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw std::system_error(n < 0 ? errno : ENOSPC, std::generic_category(),
                              "cannot write a temporary file in " + folder_.string());
    done += std::size_t(n);
  }
  // Moved only once all bytes are written: after a throw, the next append writes over the partial
  // piece.
  end_ += off_t(bytes.size());
  return piece;
}

std::string SpillFile::read(Piece piece) const {
  std::string bytes(piece.size, '\0');
  for (std::size_t done = 0; done < piece.size;) {
    const ssize_t n = ::pread(fd_, bytes.data() + done, piece.size - done, piece.offset + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw std::system_error(n < 0 ? errno : EIO, std::generic_category(),
                              "cannot read a temporary file in " + folder_.string());
    done += std::size_t(n);
  }
  return bytes;
}

void OrderedLines::write(std::size_t file, std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  if (file == front_) return out_(bytes);
  if (!spill_) spill_ = std::make_unique<SpillFile>();
  waiting_[file].pieces.push_back(spill_->append(bytes));
}

void OrderedLines::end(std::size_t file) {
  const std::lock_guard lock(mutex_);
  if (file != front_) {
    // Makes an entry even for a file without lines, so that the loop below does not stop at it.
    waiting_[file].ended = true;
    return;
  }
  // With file 1 ended and file 2 not, end(0) writes out the pieces of both and leaves front_ at 2,
  // whose later lines go straight to out_.
  for (++front_;;) {
    const auto next = waiting_.find(front_);
    if (next == waiting_.end()) return;
    for (const SpillFile::Piece piece : next->second.pieces) out_(spill_->read(piece));
    const bool ended = next->second.ended;
    waiting_.erase(next);
    if (!ended) return;
    ++front_;
  }
}

}  // namespace kavrel
