#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace korvane::ui {

// The application-wide filter that turns key presses into actions: it reads the keystroke,
// walks the focused widget's key contexts through the application keymap and dispatches
// the winning binding's action. A keystroke bound to the no-op action, bound to an action
// that nobody handles or whose listeners all decline it now, or not bound at all goes on
// to the focused widget.
class KeyDispatcher final : public QObject {
 public:
  explicit KeyDispatcher(QObject* parent = nullptr) : QObject(parent) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool handle(QWidget* target, QKeyEvent* key, bool run);
};

// Installs the filter on the application once; later calls do nothing.
void install_key_dispatcher();

}  // namespace korvane::ui
