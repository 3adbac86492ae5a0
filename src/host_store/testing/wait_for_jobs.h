#pragma once

// Blocks until every secret job the store started so far has run (their results still
// arrive on the UI thread): a test reads the keychain its change wrote.

#include "host_store/store.h"

namespace korvane::host {

struct HostStoreJobsWatch {
  static void wait(const HostStore& store) { store.lane_.wait(); }
};

namespace testing {

inline void wait_for_jobs(const HostStore& store) {
  HostStoreJobsWatch::wait(store);
}

}  // namespace testing
}  // namespace korvane::host
