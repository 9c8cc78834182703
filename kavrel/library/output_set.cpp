#include "kavrel/library/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace kavrel {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), path.string());
}

}  // namespace

std::filesystem::path link_target(const std::filesystem::path& path) {
  std::filesystem::path current = std::filesystem::absolute(path);
  for (int hops = 0; std::filesystem::is_symlink(current); ++hops) {
    if (hops == 40) throw std::system_error(ELOOP, std::generic_category(), path.string());
    const std::filesystem::path next = std::filesystem::read_symlink(current);
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current.lexically_normal();
}

AtomicFile::AtomicFile(const std::filesystem::path& path) : target_(link_target(path)) {
  std::string pattern = (target_.parent_path() / ("." + target_.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) fail(target_);
  temporary_ = pattern;
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temporary_.c_str());
}

void AtomicFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(target_);
    bytes.remove_prefix(std::size_t(n));
    written_ += std::size_t(n);
  }
  // A large file goes to the disk while it is written, so that commit waits for little. A file system that cannot
  // start this early is written at commit, as any other.
  if (written_ - sent_to_disk_ >= SEND_TO_DISK) {
    ::sync_file_range(fd_, off_t(sent_to_disk_), off_t(written_ - sent_to_disk_), SYNC_FILE_RANGE_WRITE);
    sent_to_disk_ = written_;
  }
}

void AtomicFile::commit() {
  mode_t mode;
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) fail(target_);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(target_);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(target_);
  committed_ = true;
}

}  // namespace kavrel
