// Threads: one budget of threads for a whole run, given by its top (a `-j N`, the cores for a window) and passed
// down the way a Trace is, and one ordered pipeline that every part working on several threads uses.
//
//   ThreadBudget threads(4);
//   ordered_pipeline<Piece>(threads, read_piece, count_piece, use_piece);
//
// The budget bounds the threads that compute at once across nested pipelines: a pipeline started on a thread of
// another one takes more threads only while places are free, so `-j 1` runs everything on the calling thread.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace pelvane {

// The number of threads that may compute at once, the thread that starts the work among them. Places are taken
// and given back from any thread.
class ThreadBudget {
 public:
  // `threads` below 1 counts as 1, and more than the cores (core_count()) as the cores.
  explicit ThreadBudget(unsigned threads);
  ThreadBudget(const ThreadBudget&) = delete;
  ThreadBudget& operator=(const ThreadBudget&) = delete;

  unsigned threads() const { return threads_; }
  // Takes a place for one more thread; false when every place is taken.
  bool try_take();
  void give_back();

 private:
  unsigned threads_;
  std::atomic<unsigned> free_;  // places beside the starting thread's
};

// One per core, at least one.
unsigned core_count();

// A budget of core_count() threads, shared by the callers that give none.
ThreadBudget& all_cores();

// Starts a thread that runs `run`, or gives std::nullopt when the system refuses one (no memory for its stack, a
// limit on processes): the caller goes on with fewer threads.
std::optional<std::jthread> try_start_thread(std::function<void()> run);

namespace detail {
// For tests: while set, try_start_thread fails as when the system refuses a thread.
extern std::atomic<bool> refuse_threads;
}  // namespace detail

// How an ordered pipeline runs.
struct PipelineShape {
  // At most this many threads run, for work whose steps cannot keep more busy.
  unsigned thread_limit = std::numeric_limits<unsigned>::max();
  // `use` runs on whichever pipeline thread is free when an item's turn comes, not only on the calling thread: for
  // a `use` that costs as much as a share of the work (writing files), which would otherwise leave the other threads
  // waiting for the calling one. Only for a `use` whose state no thread owns.
  bool use_on_any_thread = false;
};

// Runs a stream of items through three steps, as one thread would run them in turn:
// - `read(Item&)` fills the next item and gives false at the end of input; one call at a time, in input order, on
//   any of the pipeline's threads;
// - `work(Item&, unsigned thread)` on up to budget.threads() threads at once; `thread` numbers the pipeline's
//   threads from 0 (the calling thread) up to below budget.threads(), for state kept per thread;
// - `use(Item&)` one call at a time, in input order, on the calling thread (or any, as `shape` says).
// Items live in a ring of two per running thread and are filled again after use, so that their storage serves
// many items. More threads are started (places taken from `budget`) while every running one is busy and more work
// waits; each gives its place back when it ends. When `read`, `work` or `use` throws, nothing more is read, the
// threads stop and the error passes on: an item's error when its turn to be used comes (so the error of the first
// failing item in input order), an error of `read` after every item read before it has been used.
template <class Item, class Read, class Work, class Use>
void ordered_pipeline(ThreadBudget& budget, Read&& read, Work&& work, Use&& use, PipelineShape shape = {}) {
  enum class State { FREE, READ, WORKING, DONE };
  struct Slot {
    Item item = Item();
    State state = State::FREE;
    std::exception_ptr error;
  };
  const std::size_t most_threads = std::max(1U, std::min(budget.threads(), shape.thread_limit));
  std::vector<Slot> ring(2 * most_threads);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t read_count = 0;  // items read; reading is serial, so this is also the next item to read
  std::size_t next_work = 0;   // the next item read that no thread works on yet
  std::size_t used = 0;        // items used
  std::size_t waiting = 0;     // threads waiting for something to do
  bool reading = false;
  bool using_item = false;
  bool input_ended = false;  // read gave false or threw, or an item failed: nothing more is read
  bool stop = false;         // the calling thread is leaving
  bool can_grow = true;      // false once the system refused a thread
  std::exception_ptr read_error;
  std::exception_ptr error;  // of the item whose turn to be used came, or of its use: the pipeline ends with it
  std::vector<std::jthread> helpers;
  helpers.reserve(most_threads);  // a thread started is always kept, to be joined

  const auto may_read = [&] { return !reading && !input_ended && read_count - used < 2 * (helpers.size() + 1); };

  // With `lock` held: takes one step of using, working or reading, if there is one, and gives true after it.
  std::function<bool(std::unique_lock<std::mutex>&, unsigned)> take_step;
  const auto helper = [&](unsigned thread) {
    {
      std::unique_lock lock(mutex);
      while (!stop && !error) {
        if (take_step(lock, thread)) continue;
        // The items left to use are the calling thread's to use.
        if (input_ended && next_work == read_count) break;
        ++waiting;
        changed.wait(lock);
        --waiting;
      }
    }
    budget.give_back();
  };
  // With `lock` held, while this thread is about to take one step and another could be taken beside it: one more
  // thread, when every running one is busy and the budget has a place.
  const auto grow = [&](std::size_t steps_waiting) {
    if (!can_grow || waiting > 0 || steps_waiting < 2 || helpers.size() + 1 >= most_threads || !budget.try_take())
      return;
    const auto thread = static_cast<unsigned>(helpers.size() + 1);
    std::optional<std::jthread> started = try_start_thread([&helper, thread] { helper(thread); });
    if (!started) {
      can_grow = false;
      budget.give_back();
      return;
    }
    helpers.push_back(std::move(*started));
  };
  take_step = [&](std::unique_lock<std::mutex>& lock, unsigned thread) {
    Slot& head = ring[used % ring.size()];
    if ((thread == 0 || shape.use_on_any_thread) && !using_item && used < read_count && head.state == State::DONE) {
      if (head.error) {
        error = head.error;
        changed.notify_all();
        return true;
      }
      using_item = true;
      lock.unlock();
      std::exception_ptr use_error;
      try {
        use(head.item);
      } catch (...) {
        use_error = std::current_exception();
      }
      lock.lock();
      using_item = false;
      if (use_error) {
        error = use_error;
      } else {
        head.state = State::FREE;
        ++used;
      }
      changed.notify_all();
      return true;
    }
    const std::size_t to_work = read_count - next_work;
    if (to_work > 0) {
      grow(to_work + (may_read() ? 1 : 0));
      Slot& slot = ring[next_work++ % ring.size()];
      slot.state = State::WORKING;
      lock.unlock();
      try {
        work(slot.item, thread);
      } catch (...) {
        slot.error = std::current_exception();
      }
      lock.lock();
      slot.state = State::DONE;
      if (slot.error) input_ended = true;
      changed.notify_all();
      return true;
    }
    if (!may_read()) return false;
    grow(2);  // the item read next will want working while the one after it is read
    reading = true;
    Slot& slot = ring[read_count % ring.size()];
    lock.unlock();
    bool got = false;
    std::exception_ptr read_failure;
    try {
      got = read(slot.item);
    } catch (...) {
      read_failure = std::current_exception();
    }
    lock.lock();
    reading = false;
    if (got) {
      slot.state = State::READ;
      ++read_count;
    } else {
      input_ended = true;
      if (!read_error) read_error = read_failure;
    }
    changed.notify_all();
    return true;
  };

  {
    std::unique_lock lock(mutex);
    while (!error && (used < read_count || !input_ended)) {
      if (take_step(lock, 0)) continue;
      ++waiting;
      changed.wait(lock);
      --waiting;
    }
    if (!error) error = read_error;
    stop = true;
    input_ended = true;
  }
  changed.notify_all();
  helpers.clear();  // joins them
  if (error) std::rethrow_exception(error);
}

// Calls `read` to fill each value in turn until it gives false, and `use` with each one in the same order on the
// calling thread. With a second thread from `budget`, one thread reads ahead while the other uses; values go over in
// batches, so that the threads meet once per megabyte or so (`size` tells the bytes of a value). What `read` or
// `use` throws ends both and passes on, after the values read before an error of `read` have been used.
template <class Value, class Read, class Use, class Size>
void read_ahead(ThreadBudget& budget, Read&& read, Use&& use, Size&& size) {
  constexpr std::size_t BATCH_BYTES = std::size_t{256} << 10;
  constexpr std::size_t BATCH_VALUES = 4096;
  struct Batch {
    std::vector<Value> values;  // the first `count` are filled; the rest keep their storage for later
    std::size_t count = 0;
    std::exception_ptr error;  // what `read` threw after the filled values
  };
  bool ended = false;
  ordered_pipeline<Batch>(
      budget,
      [&](Batch& batch) {
        if (ended) return false;
        batch.count = 0;
        batch.error = nullptr;
        try {
          for (std::size_t bytes = 0; batch.count < BATCH_VALUES && bytes < BATCH_BYTES; ++batch.count) {
            if (batch.count == batch.values.size()) batch.values.emplace_back();
            Value& value = batch.values[batch.count];
            if (!read(value)) {
              ended = true;
              break;
            }
            bytes += size(value);
          }
        } catch (...) {
          batch.error = std::current_exception();
          ended = true;
        }
        return batch.count > 0 || batch.error != nullptr;
      },
      [](Batch&, unsigned) {},
      [&](Batch& batch) {
        for (std::size_t i = 0; i < batch.count; ++i) use(std::as_const(batch.values[i]));
        if (batch.error) std::rethrow_exception(batch.error);
      },
      {.thread_limit = 2});  // one reads, one uses: a third would wait
}

}  // namespace pelvane
