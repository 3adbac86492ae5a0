#include "ui/after_first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace korvane::ui {
namespace {

// Watches the application's paint events for the window's own or one of its widgets';
// gone once it has seen one. The window's widgets are painted from its expose, which
// reaches no filter on the widget itself.
class PaintWatch : public QObject {
 public:
  PaintWatch(QWidget* window, std::function<void()> then) : QObject(window), window_(window), then_(std::move(then)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (done_ || event->type() != QEvent::Paint || !receiver->isWidgetType()) return false;
    if (static_cast<QWidget*>(receiver)->window() != window_) return false;
    done_ = true;
    QCoreApplication::instance()->removeEventFilter(this);
    // After the whole frame has been painted and sent to the screen.
    QTimer::singleShot(0, this, [this] {
      if (window_) then_();
      deleteLater();
    });
    return false;
  }

 private:
  QPointer<QWidget> window_;
  std::function<void()> then_;
  bool done_ = false;
};

}  // namespace

void after_first_paint(QWidget* window, std::function<void()> then) {
  new PaintWatch(window, std::move(then));
}

}  // namespace korvane::ui
