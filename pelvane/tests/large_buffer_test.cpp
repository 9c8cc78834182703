#include "pelvane/library/large_buffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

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

}  // namespace
}  // namespace pelvane
