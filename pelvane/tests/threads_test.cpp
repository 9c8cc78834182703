#include "pelvane/library/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pelvane {
namespace {

// A pause of a few microseconds now and then, so that the threads meet in many orders.
void jitter(std::mt19937& random) {
  if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 50));
}

struct Outcome {
  std::vector<int> used;              // what `use` got, in its order
  std::optional<std::string> error;   // what the pipeline threw
  std::size_t most_at_once = 0;       // the most `work` calls that ran at once
  std::set<std::thread::id> workers;  // the threads that worked
  std::set<std::thread::id> users;    // the threads that used
  bool uses_overlapped = false;       // two `use` calls ran at once
};

// The plain definition the pipeline must give: item i is i * i; the items are used in order up to the first
// failure, where a failure of work or use at i or of the read at i is thrown; none after it.
struct Faults {
  std::set<int> work;
  std::set<int> use;
  std::optional<int> read;  // the read that fails
};

Outcome in_turn(int count, const Faults& faults) {
  Outcome run;
  for (int i = 0; i < count; ++i) {
    if (faults.read == i) {
      run.error = "read " + std::to_string(i);
      break;
    }
    if (faults.work.contains(i)) {
      run.error = "work " + std::to_string(i);
      break;
    }
    run.used.push_back(i * i);
    if (faults.use.contains(i)) {
      run.error = "use " + std::to_string(i);
      break;
    }
  }
  return run;
}

Outcome through_pipeline(ThreadBudget& budget, int count, const Faults& faults, unsigned seed,
                         PipelineShape shape = {}) {
  struct Item {
    int index = -1;
    int value = 0;
  };
  Outcome run;
  std::mutex mutex;
  std::atomic<std::size_t> at_once = 0;
  std::atomic<bool> in_use = false;
  int next = 0;
  std::mt19937 read_random(seed);
  try {
    ordered_pipeline<Item>(
        budget,
        [&](Item& item) {
          jitter(read_random);
          if (next == count) return false;
          if (faults.read == next) throw std::runtime_error("read " + std::to_string(next));
          item.index = next++;
          item.value = -1;  // the storage is used again: nothing of an earlier item may show
          return true;
        },
        [&](Item& item, unsigned thread) {
          EXPECT_LT(thread, budget.threads());
          const std::size_t now = ++at_once;
          {
            const std::lock_guard lock(mutex);
            run.most_at_once = std::max(run.most_at_once, now);
            run.workers.insert(std::this_thread::get_id());
          }
          std::mt19937 random(seed + unsigned(item.index));
          jitter(random);
          --at_once;
          if (faults.work.contains(item.index)) throw std::runtime_error("work " + std::to_string(item.index));
          item.value = item.index * item.index;
        },
        [&](Item& item) {
          if (in_use.exchange(true)) run.uses_overlapped = true;
          run.users.insert(std::this_thread::get_id());
          run.used.push_back(item.value);
          std::mt19937 random(seed + unsigned(item.index) + 1);
          jitter(random);
          in_use = false;
          if (faults.use.contains(item.index)) throw std::runtime_error("use " + std::to_string(item.index));
        },
        shape);
  } catch (const std::runtime_error& e) {
    run.error = e.what();
  }
  return run;
}

// Uses run one at a time in either shape, on the calling thread unless the shape lets any thread use.
TEST(OrderedPipeline, GivesWhatOneThreadGivesOnRandomRuns) {
  std::mt19937 random(7);
  for (int round = 0; round < 600; ++round) {
    const bool any_thread = round % 2 == 1;
    const int count = int(random() % 60);
    Faults faults;
    // About a third of the runs fail somewhere, some at several places at once.
    for (int k = int(random() % 6); k > 2 && count > 0; --k) {
      const int at = int(random() % unsigned(count + 1));
      switch (random() % 3) {
        case 0: faults.work.insert(at); break;
        case 1: faults.use.insert(at); break;
        default: faults.read = faults.read ? std::min(*faults.read, at) : at; break;
      }
    }
    const unsigned threads = 1 + random() % 6;
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(count) + " items, " +
                 std::to_string(threads) + " threads" + (any_thread ? ", used on any thread" : ""));
    ThreadBudget budget(threads);
    const Outcome run = through_pipeline(budget, count, faults, random(), {.use_on_any_thread = any_thread});
    const Outcome expected = in_turn(count, faults);
    EXPECT_EQ(run.used, expected.used);
    EXPECT_EQ(run.error, expected.error);
    EXPECT_LE(run.most_at_once, threads);
    EXPECT_FALSE(run.uses_overlapped);
    if (!any_thread && !run.users.empty()) {
      EXPECT_EQ(run.users, std::set{std::this_thread::get_id()});
    }
    // Every place is back.
    unsigned free = 0;
    while (budget.try_take()) ++free;
    EXPECT_EQ(free, budget.threads() - 1);
  }
}

TEST(ThreadBudget, NoFewerThanOneNoMoreThanTheCores) {
  EXPECT_EQ(ThreadBudget(0).threads(), 1u);
  EXPECT_EQ(ThreadBudget(1).threads(), 1u);
  EXPECT_EQ(ThreadBudget(1000).threads(), core_count());
  EXPECT_EQ(ThreadBudget(2).threads(), std::min(2u, core_count()));
}

TEST(OrderedPipeline, OneThreadWorksOnTheCallingThreadAlone) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "8 threads, every start refused" : "a budget of 1");
    detail::refuse_threads = refused;
    ThreadBudget budget(refused ? 8 : 1);
    const Outcome run = through_pipeline(budget, 200, {}, 1);
    detail::refuse_threads = false;
    EXPECT_EQ(run.used, in_turn(200, {}).used);
    EXPECT_EQ(run.workers, std::set<std::thread::id>{std::this_thread::get_id()});
  }
}

// Pipelines inside the work of another share its budget: the threads that work at once, across both levels, never
// outnumber it.
TEST(OrderedPipeline, NestedPipelinesShareOneBudget) {
  for (const unsigned threads : {1U, 2U, 3U, 5U}) {
    SCOPED_TRACE(threads);
    ThreadBudget budget(threads);
    std::atomic<std::size_t> at_once = 0;
    std::atomic<std::size_t> most = 0;
    std::vector<long> sums;
    int outer_next = 0;
    ordered_pipeline<std::pair<int, long>>(
        budget,
        [&](std::pair<int, long>& item) {
          if (outer_next == 12) return false;
          item = {outer_next++, 0};
          return true;
        },
        [&](std::pair<int, long>& outer, unsigned) {
          int next = 0;
          ordered_pipeline<int>(
              budget,
              [&](int& item) {
                item = next++;
                return next <= 40;
              },
              [&](int& item, unsigned) {
                const std::size_t now = ++at_once;
                for (std::size_t seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --at_once;
                item *= outer.first;
              },
              [&](int& item) { outer.second += item; });
        },
        [&](std::pair<int, long>& outer) { sums.push_back(outer.second); });
    std::vector<long> expected;
    for (long i = 0; i < 12; ++i) expected.push_back(i * (39 * 40 / 2));
    EXPECT_EQ(sums, expected);
    EXPECT_LE(most.load(), threads);
  }
}

TEST(ReadAhead, UsesEveryValueInOrderOnTheCallingThread) {
  for (const unsigned threads : {1U, 2U, 4U}) {
    SCOPED_TRACE(threads);
    ThreadBudget budget(threads);
    std::size_t read = 0;
    std::vector<std::size_t> used;
    const std::thread::id caller = std::this_thread::get_id();
    read_ahead<std::string>(
        budget,
        [&](std::string& into) {
          if (read == 20000) return false;
          into.assign(read % 100, 'a');
          ++read;
          return true;
        },
        [&](const std::string& value) {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          used.push_back(value.size());
        },
        [](const std::string& value) { return value.size(); });
    ASSERT_EQ(used.size(), 20000u);
    for (std::size_t i = 0; i < used.size(); ++i) ASSERT_EQ(used[i], i % 100);
  }
}

}  // namespace
}  // namespace pelvane
