#pragma once

// For tests that drive the kit's windows as the user sees them: the dialog on show and
// waits that keep the event loop turning.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/dialog.h"
#include "shared/kit_style.h"

namespace korvane::shared::testing {

// Shows `window` at a size its dialogs fit over: true once it is on screen.
inline bool show_window(QWidget& window, QSize size = {800, 600}) {
  window.resize(size);
  window.show();
  return QTest::qWaitForWindowExposed(&window);
}

// The dialog on show now with that element id (any dialog on show when `id` is empty), or null.
inline Dialog* visible_dialog(std::string_view id = {}) {
  const QString wanted = QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<Dialog*>(top); d && d->isVisible() && (id.empty() || d->objectName() == wanted))
      return d;
  return nullptr;
}

// The dialog with that element id once it shows, or null when it has not within `ms`.
inline Dialog* shown_dialog(std::string_view id, int ms = 30000) {
  Dialog* found = nullptr;
  (void)QTest::qWaitFor([&] { return (found = visible_dialog(id)) != nullptr; }, ms);
  return found;
}

// Pixels of `area` (the whole image when empty) whose red, green and blue differ from
// `colour` by less than `tolerance` together.
inline int pixels_near(const QImage& image, const QColor& colour, QRect area = {}, int tolerance = 40) {
  const QRect within = area.isEmpty() ? image.rect() : area.intersected(image.rect());
  int count = 0;
  for (int y = within.top(); y <= within.bottom(); ++y)
    for (int x = within.left(); x <= within.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      count +=
          std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <
          tolerance;
    }
  return count;
}

// The same of `area` (the whole widget when empty) as the widget draws it, nearer still.
inline int pixels_near(QWidget* widget, const QColor& colour, const QRect& area = {}, int slack = 24) {
  return pixels_near((area.isNull() ? widget->grab() : widget->grab(area)).toImage(), colour, {}, slack);
}

// The colour the widget draws at `at`, a point of its own in device-independent pixels.
inline QRgb drawn_colour(QWidget* widget, QPoint at) {
  const QImage image = widget->grab().toImage();
  return QColor(image.pixel(at * image.devicePixelRatio())).rgb();
}

// Whether the field draws the border of a refused input, read at its left edge once the
// events so far are handled.
inline bool marked_refused(QWidget* field) {
  QApplication::processEvents();
  return drawn_colour(field, QPoint(0, field->height() / 2)) == kit_style().color("danger.background").rgb();
}

// Whether the widget `watched` follows is deleted or hidden. The pointer is read once: read
// again after its check, it may have gone null meanwhile as far as the optimiser knows.
template <class W>
bool closed(const QPointer<W>& watched) {
  const W* const live = watched.data();
  return live == nullptr || !live->isVisible();
}

// The widget `watched` follows, read once; a test whose widget has gone fails by the
// exception rather than reading through null.
template <class W>
W& alive(const QPointer<W>& watched) {
  W* const live = watched.data();
  if (live == nullptr) throw std::logic_error("the widget has gone");
  return *live;
}

// What an accessor gives (a widget, the state it shows), which must be there; as alive()
// when it is not.
template <class T>
T& alive(T* const given) {
  if (given == nullptr) throw std::logic_error("the object asked for is not there");
  return *given;
}

// Whether `done` came to hold within `ms`, the events delivered meanwhile.
inline bool wait_for(const std::function<bool()>& done, int ms = 30000) {
  return QTest::qWaitFor(done, ms);
}

// How many pixels of `widget` (of `area` of it, when given), drawn now, lie within `distance`
// of `colour` in each channel (where pixels_near adds the channels' differences up): the colour its text is drawn in, read as the user sees it
// rather than from a property.
inline int pixels_within(QWidget* widget, const QColor& colour, int distance = 40, QRect area = {}) {
  const QImage image = widget->grab().toImage();
  area = area.isNull() ? image.rect() : area.intersected(image.rect());
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= distance && std::abs(c.green() - colour.green()) <= distance &&
          std::abs(c.blue() - colour.blue()) <= distance)
        ++count;
    }
  return count;
}

// What is wrong with a tag that should wear `color` as a tint, read from its window's
// pixels: its fill the colour at 12 % over what lies beside it (two pixels to its right), its
// top edge at about 30 %, and its text in the colour. Empty when it is right.
inline std::string tint_fault(QWidget* tag, const QColor& color) {
  QWidget* window = tag->window();
  const QPoint at = tag->mapTo(window, QPoint(0, 0));
  const QImage drawn = window->grab(QRect(at, tag->size())).toImage();
  const QColor under =
      window->grab(QRect(at + QPoint(tag->width() + 1, tag->height() / 2), QSize(1, 1))).toImage().pixelColor(0, 0);
  const auto blend = [&](double a) {
    return QColor::fromRgbF(float(under.redF() * (1 - a) + color.redF() * a),
                            float(under.greenF() * (1 - a) + color.greenF() * a),
                            float(under.blueF() * (1 - a) + color.blueF() * a));
  };
  const auto apart = [](const QColor& x, const QColor& y) {
    return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) + std::abs(x.blue() - y.blue());
  };
  const auto name = [](const QColor& c) { return c.name().toStdString(); };
  const QColor fill = drawn.pixelColor(3, drawn.height() / 2);
  if (apart(fill, blend(0.12)) > 12) return "fill " + name(fill) + ", not " + name(blend(0.12));
  const QColor edge = drawn.pixelColor(drawn.width() / 2, 0);
  if (apart(edge, blend(0.3)) > 36) return "edge " + name(edge) + ", not " + name(blend(0.3));
  if (pixels_near(drawn, color, {}, 48) == 0) return "no text in " + name(color);
  return {};
}

// What is wrong with a badge that should stand on the line of the shown label `name` says,
// after it: the name shown whole, the badge's vertical centre within that label's height, its
// left edge past the name's text. Empty when it is right.
inline std::string beside_fault(QWidget* root, const QString& name, QWidget* badge) {
  if (!badge || !badge->isVisible()) return "no badge shown";
  QLabel* label = nullptr;
  for (QLabel* l : root->findChildren<QLabel*>())
    if (l->isVisible() && l != badge && (l->text() == name || l->accessibleName() == name)) label = l;
  if (!label) return "no label shows " + name.toStdString();
  const QRect line(label->mapTo(root, QPoint(0, 0)), label->size());
  const QRect tag(badge->mapTo(root, QPoint(0, 0)), badge->size());
  const int text_end = line.left() + label->fontMetrics().horizontalAdvance(name);
  const auto at = [](const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
  };
  if (tag.center().y() < line.top() || tag.center().y() > line.bottom())
    return "badge at " + at(tag) + " off the name's line " + at(line);
  if (line.width() < text_end - line.left()) return "the name is cut to " + at(line);
  if (tag.left() < text_end) return "badge at " + at(tag) + " not after the name " + at(line);
  return {};
}

// The columns inside a button's border and focus ring (three pixels) whose middle rows differ
// from its face (its colour at the top middle, inside the ring): [first, last) runs of ink,
// its icons' and its label's, left to right.
inline std::vector<std::pair<int, int>> ink_runs(const QImage& image) {
  const QColor face = image.pixelColor(image.width() / 2, 3);
  auto inked = [&](int x) {
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) + std::abs(c.blue() - face.blue()) > 90)
        return true;
    }
    return false;
  };
  std::vector<std::pair<int, int>> runs;
  const int border = 3;
  for (int x = border; x < image.width() - border; ++x) {
    if (!inked(x)) continue;
    if (runs.empty() || runs.back().second != x) runs.push_back({x, x});
    runs.back().second = x + 1;
  }
  return runs;
}

inline std::vector<std::pair<int, int>> ink_runs(QWidget* w) {
  return ink_runs(w->grab().toImage());
}

}  // namespace korvane::shared::testing
