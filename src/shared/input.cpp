/*
 * Single-line and multi-line text fields in the kit's style, and a parser for port numbers. Both
 * fields keep their look in dynamic properties such as "kitInvalid", so a change of state sets the
 * property and then repolishes the widget. Both event() overrides give polish_waits() the first
 * say, and an edit by the user clears the invalid mark.
 */
#include "shared/input.h"

#include <QAction>
#include <QFontMetrics>
#include <QFocusEvent>
#include <QKeyEvent>
#include <algorithm>

#include "shared/icon.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {

TextInput::TextInput(std::string_view element_id, const QString& placeholder, QWidget* parent) : QLineEdit(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setProperty("kitInput", true);
  setPlaceholderText(placeholder);
  // textEdited fires for the user's edits but not for setText(), so filling the field from code
  // leaves the mark as it is.
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (invalid()) set_invalid(false);
  });
}

bool TextInput::event(QEvent* event) {
  if (polish_waits(this, event)) return true;
  // Runs before the base class, whose own focus handling selects the whole text unless a selection
  // already exists.
  if (event->type() == QEvent::FocusIn) select_from_end(static_cast<QFocusEvent*>(event)->reason());
  return QLineEdit::event(event);
}

// Reached by the keyboard, the field selects its whole text; selected from its end back to
// its start, the cursor stays at the start and a long value (a serial port's path) shows
// from there, as it is read, instead of from its end.
void TextInput::select_from_end(Qt::FocusReason reason) {
  const bool by_keys =
      reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
  if (!by_keys || hasSelectedText() || !inputMask().isEmpty() || text().isEmpty()) return;
  // The negative length puts the cursor at the start: for 12 characters the anchor is at 12 and
  // the cursor at 0.
  setSelection(int(text().size()), -int(text().size()));
}

void TextInput::set_least_by_placeholder() {
  least_by_placeholder_ = true;
  updateGeometry();
}

// Qt's wished width is 17 "x" wide plus the frame, margins and icons: the same room around
// the placeholder, and a pixel for the cursor.
QSize TextInput::minimumSizeHint() const {
  const QSize least = QLineEdit::minimumSizeHint();
  if (!least_by_placeholder_ || placeholderText().isEmpty()) return least;
  const QFontMetrics metrics = fontMetrics();
  // With a wished width of 150 and an "x" 7 wide, the surroundings take 150 - 119 = 31, so a
  // placeholder 200 wide needs 31 + 200 + 1 = 232.
  const int around = sizeHint().width() - 17 * metrics.horizontalAdvance(u'x');
  return {std::max(least.width(), around + metrics.horizontalAdvance(placeholderText()) + 1), least.height()};
}

// Masking adds one eye button, whose toggle switches the echo mode; masking again reuses it, since
// reveal_ is already set. The button's name is built from the field's object name at that moment.
void TextInput::set_masked(bool masked) {
  setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
  if (masked && !reveal_) {
    reveal_ = addAction(kit_icon("icons/eye.svg", "muted.foreground"), QLineEdit::TrailingPosition);
    reveal_->setObjectName(objectName() + QStringLiteral("-reveal"));
    reveal_->setCheckable(true);
    connect(reveal_, &QAction::toggled, this, [this](bool shown) {
      setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
      reveal_->setIcon(kit_icon(shown ? "icons/eye-off.svg" : "icons/eye.svg", "muted.foreground"));
    });
  } else if (!masked && reveal_) {
    removeAction(reveal_);
    delete reveal_;
    // Cleared so that a later masking builds a new button instead of using the deleted one.
    reveal_ = nullptr;
  }
}

void TextInput::set_invalid(bool invalid) {
  if (has_role(this, "kitInvalid", invalid)) return;
  setProperty("kitInvalid", invalid);
  repolish(this);
}

bool TextInput::invalid() const {
  // A property that was never set converts to false, so a new field counts as valid.
  return property("kitInvalid").toBool();
}

void TextInput::set_mono(bool mono) {
  // Qualified because the member of the same name hides the free function.
  shared::set_mono(this, mono);
  repolish(this);
}

// Handlers add up: a second call connects another one and replaces nothing. Changes made by
// setText() are reported too, unlike with textEdited.
void TextInput::on_change(std::function<void(const QString&)> handler) {
  connect(this, &QLineEdit::textChanged, this, [h = std::move(handler)](const QString& t) { h(t); });
}

void TextInput::on_submit(std::function<void()> handler) {
  connect(this, &QLineEdit::returnPressed, this, [h = std::move(handler)] { h(); });
}

TextArea::TextArea(std::string_view element_id, const QString& placeholder, QWidget* parent) : QPlainTextEdit(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setProperty("kitInput", true);
  setPlaceholderText(placeholder);
  setTabChangesFocus(true);
  // Unlike the single-line field's signal, textChanged also fires when code replaces the text, so
  // set the text first and mark it invalid afterwards.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (invalid()) set_invalid(false);
  });
}

bool TextArea::event(QEvent* event) {
  if (polish_waits(this, event)) return true;
  // Ctrl+Enter belongs to the form, because the text keeps Enter for its own lines.
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad's Enter carries KeypadModifier, which is masked out here. Any further modifier,
    // as in Ctrl+Shift+Enter, leaves the key to the text.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
      // Left unaccepted, the key press travels on to the parent widget.
      event->ignore();
      return false;
    }
  }
  return QPlainTextEdit::event(event);
}

void TextArea::set_mono(bool mono) {
  shared::set_mono(this, mono);
  repolish(this);
}

void TextArea::set_invalid(bool invalid) {
  if (has_role(this, "kitInvalid", invalid)) return;
  setProperty("kitInvalid", invalid);
  repolish(this);
}

bool TextArea::invalid() const {
  return property("kitInvalid").toBool();
}

void TextArea::set_tab_moves_focus(bool moves) {
  setTabChangesFocus(moves);
}

void TextArea::on_change(std::function<void(const QString&)> handler) {
  connect(this, &QPlainTextEdit::textChanged, this, [this, h = std::move(handler)] { h(toPlainText()); });
}

// Accepts 1 to 65535 in decimal, with surrounding white space, one leading plus and leading zeros
// allowed: " +0022 " gives 22. Blank text, a lone "+", a minus sign or a space after the plus
// gives nullopt.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Leading zeros are fine; capping keeps a long number from wrapping round.
    value = std::min(value * 10 + unsigned(c - '0'), 65536u);
  }
  // Anything too large was capped at 65536 and stays there through further digits, so "99999" and
  // "999999999999" are both refused here.
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace korvane::shared
