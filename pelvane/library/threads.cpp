#include "pelvane/library/threads.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

namespace pelvane {

namespace detail {
std::atomic<bool> refuse_threads{false};
}  // namespace detail

// Threads beyond the cores would compute no faster, and each holds memory (its stack, the pieces of a file it
// works on): under a limit on memory, many of them could leave none for the work.
ThreadBudget::ThreadBudget(unsigned threads)
    : threads_(std::clamp(threads, 1U, core_count())), free_(threads_ - 1) {}

bool ThreadBudget::try_take() {
  for (unsigned free = free_.load(); free > 0;)
    if (free_.compare_exchange_weak(free, free - 1)) return true;
  return false;
}

void ThreadBudget::give_back() { ++free_; }

unsigned core_count() { return std::max(1U, std::thread::hardware_concurrency()); }

ThreadBudget& all_cores() {
  static ThreadBudget budget(core_count());
  return budget;
}

std::optional<std::jthread> try_start_thread(std::function<void()> run) {
  if (detail::refuse_threads.load()) return std::nullopt;
  try {
    return std::jthread(std::move(run));
  } catch (const std::system_error&) {  // EAGAIN: no room for the thread's stack, or a limit on processes
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace pelvane
