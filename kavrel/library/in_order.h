// Work on many files by several threads at once, with results in input order: the summary of a batch checks each
// file on its own thread-local objects, so only the hand-out of indices and the results are shared.
//
//   std::vector<SummaryRow> rows = in_order(files.size(), 2, [&](std::size_t i) { return file_summary(files[i]); });
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

namespace kavrel {

// Thrown when work was cancelled between two items.
class Cancelled : public std::runtime_error {
 public:
  Cancelled() : std::runtime_error("cancelled") {}
};

// The number of threads a batch uses by default: one per core.
inline unsigned default_jobs() { return std::max(1U, std::thread::hardware_concurrency()); }

// The results of work(0) … work(count - 1), in that order, computed by up to `jobs` threads (the calling thread is
// one of them). When items fail, the error of the first failing item in input order is rethrown once every thread
// has stopped, as a run in order would throw it; items after a failure are not started. `progress`, when given, is
// called with the number of items done after each one, one call at a time. `cancel`, when set before the last item
// has begun, stops the work before the next item and throws Cancelled.
template <class Work>
auto in_order(std::size_t count, unsigned jobs, Work&& work, const std::function<void(std::size_t)>& progress = {},
              const std::atomic<bool>* cancel = nullptr) -> std::vector<std::invoke_result_t<Work&, std::size_t>> {
  using Result = std::invoke_result_t<Work&, std::size_t>;
  std::vector<std::optional<Result>> results(count);
  std::vector<std::exception_ptr> errors(count);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first_error{count};
  std::mutex progress_lock;
  std::size_t done = 0;

  const auto worker = [&] {
    for (;;) {
      if (cancel != nullptr && cancel->load()) return;
      const std::size_t i = next.fetch_add(1);
      if (i >= count || i > first_error.load()) return;
      try {
        results[i].emplace(work(i));
      } catch (...) {
        errors[i] = std::current_exception();
        for (std::size_t seen = first_error.load(); i < seen && !first_error.compare_exchange_weak(seen, i);) {
        }
      }
      if (progress) {
        const std::scoped_lock lock(progress_lock);
        progress(++done);
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (unsigned k = 1; k < std::min<std::size_t>(std::max(jobs, 1U), count); ++k) helpers.emplace_back(worker);
    worker();
  }
  if (first_error.load() < count) std::rethrow_exception(errors[first_error.load()]);

  std::vector<Result> out;
  out.reserve(count);
  for (std::optional<Result>& result : results) {
    if (!result) throw Cancelled();
    out.push_back(std::move(*result));
  }
  return out;
}

}  // namespace kavrel
