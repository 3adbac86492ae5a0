#pragma once

// How far a bucket's clock runs from ours, in seconds: a test checks that a skewed server's
// signatures still hold.

#include <atomic>
#include <cstdint>

#include "sync/s3_store.h"

namespace korvane::sync {

struct S3StoreWatch {
  static std::int64_t clock_offset(const S3Store& store) { return store.clock_offset_.load(std::memory_order_relaxed); }
};

namespace testing {

inline std::int64_t clock_offset(const S3Store& store) {
  return S3StoreWatch::clock_offset(store);
}

}  // namespace testing
}  // namespace korvane::sync
