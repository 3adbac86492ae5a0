#pragma once

// Something that must not show over another dialog waits for the dialog open now to hide
// or go, instead of looking again and again.

#include <QObject>
#include <QPointer>
#include <functional>

class QEvent;
class QWidget;

namespace korvane::shared {

class ModalWait : public QObject {
 public:
  // `then` runs once per wait, on the turn after the dialog hid or went, when it has left the
  // modal stack. A dialog still open under it is not waited for: `then` looks again.
  explicit ModalWait(std::function<void()> then, QObject* parent = nullptr);

  // Waits for the dialog open now, if any: false when none is open (and nothing waits).
  bool wait_for_open_dialog();

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closed();
  void stop_watching();

  std::function<void()> then_;
  QPointer<QWidget> watched_;
  bool waiting_ = false;
};

}  // namespace korvane::shared
