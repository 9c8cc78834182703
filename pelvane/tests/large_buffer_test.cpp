#include "pelvane/library/large_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace pelvane {
namespace {

TEST(LargeArrayTest, KeepsWhatItHoldsAcrossGrowth) {
  // Millions of values: the array moves its pages several times on the way.
  LargeArray<std::size_t> numbers;
  constexpr std::size_t COUNT = 3'000'000;
  for (std::size_t i = 0; i < COUNT; ++i) numbers.push_back(i * 7919);
  ASSERT_EQ(numbers.size(), COUNT);
  for (std::size_t i = 0; i < COUNT; ++i) ASSERT_EQ(numbers[i], i * 7919) << i;

  LargeArray<char> text;
  std::string expected;
  for (std::size_t length = 0; expected.size() < (std::size_t{5} << 20); length = (length * 3 + 1) % 70001) {
    const std::string piece(length, static_cast<char>('a' + length % 26));
    text.append(piece.data(), piece.size());
    expected += piece;
  }
  ASSERT_EQ(text.size(), expected.size());
  EXPECT_EQ(std::string(text.data(), text.size()), expected);
}

TEST(LargeBufferTest, FreshMemoryReadsAsZerosAndResizeKeepsTheStart) {
  LargeBuffer buffer(std::size_t{3} << 20);
  EXPECT_EQ(buffer.data()[0], 0);
  EXPECT_EQ(buffer.data()[buffer.size() - 1], 0);
  buffer.data()[12345] = 'x';
  buffer.resize(std::size_t{40} << 20);
  EXPECT_EQ(buffer.data()[12345], 'x');
  EXPECT_EQ(buffer.data()[buffer.size() - 1], 0);
  buffer.resize(100);
  EXPECT_EQ(buffer.data()[99], 0);

  LargeBuffer moved(std::move(buffer));
  EXPECT_EQ(moved.size(), 100u);
}

// Buffers that grow and are let go of on two threads at once, as the piece buffers of two files counted side by side:
// each keeps its own bytes. The threads never meet, so their buffers' pages often come back at an address that the
// other thread wrote a moment before; the thread sanitizer's build must see that as the fresh memory it is.
TEST(LargeBufferTest, BuffersOfTwoThreadsGrowApart) {
  const auto churn = [](char mark, bool& kept) {
    kept = true;
    for (int round = 0; round < 40; ++round) {
      LargeBuffer buffer;
      for (std::size_t size = 4096; size <= (std::size_t{4} << 20); size *= 4) {
        const std::size_t filled = buffer.size();
        buffer.resize(size);
        for (std::size_t i = 0; i < filled; i += 4096) kept = kept && buffer.data()[i] == mark;
        std::fill(buffer.data() + filled, buffer.data() + size, mark);
      }
    }
  };
  bool kept_a = false;
  bool kept_b = false;
  {
    std::jthread a(churn, 'a', std::ref(kept_a));
    std::jthread b(churn, 'b', std::ref(kept_b));
  }
  EXPECT_TRUE(kept_a);
  EXPECT_TRUE(kept_b);
}

}  // namespace
}  // namespace pelvane
