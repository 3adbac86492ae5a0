/*
 * Posts tasks to the thread of the Qt application object, queued even when the caller is already
 * on that thread.
 */
#include "ui/dispatcher.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace korvane::ui {

void post_to_ui(std::function<void()> task) {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void post_to_ui_after(int delay_ms, std::function<void()> task) {
  // The timer starts inside a posted task because it needs a thread with an event loop; the delay
  // counts from when that task runs.
  post_to_ui([delay_ms, task = std::move(task)]() mutable {
    QTimer::singleShot(delay_ms, QCoreApplication::instance(), std::move(task));
  });
}

bool on_ui_thread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace korvane::ui
