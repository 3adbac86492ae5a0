#include "ui/after_release.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace korvane::ui {
namespace {

// Watches the application's events for the last release; gone once it has seen it.
class ReleaseWatch : public QObject {
 public:
  ReleaseWatch(QObject* context, std::function<void()> then) : context_(context), then_(std::move(then)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The same release passes here once per receiver on its way up: only the first counts.
    if (done_ || event->type() != QEvent::MouseButtonRelease) return false;
    if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton) return false;
    done_ = true;
    // After the release has reached its widget: a button has clicked by then.
    QTimer::singleShot(0, this, [this] {
      if (context_) then_();
      deleteLater();
    });
    return false;
  }

 private:
  QPointer<QObject> context_;
  std::function<void()> then_;
  bool done_ = false;
};

}  // namespace

void after_mouse_release(QObject* context, std::function<void()> then) {
  if (QGuiApplication::mouseButtons() == Qt::NoButton) {
    QTimer::singleShot(0, context, std::move(then));
    return;
  }
  new ReleaseWatch(context, std::move(then));
}

}  // namespace korvane::ui
