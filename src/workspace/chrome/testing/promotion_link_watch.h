#pragma once

// The colour a promotion link is given by its feed, none for the theme's own: a test checks
// what a feed's colour does.

#include "workspace/chrome/promotion_link.h"

namespace korvane::workspace {

struct PromotionLinkWatch {
  // The colour a text link is drawn in; invalid: the theme's.
  static const QColor& color(const PromotionLink& link) { return link.color_; }
};

namespace testing {

inline const QColor& color(const PromotionLink& link) {
  return PromotionLinkWatch::color(link);
}

}  // namespace testing
}  // namespace korvane::workspace
