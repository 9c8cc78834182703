#include "kavrel/library/output_set.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace kavrel {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int error = errno) {
  throw std::system_error(error, std::generic_category(), path.string());
}

constexpr std::size_t SEND_TO_DISK = std::size_t{8} << 20;

// What a signal handler must undo for one file of an uncommitted set, as far as the file has come.
enum State : std::sig_atomic_t {
  UNUSED,       // nothing to undo
  WRITING,      // the temporary file exists; the place is untouched
  LINKED,       // besides, the backup is a second link to the old entry, which is still in place
  MOVED_AWAY,   // the old entry is the backup; the place is empty
  PLACED_NEW,   // the temporary file is in the place, where nothing stood
  PLACED_OVER,  // the temporary file is in the place; the backup holds the old entry
};

// The table a signal handler reads: plain arrays, each entry's paths set before its state. Room for the one set of a
// terminal run (-o, summary.txt, errors.tsv and every option file, about twenty today); a file beyond it is left
// behind by a signal.
constexpr std::size_t PATH_BYTES = 4096;
struct Pending {
  char temporary[PATH_BYTES];
  char target[PATH_BYTES];
  char backup[PATH_BYTES];
  volatile std::sig_atomic_t state;
};
std::array<Pending, 32> pending;
std::array<bool, pending.size()> slot_taken{};
std::mutex slot_mutex;

bool fits(const std::filesystem::path& path) { return path.native().size() < PATH_BYTES; }

int take_slot(const std::filesystem::path& temporary, const std::filesystem::path& target,
              const std::filesystem::path& backup) {
  if (!fits(temporary) || !fits(target) || !fits(backup)) return -1;
  const std::lock_guard lock(slot_mutex);
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (slot_taken[i]) continue;
    slot_taken[i] = true;
    std::memcpy(pending[i].temporary, temporary.c_str(), temporary.native().size() + 1);
    std::memcpy(pending[i].target, target.c_str(), target.native().size() + 1);
    std::memcpy(pending[i].backup, backup.c_str(), backup.native().size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // a handler that sees the state sees the paths
    pending[i].state = WRITING;
    return int(i);
  }
  return -1;  // a signal then leaves this temporary file behind
}

void set_state(int slot, State state) {
  if (slot >= 0) pending[std::size_t(slot)].state = state;
}

void free_slot(int slot) {
  if (slot < 0) return;
  pending[std::size_t(slot)].state = UNUSED;
  const std::lock_guard lock(slot_mutex);
  slot_taken[std::size_t(slot)] = false;
}

// Puts one place back as it was; async-signal-safe.
void undo(std::sig_atomic_t state, const char* temporary, const char* target, const char* backup) noexcept {
  switch (state) {
    case WRITING: ::unlink(temporary); break;
    case LINKED:
      ::unlink(temporary);
      ::unlink(backup);
      break;
    case MOVED_AWAY:
      ::rename(backup, target);
      ::unlink(temporary);
      break;
    case PLACED_NEW: ::unlink(target); break;
    case PLACED_OVER: ::rename(backup, target); break;
    default: break;
  }
}

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// What names a temporary file of this program as its own: ".NAME" + MARK + "PID." and six characters, its backup the
// same with ".old" after it.
constexpr std::string_view MARK = ".kavrel-";

bool process_gone(std::string_view pid_text) {
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  return error == std::errc() && end == pid_text.data() + pid_text.size() && pid > 0 && ::kill(pid, 0) != 0 &&
         errno == ESRCH;
}

// The files that a run killed before it could undo them left in `folder`: its temporary files go, and so does a
// backup, unless the entry it was moved away from is missing, where it goes back. A process that is still running
// (another run writing into the same folder) keeps its files. Nothing here may fail a run: what cannot be removed
// stays.
void remove_leftovers(const std::filesystem::path& folder) noexcept {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::size_t mark = name.rfind(MARK);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) continue;
    std::string_view rest = std::string_view(name).substr(mark + MARK.size());  // "PID.XXXXXX" or "PID.XXXXXX.old"
    const bool backup = rest.ends_with(".old");
    if (backup) rest.remove_suffix(4);
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos || rest.size() - dot - 1 != 6 || !process_gone(rest.substr(0, dot))) continue;
    const std::filesystem::path target = folder / name.substr(1, mark - 1);
    struct stat st {};
    if (backup && ::lstat(target.c_str(), &st) != 0 && errno == ENOENT) {
      ::rename(it->path().c_str(), target.c_str());
    } else {
      ::unlink(it->path().c_str());
    }
  }
}

}  // namespace

void remove_uncommitted_outputs() noexcept {
  for (Pending& entry : pending) undo(entry.state, entry.temporary, entry.target, entry.backup);
}

std::filesystem::path link_target(const std::filesystem::path& path) {
  std::filesystem::path current = std::filesystem::absolute(path);
  for (int hops = 0; std::filesystem::is_symlink(current); ++hops) {
    if (hops == 40) throw std::system_error(ELOOP, std::generic_category(), path.string());
    const std::filesystem::path next = std::filesystem::read_symlink(current);
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current.lexically_normal();
}

void OutputSet::File::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(target_);
    bytes.remove_prefix(std::size_t(n));
    written_ += std::size_t(n);
  }
  // A large file goes to the disk while it is written, so that commit waits for little. A file system that cannot
  // start this early is written at commit, as any other.
  if (!temporary_.empty() && written_ - sent_to_disk_ >= SEND_TO_DISK) {
    ::sync_file_range(fd_, off_t(sent_to_disk_), off_t(written_ - sent_to_disk_), SYNC_FILE_RANGE_WRITE);
    sent_to_disk_ = written_;
  }
}

OutputSet::~OutputSet() {
  if (!committed_) abandon();
}

void OutputSet::make_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path p = std::filesystem::absolute(folder).lexically_normal(); !p.empty();
       p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) break;
    if (errno != ENOENT) fail(p);
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  std::ranges::reverse(missing);
  for (const std::filesystem::path& p : missing) {
    // A trailing separator gives a last component that is empty.
    if (p.filename().empty()) continue;
    if (::mkdir(p.c_str(), 0777) != 0) fail(p);
    made_folders_.push_back(p);
  }
}

OutputSet::File& OutputSet::open(const std::filesystem::path& path, Place place) {
  auto file = std::unique_ptr<File>(new File());
  if (policy_ == Policy::InPlace) {
    file->target_ = path;
    file->fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file->fd_ < 0) fail(path);
    files_.push_back(std::move(file));
    return *files_.back();
  }
  struct stat st {};
  if (place == Place::Followed && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A FIFO, a device or standard output's pipe cannot be replaced, only written to (a folder refuses).
    file->target_ = path;
    file->fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (file->fd_ < 0) fail(path);
    files_.push_back(std::move(file));
    return *files_.back();
  }
  file->target_ =
      place == Place::Followed ? link_target(path) : std::filesystem::absolute(path).lexically_normal();
  const std::filesystem::path folder = file->target_.parent_path();
  if (std::ranges::find(cleaned_folders_, folder) == cleaned_folders_.end()) {
    remove_leftovers(folder);
    cleaned_folders_.push_back(folder);
  }
  // Appended rather than `"." + name`, which GCC 12 at -O3 warns of with a false -Wrestrict.
  std::string name = ".";
  name.append(file->target_.filename().string())
      .append(MARK)
      .append(std::to_string(::getpid()))
      .append(".XXXXXX");
  std::string pattern = (file->target_.parent_path() / name).string();
  file->fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (file->fd_ < 0) fail(file->target_);
  file->temporary_ = pattern;
  file->backup_ = pattern + ".old";
  file->slot_ = take_slot(file->temporary_, file->target_, file->backup_);
  files_.push_back(std::move(file));
  return *files_.back();
}

void OutputSet::finish() {
  if (finished_) return;
  for (const std::unique_ptr<File>& file : files_) {
    if (!file->temporary_.empty()) {
      struct stat st {};
      // A link at an entry is replaced, not followed: the new file's permissions are no business of its target.
      const mode_t mode =
          ::lstat(file->target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_mode & 07777 : new_file_mode();
      if (::fchmod(file->fd_, mode) != 0 || ::fsync(file->fd_) != 0) fail(file->target_);
    }
    const int fd = file->fd_;
    file->fd_ = -1;
    if (::close(fd) != 0) fail(file->target_);
  }
  finished_ = true;
}

void OutputSet::commit() {
  finish();
  if (policy_ == Policy::AllOrNothing) {
    for (const std::unique_ptr<File>& file : files_) {
      if (file->temporary_.empty()) continue;
      struct stat st {};
      if (::lstat(file->target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) fail(file->target_, EISDIR);
        file->had_target_ = true;
        // A second link keeps the old entry in its place until the new one replaces it; where the file system
        // has no hard links, the old entry moves aside for that moment.
        if (::link(file->target_.c_str(), file->backup_.c_str()) == 0) {
          set_state(file->slot_, LINKED);
        } else if (::rename(file->target_.c_str(), file->backup_.c_str()) == 0) {
          file->moved_target_ = true;
          set_state(file->slot_, MOVED_AWAY);
        } else {
          fail(file->target_);
        }
      } else if (errno != ENOENT) {
        fail(file->target_);
      }
      if (::rename(file->temporary_.c_str(), file->target_.c_str()) != 0) fail(file->target_);
      file->placed_ = true;
      set_state(file->slot_, file->had_target_ ? PLACED_OVER : PLACED_NEW);
    }
    // Every place is new: from here on a signal leaves them so.
    for (const std::unique_ptr<File>& file : files_) free_slot(std::exchange(file->slot_, -1));
    for (const std::unique_ptr<File>& file : files_)
      if (file->had_target_) ::unlink(file->backup_.c_str());
  }
  committed_ = true;
}

void OutputSet::abandon() noexcept {
  for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
    File& f = **file;
    if (f.fd_ >= 0) ::close(f.fd_);
    if (policy_ == Policy::InPlace) {
      ::unlink(f.target_.c_str());
    } else if (!f.temporary_.empty()) {
      const State state = f.placed_ ? (f.had_target_ ? PLACED_OVER : PLACED_NEW)
                          : f.had_target_ ? (f.moved_target_ ? MOVED_AWAY : LINKED)
                                          : WRITING;
      undo(state, f.temporary_.c_str(), f.target_.c_str(), f.backup_.c_str());
    }
    free_slot(f.slot_);
  }
  for (auto folder = made_folders_.rbegin(); folder != made_folders_.rend(); ++folder) ::rmdir(folder->c_str());
}

}  // namespace kavrel
