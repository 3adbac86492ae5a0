#include "base/read_rest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::base {
namespace {

std::string bytes_of(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 % 256);
  return text;
}

TEST(ReadRest, ReadsEveryByteWhateverTheLength) {
  // Around the block it reads in: none, a part of one, exactly one, one and a bit, many.
  for (const std::size_t size : {0, 1, 4095, 4096, 4097, 70001}) {
    const std::string want = bytes_of(size);
    std::istringstream in(want);
    EXPECT_EQ(read_rest(in), want) << size;
    EXPECT_FALSE(in.bad()) << size;
  }
}

TEST(ReadRest, ReadsOnFromWhereTheStreamStands) {
  std::istringstream in("head\nrest of it");
  std::string head;
  std::getline(in, head);
  EXPECT_EQ(read_rest(in), "rest of it");
}

TEST(ReadRest, FillsAByteVector) {
  const std::string want = bytes_of(5000);
  std::istringstream in(want);
  const auto got = read_rest<std::vector<std::uint8_t>>(in);
  EXPECT_EQ(std::string(got.begin(), got.end()), want);
}

}  // namespace
}  // namespace korvane::base
