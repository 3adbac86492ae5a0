#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class QKeyEvent;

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

  // The key of a ShortcutOverride the keymap left alone: Qt sends its KeyPress right after,
  // to the same widget, and the keymap's answer is the same, so it is not looked up twice.
  struct KeyFacts {
    int key = 0;
    unsigned modifiers = 0;
    quint32 scan_code = 0;
    quint64 timestamp = 0;
    bool repeat = false;
    bool operator==(const KeyFacts&) const = default;
  };
  struct Declined {
    QPointer<QWidget> target;
    KeyFacts facts;
  };
  static KeyFacts facts_of(const QKeyEvent& key);
  std::optional<Declined> declined_;
};

// Installs the filter on the application once; later calls do nothing.
void install_key_dispatcher();

}  // namespace korvane::ui
