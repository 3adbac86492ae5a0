#pragma once

// How far a bucket's clock runs from ours, in seconds: a test checks that a skewed server's
// signatures still hold. The endpoint and region an opened store settled on: a test checks
// how a location was normalised.

#include <atomic>
#include <cstdint>
#include <string>

#include "sync/s3_signing.h"
#include "sync/s3_store.h"

namespace korvane::sync {

struct S3StoreWatch {
  static std::int64_t clock_offset(const S3Store& store) { return store.clock_offset_.load(std::memory_order_relaxed); }
  static const S3Endpoint& endpoint(const S3Store& store) { return store.endpoint_; }
  static const std::string& region(const S3Store& store) { return store.credentials_.region; }
};

namespace testing {

inline std::int64_t clock_offset(const S3Store& store) {
  return S3StoreWatch::clock_offset(store);
}

inline const S3Endpoint& endpoint(const S3Store& store) {
  return S3StoreWatch::endpoint(store);
}

inline const std::string& region(const S3Store& store) {
  return S3StoreWatch::region(store);
}

}  // namespace testing
}  // namespace korvane::sync
