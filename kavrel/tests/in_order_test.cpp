/*
 * Holds in_order and analyse_files to the outcome of a plain loop over the same items, for several
 * job counts. A function is called with each index, its return values are collected by index, and
 * a progress callback, an exception or a cancel flag is observed from the calling side. The last
 * test does the same with real files, taking file_summary called in turn as the yardstick.
 */
#include "kavrel/library/in_order.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "kavrel/library/reports.h"
#include "kavrel/library/summary.h"
#include "pelvane/library/input_text.h"
#include "pelvane/tests/test_files.h"

namespace kavrel {
namespace {

TEST(InOrder, ResultsInInputOrderWhateverTheThreads) {
  std::vector<std::size_t> expected(500);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i * i;
  // 1000 jobs are more than the 500 items, and 0 has to give the full result as well.
  for (unsigned jobs : {0U, 1U, 2U, 7U, 1000U}) {
    SCOPED_TRACE(jobs);
    std::size_t calls = 0;
    std::size_t last = 0;
    const auto results = in_order(
        expected.size(), jobs, [](std::size_t i) { return i * i; },
        [&](std::size_t done) {
          // calls and last are plain variables, so this relies on progress calls that never
          // overlap; each must report exactly one more item than the one before.
          ++calls;
          EXPECT_EQ(done, last + 1);
          last = done;
        });
    EXPECT_EQ(results, expected);
    EXPECT_EQ(calls, expected.size());
  }
  EXPECT_TRUE(in_order(0, 4, [](std::size_t i) { return i; }).empty());
}

// The error a run in order would meet first, whichever thread met which error first.
TEST(InOrder, TheFirstErrorInInputOrder) {
  for (unsigned jobs : {1U, 2U, 8U}) {
    SCOPED_TRACE(jobs);
    try {
      in_order(200, jobs, [](std::size_t i) -> int {
        // Items 40 and 41 are neighbours, so two threads can fail almost together, and 150 may
        // fail before either.
        if (i == 150 || i == 40 || i == 41) throw std::runtime_error("item " + std::to_string(i));
        return 0;
      });
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "item 40");
    }
  }
}

TEST(InOrder, CancelStopsBetweenItems) {
  std::atomic<bool> cancel{false};
  std::atomic<std::size_t> started{0};
  EXPECT_THROW(in_order(
                   1000, 2,
                   [&](std::size_t i) {
                     ++started;
                     if (i == 10) cancel = true;
                     return i;
                   },
                   {}, &cancel),
               Cancelled);
  // How many items start after the flag is set depends on scheduling, so only an upper bound can
  // be checked.
  EXPECT_LT(started.load(), 1000u);
}

// Checking a batch on several threads gives the rows of a run in order, byte for byte.
TEST(InOrder, SummaryOfABatchAsInOrder) {
  pelvane::TempDir dir;
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 300; ++i) {
    const std::string name = std::to_string(i) + (i % 3 == 0 ? ".txt" : ".fas");
    std::string text;
    // Gives 1 to 7 pieces per file: file 15 is a .txt with the column line and two "no sequence"
    // lines, file 7 a .fas with one record.
    for (int k = 0; k <= i % 7; ++k) text += i % 5 == 0 ? "no sequence\n" : ">s\nACGT\n";
    files.push_back(dir.write(name, i % 3 == 0 ? "seqid\tsequence\n" + text : text));
  }
  std::vector<SummaryRow> in_turn;
  for (const auto& file : files) in_turn.push_back(file_summary(file, pelvane::no_trace()));
  for (unsigned jobs : {1U, 2U, 4U}) {
    std::vector<SummaryRow> rows;
    for (const FileReport& report : analyse_files(files, {}, jobs, pelvane::no_trace())) rows.push_back(report.row);
    EXPECT_EQ(rows, in_turn) << jobs;
  }

  files.insert(files.begin() + 200, dir.path() / "gone.fas");
  EXPECT_THROW(analyse_files(files, {}, 4, pelvane::no_trace()), pelvane::FileError);
}

}  // namespace
}  // namespace kavrel
