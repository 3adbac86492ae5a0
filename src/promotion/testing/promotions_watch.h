#pragma once

// Whether the promotions have a feed to fetch and are fetching it: a test checks when a fetch
// starts and that a setting turns the feed off.

#include "promotion/promotions.h"

namespace korvane::promotion {

struct PromotionsWatch {
  static bool has_source(const Promotions& promotions) { return promotions.source_.has_value(); }
  static bool fetching(const Promotions& promotions) { return static_cast<bool>(promotions.pending_); }
};

namespace testing {

inline bool has_source(const Promotions& promotions) {
  return PromotionsWatch::has_source(promotions);
}

inline bool fetching(const Promotions& promotions) {
  return PromotionsWatch::fetching(promotions);
}

}  // namespace testing
}  // namespace korvane::promotion
