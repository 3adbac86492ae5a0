#include "shared/modal_wait.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <utility>

namespace korvane::shared {

ModalWait::ModalWait(std::function<void()> then, QObject* parent) : QObject(parent), then_(std::move(then)) {}

bool ModalWait::wait_for_open_dialog() {
  QWidget* const modal = QApplication::activeModalWidget();
  if (!modal) return false;
  if (waiting_ && watched_ == modal) return true;
  stop_watching();
  watched_ = modal;
  waiting_ = true;
  modal->installEventFilter(this);
  // A dialog deleted without being hidden first still ends the wait.
  connect(modal, &QObject::destroyed, this, &ModalWait::closed, Qt::UniqueConnection);
  return true;
}

bool ModalWait::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watched_ && event->type() == QEvent::Hide) closed();
  return QObject::eventFilter(watched, event);
}

void ModalWait::closed() {
  // Once per wait, though a deleted dialog may both hide and go.
  if (!std::exchange(waiting_, false)) return;
  stop_watching();
  // On the next turn: a dialog that hides is still on the modal stack while it does.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (then_) then_();
      },
      Qt::QueuedConnection);
}

void ModalWait::stop_watching() {
  if (watched_) {
    watched_->removeEventFilter(this);
    disconnect(watched_, &QObject::destroyed, this, &ModalWait::closed);
  }
  watched_ = nullptr;
}

}  // namespace korvane::shared
