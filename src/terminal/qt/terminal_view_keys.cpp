// Keys, the input method, focus and drops: how the window system's input reaches the view.
#include "terminal/qt/terminal_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include "shared/local_file_url.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::terminal {
namespace {

std::optional<std::string> key_name(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return "enter";
    case Qt::Key_Escape: return "escape";
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return "tab";
    case Qt::Key_Backspace: return "backspace";
    case Qt::Key_Space: return "space";
    case Qt::Key_Up: return "up";
    case Qt::Key_Down: return "down";
    case Qt::Key_Left: return "left";
    case Qt::Key_Right: return "right";
    case Qt::Key_Home: return "home";
    case Qt::Key_End: return "end";
    case Qt::Key_Insert: return "insert";
    case Qt::Key_Delete: return "delete";
    case Qt::Key_PageUp: return "pageup";
    case Qt::Key_PageDown: return "pagedown";
    default: break;
  }
  if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F12) return "f" + std::to_string(e->key() - Qt::Key_F1 + 1);
  if (e->key() >= 0x20 && e->key() < 0x7f) {
    char c = char(e->key());
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return std::string(1, c);
  }
  // Below Qt's own key range a key code is the character on the key, upper case; a layout's
  // letters (é, ß, ü, Cyrillic) are named by it like a-z, so Alt and Control reach them too.
  const auto code = char32_t(e->key());
  if (code < 0x01000000 && code > 0x7f && QChar::isPrint(code))
    return QString::fromUcs4(&code, 1).toLower().toStdString();
  // A key Qt has no code for still types its text: the text names it.
  const auto text = e->text().toUcs4();
  if ((code == 0 || code == Qt::Key_unknown) && !text.isEmpty() && QChar::isPrint(text.front())) {
    const char32_t first = text.front();
    return QString::fromUcs4(&first, 1).toLower().toStdString();
  }
  return std::nullopt;
}

bool printable(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  return true;
}

}  // namespace

bool TerminalView::event(QEvent* e) {
  // Tab and Backtab belong to the program, not to the focus chain.
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  if (e->type() == QEvent::ToolTip && show_link_tooltip(static_cast<QHelpEvent*>(e)->globalPos())) return true;
  return QWidget::event(e);
}

void TerminalView::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  const LifecycleState state = engine_->lifecycle().state;
  if ((state == LifecycleState::Exited || state == LifecycleState::Failed) && !e->isAutoRepeat() &&
      (mods & ~Qt::KeypadModifier) == Qt::NoModifier && !session_end_answered_ &&
      (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
    const auto& act = e->key() == Qt::Key_Space ? options_.close_action : options_.reconnect_action;
    if (act) {
      session_end_answered_ = true;
      ui::dispatch_action(this, *act);
      return;
    }
  }
  auto name = key_name(e);
  if (!name) return QWidget::keyPressEvent(e);
  Keystroke key;
  key.key = *name;
  if (printable(e->text())) key.typed = e->text().toStdString();
  key.modifiers.control = mods & Qt::ControlModifier;
  key.modifiers.alt = mods & Qt::AltModifier;
  key.modifiers.shift = mods & Qt::ShiftModifier || e->key() == Qt::Key_Backtab;
  key.modifiers.platform = mods & Qt::MetaModifier;
  if (send_terminal_input(key)) return;
  // Printable text without Control or Alt: the committed text of the keyboard.
  if (!key.modifiers.control && !key.modifiers.alt && !key.modifiers.platform && key.typed) {
    send_terminal_input(InputBytes{*key.typed});
    return;
  }
  QWidget::keyPressEvent(e);
}

void TerminalView::inputMethodEvent(QInputMethodEvent* e) {
  if (!e->commitString().isEmpty()) {
    composition_.clear();
    send_terminal_input(InputBytes{e->commitString().toStdString()});
  }
  // A composition starts or changes at the prompt: a scrolled-back view comes down to it.
  if (!e->preeditString().isEmpty() && e->preeditString() != composition_) {
    engine_->scroll_to_bottom_for_input();
    refresh();
  }
  composition_ = e->preeditString();
  composition_range_ = {0, 0};
  for (const auto& attr : e->attributes())
    if (attr.type == QInputMethodEvent::TextFormat && attr.length > 0)
      composition_range_ = {attr.start, attr.start + attr.length};
  update();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
    const auto& m = painter_.metrics();
    const QPointF o = grid_origin();
    const double row = content_.cursor_row ? *content_.cursor_row : 0;
    return QRectF(o.x() + content_.cursor_column * m.cell_width, o.y() + row * m.line_height, m.cell_width,
                  m.line_height)
        .toAlignedRect();
  }
  if (query == Qt::ImEnabled) return true;
  if (query == Qt::ImFont) return painter_.metrics().font;
  return QWidget::inputMethodQuery(query);
}

void TerminalView::focusInEvent(QFocusEvent* e) {
  focused_ = true;
  cursor_shown_ = true;
  engine_->report_focus_change(true);
  update_blink_timer(engine_->cursor_style().blinking);
  update();
  QWidget::focusInEvent(e);
}

void TerminalView::focusOutEvent(QFocusEvent* e) {
  // A context menu taking the keyboard for a moment is no blur.
  if (e->reason() == Qt::PopupFocusReason) return QWidget::focusOutEvent(e);
  focused_ = false;
  cursor_shown_ = false;
  selecting_ = false;
  engine_->report_focus_change(false);
  update_blink_timer(false);
  update();
  QWidget::focusOutEvent(e);
}

void TerminalView::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TerminalView::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths;
  for (const auto& path : shared::local_file_paths(e->mimeData()->urls())) paths.push_back(path.string());
  handle_dropped_paths(paths);
  e->acceptProposedAction();
}

}  // namespace korvane::terminal
