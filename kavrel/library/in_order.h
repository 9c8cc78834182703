// Work on many files by several threads at once, with results in input order: the summary of a batch checks each
// file on its own thread-local objects, so only the hand-out of indices and the results are shared.
//
//   std::vector<SummaryRow> rows = in_order(files.size(), 2, [&](std::size_t i) { return file_summary(files[i]); });
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "pelvane/library/threads.h"

namespace kavrel {

// Thrown when work was cancelled between two items.
class Cancelled : public std::runtime_error {
 public:
  Cancelled() : std::runtime_error("cancelled") {}
};

// The number of threads a batch uses by default: one per core.
inline unsigned default_jobs() { return pelvane::core_count(); }

// The results of work(0) … work(count - 1), in that order, computed on the threads `threads` grants (the calling
// thread is one of them; work that runs pipelines of its own gives them the same budget). When items fail, the
// error of the first failing item in input order is rethrown once every thread has stopped, as a run in order would
// throw it; no item is started after a failure. `progress`, when given, is called with the number of items done
// after each one, one call at a time. `cancel`, when set before the last item has begun, stops the work before the
// next item and throws Cancelled.
template <class Work>
auto in_order(std::size_t count, pelvane::ThreadBudget& threads, Work&& work,
              const std::function<void(std::size_t)>& progress = {}, const std::atomic<bool>* cancel = nullptr)
    -> std::vector<std::invoke_result_t<Work&, std::size_t>> {
  using Result = std::invoke_result_t<Work&, std::size_t>;
  struct Item {
    std::size_t index = 0;
    std::optional<Result> result;
  };
  std::vector<Result> out;
  out.reserve(count);
  std::size_t next = 0;
  std::mutex progress_lock;
  std::size_t done = 0;
  const auto count_done = [&] {
    if (!progress) return;
    const std::scoped_lock lock(progress_lock);
    progress(++done);
  };
  pelvane::ordered_pipeline<Item>(
      threads,
      [&](Item& item) {
        if (next == count) return false;
        if (cancel != nullptr && cancel->load()) throw Cancelled();
        item.index = next++;
        return true;
      },
      [&](Item& item, unsigned) {
        try {
          item.result.emplace(work(item.index));
        } catch (...) {
          count_done();
          throw;
        }
        count_done();
      },
      [&](Item& item) {
        out.push_back(std::move(*item.result));
        item.result.reset();
      });
  return out;
}

// The same on a budget of `jobs` threads of its own.
template <class Work>
auto in_order(std::size_t count, unsigned jobs, Work&& work, const std::function<void(std::size_t)>& progress = {},
              const std::atomic<bool>* cancel = nullptr) {
  pelvane::ThreadBudget threads(jobs);
  return in_order(count, threads, std::forward<Work>(work), progress, cancel);
}

}  // namespace kavrel
