#include "base/free_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace korvane::base {
namespace {

#ifdef __GLIBC__
// The bytes in blocks that have pages of their own.
std::size_t mapped_bytes() {
  return ::mallinfo2().hblkhd;
}

// After a larger block came and went, glibc alone would place a block of a few MiB inside a
// heap, where its pages stay once it is freed; set up, it gets pages of its own, and the
// freeing gives them back.
TEST(FreeMemory, LargeBlocksKeepPagesOfTheirOwn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
#endif
  keep_large_blocks_apart();
  constexpr std::size_t kLarger = 16 << 20, kLarge = 2 << 20, kSmall = 64 << 10;
  void* larger = std::malloc(kLarger);
  ASSERT_NE(larger, nullptr);
  std::free(larger);
  const std::size_t before = mapped_bytes();
  void* large = std::malloc(kLarge);
  void* small = std::malloc(kSmall);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_GE(mapped_bytes(), before + kLarge) << "the large block has pages of its own";
  EXPECT_LT(mapped_bytes(), before + kLarge + kSmall) << "a small one stays in the heap";
  std::free(large);
  EXPECT_EQ(mapped_bytes(), before) << "and its pages went back when it was freed";
  std::free(small);
}
#endif

}  // namespace
}  // namespace korvane::base
