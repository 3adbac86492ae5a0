#pragma once

// How many secrets a tab's cache holds: a test sees that typing one again replaces it.

#include <cstddef>
#include <mutex>

#include "ssh/auth/secret.h"

namespace korvane::ssh {

struct TypedSecretCount {
  static std::size_t count(const TypedSecretCache& cache) {
    std::lock_guard lock(cache.mutex_);
    return cache.entries_.size();
  }
};

namespace testing {

inline std::size_t typed_secret_count(const TypedSecretCache& cache) {
  return TypedSecretCount::count(cache);
}

}  // namespace testing
}  // namespace korvane::ssh
