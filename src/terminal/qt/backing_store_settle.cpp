#include "terminal/qt/backing_store_settle.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace korvane::terminal {

void settle_backing_store(QWidget& widget, const QRegion& region) {
  if (region.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  QWidget* top = widget.window();
  QBackingStore* store = top->backingStore();
  QWindow* window = top->windowHandle();
  if (!store || !window || window->format().hasAlpha() || top->testAttribute(Qt::WA_TranslucentBackground)) return;
  // A store that waits for its new size is resized by the next paint, not here.
  if (store->size() != top->size()) return;
  store->beginPaint(region.translated(widget.mapTo(top, QPoint())));
  store->endPaint();
}

}  // namespace korvane::terminal
