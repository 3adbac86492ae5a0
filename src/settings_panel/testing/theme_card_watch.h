#pragma once

// A theme card's name and the radius of its badge: a test checks how a card is drawn.

#include "settings_panel/theme_picker.h"

namespace korvane::settings_panel {

struct ThemeCardWatch {
  static double badge_radius(const ThemeCard& card) { return card.badge_radius_; }
  static QString name(const ThemeCard& card) { return card.name_; }
};

namespace testing {

inline double badge_radius(const ThemeCard& card) {
  return ThemeCardWatch::badge_radius(card);
}

inline QString name(const ThemeCard& card) {
  return ThemeCardWatch::name(card);
}

}  // namespace testing
}  // namespace korvane::settings_panel
