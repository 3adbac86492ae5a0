#pragma once

// Puts a fetcher of the test's own in place of the workspace feed's from now on; the one
// it replaced comes back by setting it again.

#include <memory>
#include <utility>

#include "promotion/promotions.h"

namespace korvane::promotion {

struct DefaultFeedFetcherSeam {
  static void set(std::shared_ptr<FeedFetcher> fetcher) { DefaultFeedFetcher::slot() = std::move(fetcher); }
};

namespace testing {

inline void set_default_feed_fetcher(std::shared_ptr<FeedFetcher> fetcher) {
  DefaultFeedFetcherSeam::set(std::move(fetcher));
}

}  // namespace testing
}  // namespace korvane::promotion
