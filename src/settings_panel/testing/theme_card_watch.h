#pragma once

// A theme card's name, the radius of its badge and where and in what its preview draws: a
// test checks how a card is drawn.

#include <QColor>
#include <QRect>

#include "settings_panel/theme_picker.h"

namespace korvane::settings_panel {

struct ThemeCardWatch {
  static double badge_radius(const ThemeCard& card) { return card.badge_radius_; }
  static QString name(const ThemeCard& card) { return card.name_; }
  static QRect preview_box(const ThemeCard& card) { return card.preview_rect(); }
  static double rem(const ThemeCard& card) { return card.rem_; }
  static double preview_radius(const ThemeCard& card) { return card.preview_radius_; }
  static QRgb preview_background(const ThemeCard& card) { return QColor::fromRgb(card.theme_.background).rgb(); }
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
