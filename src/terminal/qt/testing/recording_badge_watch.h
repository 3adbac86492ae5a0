#pragma once

// A recording badge's text and whether its dot is lit: a test checks what a recording shows.

#include "terminal/qt/recording_badge.h"

namespace korvane::terminal {

struct RecordingBadgeWatch {
  static QString text(const RecordingBadge& badge) { return badge.text_; }
  // The blink's phase: the dot is faded while it is off.
  static bool dot_shown(const RecordingBadge& badge) { return badge.dot_shown_; }
};

namespace testing {

inline QString text(const RecordingBadge& badge) {
  return RecordingBadgeWatch::text(badge);
}

inline bool dot_shown(const RecordingBadge& badge) {
  return RecordingBadgeWatch::dot_shown(badge);
}

}  // namespace testing
}  // namespace korvane::terminal
