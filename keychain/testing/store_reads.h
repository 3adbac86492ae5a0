#pragma once

// How many reads reached a memory store: a test of a cache in front of it sees which
// answers came from the cache.

#include <mutex>

#include "keychain/credential_store.h"

namespace korvane::keychain {

struct MemoryStoreReads {
  static int count(const MemoryCredentialStore& store) {
    std::lock_guard lock(store.mutex_);
    return store.reads_;
  }
};

namespace testing {

inline int store_reads(const MemoryCredentialStore& store) {
  return MemoryStoreReads::count(store);
}

}  // namespace testing
}  // namespace korvane::keychain
