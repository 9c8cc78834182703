/*
 * Keeps bytes on disk under a name that is removed right after creation, so the descriptor alone
 * holds the file. append writes at a tracked end and returns an offset and size, which read turns
 * back into bytes. Both loop until the whole piece has moved, because one call may transfer less
 * than asked.
 */
#include "pelvane/library/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "pelvane/library/input_text.h"

namespace pelvane {
namespace {

// An unnamed file in `folder`, read and written by position only.
int temporary_file(const std::filesystem::path& folder) {
  std::string pattern = (folder / "pelvane-spill-XXXXXX").string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0)
    throw std::system_error(errno, std::generic_category(), "cannot make a temporary file in " + folder.string());
  ::unlink(pattern.c_str());
  return fd;
}

}  // namespace

// temporary_file reads folder_, so folder_ must stay declared before fd_.
SpillFile::SpillFile() : folder_(temporary_folder()), fd_(temporary_file(folder_)) {}

SpillFile::~SpillFile() { ::close(fd_); }

SpillFile::Piece SpillFile::append(std::string_view bytes) {
  const Piece piece{end_, bytes.size()};
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, end_ + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    // A return of zero sets no errno, so ENOSPC stands in for it.
    if (n <= 0)
      throw std::system_error(n < 0 ? errno : ENOSPC, std::generic_category(),
                              "cannot write a temporary file in " + folder_.string());
    done += std::size_t(n);
  }
  // Moved only after the last byte is written, so the next append overwrites a failed one.
  end_ += off_t(bytes.size());
  return piece;
}

void SpillFile::read(Piece piece, std::string& out) const {
  const std::size_t start = out.size();
  out.resize(start + piece.size);
  for (std::size_t done = 0; done < piece.size;) {
    const ssize_t n = ::pread(fd_, out.data() + start + done, piece.size - done, piece.offset + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Drops the partly filled tail, leaving `out` as it was.
      out.resize(start);
      throw std::system_error(n < 0 ? errno : EIO, std::generic_category(),
                              "cannot read a temporary file in " + folder_.string());
    }
    done += std::size_t(n);
  }
}

}  // namespace pelvane
