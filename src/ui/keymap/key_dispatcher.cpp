#include "ui/keymap/key_dispatcher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <utility>

#include "ui/keymap/action_dispatch.h"
#include "ui/keymap/key_context.h"
#include "ui/keymap/keymap.h"

namespace korvane::ui {

bool KeyDispatcher::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  // A key event travels up the parents when a widget ignores it; only its first stop,
  // the focused widget (or a window without one), decides. A window that is not the
  // active one (no window manager, focus under the pointer) still delivers its keys to
  // its own focused widget.
  auto* focus = QApplication::focusWidget();
  if (!focus) focus = widget->window()->focusWidget();
  if (focus ? widget != focus : !widget->isWindow()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (type == QEvent::ShortcutOverride) {
    declined_.reset();
    // Claim the key for the keymap so that Qt's own shortcuts do not take it first.
    if (!handle(widget, key, false)) {
      declined_ = Declined{widget, facts_of(*key)};
      return false;
    }
    key->accept();
    return true;
  }
  // Only the press right after its override is answered by it; any later key is looked up.
  const std::optional<Declined> declined = std::exchange(declined_, std::nullopt);
  if (declined && declined->target.data() == widget && declined->facts == facts_of(*key)) return false;
  return handle(widget, key, true);
}

KeyDispatcher::KeyFacts KeyDispatcher::facts_of(const QKeyEvent& key) {
  return {key.key(), key.modifiers().toInt(), key.nativeScanCode(), key.timestamp(), key.isAutoRepeat()};
}

bool KeyDispatcher::handle(QWidget* target, QKeyEvent* key, bool run) {
  auto stroke = keystroke_from_qt(key->key(), key->modifiers().toInt());
  if (!stroke) return false;
  const auto* binding = app_keymap().resolve(*stroke, key_context_chain(target));
  if (!binding || is_no_op(binding->action)) return false;
  // A listener that declines (a find step with the find bar closed) lets the key go on.
  if (!has_taker(target, binding->action)) return false;
  if (run) {
    // The binding may go away while its action runs (a keymap rebuild): keep a copy.
    const ActionValue action = binding->action;
    dispatch_action(target, action);
  }
  return true;
}

void install_key_dispatcher() {
  static QPointer<KeyDispatcher> installed;
  auto* app = QCoreApplication::instance();
  if (!app || installed) return;
  installed = new KeyDispatcher(app);
  app->installEventFilter(installed);
}

}  // namespace korvane::ui
