#pragma once

// For tests that check a colour by what is drawn: how many pixels of a grab are near a colour.

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>

namespace korvane::shared::testing {

// Pixels of `area` (the whole image when empty) whose red, green and blue differ from
// `color` by less than `tolerance` together.
inline int pixels_near(const QImage& image, const QColor& color, QRect area = {}, int tolerance = 40) {
  const QRect within = area.isEmpty() ? image.rect() : area.intersected(image.rect());
  int count = 0;
  for (int y = within.top(); y <= within.bottom(); ++y)
    for (int x = within.left(); x <= within.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      count +=
          std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) <
          tolerance;
    }
  return count;
}

}  // namespace korvane::shared::testing
