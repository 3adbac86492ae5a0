/*
 * Turns edits, button clicks and key presses into three callbacks set by the owner, and shows the
 * match status the owner passes in. The constructor builds and wires the controls, then has
 * retranslate() fill in the texts and set_status() put the bar in its state without a search.
 * Nothing here links a callback to the counter: after a search or a step the owner has to call
 * set_status() itself.
 */
#include "terminal/qt/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/input.h"
#include "ui/element_id.h"
#include "ui/keymap/key_context.h"

namespace korvane::terminal {

// current counts from zero and is shown from one, so 2 of 17 reads 3/17. The count is tested
// first, so a current left over beside zero matches still gives the no-results text.
QString find_count_text(std::optional<std::size_t> current, std::size_t count) {
  if (count == 0) return i18n::localize("terminal.find.no_results");
  if (current) return QString::number(*current + 1) + "/" + QString::number(count);
  return i18n::localize(i18n::plural_key("terminal.find.count", count), {{"count", std::to_string(count)}});
}

FindBar::FindBar(QWidget* parent) : QFrame(parent) {
  ui::set_element_id(this, "terminal-find-bar");
  ui::set_key_context(this, "TerminalFind");
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(4);
  input_ = new shared::TextInput("terminal-find", i18n::localize("terminal.find.placeholder"), this);
  input_->installEventFilter(this);
  count_ = new QLabel(this);
  ui::set_element_id(count_, "terminal-find-count");
  count_->setTextFormat(Qt::PlainText);
  count_->hide();
  previous_ = new shared::IconButton("terminal-find-previous", "icons/chevron-up.svg", {}, this);
  next_ = new shared::IconButton("terminal-find-next", "icons/chevron-down.svg", {}, this);
  close_ = new shared::IconButton("terminal-find-close", "icons/close.svg", {}, this);
  row->addWidget(input_, 1);
  row->addWidget(count_);
  row->addWidget(previous_);
  row->addWidget(next_);
  row->addWidget(close_);
  setFixedWidth(320);
  // The handlers look up the callbacks when they fire, so the owner may set them after
  // construction; an unset one is skipped.
  input_->on_change([this](const QString&) {
    if (on_text_changed) on_text_changed();
  });
  previous_->on_click([this] {
    if (on_step) on_step(false);
  });
  next_->on_click([this] {
    if (on_step) on_step(true);
  });
  close_->on_click([this] {
    if (on_close) on_close();
  });
  retranslate();
  set_status(std::nullopt);
}

void FindBar::retranslate() {
  input_->setPlaceholderText(i18n::localize("terminal.find.placeholder"));
  previous_->setToolTip(i18n::localize("terminal.find.previous"));
  next_->setToolTip(i18n::localize("terminal.find.next"));
  close_->setToolTip(i18n::localize("terminal.find.close"));
}

void FindBar::set_status(std::optional<std::pair<std::optional<std::size_t>, std::size_t>> status) {
  // With zero matches the counter still shows, but there is nothing to step to.
  const bool steps = status && status->second > 0;
  previous_->setEnabled(steps);
  next_->setEnabled(steps);
  if (!status) {
    count_->hide();
    return;
  }
  QString text = find_count_text(status->first, status->second);
  count_->setText(text);
  count_->setAccessibleName(text);
  count_->show();
}

// Sees the field's keys before the field does. Enter steps forward and Shift+Enter back; returning
// true keeps these keys and Escape from the field, even with no callback set.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (on_step) on_step(!(key->modifiers() & Qt::ShiftModifier));
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      if (on_close) on_close();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace korvane::terminal
