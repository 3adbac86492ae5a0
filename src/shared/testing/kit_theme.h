#pragma once

// The kit's theme applied for one test, and the application's look as it was put back after
// it: a test that draws in both themes leaves the next test the look it found.

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QString>

#include "shared/qt_theme.h"
#include "shared/theme_kit.h"

namespace korvane::shared::testing {

class ThemeForATest {
 public:
  ThemeForATest() = default;
  ThemeForATest(const ThemeForATest&) = delete;
  ThemeForATest& operator=(const ThemeForATest&) = delete;
  ~ThemeForATest() {
    qApp->setStyleSheet(sheet_);
    qApp->setFont(font_);
    qApp->setPalette(palette_);
  }

  // The light or dark theme at that interface font size, applied and settled.
  void use(bool dark, float font_size = 14.0f) {
    kit_.font_size = font_size;
    kit_.switch_mode(dark);
    apply_kit_to_qt(kit_);
    QApplication::processEvents();
  }

 private:
  QPalette palette_ = qApp->palette();
  QFont font_ = qApp->font();
  QString sheet_ = qApp->styleSheet();
  ThemeKit kit_;
};

}  // namespace korvane::shared::testing
